// Favicons: the lookup key and initial of a badge, and the image cache's
// loads against a loopback site (one load per domain, the five-minute hold
// after a failure, only privacy-safe addresses fetched).
#include "../stats/LoopbackHttpServer.h"
#include "support/BuiltPaths.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/ManualClock.h"
#include "suggestions/WebsiteFaviconImageCache.h"
#include "suggestions/WebsiteIconDecoder.h"
#include "suggestions/WebsiteIconDecoderProcess.h"
#include "web/WebsiteIconStore.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// How long a check waits for what the helper does: the program bounds each
// answer by its own deadline; a loaded machine (a sanitizer build beside other
// work) only makes it come later.
constexpr int kWaitMs = 4 * WebsiteIconDecoderProcess::kAnswerDeadlineMs;

quint32 crc32(const QByteArray& data) {
  quint32 crc = 0xFFFFFFFFu;
  for (const char c : data) {
    crc ^= quint8(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

QByteArray pngOf(QColor colour, int side = 16) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

QImage square(int side) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(Qt::darkGreen);
  return image;
}

// A PNG of exactly `bytes` bytes (padded with a private chunk when `exact`),
// or at least that large: noise does not compress.
QByteArray noisePng(qint64 bytes, bool exact) {
  QByteArray png = pngOf(Qt::blue, 8);
  if (!exact) {
    QRandomGenerator random(7);
    const int side = 400;
    QImage noise(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) noise.setPixel(x, y, random.generate());
    QByteArray big;
    QBuffer buffer(&big);
    buffer.open(QIODevice::WriteOnly);
    noise.save(&buffer, "PNG");
    Q_ASSERT(big.size() >= bytes);
    return big;
  }
  // A private ancillary chunk before IEND pads the file and keeps it a valid PNG.
  const qint64 pad = bytes - png.size() - 12;
  Q_ASSERT(pad >= 0);
  QByteArray chunk;
  const quint32 length = quint32(pad);
  chunk.append(char(length >> 24)).append(char(length >> 16)).append(char(length >> 8)).append(char(length));
  const QByteArray typeAndData = QByteArray("prVt") + QByteArray(pad, 'x');
  chunk.append(typeAndData);
  const quint32 crc = crc32(typeAndData);
  chunk.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
  png.insert(png.size() - 12, chunk);
  return png;
}

QByteArray be32(quint32 v) {
  return QByteArray(1, char(v >> 24)) + char(v >> 16) + char(v >> 8) + char(v);
}

QByteArray chunkOf(const QByteArray& type, const QByteArray& data) {
  return be32(quint32(data.size())) + type + data + be32(crc32(type + data));
}

// A PNG with `chunks` placed right after its header chunk.
QByteArray withChunks(QByteArray png, const QByteArray& chunks) { return png.insert(8 + 25, chunks); }

// A PNG of one pixel whose image data goes on far past its end.
QByteArray pngWithImageDataPast(qsizetype extra) {
  QByteArray png = encoded(square(1), "PNG");
  const qsizetype idat = png.indexOf("IDAT") - 4;
  const quint32 length = quint32(png.mid(idat, 4).toHex().toUInt(nullptr, 16));
  const QByteArray data = png.mid(idat + 8, length) + QByteArray(extra, '\0');
  return png.replace(idat, 12 + length, chunkOf("IDAT", data));
}

// Text the decoder inflates to nearly its 8 MB limit, in a few kB.
QByteArray hugeText() { return qCompress(QByteArray(7'990'000, 'a'), 9).mid(4); }  // without Qt's size prefix

QByteArray le16(int v) { return QByteArray(1, char(v & 0xff)) + QByteArray(1, char((v >> 8) & 0xff)); }
QByteArray le32(quint32 v) { return le16(int(v & 0xffff)) + le16(int(v >> 16)); }

// A GIF of one two-colour frame at (left, top), `w` by `h`, on a logical
// screen of `screenW` by `screenH`: what the file says and what it draws differ.
QByteArray gifOf(int screenW, int screenH, int left = 0, int top = 0, int w = 1, int h = 1) {
  QByteArray gif = "GIF89a" + le16(screenW) + le16(screenH) + QByteArray("\x80\x00\x00", 3);
  gif += QByteArray("\xff\x00\x00\x00\x00\x00", 6);  // global colours: red, black
  gif += ',' + le16(left) + le16(top) + le16(w) + le16(h) + QByteArray(1, '\0');
  gif += QByteArray("\x02\x02\x44\x01\x00", 5);  // pixel data of a 1 by 1 frame
  return gif + ';';
}

// A 16 by 16 GIF whose LZW codes grow the table by one entry each, then,
// the table full, repeat its longest string (4091 pixels) up to `bytes`.
QByteArray gifOfLongestCodes(qsizetype bytes) {
  constexpr int minimumBits = 2, clear = 1 << minimumBits, end = clear + 1, tableSize = 4096;
  QByteArray data;
  quint32 bits = 0;
  int bitCount = 0, codeBits = minimumBits + 1, next = clear + 2, growth = 2 * clear;
  const auto put = [&](int code) {
    bits |= quint32(code) << bitCount;
    for (bitCount += codeBits; bitCount >= 8; bitCount -= 8, bits >>= 8) data += char(bits & 0xff);
  };
  const QByteArray head = "GIF89a" + le16(16) + le16(16) + QByteArray("\x81\x00\x00", 3) + QByteArray(12, '\0') +
                          ',' + le16(0) + le16(0) + le16(16) + le16(16) + QByteArray(1, '\0') + char(minimumBits);
  const qsizetype budget = (bytes - head.size() - 2) * 255 / 256 - 4;
  put(clear);
  put(0);
  while (data.size() < budget) {
    if (next < tableSize) {
      put(next);
      if (++next >= growth && growth < tableSize) {
        growth *= 2;
        ++codeBits;
      }
    } else {
      put(tableSize - 1);
    }
  }
  put(end);
  if (bitCount > 0) data += char(bits & 0xff);
  QByteArray gif = head;
  for (qsizetype at = 0; at < data.size(); at += 255) {
    const QByteArray block = data.mid(at, 255);
    gif += char(block.size()) + block;
  }
  return gif + QByteArray(1, '\0') + ';';
}

// An ICO with one entry whose directory says `directorySide` and which holds `picture`.
QByteArray icoOf(int directorySide, const QByteArray& picture) {
  QByteArray ico("\x00\x00\x01\x00\x01\x00", 6);
  ico += char(directorySide & 0xff);
  ico += char(directorySide & 0xff);
  ico += QByteArray("\x00\x00", 2) + le16(1) + le16(32) + le32(quint32(picture.size())) + le32(22);
  return ico + picture;
}

// An ICO of 16 by 16 entries, each a size in bytes and an offset into `pictures`.
QByteArray icoOfEntries(const QList<std::pair<quint32, quint32>>& entries, const QByteArray& pictures) {
  const quint32 start = 6 + 16 * quint32(entries.size());
  QByteArray ico = QByteArray("\x00\x00\x01\x00", 4) + le16(int(entries.size()));
  for (const auto& [size, offset] : entries)
    ico += QByteArray("\x10\x10\x00\x00", 4) + le16(1) + le16(32) + le32(size) + le32(start + offset);
  return ico + pictures;
}

// A PNG after many empty private chunks, named by 1800 entries each giving it
// a size of its own: the rebuild reads its chunks once for every entry.
QByteArray icoOfOnePngAtManySizes() {
  const QByteArray png = withChunks(encoded(square(16), "PNG"), chunkOf("prVt", {}).repeated(14'000));
  QList<std::pair<quint32, quint32>> entries;
  for (quint32 i = 0; i < 1800; ++i) entries.append({quint32(png.size()) + i, 0});
  return icoOfEntries(entries, png);
}

// A PNG whose private chunks each hold the signature and header of another
// PNG, whose chunks go on as the outer one's: 1800 PNGs read one tail of many
// empty chunks.
QByteArray icoOfNestedPngs() {
  const QByteArray png = encoded(square(16), "PNG");
  const QByteArray head = png.left(8 + 25);  // signature and header chunk
  // A chunk of 29 bytes of data holds the next signature and header, its CRC the header's CRC.
  const QByteArray wrapper = be32(29) + "prVt" + head;
  QByteArray pictures = head;
  QList<std::pair<quint32, quint32>> entries{{0, 0}};
  for (int i = 0; i < 1800; ++i) {
    entries.append({0, quint32(pictures.size() + 8)});
    pictures += wrapper;
  }
  pictures += chunkOf("prVt", {}).repeated(10'000) + png.mid(8 + 25);
  for (auto& entry : entries) entry.first = quint32(pictures.size()) - entry.second;
  return icoOfEntries(entries, pictures);
}

// A 1024 by 1024 progressive JPEG as Qt writes it (ten scans), with its last
// scan (an AC refinement of a dozen bytes) repeated `copies` more times.
QByteArray progressiveJpeg(int copies) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setProgressiveScanWrite(true);
  writer.setQuality(30);
  QImage image(1024, 1024, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  writer.write(image);
  const qsizetype last = bytes.lastIndexOf("\xff\xda");
  const QByteArray scan = bytes.mid(last, bytes.size() - 2 - last);
  return bytes.insert(bytes.size() - 2, scan.repeated(copies));
}

// The CPU time of this process and of the children it has waited for.
double cpuSecondsWithChildren() {
  double total = 0;
  for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage usage{};
    getrusage(who, &usage);
    for (const timeval& t : {usage.ru_utime, usage.ru_stime}) total += double(t.tv_sec) + double(t.tv_usec) / 1e6;
  }
  return total;
}

// The fields of a process's /proc stat line from its state on (the state is 0).
QList<QByteArray> statFields(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return {};
  const QByteArray line = stat.readAll();
  return line.mid(line.lastIndexOf(')') + 2).trimmed().split(' ');
}

// The processes whose parent is `pid`.
QList<qint64> childrenOf(qint64 pid) {
  QList<qint64> children;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool number = false;
    const qint64 candidate = entry.toLongLong(&number);
    if (number && statFields(candidate).value(1).toLongLong() == pid) children << candidate;
  }
  return children;
}

// The CPU seconds of the children `pid` has waited for.
double reapedCpuSeconds(qint64 pid) {
  const QList<QByteArray> fields = statFields(pid);
  return (fields.value(13).toDouble() + fields.value(14).toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A stand-in for the icon decoder: a shell script.
QString standIn(const QTemporaryDir& dir, const QByteArray& script) {
  const QString path = dir.filePath(QStringLiteral("decoder"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n" + script + "\n") < 0) return {};
  file.close();
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

QImage rectangle(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(Qt::darkGreen);
  return image;
}

struct Outcome {
  int calls = 0;
  std::optional<QImage> image;
  WebsiteFaviconImageCache::Done sink() {
    return [this](std::optional<QImage> i) {
      ++calls;
      image = std::move(i);
    };
  }
};

// A site per Host line; anything unknown answers 404 with a text page.
struct Sites {
  LoopbackHttpServer server;
  QHash<QByteArray, QByteArray> iconByHostAndPath;  // "host/path" -> bytes
  Sites() {
    server.route = [this](const LoopbackHttpServer::Received& r) -> std::optional<LoopbackHttpServer::Reply> {
      const QByteArray key = r.headers.value("host") + r.target;
      if (iconByHostAndPath.contains(key)) return LoopbackHttpServer::Reply::with(200, iconByHostAndPath.value(key));
      return LoopbackHttpServer::Reply::with(404, "<html>Not found</html>");
    };
  }
  QList<QByteArray> requests() const {
    QList<QByteArray> out;
    for (const auto& r : server.received) out << r.headers.value("host") + r.target;
    return out;
  }
};

struct Fixture {
  InMemoryUserDefaults defaults;
  WebsiteIconStore icons{defaults};
  ManualClock clock;
  Sites sites;
  WebsiteFaviconImageCache cache{icons, clock};
  Fixture() {
    cache.setPlainLoopbackPortForTesting(sites.server.port());
    cache.setDecoderProgramForTesting(BuiltPaths::resolve(KELVO_ICON_DECODER_PATH));
  }
};

}  // namespace

class TestWebsiteFavicon : public QObject {
  Q_OBJECT
 private slots:
  void lookupKey_data() {
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("key");
    QTest::newRow("plain") << "example.com" << "example.com";
    QTest::newRow("upper case, spaces") << "  Example.COM \n" << "example.com";
    QTest::newRow("scheme and www") << "https://www.Example.com/path?q=1" << "example.com";
    QTest::newRow("not a domain") << "  My Site " << "my site";
    QTest::newRow("empty") << "" << "";
  }
  void lookupKey() {
    QFETCH(QString, domain);
    QFETCH(QString, key);
    QCOMPARE(WebsiteFavicon::lookupKey(domain), key);
  }

  void initial_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("initial");
    QTest::newRow("letter") << "example.com" << "E";
    QTest::newRow("digit first") << "9gag.com" << "9";
    QTest::newRow("punctuation first") << "-_.reddit" << "R";
    QTest::newRow("other script") << "ελλάδα.gr" << "Ε";
    QTest::newRow("outside the basic plane") << "\U0001D400x" << "\U0001D400";
    QTest::newRow("no letter or number") << "--..//" << "\u2022";
    QTest::newRow("empty") << "" << "\u2022";
  }
  void initial() {
    QFETCH(QString, key);
    QFETCH(QString, initial);
    QCOMPARE(WebsiteFavicon::initial(key), initial);
  }

  void badgeMetrics_data() {
    QTest::addColumn<double>("size");
    QTest::addColumn<double>("letter");
    QTest::addColumn<double>("radius");
    QTest::newRow("10: both lower bounds") << 10.0 << 8.0 << 3.0;
    QTest::newRow("15") << 15.0 << 9.6 << 3.3;
    QTest::newRow("25") << 25.0 << 16.0 << 5.5;
  }
  void badgeMetrics() {
    QFETCH(double, size);
    QFETCH(double, letter);
    QFETCH(double, radius);
    QVERIFY(qFuzzyCompare(WebsiteFavicon::letterPointSize(size), letter));
    QVERIFY(qFuzzyCompare(WebsiteFavicon::cornerRadius(size), radius));
  }

  void loadsTheDefaultAddressOnceForConcurrentCallers() {
    Fixture f;
    f.sites.iconByHostAndPath.insert("example.com/favicon.ico", pngOf(Qt::red));
    Outcome first, second;
    f.cache.image("example.com", first.sink());
    f.cache.image("example.com", second.sink());
    QVERIFY(f.cache.isLoading("example.com"));
    QTRY_COMPARE_WITH_TIMEOUT(second.calls, 1, kWaitMs);
    QCOMPARE(first.calls, 1);
    QVERIFY(first.image && second.image);
    QCOMPARE(first.image->pixelColor(3, 3), QColor(Qt::red));
    QCOMPARE(f.sites.requests(), QList<QByteArray>{"example.com/favicon.ico"});

    // Known from now on, at once and without traffic.
    QVERIFY(f.cache.cachedImage("example.com"));
    Outcome later;
    f.cache.image("example.com", later.sink());
    QCOMPARE(later.calls, 1);
    QVERIFY(later.image);
    QCOMPARE(f.sites.server.received.size(), 1);
  }

  void failureHoldsBackForFiveMinutes() {
    Fixture f;
    Outcome failed;
    f.cache.image("broken.org", failed.sink());
    QTRY_COMPARE_WITH_TIMEOUT(failed.calls, 1, kWaitMs);
    QVERIFY(!failed.image);
    QCOMPARE(f.cache.failureDate("broken.org"), f.clock.now());

    f.clock.advance(299);
    Outcome held;
    f.cache.image("broken.org", held.sink());
    QCOMPARE(held.calls, 1);  // answered at once
    QVERIFY(!held.image);
    QCOMPARE(f.sites.server.received.size(), 1);

    f.clock.advance(1);
    f.sites.iconByHostAndPath.insert("broken.org/favicon.ico", pngOf(Qt::blue));
    Outcome retried;
    f.cache.image("broken.org", retried.sink());
    QTRY_COMPARE_WITH_TIMEOUT(retried.calls, 1, kWaitMs);
    QVERIFY(retried.image);
    QCOMPARE(f.sites.server.received.size(), 2);
    QCOMPARE(f.cache.failureDate("broken.org"), std::nullopt);
  }

  void responsesThatGiveNoImage_data() {
    QTest::addColumn<int>("kind");  // 0 text page, 1 dropped connection, 2 truncated image
    QTest::newRow("a page that is no image") << 0;
    QTest::newRow("connection dropped") << 1;
    QTest::newRow("truncated image") << 2;
  }
  void responsesThatGiveNoImage() {
    QFETCH(int, kind);
    Fixture f;
    if (kind == 0) f.sites.server.route = [](auto&) { return LoopbackHttpServer::Reply::with(200, "hello"); };
    if (kind == 1) f.sites.server.route = [](auto&) { return LoopbackHttpServer::Reply::dropped(); };
    if (kind == 2)
      f.sites.server.route = [](auto&) { return LoopbackHttpServer::Reply::with(200, pngOf(Qt::red, 64).left(40)); };
    Outcome outcome;
    f.cache.image("example.net", outcome.sink());
    QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, kWaitMs);
    QVERIFY(!outcome.image);
    QVERIFY(f.cache.failureDate("example.net"));
  }

  void onlyAGoodAnswerGivesAnIcon_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("icon");
    QTest::newRow("200") << 200 << pngOf(Qt::green) << true;
    QTest::newRow("404 with an image") << 404 << pngOf(Qt::green) << false;
    QTest::newRow("500 with an image") << 500 << pngOf(Qt::green) << false;
    QTest::newRow("body at the cap") << 200 << noisePng(WebsiteFaviconImageCache::kMaxBodyBytes, true) << true;
    QTest::newRow("body over the cap") << 200 << noisePng(WebsiteFaviconImageCache::kMaxBodyBytes + 1, false)
                                       << false;
  }
  void onlyAGoodAnswerGivesAnIcon() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, icon);
    Fixture f;
    f.sites.server.route = [&](auto&) { return LoopbackHttpServer::Reply::with(status, body); };
    Outcome outcome;
    f.cache.image("example.net", outcome.sink());
    QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, kWaitMs);
    QCOMPARE(outcome.image.has_value(), icon);
    QCOMPARE(f.cache.cachedImage("example.net").has_value(), icon);
  }

  void onlyIconFormatsWithinTheSideLimitAreDecoded_data() {
    constexpr int kept = WebsiteIconDecoder::kKeptSide;
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QSize>("size");  // of the icon kept; empty: none
    QTest::newRow("PNG") << encoded(square(16), "PNG") << QSize(16, 16);
    // Qt writes no GIF: the smallest one there is, 1 by 1.
    QTest::newRow("GIF") << QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00!\xf9\x04\x00"
                                       "\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                                       43)
                         << QSize(1, 1);
    QTest::newRow("JPEG") << encoded(square(16), "JPEG") << QSize(16, 16);
    QTest::newRow("ICO") << encoded(square(32), "ICO") << QSize(32, 32);
    QTest::newRow("ICO holding a PNG") << icoOf(48, encoded(square(48), "PNG")) << QSize(48, 48);
    // Decoded by an installed plugin when the content decides, but no icon format.
    QTest::newRow("SVG") << QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)"
                                       R"(<rect width="16" height="16" fill="red"/></svg>)")
                         << QSize();
    QTest::newRow("BMP") << encoded(square(16), "BMP") << QSize();
    QTest::newRow("PNG behind other bytes") << " " + encoded(square(16), "PNG") << QSize();
    // Small on the wire, 36 MB as pixels.
    QTest::newRow("PNG over the side limit") << encoded(square(3000), "PNG") << QSize();
    // The header's size is the frame's, but the picture is as large as the screen:
    // 35 bytes that decode to 36 MB, and to 130 MB.
    QTest::newRow("GIF of a 1 by 1 frame on a 3000 screen") << gifOf(3000, 3000) << QSize();
    QTest::newRow("GIF of a 1 by 1 frame on a 5700 screen") << gifOf(5700, 5700) << QSize();
    // The directory says 16 by 16; the PNG it holds is decoded at its own size.
    QTest::newRow("ICO saying 16 holding a 2000 PNG") << icoOf(16, encoded(square(2000), "PNG")) << QSize();
    QTest::newRow("ICO saying 16 holding a 5000 PNG") << icoOf(16, encoded(square(5000), "PNG")) << QSize();
    // Within the limit, kept no larger than a badge draws it at twice its points.
    QTest::newRow("GIF of a 1 by 1 frame on a 40 by 30 screen") << gifOf(40, 30) << QSize(40, 30);
    QTest::newRow("GIF of a 1 by 1 frame on a 100 by 60 screen") << gifOf(100, 60) << QSize(kept, 30);
    QTest::newRow("ICO saying 16 holding a 300 PNG") << icoOf(16, encoded(square(300), "PNG")) << QSize(kept, kept);
    QTest::newRow("large PNG") << encoded(square(WebsiteIconDecoder::kMaxSourceSide), "PNG")
                               << QSize(kept, kept);
    QTest::newRow("wide PNG") << encoded(rectangle(200, 40), "PNG") << QSize(kept, kept / 5);
    QTest::newRow("large JPEG") << encoded(square(400), "JPEG") << QSize(kept, kept);
    QTest::newRow("progressive JPEG") << progressiveJpeg(0) << QSize(kept, kept);
    // Each copy of the scan is another pass over the picture: 17 s of CPU, in 256 kB.
    QTest::newRow("progressive JPEG with its last scan 21,000 times") << progressiveJpeg(21'000) << QSize();
    QTest::newRow("progressive JPEG with 64 scans") << progressiveJpeg(64 - 10) << QSize(kept, kept);
    QTest::newRow("progressive JPEG with 65 scans") << progressiveJpeg(65 - 10) << QSize();
    // A few hundred kB whose text chunks inflate to 240 MB, and more as text: the picture
    // is decoded without them.
    const QByteArray zTxt = chunkOf("zTXt", QByteArray("Comment\0\0", 9) + hugeText());
    const QByteArray iTxt = chunkOf("iTXt", QByteArray("Comment\0\1\0en\0\0", 15) + hugeText());
    QTest::newRow("PNG with 30 zTXt") << withChunks(encoded(square(16), "PNG"), zTxt.repeated(30)) << QSize(16, 16);
    QTest::newRow("PNG with 30 iTXt") << withChunks(encoded(square(16), "PNG"), iTxt.repeated(30)) << QSize(16, 16);
    QTest::newRow("ICO holding a PNG with 30 zTXt")
        << icoOf(16, withChunks(encoded(square(16), "PNG"), zTxt.repeated(30))) << QSize(16, 16);
    QTest::newRow("PNG with a colour profile and animation control")
        << withChunks(encoded(square(16), "PNG"),
                      chunkOf("iCCP", QByteArray("icc\0\0", 5) + qCompress(QByteArray(128, '\0')).mid(4)) +
                          chunkOf("acTL", be32(1) + be32(0)))
        << QSize(16, 16);
    // Entries that make the rebuild read the same chunks over and over (a second for
    // a file of the body cap) are refused.
    QTest::newRow("ICO naming one PNG at 1800 sizes") << icoOfOnePngAtManySizes() << QSize();
    QTest::newRow("ICO of 1800 PNGs nested in each other's chunks") << icoOfNestedPngs() << QSize();
    // 256 kB of codes that expand to 700 million pixels, past the frame's end: three
    // seconds of CPU in process, a second in the helper before its limit stops it.
    QTest::newRow("GIF whose codes each expand to 4091 pixels")
        << gifOfLongestCodes(WebsiteFaviconImageCache::kMaxBodyBytes) << QSize();
    QTest::newRow("GIF of a few such codes") << gifOfLongestCodes(60) << QSize(16, 16);
    // Far more image data than one pixel can need.
    QTest::newRow("PNG of 1 pixel with 200 kB of image data") << pngWithImageDataPast(200'000) << QSize();
  }
  // Through the helper process; any body within the cap costs well under a
  // second of CPU, the helper's included.
  void onlyIconFormatsWithinTheSideLimitAreDecoded() {
    QFETCH(QByteArray, body);
    QFETCH(QSize, size);
    QVERIFY(body.size() <= WebsiteFaviconImageCache::kMaxBodyBytes);
    Fixture f;
    f.sites.server.route = [&](auto&) { return LoopbackHttpServer::Reply::with(200, body); };
    Outcome outcome;
    const double before = cpuSecondsWithChildren();
    f.cache.image("example.net", outcome.sink());
    QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, kWaitMs);
    // The kept helper's time (its children's with it) counts once it is waited for.
    f.clock.advance(WebsiteIconDecoderProcess::kKeepIdleMs / 1000.0);
    QTRY_COMPARE_WITH_TIMEOUT(f.cache.decoderProcessIdForTesting(), 0, kWaitMs);
    const double spent = cpuSecondsWithChildren() - before;
    QCOMPARE(outcome.image.has_value(), !size.isEmpty());
    if (outcome.image) QCOMPARE(outcome.image->size(), size);
    QVERIFY2(spent < 0.8 * WebsiteIconDecoderProcess::kSlowdown, qPrintable(QStringLiteral("%1 s of CPU").arg(spent)));
  }

  // A helper that fails in any way leaves the icon missing, within its
  // deadline, and leaves no process behind.
  void aFailingDecoderGivesNoIcon_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::newRow("crashes") << QByteArray("echo $$ > \"$0.pid\"; kill -SEGV $$");
    QTest::newRow("fails") << QByteArray("echo $$ > \"$0.pid\"; exit 1");
    QTest::newRow("answers nonsense") << QByteArray("echo $$ > \"$0.pid\"; echo nonsense; exec sleep 600");
    QTest::newRow("answers without end") << QByteArray("echo $$ > \"$0.pid\"; exec cat /dev/zero");
    // In one write, so that what follows the answer is there when it is read.
    QTest::newRow("answers, then writes on")
        << QByteArray("echo $$ > \"$0.pid\"; cat \"$(dirname \"$0\")/answer-and-more\"; exec sleep 600");
    QTest::newRow("answers an icon larger than it may")
        << QByteArray("echo $$ > \"$0.pid\"; cat \"$(dirname \"$0\")/large\"; exec sleep 600");
    // The helper's own CPU limit is for its life: its deadline stops it.
    QTest::newRow("spins") << QByteArray("echo $$ > \"$0.pid\"; while :; do :; done");
    QTest::newRow("hangs") << QByteArray("echo $$ > \"$0.pid\"; exec sleep 600");
    QTest::newRow("is not there") << QByteArray();
  }
  void aFailingDecoderGivesNoIcon() {
    QFETCH(QByteArray, script);
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("answer-and-more")),
                      WebsiteIconDecoderProcess::answer(square(3)) + "more"));
    // The header of an icon over the kept side, and its pixels.
    const QByteArray large = WebsiteIconDecoderProcess::answer(square(WebsiteIconDecoder::kKeptSide + 1));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("large")), large));
    Fixture f;
    f.sites.server.route = [](auto&) { return LoopbackHttpServer::Reply::with(200, pngOf(Qt::green)); };
    const QString program = script.isEmpty() ? dir.filePath(QStringLiteral("missing")) : standIn(dir, script);
    f.cache.setDecoderProgramForTesting(program);
    Outcome outcome;
    QElapsedTimer elapsed;
    elapsed.start();
    f.cache.image("example.net", outcome.sink());
    QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, kWaitMs);
    QVERIFY(!outcome.image);
    QVERIFY(f.cache.failureDate("example.net"));
    QVERIFY(elapsed.elapsed() < 2 * WebsiteIconDecoderProcess::kDeadlineMs);
    // Stopped and waited for at once, not kept for the next icon.
    QCOMPARE(f.cache.decoderProcessIdForTesting(), 0);
    if (!script.isEmpty()) {
      QFile pid(program + ".pid");
      QVERIFY(pid.open(QIODevice::ReadOnly));
      QVERIFY(::kill(pid_t(pid.readAll().trimmed().toInt()), 0) != 0);
    }
  }

  // One helper decodes icon after icon, a body it cannot decode included, and
  // is stopped once no icon has come for a while.
  void oneHelperIsKeptWhileIconsCome() {
    Fixture f;
    QByteArray damaged = encoded(square(16), "PNG");
    const qsizetype idat = damaged.indexOf("IDAT") - 4;
    const int length = damaged.mid(idat, 4).toHex().toInt(nullptr, 16);
    damaged.replace(idat, 12 + length, chunkOf("IDAT", QByteArray(length, '\x5a')));  // no zlib stream
    f.sites.iconByHostAndPath.insert("a.example/favicon.ico", pngOf(Qt::red));
    f.sites.iconByHostAndPath.insert("b.example/favicon.ico", damaged);
    f.sites.iconByHostAndPath.insert("c.example/favicon.ico", encoded(square(32), "ICO"));
    qint64 helper = 0;
    for (const char* domain : {"a.example", "b.example", "c.example"}) {
      Outcome outcome;
      f.cache.image(QString::fromLatin1(domain), outcome.sink());
      QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, kWaitMs);
      QCOMPARE(outcome.image.has_value(), domain[0] != 'b');
      if (helper == 0) helper = f.cache.decoderProcessIdForTesting();
      QVERIFY(helper > 0);
      QCOMPARE(f.cache.decoderProcessIdForTesting(), helper);
    }
    f.clock.advance(WebsiteIconDecoderProcess::kKeepIdleMs / 1000.0);
    QTRY_COMPARE_WITH_TIMEOUT(f.cache.decoderProcessIdForTesting(), 0, kWaitMs);
    QVERIFY(::kill(pid_t(helper), 0) != 0);
    // The next icon starts another.
    f.sites.iconByHostAndPath.insert("d.example/favicon.ico", pngOf(Qt::blue));
    Outcome next;
    f.cache.image(QStringLiteral("d.example"), next.sink());
    QTRY_COMPARE_WITH_TIMEOUT(next.calls, 1, kWaitMs);
    QVERIFY(next.image);
    QVERIFY(f.cache.decoderProcessIdForTesting() > 0);
    QVERIFY(f.cache.decoderProcessIdForTesting() != helper);
  }

  // A worker may only decode: one made to do anything else (as a crafted
  // picture might make a codec) is ended before it answers, its body gives no
  // icon, and the helper goes on with a fresh worker for the next one.
  void aWorkerDoesNothingButDecode_data() {
    QTest::addColumn<QByteArray>("probe");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("open a file") << QByteArray("open") << false;
    QTest::newRow("make a socket") << QByteArray("socket") << false;
    QTest::newRow("start a process") << QByteArray("fork") << false;
    QTest::newRow("signal another process") << QByteArray("signal") << false;
    QTest::newRow("map executable memory") << QByteArray("executable") << false;
    QTest::newRow("start a thread") << QByteArray("thread") << false;
    // Its limits lifted: the helper keeps the CPU time, the address space is bounded hard.
    QTest::newRow("outrun its CPU time") << QByteArray("cpu") << false;
    QTest::newRow("widen its address space") << QByteArray("space") << false;
    // What decoding a large picture does: Qt converts and scales it on the pool thread the worker is.
    QTest::newRow("convert a large picture") << QByteArray("large") << true;
    QTest::newRow("nothing") << QByteArray("none") << true;
  }
  void aWorkerDoesNothingButDecode() {
    QFETCH(QByteArray, probe);
    QFETCH(bool, allowed);
    if (WebsiteIconDecoderProcess::kSanitized && !allowed)
      QSKIP("the sanitizers' runtime needs calls of its own: no filter in this build");
    Fixture f;
    f.cache.setDecoderProgramForTesting(BuiltPaths::resolve(KELVO_ICON_DECODER_PROBE_PATH));
    const QByteArray text = chunkOf("tEXt", QByteArray("Comment\0probe:", 14) + probe);
    f.sites.iconByHostAndPath.insert("a.example/favicon.ico", withChunks(encoded(square(16), "PNG"), text));
    f.sites.iconByHostAndPath.insert("b.example/favicon.ico", encoded(square(32), "ICO"));
    Outcome probed;
    f.cache.image(QStringLiteral("a.example"), probed.sink());
    QTRY_COMPARE_WITH_TIMEOUT(probed.calls, 1, kWaitMs);
    QCOMPARE(probed.image.has_value(), allowed);
    const qint64 helper = f.cache.decoderProcessIdForTesting();
    QVERIFY(helper > 0);
    Outcome next;
    f.cache.image(QStringLiteral("b.example"), next.sink());
    QTRY_COMPARE_WITH_TIMEOUT(next.calls, 1, kWaitMs);
    QVERIFY(next.image);
    QCOMPARE(next.image->size(), QSize(32, 32));
    QCOMPARE(next.image->pixelColor(5, 5), QColor(Qt::darkGreen));
    QCOMPARE(f.cache.decoderProcessIdForTesting(), helper);
  }

  // Nothing a body does outlives its answer: a worker that spins on once it
  // has answered is ended at once, its body costing less than a body may; one
  // that then says a picture of its own, out of turn, is ended before the
  // next body. Each ordinary icon after it is its own. The body goes to the
  // worker the helper made ready after the icon before it.
  void nothingABodyDoesOutlivesItsAnswer_data() {
    QTest::addColumn<QByteArray>("probe");
    QTest::newRow("spins on after its answer") << QByteArray("spin");
    QTest::newRow("answers the next body beforehand") << QByteArray("forge");
  }
  void nothingABodyDoesOutlivesItsAnswer() {
    QFETCH(QByteArray, probe);
    Fixture f;
    f.cache.setDecoderProgramForTesting(BuiltPaths::resolve(KELVO_ICON_DECODER_PROBE_PATH));
    const QByteArray text = chunkOf("tEXt", QByteArray("Comment\0probe:", 14) + probe);
    f.sites.iconByHostAndPath.insert("z.example/favicon.ico", pngOf(Qt::green));
    f.sites.iconByHostAndPath.insert("a.example/favicon.ico", withChunks(encoded(square(16), "PNG"), text));
    Outcome first;
    f.cache.image(QStringLiteral("z.example"), first.sink());
    QTRY_COMPARE_WITH_TIMEOUT(first.calls, 1, kWaitMs);
    const qint64 helper = f.cache.decoderProcessIdForTesting();
    QVERIFY(helper > 0);
    QTRY_COMPARE_WITH_TIMEOUT(childrenOf(helper).size(), 1, kWaitMs);
    const qint64 worker = childrenOf(helper).constFirst();
    Outcome probed;
    f.cache.image(QStringLiteral("a.example"), probed.sink());
    QTRY_COMPARE_WITH_TIMEOUT(probed.calls, 1, kWaitMs);
    // Its own icon, unless the helper was slow enough to see its picture
    // come right after the answer: then the body gave none.
    if (probe == "spin") QVERIFY(probed.image);
    QCOMPARE(f.cache.decoderProcessIdForTesting(), helper);
    // No other body comes meanwhile: the helper ends it by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!childrenOf(helper).contains(worker), kWaitMs);
    const double spent = reapedCpuSeconds(helper);
    QVERIFY2(spent < WebsiteIconDecoderProcess::kCpuSeconds, qPrintable(QString::number(spent)));
    const QList<std::pair<const char*, QColor>> ordinary{
        {"b.example", Qt::red}, {"c.example", Qt::blue}, {"d.example", Qt::yellow},
        {"e.example", Qt::cyan}, {"f.example", Qt::darkRed}};
    for (const auto& [domain, colour] : ordinary)
      f.sites.iconByHostAndPath.insert(QByteArray(domain) + "/favicon.ico", pngOf(colour, 24));
    for (const auto& [domain, colour] : ordinary) {
      Outcome next;
      f.cache.image(QString::fromLatin1(domain), next.sink());
      QTRY_COMPARE_WITH_TIMEOUT(next.calls, 1, kWaitMs);
      QVERIFY2(next.image, domain);
      QCOMPARE(next.image->size(), QSize(24, 24));
      QCOMPARE(next.image->pixelColor(5, 5), colour);
    }
    QCOMPARE(f.cache.decoderProcessIdForTesting(), helper);
  }

  // A worker serves one body: a site's body that changed the decoder itself
  // (a stand-in that answers every later body with a magenta picture of its
  // own) reaches no other site's icon.
  void aSubvertedWorkerAnswersForNoOtherSite() {
    Fixture f;
    f.cache.setDecoderProgramForTesting(BuiltPaths::resolve(KELVO_ICON_DECODER_PROBE_PATH));
    const QByteArray text = chunkOf("tEXt", QByteArray("Comment\0probe:", 14) + "subvert");
    f.sites.iconByHostAndPath.insert("a.example/favicon.ico", withChunks(encoded(square(16), "PNG"), text));
    const QList<std::pair<const char*, QColor>> ordinary{
        {"b.example", Qt::red}, {"c.example", Qt::blue}, {"d.example", Qt::yellow}};
    for (const auto& [domain, colour] : ordinary)
      f.sites.iconByHostAndPath.insert(QByteArray(domain) + "/favicon.ico", pngOf(colour, 24));
    Outcome subverting;
    f.cache.image(QStringLiteral("a.example"), subverting.sink());
    QTRY_COMPARE_WITH_TIMEOUT(subverting.calls, 1, kWaitMs);
    QVERIFY(subverting.image);
    QCOMPARE(subverting.image->pixelColor(5, 5), QColor(Qt::darkGreen));
    for (const auto& [domain, colour] : ordinary) {
      Outcome next;
      f.cache.image(QString::fromLatin1(domain), next.sink());
      QTRY_COMPARE_WITH_TIMEOUT(next.calls, 1, kWaitMs);
      QVERIFY2(next.image, domain);
      QCOMPARE(next.image->pixelColor(5, 5), colour);
    }
  }

  // A worker that crashes, hangs or answers garbage spoils its own body's
  // icon and no other: the same helper decodes the next sites' icons.
  void aFailingWorkerSpoilsOnlyItsOwnIcon_data() {
    QTest::addColumn<QByteArray>("probe");
    QTest::newRow("crashes") << QByteArray("crash");
    QTest::newRow("hangs") << QByteArray("hang");
    QTest::newRow("answers garbage") << QByteArray("garbage");
  }
  void aFailingWorkerSpoilsOnlyItsOwnIcon() {
    QFETCH(QByteArray, probe);
    Fixture f;
    f.cache.setDecoderProgramForTesting(BuiltPaths::resolve(KELVO_ICON_DECODER_PROBE_PATH));
    const QByteArray text = chunkOf("tEXt", QByteArray("Comment\0probe:", 14) + probe);
    f.sites.iconByHostAndPath.insert("z.example/favicon.ico", pngOf(Qt::green));
    f.sites.iconByHostAndPath.insert("a.example/favicon.ico", withChunks(encoded(square(16), "PNG"), text));
    const QList<std::pair<const char*, QColor>> ordinary{
        {"b.example", Qt::red}, {"c.example", Qt::blue}, {"d.example", Qt::yellow}};
    for (const auto& [domain, colour] : ordinary)
      f.sites.iconByHostAndPath.insert(QByteArray(domain) + "/favicon.ico", pngOf(colour, 24));
    Outcome first;
    f.cache.image(QStringLiteral("z.example"), first.sink());
    QTRY_COMPARE_WITH_TIMEOUT(first.calls, 1, kWaitMs);
    QVERIFY(first.image);
    const qint64 helper = f.cache.decoderProcessIdForTesting();
    QVERIFY(helper > 0);
    Outcome failing;
    f.cache.image(QStringLiteral("a.example"), failing.sink());
    QTRY_COMPARE_WITH_TIMEOUT(failing.calls, 1, kWaitMs);
    QVERIFY(!failing.image);
    for (const auto& [domain, colour] : ordinary) {
      Outcome next;
      f.cache.image(QString::fromLatin1(domain), next.sink());
      QTRY_COMPARE_WITH_TIMEOUT(next.calls, 1, kWaitMs);
      QVERIFY2(next.image, domain);
      QCOMPARE(next.image->size(), QSize(24, 24));
      QCOMPARE(next.image->pixelColor(5, 5), colour);
    }
    QCOMPARE(f.cache.decoderProcessIdForTesting(), helper);
  }

  // A helper, or the worker it holds ready, killed between icons (by the
  // system running short of memory, say) costs no site its icon: the next
  // body goes to a new one.
  void aProcessKilledBetweenIconsCostsNoIcon_data() {
    QTest::addColumn<bool>("helperKilled");
    QTest::newRow("the helper") << true;
    QTest::newRow("its waiting worker") << false;
  }
  void aProcessKilledBetweenIconsCostsNoIcon() {
    QFETCH(bool, helperKilled);
    Fixture f;
    f.sites.iconByHostAndPath.insert("a.example/favicon.ico", pngOf(Qt::red));
    f.sites.iconByHostAndPath.insert("b.example/favicon.ico", pngOf(Qt::blue, 24));
    Outcome first;
    f.cache.image(QStringLiteral("a.example"), first.sink());
    QTRY_COMPARE_WITH_TIMEOUT(first.calls, 1, kWaitMs);
    QVERIFY(first.image);
    const qint64 helper = f.cache.decoderProcessIdForTesting();
    QVERIFY(helper > 0);
    QTRY_COMPARE_WITH_TIMEOUT(childrenOf(helper).size(), 1, kWaitMs);
    const qint64 victim = helperKilled ? helper : childrenOf(helper).constFirst();
    QCOMPARE(::kill(pid_t(victim), SIGKILL), 0);
    // Dead (and perhaps waited for already).
    QTRY_VERIFY_WITH_TIMEOUT(statFields(victim).value(0, "Z") == "Z", kWaitMs);
    Outcome next;
    f.cache.image(QStringLiteral("b.example"), next.sink());
    QTRY_COMPARE_WITH_TIMEOUT(next.calls, 1, kWaitMs);
    QVERIFY(next.image);
    QCOMPARE(next.image->size(), QSize(24, 24));
    QCOMPARE(next.image->pixelColor(5, 5), QColor(Qt::blue));
    QVERIFY(f.cache.failureDate("b.example") == std::nullopt);
    if (helperKilled) QVERIFY(f.cache.decoderProcessIdForTesting() != helper);
    else QCOMPARE(f.cache.decoderProcessIdForTesting(), helper);
  }

  // The helper runs with its CPU time, address space and core dumps bounded.
  void theDecoderRunsUnderLimits() {
    QTemporaryDir dir;
    Fixture f;
    f.sites.server.route = [](auto&) { return LoopbackHttpServer::Reply::with(200, pngOf(Qt::green)); };
    const QString program = standIn(dir, "{ ulimit -t; ulimit -v; ulimit -c; } > \"$0.limits\"; exit 1");
    f.cache.setDecoderProgramForTesting(program);
    Outcome outcome;
    f.cache.image("example.net", outcome.sink());
    QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, kWaitMs);
    QFile limits(program + ".limits");
    QVERIFY(limits.open(QIODevice::ReadOnly));
    const QList<QByteArray> said = limits.readAll().trimmed().split('\n');  // seconds, kB, blocks
    QCOMPARE(said.size(), 3);
    QCOMPARE(said[0], QByteArray::number(WebsiteIconDecoderProcess::kHelperCpuSeconds));
    if (!WebsiteIconDecoderProcess::kSanitized)
      QCOMPARE(said[1], QByteArray::number(WebsiteIconDecoderProcess::kAddressSpaceBytes / 1024));
    QCOMPARE(said[2], QByteArray("0"));
  }

  // The helper inherits none of the program's descriptors and only the
  // environment Qt needs for its plugins (and its symbols bound at its start),
  // and cannot gain privileges.
  void theDecoderInheritsNothing() {
    QTemporaryDir dir;
    Fixture f;
    f.sites.server.route = [](auto&) { return LoopbackHttpServer::Reply::with(200, pngOf(Qt::green)); };
    // Its descriptors are listed before anything it runs opens more (a redirection saves one).
    const QString program = standIn(dir,
                                    "for f in /proc/$$/fd/*; do [ -e \"$f\" ] && set -- \"$@\" \"${f##*/}\"; done\n"
                                    "out=; for fd; do out=\"$out$fd $(readlink /proc/$$/fd/$fd)\n\"; done\n"
                                    "printf %s \"$out\" > \"$0.fds\"; env > \"$0.env\"\n"
                                    "grep NoNewPrivs /proc/$$/status > \"$0.status\"; exit 1");
    f.cache.setDecoderProgramForTesting(program);
    // A descriptor the program holds without close-on-exec, as a library may open one.
    const int held = ::open("/dev/null", O_RDONLY);
    QVERIFY(held > 2);
    const QByteArray pluginPath = dir.filePath(QStringLiteral("plugins")).toLocal8Bit();
    const QByteArray oldPluginPath = qgetenv("QT_PLUGIN_PATH");
    const bool hadPluginPath = qEnvironmentVariableIsSet("QT_PLUGIN_PATH");
    qputenv("QT_PLUGIN_PATH", pluginPath);
    qputenv("KELVO_TEST_PRIVATE", "secret");
    Outcome outcome;
    f.cache.image("example.net", outcome.sink());
    QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, kWaitMs);
    ::close(held);
    qunsetenv("KELVO_TEST_PRIVATE");
    if (hadPluginPath) qputenv("QT_PLUGIN_PATH", oldPluginPath);
    else qunsetenv("QT_PLUGIN_PATH");

    // Standard input and output (its channel), standard error, and the shell's own script.
    QFile fds(program + ".fds");
    QVERIFY(fds.open(QIODevice::ReadOnly));
    QStringList open;
    for (const QByteArray& line : fds.readAll().split('\n')) {
      const qsizetype space = line.indexOf(' ');
      if (space > 0 && line.mid(space + 1) != QFile::encodeName(QFileInfo(program).canonicalFilePath())) open << QString::fromLocal8Bit(line);
    }
    open.sort();
    QCOMPARE(open.size(), 3);
    QVERIFY2(open[0].startsWith("0 socket:") && open[1].startsWith("1 socket:") && open[2] == "2 /dev/null",
             qPrintable(open.join(", ")));

    QFile env(program + ".env");
    QVERIFY(env.open(QIODevice::ReadOnly));
    QStringList names;
    for (const QByteArray& line : env.readAll().split('\n'))
      if (!line.isEmpty() && !line.startsWith("PWD=")) names << QString::fromLocal8Bit(line);  // the shell's own
    names.sort();
    QStringList expected{QStringLiteral("QT_PLUGIN_PATH=") + QString::fromLocal8Bit(pluginPath),
                         QStringLiteral("LD_BIND_NOW=1")};
    if (qEnvironmentVariableIsSet("LD_LIBRARY_PATH"))
      expected << QStringLiteral("LD_LIBRARY_PATH=") + qEnvironmentVariable("LD_LIBRARY_PATH");
    if (WebsiteIconDecoderProcess::kSanitized)
      for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (qEnvironmentVariableIsSet(name))
          expected << QString::fromLatin1(name) + '=' + qEnvironmentVariable(name);
    expected.sort();
    QCOMPARE(names, expected);

    QFile status(program + ".status");
    QVERIFY(status.open(QIODevice::ReadOnly));
    QCOMPARE(status.readAll().simplified(), QByteArray("NoNewPrivs: 1"));
  }

  // What the helper answers is the icon.
  void theDecodersAnswerIsTheIcon() {
    QTemporaryDir dir;
    Fixture f;
    f.sites.server.route = [](auto&) { return LoopbackHttpServer::Reply::with(200, pngOf(Qt::green)); };
    QImage answer(3, 2, QImage::Format_ARGB32);
    answer.fill(Qt::magenta);
    QVERIFY(writeFile(dir.filePath(QStringLiteral("answer")), WebsiteIconDecoderProcess::answer(answer)));
    f.cache.setDecoderProgramForTesting(standIn(dir, "cat \"$(dirname \"$0\")/answer\"; exec sleep 600"));
    Outcome outcome;
    f.cache.image("example.net", outcome.sink());
    QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, kWaitMs);
    QVERIFY(outcome.image);
    QCOMPARE(outcome.image->size(), QSize(3, 2));
    QCOMPARE(outcome.image->pixelColor(2, 1), QColor(Qt::magenta));
  }

  // The size a body is judged by is the one its decoder makes, not the one
  // its header names: checked against the real decoder on small files of the
  // shapes that tell them apart.
  void decodedSizeIsWhatTheDecoderMakes_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("PNG") << encoded(rectangle(30, 20), "PNG");
    QTest::newRow("JPEG") << encoded(rectangle(30, 20), "JPEG");
    QTest::newRow("GIF, frame and screen alike") << gifOf(1, 1);
    QTest::newRow("GIF, screen larger than its frame") << gifOf(40, 30);
    QTest::newRow("GIF, frame placed inside the screen") << gifOf(40, 30, 20, 10);
    // Here the reader's size is the frame's: it disbelieves so wide a screen, its decoder does not.
    QTest::newRow("GIF, screen far wider than its frame") << gifOf(2500, 40);
    QTest::newRow("ICO of a bitmap") << encoded(square(32), "ICO");
    QTest::newRow("ICO whose PNG is larger than its directory") << icoOf(16, encoded(rectangle(70, 60), "PNG"));
    QTest::newRow("ICO whose PNG is smaller than its directory") << icoOf(48, encoded(square(16), "PNG"));
  }
  void decodedSizeIsWhatTheDecoderMakes() {
    QFETCH(QByteArray, body);
    const QImage decoded = QImage::fromData(body);
    QVERIFY(!decoded.isNull());
    const std::optional<QSize> size = WebsiteIconDecoder::decodedSize(body);
    QVERIFY(size);
    QVERIFY2(size->width() >= decoded.width() && size->height() >= decoded.height(),
             qPrintable(QStringLiteral("%1x%2 said, %3x%4 decoded")
                            .arg(size->width()).arg(size->height()).arg(decoded.width()).arg(decoded.height())));
  }

  void decodingIsOffTheMainThread() {
    Fixture f;
    f.sites.server.route = [](auto&) { return LoopbackHttpServer::Reply::with(200, pngOf(Qt::green)); };
    QThread* decodedOn = nullptr;
    QSemaphore release;
    f.cache.setDecoderForTesting([&](const QByteArray& body) {
      decodedOn = QThread::currentThread();
      release.acquire();
      return WebsiteIconDecoder::decode(body);
    });
    Outcome outcome;
    f.cache.image("example.net", outcome.sink());
    // While the decoder works, the main thread goes on and the key is still loading.
    QTRY_VERIFY_WITH_TIMEOUT(decodedOn, kWaitMs);
    QVERIFY(decodedOn != QThread::currentThread());
    QCOMPARE(outcome.calls, 0);
    QVERIFY(f.cache.isLoading("example.net"));
    release.release();
    QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, kWaitMs);
    QVERIFY(outcome.image);
    QVERIFY(f.cache.cachedImage("example.net"));
  }

  void theCacheIsBoundedInBytes() {
    Fixture f;
    constexpr int side = WebsiteIconDecoder::kKeptSide;
    f.sites.server.route = [](auto&) { return LoopbackHttpServer::Reply::with(200, pngOf(Qt::green, side)); };
    // Two hundred icons: decoded in this process, as a helper for each takes a while.
    f.cache.setDecoderForTesting(&WebsiteIconDecoder::decode);
    const auto domain = [](int i) { return QStringLiteral("site%1.example").arg(i); };
    const qsizetype iconBytes = qsizetype(side) * side * 4;
    const int fitting = int(WebsiteFaviconImageCache::kMaxCachedBytes / iconBytes);
    for (int i = 0; i <= fitting; ++i) {
      if (i == fitting) QVERIFY(f.cache.cachedImage(domain(0)));  // used again
      Outcome outcome;
      f.cache.image(domain(i), outcome.sink());
      QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, kWaitMs);
      QCOMPARE(outcome.image->sizeInBytes(), iconBytes);
    }
    // One over the bound: the one used longest ago (the second) went, the first stayed.
    QVERIFY(f.cache.cachedImage(domain(0)));
    QVERIFY(!f.cache.cachedImage(domain(1)));
    QVERIFY(f.cache.cachedImage(domain(fitting)));
    QVERIFY(f.cache.cachedBytes() <= WebsiteFaviconImageCache::kMaxCachedBytes);
  }

  void storedAddressOfTheSiteIsUsed() {
    Fixture f;
    f.icons.setIconURL(QUrl("https://www.example.org/static/icon.png"), "example.org");
    f.sites.iconByHostAndPath.insert("www.example.org/static/icon.png", pngOf(Qt::red));
    Outcome outcome;
    f.cache.image("example.org", outcome.sink());
    QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, kWaitMs);
    QVERIFY(outcome.image);
    QCOMPARE(f.sites.requests(), QList<QByteArray>{"www.example.org/static/icon.png"});
  }

  void unsafeStoredAddressIsDroppedAndNeverFetched_data() {
    QTest::addColumn<QString>("stored");
    QTest::newRow("plain http") << "http://example.org/icon.png";
    QTest::newRow("other host") << "https://icons.tracker.net/example.org.png";
  }
  void unsafeStoredAddressIsDroppedAndNeverFetched() {
    QFETCH(QString, stored);
    Fixture f;
    f.defaults.set(WebsiteIconStore::kDefaultsKey, QVariantMap{{"example.org", stored}});
    f.sites.iconByHostAndPath.insert("example.org/favicon.ico", pngOf(Qt::red));
    Outcome outcome;
    f.cache.image("example.org", outcome.sink());
    QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, kWaitMs);
    QVERIFY(outcome.image);
    QCOMPARE(f.sites.requests(), QList<QByteArray>{"example.org/favicon.ico"});
    QVERIFY(f.defaults.dictionary(WebsiteIconStore::kDefaultsKey)->isEmpty());
  }

  void redirectToAnotherHostIsRefused() {
    Fixture f;
    LoopbackHttpServer elsewhere;
    elsewhere.fallback = LoopbackHttpServer::Reply::with(200, pngOf(Qt::red));
    // The scripted server sends no Location line; this site answers by hand.
    QTcpServer raw;
    QVERIFY(raw.listen(QHostAddress::LocalHost));
    QObject::connect(&raw, &QTcpServer::newConnection, &raw, [&] {
      QTcpSocket* socket = raw.nextPendingConnection();
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &elsewhere] {
        socket->readAll();
        socket->write("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + QByteArray::number(elsewhere.port()) +
                      "/icon.png\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
      });
    });
    f.cache.setPlainLoopbackPortForTesting(raw.serverPort());
    Outcome outcome;
    f.cache.image("example.org", outcome.sink());
    QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, kWaitMs);
    QVERIFY(!outcome.image);
    QVERIFY(elsewhere.received.isEmpty());
  }

  void nonDomainWithoutStoredAddressLoadsNothing() {
    Fixture f;
    Outcome outcome;
    f.cache.image("my site", outcome.sink());
    QCOMPARE(outcome.calls, 1);
    QVERIFY(!outcome.image);
    QCOMPARE(f.cache.failureDate("my site"), std::nullopt);
    QVERIFY(f.sites.server.received.isEmpty());
  }

  void storedFileAddressIsNeverRead() {
    Fixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath("icon.png");
    QVERIFY(QImage::fromData(pngOf(Qt::cyan)).save(path));
    f.defaults.set(WebsiteIconStore::kDefaultsKey, QVariantMap{{"example.org", QUrl::fromLocalFile(path).toString()}});
    f.sites.iconByHostAndPath.insert("example.org/favicon.ico", pngOf(Qt::red));
    Outcome outcome;
    f.cache.image("example.org", outcome.sink());
    QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, kWaitMs);
    QVERIFY(outcome.image);
    QCOMPARE(outcome.image->pixelColor(3, 3), QColor(Qt::red));  // the site's own, not the file
    QCOMPARE(f.sites.requests(), QList<QByteArray>{"example.org/favicon.ico"});
  }
};

QTEST_MAIN(TestWebsiteFavicon)
#include "tst_websitefavicon.moc"
