/*
 * Builds AppleScript text from templates: values are first made fit for their place by escaped or
 * identifier, then fill puts them in.
 */
#include "web/BrowserScripts.h"

namespace BrowserScripts {

QString escaped(const QString& text) {
  QString result = text;
  // Backslashes must go first; otherwise the ones added before quotes would be doubled and the
  // quote would end the literal.
  result.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  result.replace(QLatin1Char('"'), QStringLiteral("\\\""));
  return result;
}

QString identifier(const QString& text) {
  bool digitsOnly = !text.isEmpty();
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
      digitsOnly = false;
      break;
    }
  }
  if (digitsOnly) return text;
  return QLatin1Char('"') + escaped(text) + QLatin1Char('"');
}

QString fill(const QString& templateText, const QHash<QString, QString>& values) {
  QString result;
  result.reserve(templateText.size() + 256);
  qsizetype i = 0;
  while (i < templateText.size()) {
    const QChar c = templateText.at(i);
    if (c == QLatin1Char('{')) {
      const qsizetype close = templateText.indexOf(QLatin1Char('}'), i + 1);
      if (close > i) {
        const QString key = templateText.mid(i + 1, close - i - 1);
        const auto found = values.constFind(key);
        // An unknown key falls through and its brace is copied as is, so an AppleScript empty list
        // {} in a template survives.
        if (found != values.constEnd()) {
          result += *found;
          i = close + 1;
          continue;
        }
      }
    }
    result += c;
    ++i;
  }
  return result;
}

}  // namespace BrowserScripts
