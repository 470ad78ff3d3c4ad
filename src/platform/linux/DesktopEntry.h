#pragma once
// A freedesktop desktop-entry file, read by a small strict reader.
//
// Desktop files come from anywhere on the system (and from the user's own
// folder), so they are outside input: a file that holds a NUL byte, is larger
// than kMaxFileSize, has a line that is neither a comment, a group header nor a
// key=value pair, has no [Desktop Entry] group, or whose kept lines are not
// valid UTF-8, is rejected as a whole. Only the [Desktop Entry] group is kept;
// translations only for the locales asked for. A key given twice keeps its last value.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <optional>

class DesktopEntry {
 public:
  static constexpr qint64 kMaxFileSize = 1024 * 1024;

  // localeCandidates: the translations to keep, most specific first
  // (see localeCandidates()); an empty list keeps none.
  static std::optional<DesktopEntry> parse(QByteArrayView data, const QStringList& localeCandidates = {});
  // Reads at most kMaxFileSize bytes and never waits: a folder, an empty pipe,
  // a device, a missing or unreadable file gives nullopt.
  static std::optional<DesktopEntry> read(const QString& path, const QStringList& localeCandidates = {});
  // The same for the file `name` in the open folder dirFd (saves the kernel a path walk per file).
  static std::optional<DesktopEntry> readAt(int dirFd, const char* name, const QStringList& localeCandidates = {});

  bool contains(QStringView key) const { return find(key, -1) != nullptr; }
  // The value with its escapes (\s \n \t \r \\) decoded; a null QString when absent.
  QString string(QStringView key) const;
  // The first translation of the candidates given to parse(), else the plain value.
  QString localeString(QStringView key) const;
  // "true" or "1" is true; anything else, or absence, is false.
  bool boolean(QStringView key) const;

  QString type() const { return string(u"Type"); }
  QString name() const { return localeString(u"Name"); }
  QString icon() const { return localeString(u"Icon"); }
  bool isApplication() const { return type() == QLatin1String("Application"); }
  bool noDisplay() const { return boolean(u"NoDisplay"); }
  bool hidden() const { return boolean(u"Hidden"); }

  // The translation keys to try for a POSIX locale "lang_COUNTRY.ENCODING@MODIFIER",
  // in the order of the desktop-entry rules: lang_COUNTRY@MODIFIER, lang_COUNTRY,
  // lang@MODIFIER, lang. "C", "POSIX" and an empty locale give none.
  static QStringList localeCandidates(const QString& posixLocale);
  // The user's message locale: LC_ALL, else LC_MESSAGES, else LANG.
  static QString userMessageLocale();
  static QStringList userLocaleCandidates() { return localeCandidates(userMessageLocale()); }

 private:
  // One kept key=value line, as offsets into data_ (no copy per key).
  struct Slot {
    qint32 keyPos, keyLen;
    qint32 valuePos, valueLen;
    qint32 localeRank;  // index into locales_, or -1 for the plain key
  };
  static std::optional<DesktopEntry> parseOwned(QByteArray bytes, const QStringList& localeCandidates);
  static std::optional<DesktopEntry> readOpenFile(int fd, const QStringList& localeCandidates);
  const Slot* find(QStringView key, qint32 localeRank) const;
  QByteArrayView valueOf(const Slot& s) const { return QByteArrayView(data_).sliced(s.valuePos, s.valueLen); }

  QByteArray data_;
  QStringList locales_;
  QVarLengthArray<Slot, 16> slots_;
};
