#include "suggestions/WebsiteIconDecoder.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <algorithm>
#include <array>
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

// Where the first frame's image descriptor starts, past the header, the
// global colour table and any extensions; none when the bytes end first or
// hold anything else before it.
std::optional<qsizetype> gifFirstFrame(const QByteArray& b) {
  const auto packed = le(b, 10, 1);
  if (!packed) return std::nullopt;
  qsizetype at = 13;
  if (*packed & 0x80) at += 3 * (qsizetype(2) << (*packed & 7));
  for (;;) {
    const auto marker = le(b, at, 1);
    if (!marker) return std::nullopt;
    if (*marker == ',') return at;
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

// The image is made as large as the logical screen (or, when that is absurd,
// as the first frame's far corner): both count.
std::optional<QSize> gifSize(const QByteArray& b) {
  const auto screenW = le(b, 6, 2), screenH = le(b, 8, 2);
  const std::optional<qsizetype> frame = gifFirstFrame(b);
  if (!screenW || !screenH || !frame) return std::nullopt;
  const auto left = le(b, *frame + 1, 2), top = le(b, *frame + 3, 2), w = le(b, *frame + 5, 2),
             h = le(b, *frame + 7, 2);
  if (!left || !top || !w || !h) return std::nullopt;
  return larger(QSize(int(*screenW), int(*screenH)), QSize(int(*left + *w), int(*top + *h)));
}

// The pixels the decoder writes for a GIF's first frame (the only one read),
// counted from its LZW codes as the decoder expands them, without the pixels:
// it expands every code up to the end code, past the frame's last row too, so
// 256 kB of codes that each name the table's longest string make 700 million
// pixels (three seconds). A string the decoder may have in its table from
// damaged codes counts as its longest, 8192. Stops once past `limit`.
qint64 gifFirstFramePixels(const QByteArray& b, qsizetype frame, qint64 limit) {
  constexpr int kMaxCodeBits = 12, kLongest = 8192;
  const auto packed = le(b, frame + 9, 1);
  if (!packed) return 0;
  qsizetype at = frame + 10;
  if (*packed & 0x80) at += 3 * (qsizetype(2) << (*packed & 7));
  const auto minimumBits = le(b, at++, 1);
  if (!minimumBits || *minimumBits > kMaxCodeBits) return 0;  // the decoder refuses it
  const int clear = 1 << *minimumBits, end = clear + 1;
  int codeBits = int(*minimumBits) + 1, nextGrowth = 2 * clear, next = clear + 2;
  int previous = 0;
  bool first = true;
  std::array<int, 1 << kMaxCodeBits> length{};  // of each table entry's string
  const auto lengthOf = [&](int code) { return code < clear + 2 ? 1 : code < next ? length[code] : kLongest; };
  quint32 bits = 0;
  int bitCount = 0;
  qint64 pixels = 0;
  for (;;) {
    const auto blockSize = le(b, at++, 1);
    if (!blockSize || *blockSize == 0) return pixels;
    for (quint32 i = 0; i < *blockSize; ++i) {
      const auto byte = le(b, at++, 1);
      if (!byte) return pixels;
      bits |= *byte << bitCount;
      bitCount += 8;
      while (bitCount >= codeBits) {
        const int code = int(bits & ((1u << codeBits) - 1));
        bits >>= codeBits;
        bitCount -= codeBits;
        if (code == clear) {
          if (!first) {
            codeBits = int(*minimumBits) + 1;
            nextGrowth = 2 * clear;
            next = clear + 2;
          }
          first = true;
        } else if (code == end) {
          return pixels;  // the rest of the frame's codes are not read
        } else if (first) {
          ++pixels;
          previous = code;
          first = false;
        } else {
          int written;
          if (code >= next) {
            if (previous >= clear + 2 && previous >= next) return pixels;  // the decoder stops there
            written = lengthOf(previous) + 1;
          } else {
            written = lengthOf(code);
          }
          pixels += std::min(written, kLongest);
          if (next < (1 << kMaxCodeBits)) {
            length[next] = std::min(lengthOf(previous) + 1, kLongest);
            if (++next >= nextGrowth && nextGrowth < (1 << kMaxCodeBits)) {
              nextGrowth *= 2;
              ++codeBits;
            }
          }
          previous = code;
          if (pixels > limit) return pixels;
        }
      }
    }
  }
}

// A GIF whose first frame's codes make more pixels than twice its area, and
// one code's worth more, is no picture an encoder wrote.
bool gifCodesFitItsFrame(const QByteArray& b) {
  const std::optional<qsizetype> frame = gifFirstFrame(b);
  if (!frame) return false;
  const auto w = le(b, *frame + 5, 2), h = le(b, *frame + 7, 2);
  if (!w || !h) return false;
  const qint64 bound = 2 * qint64(*w) * *h + 8192;
  return gifFirstFramePixels(b, *frame, bound) <= bound;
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

// A JPEG's frame size, read by walking its markers as its decoder does (bytes
// between markers skipped up to the next 0xFF, a scan's coded data up to the
// first marker that is not a restart); it ends at EOI or where the bytes do.
// None without a frame header, with a second one, or with more than kMaxJpegScans
// scans: the decoder passes over the whole picture again for each scan, so
// a short scan repeated thousands of times costs seconds in a small file.
std::optional<QSize> jpegFrameSize(const QByteArray& b) {
  const auto be16 = [&b](qsizetype at) -> std::optional<int> {
    if (at < 0 || at > b.size() - 2) return std::nullopt;
    return (int(quint8(b.at(at))) << 8) | quint8(b.at(at + 1));
  };
  std::optional<QSize> frame;
  int scans = 0;
  qsizetype at = 2;  // past SOI
  for (;;) {
    while (at < b.size() && quint8(b.at(at)) != 0xFF) ++at;
    while (at < b.size() && quint8(b.at(at)) == 0xFF) ++at;
    if (at >= b.size()) break;  // cut short: the decoder ends the picture there
    const int marker = quint8(b.at(at++));
    if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;  // no segment
    if (marker == 0xD9) break;                                                              // EOI
    if (marker == 0xD8) return std::nullopt;  // a second SOI, which the decoder refuses
    const std::optional<int> length = be16(at);
    if (!length) break;
    if (*length < 2) return std::nullopt;
    const bool isFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (isFrame) {
      const std::optional<int> h = be16(at + 3), w = be16(at + 5);
      if (frame || !h || !w) return std::nullopt;
      frame = QSize(*w, *h);
    }
    at += *length;
    if (marker == 0xDA) {
      if (++scans > WebsiteIconDecoder::kMaxJpegScans) return std::nullopt;
      // The coded data: 0xFF is followed by a stuffed zero, a restart marker or fill.
      while (at < b.size() - 1) {
        const int next = quint8(b.at(at + 1));
        if (quint8(b.at(at)) != 0xFF) ++at;
        else if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) at += 2;
        else if (next == 0xFF) ++at;
        else break;
      }
    }
  }
  return frame;
}

constexpr QByteArrayView kPngSignature("\x89PNG\r\n\x1a\n", 8);
// Length, type and CRC of a chunk with no data.
constexpr qsizetype kMinimumChunkBytes = 12;

constexpr std::array<quint32, 256> kCrcTable = [] {
  std::array<quint32, 256> table{};
  for (quint32 n = 0; n < 256; ++n) {
    quint32 c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

quint32 crc32(QByteArrayView bytes) {
  quint32 c = 0xFFFFFFFFu;
  for (const char b : bytes) c = kCrcTable[(c ^ quint8(b)) & 0xff] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// The most compressed image data a PNG of this header can need: its filtered
// rows (of every pass when interlaced) twice over, deflate adding only a few
// bytes a block, and a little more. None for a header no icon has.
std::optional<qint64> maxImageDataBytes(const QByteArray& ihdr) {
  const auto w = be32(ihdr, 0), h = be32(ihdr, 4);
  if (ihdr.size() != 13 || !w || !h || *w == 0 || *h == 0) return std::nullopt;
  if (*w > quint32(WebsiteIconDecoder::kMaxSourceSide) || *h > quint32(WebsiteIconDecoder::kMaxSourceSide))
    return std::nullopt;
  const int depth = quint8(ihdr.at(8)), colourType = quint8(ihdr.at(9)), interlace = quint8(ihdr.at(12));
  const int channels = colourType == 0 || colourType == 3 ? 1 : colourType == 2 ? 3 : colourType == 4 ? 2
                     : colourType == 6 ? 4 : 0;
  if (channels == 0 || (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)) return std::nullopt;
  const qint64 bits = qint64(channels) * depth;
  const auto rows = [bits](qint64 width, qint64 height) {
    return width == 0 || height == 0 ? 0 : height * (1 + (width * bits + 7) / 8);
  };
  qint64 raw = 0;
  if (interlace == 0) {
    raw = rows(*w, *h);
  } else {
    // Adam7: first column, first row, column step, row step of each pass.
    static constexpr int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    const auto across = [](qint64 side, int first, int step) {
      return side > first ? (side - first + step - 1) / step : 0;
    };
    for (const auto& p : kPasses) raw += rows(across(*w, p[0], p[2]), across(*h, p[1], p[3]));
  }
  return 2 * raw + 4096;
}

// A PNG rebuilt from the chunks a picture needs, each with its CRC checked;
// text, colour profiles, animation and other ancillary chunks are dropped.
// None when the file is cut short before IEND, a kept chunk is damaged, a
// critical chunk is unknown, the image data is more than the header needs, or
// more than `chunksLeft` chunks are read (counted down across calls).
std::optional<QByteArray> iconChunksOnly(QByteArrayView png, qsizetype& chunksLeft) {
  if (!png.startsWith(kPngSignature)) return std::nullopt;
  const QByteArray bytes = QByteArray::fromRawData(png.data(), png.size());
  QByteArray out = kPngSignature.toByteArray();
  std::optional<qint64> imageDataLeft;
  for (qsizetype at = kPngSignature.size();;) {
    if (--chunksLeft < 0) return std::nullopt;
    const auto length = be32(bytes, at);
    if (!length || *length > quint32(INT_MAX) || qint64(*length) > png.size() - at - 12) return std::nullopt;
    const QByteArrayView type = png.sliced(at + 4, 4);
    if (!std::all_of(type.begin(), type.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }))
      return std::nullopt;
    if ((at == kPngSignature.size()) != (type == "IHDR")) return std::nullopt;  // IHDR first, and once
    const qsizetype next = at + 12 + qsizetype(*length);
    if (type == "IHDR" || type == "PLTE" || type == "tRNS" || type == "IDAT" || type == "IEND") {
      if (crc32(png.sliced(at + 4, 4 + qsizetype(*length))) != be32(bytes, next - 4)) return std::nullopt;
      if (type == "IHDR" && !(imageDataLeft = maxImageDataBytes(bytes.mid(at + 8, *length)))) return std::nullopt;
      if (type == "IDAT" && (*imageDataLeft -= *length) < 0) return std::nullopt;
      out += png.sliced(at, next - at);
      if (type == "IEND") return out;
    } else if (type.front() >= 'A' && type.front() <= 'Z') {
      return std::nullopt;  // the decoder refuses it too
    }
    at = next;
  }
}

// An ICO whose PNG entries point at rebuilt copies appended to it; its bitmaps
// are left as they are. None when any PNG it holds is refused.
std::optional<QByteArray> icoWithIconChunksOnly(const QByteArray& body) {
  const auto count = le(body, 4, 2);
  if (!count || 6 + 16 * qsizetype(*count) > body.size()) return std::nullopt;
  QByteArray out = body;
  // Entries that name the same bytes share one copy, so the file at most doubles.
  QHash<quint64, std::pair<quint32, quint32>> rebuilt;  // offset and size -> new offset and size
  // The PNGs of an icon file lie side by side, so their chunks are read about
  // once; entries that start one PNG at several sizes, or inside another's
  // chunks, would read the same chunks again for each entry.
  qsizetype chunksLeft = 2 * (body.size() / kMinimumChunkBytes + 1);
  const auto setLe32 = [&out](qsizetype at, quint32 v) {
    for (int i = 0; i < 4; ++i) out[at + i] = char(v >> (8 * i));
  };
  for (quint32 i = 0; i < *count; ++i) {
    const qsizetype entry = 6 + 16 * qsizetype(i);
    const quint32 size = *le(body, entry + 8, 4), offset = *le(body, entry + 12, 4);
    if (!bytesAt(body, qsizetype(offset), kPngSignature)) continue;
    const quint64 key = (quint64(offset) << 32) | size;
    auto it = rebuilt.find(key);
    if (it == rebuilt.end()) {
      // The decoder reads the entry's size in bytes from its offset.
      const qsizetype available = std::min<qsizetype>(size, body.size() - qsizetype(offset));
      const auto png = iconChunksOnly(QByteArrayView(body).sliced(offset, available), chunksLeft);
      if (!png || out.size() + png->size() > 2 * body.size() || out.size() + png->size() > qsizetype(UINT32_MAX))
        return std::nullopt;
      it = rebuilt.insert(key, {quint32(out.size()), quint32(png->size())});
      out += *png;
    }
    setLe32(entry + 8, it->second);
    setLe32(entry + 12, it->first);
  }
  return out;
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
  if (kind == "jpeg") return jpegFrameSize(body);
  return std::nullopt;
}

std::optional<QByteArray> decodableBody(const QByteArray& body) {
  const QByteArray kind = format(body);
  if (kind == "png") {
    qsizetype chunksLeft = body.size() / kMinimumChunkBytes + 1;  // as many as the file can hold
    return iconChunksOnly(body, chunksLeft);
  }
  if (kind == "ico") return icoWithIconChunksOnly(body);
  if (kind == "jpeg" && !jpegFrameSize(body)) return std::nullopt;
  if (kind == "gif" && !gifCodesFitItsFrame(body)) return std::nullopt;
  if (kind.isEmpty()) return std::nullopt;
  return body;
}

std::optional<QByteArray> checkedBody(const QByteArray& body) {
  if (format(body).isEmpty()) return std::nullopt;
  // The size the decoder will allocate decides before any pixel memory is taken.
  const std::optional<QSize> size = decodedSize(body);
  if (!size || size->isEmpty() || size->width() > kMaxSourceSide || size->height() > kMaxSourceSide)
    return std::nullopt;
  return decodableBody(body);
}

std::optional<QImage> decode(const QByteArray& body) {
  const std::optional<QByteArray> decodable = checkedBody(body);
  if (!decodable) return std::nullopt;
  const QByteArray kind = format(body);
  QBuffer buffer;
  buffer.setData(*decodable);
  if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
  QImageReader reader(&buffer, kind);
  reader.setAutoDetectImageFormat(false);  // the format named above, and no other plugin
  QImage image = reader.read();
  // Whatever the header said, a picture over the limit is not kept.
  if (image.isNull() || image.width() > kMaxSourceSide || image.height() > kMaxSourceSide) return std::nullopt;
  return keptSize(std::move(image));
}

}  // namespace WebsiteIconDecoder
