#include "session/CompactSecondsEnvelope.h"

#include <cstring>

namespace CompactSecondsEnvelope {
namespace {

constexpr char kHead[] = "{\"payload\":{";
constexpr char kTail[] = "},\"version\":1}";
constexpr qsizetype kHeadSize = sizeof kHead - 1;
constexpr qsizetype kTailSize = sizeof kTail - 1;
// Whole numbers of at most 15 digits are exact as doubles, which is how the
// general reader sees every JSON number.
constexpr int kMaxDigits = 15;
constexpr qint64 kMaxMagnitude = 999'999'999'999'999;

// Written as themselves by QJsonDocument: printable ASCII but the quote and the backslash.
constexpr bool isPlain(char16_t c) { return c >= 0x20 && c <= 0x7e && c != u'"' && c != u'\\'; }

}  // namespace

std::optional<QMap<QString, qint64>> read(QByteArrayView bytes) {
  if (bytes.size() < kHeadSize + kTailSize || std::memcmp(bytes.data(), kHead, kHeadSize) != 0 ||
      std::memcmp(bytes.data() + bytes.size() - kTailSize, kTail, kTailSize) != 0)
    return std::nullopt;
  const char* p = bytes.data() + kHeadSize;
  const char* const end = bytes.data() + bytes.size() - kTailSize;
  QMap<QString, qint64> map;
  QByteArrayView previous;
  while (p < end) {
    if (*p++ != '"') return std::nullopt;
    const char* const keyStart = p;
    while (p < end && *p != '"') {
      if (!isPlain(char16_t(static_cast<unsigned char>(*p)))) return std::nullopt;
      ++p;
    }
    if (p + 2 >= end || p[1] != ':') return std::nullopt;
    const QByteArrayView key(keyStart, p - keyStart);
    // In the order QJsonDocument writes, each key once: anything else is read by the general path.
    if (!previous.isNull() && !(previous.compare(key) < 0)) return std::nullopt;
    previous = key;
    p += 2;
    const bool negative = *p == '-';
    if (negative) ++p;
    const char* const digits = p;
    qint64 value = 0;
    while (p < end && *p >= '0' && *p <= '9') {
      if (p - digits == kMaxDigits) return std::nullopt;
      value = value * 10 + (*p++ - '0');
    }
    const auto count = p - digits;
    if (count == 0 || (*digits == '0' && (count > 1 || negative))) return std::nullopt;
    map.insert(map.cend(), QString::fromLatin1(key), negative ? -value : value);
    if (p == end) break;
    if (*p++ != ',' || p == end) return std::nullopt;
  }
  return map;
}

std::optional<QByteArray> write(const QMap<QString, qint64>& map) {
  QByteArray out;
  out.reserve(kHeadSize + kTailSize + map.size() * 24);
  out.append(kHead, kHeadSize);
  bool first = true;
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    if (it.value() < -kMaxMagnitude || it.value() > kMaxMagnitude) return std::nullopt;
    if (!first) out.append(',');
    first = false;
    out.append('"');
    for (const QChar c : it.key()) {
      if (!isPlain(c.unicode())) return std::nullopt;
      out.append(char(c.unicode()));
    }
    out.append("\":", 2);
    out.append(QByteArray::number(it.value()));
  }
  out.append(kTail, kTailSize);
  return out;
}

}  // namespace CompactSecondsEnvelope
