#include "platform/linux/DesktopExec.h"

namespace DesktopExec {

namespace {
bool isFieldCode(QChar c) {
  static const QString codes = QStringLiteral("fFuUdDnNickvm");
  return codes.contains(c);
}
bool isSeparator(QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; }
}  // namespace

std::optional<QStringList> parse(const QString& exec) {
  QStringList args;
  QString current;
  // A token counts once it holds a character or a quoted part (even ""); one
  // made only of field codes disappears with them.
  bool hasToken = false;
  const qsizetype n = exec.size();

  auto finishToken = [&] {
    if (hasToken) args.append(current);
    current.clear();
    hasToken = false;
  };
  // Handles '%' at i; returns false for an invalid code. Advances i past the code.
  auto fieldCode = [&](qsizetype& i) {
    if (i + 1 >= n) return false;
    const QChar code = exec.at(i + 1);
    if (code == u'%') {
      current.append(u'%');
      hasToken = true;
    } else if (!isFieldCode(code)) {
      return false;
    }
    i += 2;
    return true;
  };

  // A quoted part starting at i; backslash escapes only between double quotes.
  // False when it is not closed or holds an invalid field code.
  auto quoted = [&](qsizetype& i, QChar quote) {
    hasToken = true;
    ++i;
    while (i < n) {
      const QChar q = exec.at(i);
      if (q == quote) {
        ++i;
        return true;
      }
      if (quote == u'"' && q == u'\\' && i + 1 < n) {
        const QChar e = exec.at(i + 1);
        if (e == u'"' || e == u'`' || e == u'$' || e == u'\\') {
          current.append(e);
          i += 2;
          continue;
        }
      }
      if (q == u'%') {
        if (!fieldCode(i)) return false;
        continue;
      }
      current.append(q);
      ++i;
    }
    return false;
  };

  qsizetype i = 0;
  while (i < n) {
    const QChar c = exec.at(i);
    if (isSeparator(c)) {
      finishToken();
      ++i;
    } else if (c == u'"' || c == u'\'') {
      if (!quoted(i, c)) return std::nullopt;
    } else if (c == u'\\') {
      if (i + 1 >= n) return std::nullopt;
      current.append(exec.at(i + 1));
      hasToken = true;
      i += 2;
    } else if (c == u'%') {
      if (!fieldCode(i)) return std::nullopt;
    } else {
      current.append(c);
      hasToken = true;
      ++i;
    }
  }
  finishToken();
  if (args.isEmpty() || args.first().isEmpty()) return std::nullopt;
  return args;
}

std::optional<QString> program(const QString& exec) {
  const auto args = parse(exec);
  if (!args) return std::nullopt;
  return args->first();
}

}  // namespace DesktopExec
