/*
 * Reads a desktop entry file, keeping the raw bytes of its main group's values and decoding them
 * only when a getter asks. read loads a regular file of limited size and passes it to parse, which
 * rejects the whole file at the first malformed line. Localized keys are kept just for the locales
 * given at parse time, and localeString later tries those same locales in order. A missing key
 * gives a null string or false.
 */
#include "platform/DesktopEntry.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

QByteArrayView trimmedLeft(QByteArrayView v) {
  qsizetype i = 0;
  while (i < v.size() && isBlank(v[i])) ++i;
  return v.sliced(i);
}

QByteArrayView trimmedRight(QByteArrayView v) {
  qsizetype n = v.size();
  while (n > 0 && isBlank(v[n - 1])) --n;
  return v.first(n);
}

// "[name]" with nothing but blanks after it; the name holds no brackets or control characters.
std::optional<QByteArrayView> groupName(QByteArrayView line) {
  const QByteArrayView rest = trimmedRight(line);
  // Three characters are the least that leave a name between the brackets, so "[]" is refused. The
  // opening bracket is not tested here: the caller must have seen it.
  if (rest.size() < 3 || rest.back() != ']') return std::nullopt;
  const QByteArrayView name = rest.sliced(1, rest.size() - 2);
  for (char c : name)
    if (c == '[' || c == ']' || (static_cast<unsigned char>(c) < 0x20)) return std::nullopt;
  return name;
}

// Splits "Key" or "Key[locale]"; nullopt for a malformed key.
std::optional<std::pair<QByteArrayView, QByteArrayView>> splitKey(QByteArrayView key) {
  const qsizetype open = key.indexOf('[');
  if (open < 0) {
    if (key.contains(']')) return std::nullopt;
    return std::pair{key, QByteArrayView()};
  }
  if (open == 0 || key.back() != ']') return std::nullopt;
  // For "Name[de]" open is 4 and the size 8, so the locale is the 2 bytes from position 5.
  const QByteArrayView locale = key.sliced(open + 1, key.size() - open - 2);
  if (locale.isEmpty() || locale.contains('[') || locale.contains(']')) return std::nullopt;
  if (key.first(open).contains(']')) return std::nullopt;
  return std::pair{key.first(open), locale};
}

// Works on bytes before decoding, which is sound because no byte of a multi-byte UTF-8 character
// equals a backslash.
QString unescape(const QByteArray& raw) {
  if (!raw.contains('\\')) return QString::fromUtf8(raw);
  QByteArray out;
  out.reserve(raw.size());
  for (qsizetype i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    // A backslash at the very end has nothing to escape and is kept.
    if (c != '\\' || i + 1 == raw.size()) {
      out.append(c);
      continue;
    }
    switch (raw[i + 1]) {
      case 's': out.append(' '); break;
      case 'n': out.append('\n'); break;
      case 't': out.append('\t'); break;
      case 'r': out.append('\r'); break;
      case '\\': out.append('\\'); break;
      default:  // not an escape of this format: keep it as written
        out.append(c);
        out.append(raw[i + 1]);
    }
    // Skips the character after the backslash, so the second half of an escaped backslash cannot
    // start another escape.
    ++i;
  }
  return QString::fromUtf8(out);
}

}  // namespace

std::optional<DesktopEntry> DesktopEntry::parse(QByteArrayView data, const QStringList& localeCandidates) {
  if (data.size() > kMaxFileSize || data.contains('\0') || !data.isValidUtf8()) return std::nullopt;

  std::vector<QByteArray> wanted;
  wanted.reserve(localeCandidates.size());
  // Converted once, so that each localized key can be compared as bytes.
  for (const auto& l : localeCandidates) wanted.push_back(l.toUtf8());

  DesktopEntry entry;
  entry.locales_ = localeCandidates;
  bool inGroup = false, inMain = false, sawMain = false;

  qsizetype pos = 0;
  while (pos < data.size()) {
    qsizetype end = data.indexOf('\n', pos);
    // A last line without a newline ends at the end of the data; pos then lies one past it and the
    // loop stops.
    if (end < 0) end = data.size();
    QByteArrayView line = data.sliced(pos, end - pos);
    pos = end + 1;
    if (!line.isEmpty() && line.back() == '\r') line.chop(1);
    line = trimmedLeft(line);
    if (line.isEmpty() || line.front() == '#') continue;

    if (line.front() == '[') {
      const auto name = groupName(line);
      if (!name) return std::nullopt;
      inGroup = true;
      // Another group switches collection off, and a repeated main group switches it on again,
      // adding to the same values.
      inMain = (*name == QByteArrayView("Desktop Entry"));
      sawMain = sawMain || inMain;
      continue;
    }

    if (!inGroup) return std::nullopt;  // a key before any group
    const qsizetype eq = line.indexOf('=');
    // Covers both a line without "=" and one that starts with it.
    if (eq <= 0) return std::nullopt;
    const QByteArrayView key = trimmedRight(line.first(eq));
    const auto parts = key.isEmpty() ? std::nullopt : splitKey(key);
    if (!parts) return std::nullopt;
    // Lines of other groups have been checked for syntax by now, so an error there still rejects
    // the file, but their values are dropped.
    if (!inMain) continue;

    if (!parts->second.isEmpty()) {
      bool interesting = false;
      for (const auto& w : wanted)
        if (parts->second == QByteArrayView(w)) {
          interesting = true;
          break;
        }
      if (!interesting) continue;
    }
    // Trailing blanks stay in the stored value; boolean trims them itself.
    const QByteArrayView value = trimmedLeft(line.sliced(eq + 1));
    bool replaced = false;
    // A repeated key overwrites the earlier value, so the last one in the file counts. The
    // comparison includes the "[locale]" part, which is stored with the key and which localeString
    // rebuilds for its lookup.
    for (auto& [k, v] : entry.values_)
      if (QByteArrayView(k) == key) {
        v = value.toByteArray();
        replaced = true;
        break;
      }
    if (!replaced) entry.values_.emplace_back(key.toByteArray(), value.toByteArray());
  }
  if (!sawMain) return std::nullopt;
  return entry;
}

std::optional<DesktopEntry> DesktopEntry::read(const QString& path, const QStringList& localeCandidates) {
  // Non-blocking, so that a pipe or device put where a desktop file belongs
  // cannot stall the reader; only regular files are read.
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // Checked on the open descriptor rather than the path, so the file tested is the one that is
  // read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileSize) {
    ::close(fd);
    return std::nullopt;
  }
  // One byte more than the limit, so that a file that grew since fstat is still refused.
  QByteArray data(qsizetype(st.st_size) + 1, Qt::Uninitialized);
  qsizetype got = 0;
  for (;;) {
    // For an unchanged 100-byte file the buffer is 101 bytes, so the read that reports the end
    // still has room and nothing is resized. A growing file doubles the buffer up to one byte over
    // the limit; once that is full the loop stops and parse refuses the size.
    if (got == data.size()) {
      if (data.size() > kMaxFileSize) break;
      data.resize(std::min<qsizetype>(data.size() * 2, kMaxFileSize + 1));
    }
    const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    got += n;
  }
  ::close(fd);
  // Cuts off the uninitialized rest of the buffer before parsing.
  data.truncate(got);
  return parse(data, localeCandidates);
}

// The pointer refers into values_, so it must not outlive the entry. Null means the key is absent,
// which differs from a key with an empty value.
const QByteArray* DesktopEntry::raw(QStringView key) const {
  const QByteArray k = key.toUtf8();
  for (const auto& [name, value] : values_)
    if (name == k) return &value;
  return nullptr;
}

QString DesktopEntry::string(QStringView key) const {
  const QByteArray* v = raw(key);
  return v ? unescape(*v) : QString();
}

QString DesktopEntry::localeString(QStringView key) const {
  // With the candidates "de_AT" and "de", Name is looked up as "Name[de_AT]", then "Name[de]",
  // then plain "Name".
  for (const auto& locale : locales_) {
    const QString localized = key.toString() + u'[' + locale + u']';
    if (const QByteArray* v = raw(localized)) return unescape(*v);
  }
  return string(key);
}

bool DesktopEntry::boolean(QStringView key) const {
  const QByteArray* v = raw(key);
  if (!v) return false;
  const QByteArrayView trimmed = trimmedRight(*v);
  // The comparison is case-sensitive; anything other than these two spellings reads as false.
  return trimmed == QByteArrayView("true") || trimmed == QByteArrayView("1");
}

// Lists the locales to try, most specific first. "sr_RS.UTF-8@latin" gives "sr_RS@latin", "sr_RS",
// "sr@latin" and "sr".
QStringList DesktopEntry::localeCandidates(const QString& posixLocale) {
  QString rest = posixLocale.trimmed();
  QString modifier;
  // The modifier is cut off before the encoding, since truncating at the dot would otherwise drop
  // it too.
  if (const qsizetype at = rest.indexOf(u'@'); at >= 0) {
    modifier = rest.mid(at + 1);
    rest.truncate(at);
  }
  if (const qsizetype dot = rest.indexOf(u'.'); dot >= 0) rest.truncate(dot);  // the encoding plays no part
  QString lang = rest, country;
  if (const qsizetype us = rest.indexOf(u'_'); us >= 0) {
    lang = rest.left(us);
    country = rest.mid(us + 1);
  }
  // Tested after the encoding is gone, so "C.UTF-8" also gives no candidates and only unlocalized
  // keys are used.
  if (lang.isEmpty() || lang == QLatin1String("C") || lang == QLatin1String("POSIX")) return {};
  QStringList out;
  if (!country.isEmpty() && !modifier.isEmpty()) out << lang + u'_' + country + u'@' + modifier;
  if (!country.isEmpty()) out << lang + u'_' + country;
  if (!modifier.isEmpty()) out << lang + u'@' + modifier;
  out << lang;
  return out;
}

QString DesktopEntry::userMessageLocale() {
  // The order is the POSIX precedence, in which an empty variable counts as unset.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const QString v = qEnvironmentVariable(var);
    if (!v.isEmpty()) return v;
  }
  return {};
}
