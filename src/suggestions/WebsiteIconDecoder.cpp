#include "suggestions/WebsiteIconDecoder.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <climits>
#include <cstdlib>

QByteArray WebsiteIconDecoder::format(const QByteArray& body) {
  if (body.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8))) return QByteArrayLiteral("png");
  if (body.startsWith("GIF87a") || body.startsWith("GIF89a")) return QByteArrayLiteral("gif");
  if (body.startsWith(QByteArrayView("\xff\xd8\xff", 3))) return QByteArrayLiteral("jpeg");
  if (body.startsWith(QByteArrayView("\x00\x00\x01\x00", 4))) return QByteArrayLiteral("ico");
  return {};
}

namespace {

// Little- and big-endian numbers at an offset; none past the end.
std::optional<quint32> le(const QByteArray& b, qsizetype at, int bytes) {
  if (at < 0 || at > b.size() - bytes) return std::nullopt;
  quint32 v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | quint8(b.at(at + i));
  return v;
}
std::optional<quint32> be32(const QByteArray& b, qsizetype at) {
  if (at < 0 || at > b.size() - 4) return std::nullopt;
  quint32 v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | quint8(b.at(at + i));
  return v;
}

bool bytesAt(const QByteArray& b, qsizetype at, QByteArrayView what) {
  return at >= 0 && at <= b.size() - what.size() && QByteArrayView(b.constData() + at, what.size()) == what;
}

QSize larger(QSize a, QSize b) { return a.expandedTo(b); }

// A PNG's IHDR, which its decoder follows.
std::optional<QSize> pngSize(const QByteArray& b, qsizetype at) {
  if (!bytesAt(b, at + 12, "IHDR")) return std::nullopt;
  const auto w = be32(b, at + 16), h = be32(b, at + 20);
  if (!w || !h || *w > quint32(INT_MAX) || *h > quint32(INT_MAX)) return std::nullopt;
  return QSize(int(*w), int(*h));
}

// The image is made as large as the logical screen (or, when that is absurd,
// as the first frame's far corner): both count.
std::optional<QSize> gifSize(const QByteArray& b) {
  const auto screenW = le(b, 6, 2), screenH = le(b, 8, 2), packed = le(b, 10, 1);
  if (!screenW || !screenH || !packed) return std::nullopt;
  QSize size{int(*screenW), int(*screenH)};
  qsizetype at = 13;
  if (*packed & 0x80) at += 3 * (qsizetype(2) << (*packed & 7));
  for (;;) {
    const auto marker = le(b, at, 1);
    if (!marker) return std::nullopt;
    if (*marker == ',') {
      const auto left = le(b, at + 1, 2), top = le(b, at + 3, 2), w = le(b, at + 5, 2), h = le(b, at + 7, 2);
      if (!left || !top || !w || !h) return std::nullopt;
      return larger(size, QSize(int(*left + *w), int(*top + *h)));
    }
    if (*marker != '!') return std::nullopt;  // the trailer, or damage, before any frame
    // An extension: a label, then sub-blocks up to an empty one.
    at += 2;
    for (;;) {
      const auto length = le(b, at, 1);
      if (!length) return std::nullopt;
      at += 1 + *length;
      if (*length == 0) break;
    }
  }
}

// Every entry counts: its directory size, and that of the picture it holds
// (an embedded PNG is decoded at its own size, whatever the directory says).
std::optional<QSize> icoSize(const QByteArray& b) {
  const auto count = le(b, 4, 2);
  if (!count || *count == 0) return std::nullopt;
  QSize size;
  for (quint32 i = 0; i < *count; ++i) {
    const qsizetype entry = 6 + 16 * qsizetype(i);
    const auto w = le(b, entry, 1), h = le(b, entry + 1, 1), offset = le(b, entry + 12, 4);
    if (!w || !h || !offset) return std::nullopt;
    size = larger(size, QSize(*w ? int(*w) : 256, *h ? int(*h) : 256));
    const qsizetype at = qsizetype(*offset);
    if (bytesAt(b, at, QByteArrayView("\x89PNG\r\n\x1a\n", 8))) {
      const auto png = pngSize(b, at);
      if (!png) return std::nullopt;
      size = larger(size, *png);
    } else if (const auto dibW = le(b, at + 4, 4), dibH = le(b, at + 8, 4); dibW && dibH) {
      // A bitmap's own header: its height counts the mask as well.
      const auto side = [](quint32 v) { return int(std::min<qint64>(std::abs(qint64(qint32(v))), INT_MAX)); };
      size = larger(size, QSize(side(*dibW), side(*dibH) / 2));
    }
  }
  return size;
}

QImage keptSize(QImage image) {
  const int side = WebsiteIconDecoder::kKeptSide;
  if (image.width() <= side && image.height() <= side) return image;
  return image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

namespace WebsiteIconDecoder {

std::optional<QSize> decodedSize(const QByteArray& body) {
  const QByteArray kind = format(body);
  if (kind == "png") return pngSize(body, 0);
  if (kind == "gif") return gifSize(body);
  if (kind == "ico") return icoSize(body);
  if (kind == "jpeg") {
    // The frame header, which the decoder follows.
    QBuffer buffer;
    buffer.setData(body);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    QImageReader reader(&buffer, kind);
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    return size.isValid() ? std::optional(size) : std::nullopt;
  }
  return std::nullopt;
}

std::optional<QImage> decode(const QByteArray& body) {
  const QByteArray kind = format(body);
  if (kind.isEmpty()) return std::nullopt;
  // The size the decoder will allocate decides before any pixel memory is taken.
  const std::optional<QSize> size = decodedSize(body);
  if (!size || size->isEmpty() || size->width() > kMaxSourceSide || size->height() > kMaxSourceSide)
    return std::nullopt;
  QBuffer buffer;
  buffer.setData(body);
  if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
  QImageReader reader(&buffer, kind);
  reader.setAutoDetectImageFormat(false);  // the format named above, and no other plugin
  QImage image = reader.read();
  // Whatever the header said, a picture over the limit is not kept.
  if (image.isNull() || image.width() > kMaxSourceSide || image.height() > kMaxSourceSide) return std::nullopt;
  return keptSize(std::move(image));
}

}  // namespace WebsiteIconDecoder
