#pragma once
// The properties of the desktop-entry reader and the Exec parser that the fuzz
// target checks and the seed-corpus test replays: any bytes are rejected or
// give an entry whose values all read; an entry never comes from bytes with a
// NUL or without the [Desktop Entry] group; an Exec value that parses gives a
// program and arguments that, quoted again, parse to the same list.
#include "platform/linux/DesktopEntry.h"
#include "platform/linux/DesktopExec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// One argument in double quotes, the way a desktop file would write it.
inline QString quotedExecArgument(const QString& argument) {
  QString out = QStringLiteral("\"");
  for (QChar c : argument) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') out += u'\\';
    if (c == u'%') out += u'%';
    out += c;
  }
  return out + u'"';
}

inline QString execViolation(const QString& exec) {
  const auto arguments = DesktopExec::parse(exec);
  const auto program = DesktopExec::program(exec);
  if (!arguments) return program ? QStringLiteral("a program without arguments") : QString();
  if (arguments->isEmpty() || arguments->first().isEmpty()) return QStringLiteral("arguments without a program");
  if (program != arguments->first()) return QStringLiteral("program differs from the first argument");
  QStringList quoted;
  for (const QString& argument : *arguments) quoted.append(quotedExecArgument(argument));
  const auto again = DesktopExec::parse(quoted.join(u' '));
  if (again != arguments)
    return QStringLiteral("arguments [%1] quoted again parse to [%2]")
        .arg(arguments->join(QStringLiteral("|")), again ? again->join(QStringLiteral("|")) : QStringLiteral("none"));
  return {};
}

inline QString desktopEntryViolation(const QByteArray& bytes) {
  // The Exec parser also takes the raw text, so it is fuzzed even when the
  // bytes are no desktop entry.
  if (const QString violation = execViolation(QString::fromUtf8(bytes)); !violation.isEmpty())
    return QStringLiteral("raw text: ") + violation;

  const QStringList locales{QStringLiteral("sr_RS@latin"), QStringLiteral("sr_RS"), QStringLiteral("sr@latin"),
                            QStringLiteral("sr")};
  const auto entry = DesktopEntry::parse(bytes, locales);
  if (!entry) return {};
  if (bytes.contains('\0')) return QStringLiteral("an entry from bytes with a NUL");
  if (!bytes.contains("[Desktop Entry]")) return QStringLiteral("an entry without the [Desktop Entry] group");
  for (const char* key : {"Type", "Name", "Icon", "Exec", "TryExec", "Hidden", "NoDisplay", "StartupWMClass"}) {
    const QString name = QString::fromLatin1(key);
    if (entry->contains(name) == entry->string(name).isNull())
      return QStringLiteral("contains and string disagree on ") + name;
    if (!entry->contains(name) && entry->boolean(name)) return QStringLiteral("true for the absent key ") + name;
    (void)entry->localeString(name);
  }
  (void)entry->name();
  (void)entry->icon();
  (void)entry->isApplication();
  if (const QString violation = execViolation(entry->string(u"Exec")); !violation.isEmpty())
    return QStringLiteral("Exec: ") + violation;
  return {};
}
