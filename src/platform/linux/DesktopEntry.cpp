#include "platform/linux/DesktopEntry.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

QByteArrayView trimmedRight(QByteArrayView v) {
  qsizetype n = v.size();
  while (n > 0 && isBlank(v[n - 1])) --n;
  return v.first(n);
}

// "[name]" with nothing but blanks after it; the name holds no brackets or control characters.
std::optional<QByteArrayView> groupName(QByteArrayView line) {
  const QByteArrayView rest = trimmedRight(line);
  if (rest.size() < 3 || rest.back() != ']') return std::nullopt;
  const QByteArrayView name = rest.sliced(1, rest.size() - 2);
  for (char c : name)
    if (c == '[' || c == ']' || (static_cast<unsigned char>(c) < 0x20)) return std::nullopt;
  return name;
}

QString unescape(QByteArrayView raw) {
  if (!raw.contains('\\')) return QString::fromUtf8(raw);
  QByteArray out;
  out.reserve(raw.size());
  for (qsizetype i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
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
    ++i;
  }
  return QString::fromUtf8(out);
}

}  // namespace

std::optional<DesktopEntry> DesktopEntry::parse(QByteArrayView data, const QStringList& localeCandidates) {
  if (data.size() > kMaxFileSize) return std::nullopt;
  return parseOwned(data.toByteArray(), localeCandidates);
}

std::optional<DesktopEntry> DesktopEntry::parseOwned(QByteArray bytes, const QStringList& localeCandidates) {
  if (bytes.size() > kMaxFileSize || bytes.contains('\0')) return std::nullopt;

  DesktopEntry entry;
  entry.data_ = std::move(bytes);
  entry.locales_ = localeCandidates;

  // One pass, line by line; this runs for every desktop file of the system, so
  // it works on raw pointers and records offsets instead of copying keys.
  const char* const base = entry.data_.constData();
  const char* const end = base + entry.data_.size();
  const char* p = base;
  bool inGroup = false, inMain = false, sawMain = false;
  while (p < end) {
    const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    if (!lineEnd) lineEnd = end;
    const char* ls = p;
    const char* le = lineEnd;
    p = lineEnd + 1;
    if (le > ls && le[-1] == '\r') --le;
    while (ls < le && isBlank(*ls)) ++ls;
    if (ls == le || *ls == '#') continue;

    if (*ls == '[') {
      const auto name = groupName(QByteArrayView(ls, le - ls));
      if (!name) return std::nullopt;
      inGroup = true;
      inMain = (*name == QByteArrayView("Desktop Entry"));
      sawMain = sawMain || inMain;
      continue;
    }
    if (!inGroup) return std::nullopt;  // a key before any group

    // Key: up to the first '='; at most one "[locale]", and only at its end.
    const char* open = nullptr;
    const char* close = nullptr;
    const char* q = ls;
    for (; q < le && *q != '='; ++q) {
      if (*q == '[') {
        if (open) return std::nullopt;
        open = q;
      } else if (*q == ']') {
        if (close) return std::nullopt;
        close = q;
      }
    }
    if (q == le) return std::nullopt;  // no '=': not a key=value line
    const char* keyEnd = q;
    while (keyEnd > ls && isBlank(keyEnd[-1])) --keyEnd;
    if (keyEnd == ls) return std::nullopt;
    if (open || close) {
      if (!open || !close || close != keyEnd - 1 || open == ls || close == open + 1) return std::nullopt;
    }
    if (!inMain) continue;

    qint32 rank = -1;
    if (open) {
      const QLatin1StringView locale(open + 1, close - open - 1);
      for (qsizetype i = 0; i < localeCandidates.size(); ++i)
        if (locale == localeCandidates[i]) {
          rank = qint32(i);
          break;
        }
      if (rank < 0) continue;  // a translation nobody asked for
    }
    const char* v = q + 1;
    while (v < le && isBlank(*v)) ++v;
    const char* keyStop = open ? open : keyEnd;
    // Only what is kept is ever decoded, so only that has to be valid text.
    if (!QByteArrayView(ls, le - ls).isValidUtf8()) return std::nullopt;
    entry.slots_.append(Slot{qint32(ls - base), qint32(keyStop - ls), qint32(v - base), qint32(le - v), rank});
  }
  if (!sawMain) return std::nullopt;
  return entry;
}

std::optional<DesktopEntry> DesktopEntry::read(const QString& path, const QStringList& localeCandidates) {
  // Non-blocking, so that a pipe or device put where a desktop file belongs
  // cannot stall the reader; only regular files are read.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return readOpenFile(fd, localeCandidates);
}

std::optional<DesktopEntry> DesktopEntry::readAt(int dirFd, const char* name, const QStringList& localeCandidates) {
  const int fd = ::openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return readOpenFile(fd, localeCandidates);
}

std::optional<DesktopEntry> DesktopEntry::readOpenFile(int fd, const QStringList& localeCandidates) {
  // No fstat: reading stops past the size limit, and with O_NONBLOCK a pipe or
  // terminal answers at once, so anything but a regular file fails, comes back
  // empty or is refused as too large. Most files fit the stack buffer.
  char stackBuffer[16 * 1024];
  QByteArray heap;
  char* buf = stackBuffer;
  qsizetype capacity = sizeof stackBuffer;
  qsizetype got = 0;
  for (;;) {
    if (got == capacity) {
      if (got > kMaxFileSize) break;
      const qsizetype grown = std::min<qsizetype>(capacity * 2, kMaxFileSize + 1);
      if (heap.isEmpty()) heap = QByteArray(stackBuffer, got);
      heap.resize(grown);
      buf = heap.data();
      capacity = grown;
    }
    const ssize_t n = ::read(fd, buf + got, size_t(capacity - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) got = kMaxFileSize + 1;  // unreadable: refused like a file too large
    if (n <= 0) break;
    got += n;
  }
  ::close(fd);
  if (got > kMaxFileSize) return std::nullopt;
  if (heap.isEmpty()) return parseOwned(QByteArray(stackBuffer, got), localeCandidates);
  heap.truncate(got);
  return parseOwned(std::move(heap), localeCandidates);
}

const DesktopEntry::Slot* DesktopEntry::find(QStringView key, qint32 localeRank) const {
  // From the back: a key given twice keeps its last value.
  for (auto it = slots_.rbegin(); it != slots_.rend(); ++it)
    if (it->localeRank == localeRank && QLatin1StringView(data_.constData() + it->keyPos, it->keyLen) == key)
      return &*it;
  return nullptr;
}

QString DesktopEntry::string(QStringView key) const {
  const Slot* s = find(key, -1);
  return s ? unescape(valueOf(*s)) : QString();
}

QString DesktopEntry::localeString(QStringView key) const {
  for (qint32 rank = 0; rank < qint32(locales_.size()); ++rank)
    if (const Slot* s = find(key, rank)) return unescape(valueOf(*s));
  return string(key);
}

bool DesktopEntry::boolean(QStringView key) const {
  const Slot* s = find(key, -1);
  if (!s) return false;
  const QByteArrayView trimmed = trimmedRight(valueOf(*s));
  return trimmed == QByteArrayView("true") || trimmed == QByteArrayView("1");
}

QStringList DesktopEntry::localeCandidates(const QString& posixLocale) {
  QString rest = posixLocale.trimmed();
  QString modifier;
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
  if (lang.isEmpty() || lang == QLatin1String("C") || lang == QLatin1String("POSIX")) return {};
  QStringList out;
  if (!country.isEmpty() && !modifier.isEmpty()) out << lang + u'_' + country + u'@' + modifier;
  if (!country.isEmpty()) out << lang + u'_' + country;
  if (!modifier.isEmpty()) out << lang + u'@' + modifier;
  out << lang;
  return out;
}

QString DesktopEntry::userMessageLocale() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const QString v = qEnvironmentVariable(var);
    if (!v.isEmpty()) return v;
  }
  return {};
}
