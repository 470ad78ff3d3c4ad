// The background-sound download cache against a loopback HTTP server that this
// test starts, with a real AAC file made by GStreamer's encoder.
#include "support/BuiltPaths.h"
#include "support/NatureSoundFakes.h"
#include "sounds/AudioEngine.h"
#include "sounds/NatureSoundAudio.h"
#include "sounds/NatureSoundCache.h"
#include "sounds/NatureSoundManager.h"
#include "platform/NotificationCenter.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/ManualClock.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One answer of the server.
struct Route {
  // The order of the fields matters: the tests fill status, type and body by position, as in
  // Route{404, "text/html", "gone"}, and set the later fields by name.
  int status = 200;
  QByteArray contentType = "audio/mp4";
  QByteArray body;
  bool announceLength = true;   // else the body ends when the connection closes
  // A value of its own lets the header promise more than the body holds, so a huge download can be
  // announced without building one.
  qint64 announcedLength = -1;  // -1: the body's own size
  // Content-Length still gives the full size, so the client sees a body that ends too early.
  qint64 dropAfter = -1;        // closes the connection after this many body bytes
  bool stall = false;           // sends the headers and a little, then nothing
};

// Answers one request per connection from the routes table. It has no signals or slots of its own
// and is a QObject so that it can own sockets and serve as the context of the connection below.
class LoopbackHttpServer : public QObject {
 public:
  LoopbackHttpServer() {
    // No port is given, so the system picks a free one and base() reads it back.
    QVERIFY(server_.listen(QHostAddress::LocalHost));
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // The sockets live until this object is destroyed, so an address used as a key in pending_
        // is not reused by a later socket.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onRead(socket); });
      }
    });
  }
  // The scenario becomes the first part of the path. With base("s"), a sound whose remote path is
  // audio/x.m4a is requested as /s/audio/x.m4a, and that is the key to put in routes.
  QUrl base(const QString& scenario) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/%2/").arg(server_.serverPort()).arg(scenario));
  }
  QHash<QString, Route> routes;  // by request path
  // Paths in order of arrival, those without a route included. Tests compare its size to show that
  // a sound came from the disk.
  QStringList requested;

 private:
  // A request may arrive in several pieces, so the bytes are collected per socket and nothing is
  // answered until the blank line that ends the headers is there.
  void onRead(QTcpSocket* socket) {
    QByteArray& buffer = pending_[socket];
    buffer += socket->readAll();
    if (!buffer.contains("\r\n\r\n")) return;
    // "GET /s/audio/x.m4a HTTP/1.1" splits into three parts and the path is the second. A line
    // without a space gives an empty path and so ends in the 404 below.
    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
    requested << path;
    const Route route = routes.value(path, Route{404, "text/plain", "not here"});
    QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " X\r\n";
    // An empty type leaves the header out altogether, which is what the "no type" case needs.
    if (!route.contentType.isEmpty()) head += "Content-Type: " + route.contentType + "\r\n";
    if (route.announceLength)
      head += "Content-Length: " +
              QByteArray::number(route.announcedLength >= 0 ? route.announcedLength : route.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    // The socket stays open after at most 100 bytes, so the client has neither an end nor an error
    // to react to and must rely on its own timeout.
    if (route.stall) {
      socket->write(route.body.left(100));
      return;
    }
    socket->write(route.dropAfter >= 0 ? route.body.left(route.dropAfter) : route.body);
    // disconnectFromHost() first sends what has been written and then closes, so exactly dropAfter
    // bytes of the body leave before the end.
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  QHash<QTcpSocket*, QByteArray> pending_;
};

// The tests with a single sound use this one. The expected messages name it as Night Forest River
// and the routes end in night_forest_river_01.m4a, so a new first entry in the catalogue means
// changing them too.
const NatureSound& firstSound() { return NatureSoundCatalog::all().first(); }

}  // namespace

// Lets a Route be a column of a data table and be read back with QFETCH. The macro has to stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Route)

class NatureSoundCacheTest : public QObject {
  Q_OBJECT

  QTemporaryDir media_;
  // Filled once in initTestCase() and then used as the good body, the stored copy and the expected
  // content.
  QByteArray aac_;
  QByteArray noise_;

  struct Run {
    // Kept apart from the result, because a default result has no error and could pass for a
    // success.
    bool finished = false;
    NatureSoundCache::Result result;
  };

  // Runs one cachedURL to its end.
  Run fetch(NatureSoundCache& cache, ManualClock& clock, std::function<void()> whileWaiting = {}) {
    Run run;
    // The handle must outlive the wait, since dropping it cancels the request. It is declared
    // after run, so it goes first and the callback cannot write to a dead run.
    auto handle = cache.cachedURL(firstSound(), [&](NatureSoundCache::Result r) {
      run.finished = true;
      run.result = std::move(r);
    });
    if (whileWaiting) whileWaiting();
    // The callers check `finished`.
    (void)QTest::qWaitFor(
        [&] {
          // The wait spins the real event loop for the network and the decoder, but work posted to
          // the manual clock runs only when asked. Without this call such an answer would not come
          // and the wait would last its full 20 seconds.
          clock.runPending();
          return run.finished;
        },
        20000);
    return run;
  }

  static QStringList cacheFiles(const QString& dir) {
    // Hidden files are listed as well, so a staged part with a leading dot would show up. A folder
    // that does not exist gives an empty list, which suits the failure cases.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  }

 private slots:
  void initTestCase() {
    KelvoAudio::useLibrary(BuiltPaths::resolve(KELVO_AUDIO_ENGINE_LIBRARY));
    // A real AAC file, a little over ten seconds, from GStreamer's own encoder.
    const QString gst = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
    QVERIFY2(!gst.isEmpty(), "gst-launch-1.0 is missing: scripts/deps.sh installs it");
    const QString out = media_.filePath(QStringLiteral("sample.m4a"));
    QProcess p;
    // 500 buffers of 1024 frames, the source's default, are 512,000 frames, or about 11.6 seconds
    // at 44,100 Hz. At 192 kbit/s that comes to roughly 278 kB, above both the size rule and the
    // 150,000 bytes after which the dropped connection ends.
    p.start(gst, {QStringLiteral("-q"), QStringLiteral("audiotestsrc"), QStringLiteral("num-buffers=500"),
                  QStringLiteral("wave=pink-noise"), QStringLiteral("!"),
                  QStringLiteral("audio/x-raw,rate=44100,channels=2"), QStringLiteral("!"),
                  QStringLiteral("audioconvert"), QStringLiteral("!"), QStringLiteral("avenc_aac"),
                  QStringLiteral("bitrate=192000"), QStringLiteral("!"), QStringLiteral("mp4mux"),
                  QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=") + out});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    aac_ = f.readAll();
    // A smaller sample would make the good cases fail as "too small", so the run stops here with
    // the real reason.
    QVERIFY2(aac_.size() >= NatureSoundCache::kMinimumFileSize, "the sample must pass the size rule");
    // 200,000 bytes pass the size rule, so only the decoder can refuse this data.
    noise_ = QByteArray(200000, '\0');
    // Gives the same bytes in each run: 0, 138, 25 and so on. The largest product, 199,999 * 7919,
    // is about 1.58 billion and still fits an int.
    for (int i = 0; i < noise_.size(); ++i) noise_[i] = char((i * 7919) % 251);
  }

  void outcomes_data() {
    QTest::addColumn<Route>("route");
    QTest::addColumn<QString>("error");  // empty: the file is cached
    const QString file = firstSound().fileName();
    QTest::newRow("good file") << Route{200, "audio/mp4", aac_} << QString();
    // Media types do not depend on case, so this must be accepted like the row above.
    QTest::newRow("type in capitals") << Route{200, "Audio/MP4", aac_} << QString();
    QTest::newRow("not found") << Route{404, "text/html", "<html>gone</html>"}
                               << QStringLiteral("Failed to download Night Forest River: HTTP 404");
    // Type and body are good here, so the status alone must cause the refusal.
    QTest::newRow("server error") << Route{503, "audio/mp4", aac_}
                                  << QStringLiteral("Failed to download Night Forest River: HTTP 503");
    QTest::newRow("wrong type") << Route{200, "text/html", aac_}
                                << QStringLiteral("Nature sound download returned text/html: Night Forest River");
    QTest::newRow("no type")
        << Route{200, "", aac_}
        << QStringLiteral("Nature sound download returned an unknown content type: Night Forest River");
    // One byte below the 131,072 that the size rule asks for.
    QTest::newRow("too small") << Route{200, "audio/mp4", aac_.left(131071)}
                               << QStringLiteral("Downloaded nature sound is too small: ") + file;
    QTest::newRow("not audio") << Route{200, "audio/mp4", noise_}
                               << QStringLiteral("Nature sound is not readable audio: ") + file;
    Route announcedHuge{200, "audio/mp4", aac_};
    // The body stays at its normal size, so the "too large" answer has to come from the header.
    announcedHuge.announcedLength = NatureSoundCache::kMaximumDownloadSize + 1;
    QTest::newRow("announced too large") << announcedHuge
                                         << QStringLiteral("Nature sound download is too large: Night Forest River");
    // The division rounds down and one copy is added, so the body is above the limit whatever the
    // sample's size. With a limit of 100 and a sample of 30, 100 / 30 + 1 is 4 copies, or 120.
    Route streamedHuge{200, "audio/mp4", aac_.repeated(int(NatureSoundCache::kMaximumDownloadSize / aac_.size()) + 1)};
    // With no length announced, the cache can find out only by counting what arrives.
    streamedHuge.announceLength = false;
    QTest::newRow("body too large") << streamedHuge
                                    << QStringLiteral("Nature sound download is too large: Night Forest River");
    Route dropped{200, "audio/mp4", aac_};
    // 150,000 bytes are above the minimum size, so the size rule alone would not notice that the
    // file is cut short. The star stands for any error text, as the wording comes from the network
    // library.
    dropped.dropAfter = 150000;
    QTest::newRow("dropped connection") << dropped << QStringLiteral("*");
  }
  void outcomes() {
    QFETCH(Route, route);
    QFETCH(QString, error);
    QTemporaryDir dir;
    // This folder does not exist yet, so a good download also shows that the cache creates it.
    const QString cacheDir = dir.filePath(QStringLiteral("Kelvo/NatureSounds"));
    LoopbackHttpServer server;
    server.routes.insert(QStringLiteral("/s/audio/night_forest_river_01.m4a"), route);
    ManualClock clock;
    QNetworkAccessManager network;
    QtNatureSoundDecoder decoder;
    // Declared last and so destroyed first, while the network, decoder and clock it was given
    // still exist.
    NatureSoundCache cache(cacheDir, server.base(QStringLiteral("s")), network, decoder, clock);

    const Run run = fetch(cache, clock);
    QVERIFY(run.finished);
    if (error.isEmpty()) {
      // The text may be built even when the check passes, so the missing error has to be handled
      // here.
      QVERIFY2(!run.result.error, qPrintable(run.result.error ? run.result.error->message() : QString()));
      QCOMPARE(run.result.path, cache.cachedPath(firstSound()));
      QVERIFY(run.result.pcm);
      // More than ten seconds of frames shows that the sample was decoded nearly to its end and
      // not just opened.
      QVERIFY(run.result.pcm->frames() > QtNatureSoundDecoder::kSampleRate * 10);
      QCOMPARE(run.result.pcm->sampleRate, QtNatureSoundDecoder::kSampleRate);
      // The exact list also proves that no staged part is left beside the finished file.
      QCOMPARE(cacheFiles(cacheDir), QStringList{firstSound().fileName()});
      QFile cached(run.result.path);
      QVERIFY(cached.open(QIODevice::ReadOnly));
      QCOMPARE(cached.readAll(), aac_);
    } else {
      QVERIFY(run.result.error);
      if (error != QLatin1String("*")) QCOMPARE(run.result.error->message(), error);
      QVERIFY(!run.result.pcm);
      // A failure leaves neither a staged part nor a final file that a later run could take for a
      // good copy.
      QCOMPARE(cacheFiles(cacheDir), QStringList());
    }
  }

  void aSoundOverTheDecodeLimitsIsRefused_data() {
    // The sample is a little over ten seconds: 2 MB once decoded.
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("decoded");
    QTest::newRow("within both") << QtNatureSoundDecoder::kMaxSeconds << QtNatureSoundDecoder::kMaxDecodedBytes << true;
    // This row and the next cross one limit each and leave the other at its default, so each limit
    // is shown to work alone. Here about 11.6 seconds meet a limit of 5.
    QTest::newRow("longer than allowed") << 5.0 << QtNatureSoundDecoder::kMaxDecodedBytes << false;
    QTest::newRow("more bytes than allowed") << QtNatureSoundDecoder::kMaxSeconds << qint64(1024 * 1024) << false;
  }
  void aSoundOverTheDecodeLimitsIsRefused() {
    QFETCH(double, seconds);
    QFETCH(qint64, bytes);
    QFETCH(bool, decoded);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sample.m4a"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(aac_);
    file.close();
    QtNatureSoundDecoder decoder({seconds, bytes});
    // The optional tells "no answer yet" from an answer with a null sound and an error text.
    std::optional<std::pair<std::shared_ptr<const PcmAudio>, QString>> result;
    const auto handle = decoder.decode(path, [&](std::shared_ptr<const PcmAudio> pcm, QString error) {
      result.emplace(std::move(pcm), std::move(error));
    });
    QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
    // Exactly one half of the answer is filled: a sound with an empty text, or no sound with the
    // reason.
    QCOMPARE(result->first != nullptr, decoded);
    QCOMPARE(result->second, decoded ? QString() : QStringLiteral("The sound is too long to play"));
  }

  void stalledDownloadTimesOutAndLeavesNothing() {
    QTemporaryDir dir;
    LoopbackHttpServer server;
    Route stalled{200, "audio/mp4", aac_};
    stalled.stall = true;
    server.routes.insert(QStringLiteral("/s/audio/night_forest_river_01.m4a"), stalled);
    ManualClock clock;
    QNetworkAccessManager network;
    QtNatureSoundDecoder decoder;
    NatureSoundCache cache(dir.path(), server.base(QStringLiteral("s")), network, decoder, clock);
    Run run;
    auto handle = cache.cachedURL(firstSound(), [&](NatureSoundCache::Result r) {
      run.finished = true;
      run.result = std::move(r);
    });
    // The first bytes arrive and are staged; then nothing more comes.
    QTRY_VERIFY(QFileInfo::exists(cache.stagingPath(firstSound())));
    // One second short of the limit nothing may happen. The next second reaches it exactly, and
    // the answer must come from within advance(), as no event loop runs in between.
    clock.advance(NatureSoundCache::kStallTimeoutSeconds - 1);
    QVERIFY(!run.finished);
    clock.advance(1);
    QVERIFY(run.finished);
    QCOMPARE(run.result.error->message(), QStringLiteral("Nature sound download timed out: Night Forest River"));
    QCOMPARE(cacheFiles(dir.path()), QStringList());
  }

  void cancellingRemovesTheStagedPartAndNeverAnswers() {
    QTemporaryDir dir;
    LoopbackHttpServer server;
    Route stalled{200, "audio/mp4", aac_};
    stalled.stall = true;
    server.routes.insert(QStringLiteral("/s/audio/night_forest_river_01.m4a"), stalled);
    ManualClock clock;
    QNetworkAccessManager network;
    QtNatureSoundDecoder decoder;
    NatureSoundCache cache(dir.path(), server.base(QStringLiteral("s")), network, decoder, clock);
    bool answered = false;
    auto handle = cache.cachedURL(firstSound(), [&](NatureSoundCache::Result) { answered = true; });
    QTRY_VERIFY(QFileInfo::exists(cache.stagingPath(firstSound())));
    // Dropping the handle is the cancellation. The next line looks at the folder without running
    // events, so the staged part must be gone by the time reset() returns.
    handle.reset();
    QCOMPARE(cacheFiles(dir.path()), QStringList());
    // Gives both sources of a late answer their chance: timers on the manual clock, then network
    // events in 50 ms of real time.
    clock.advance(60);
    QTest::qWait(50);
    QVERIFY(!answered);
  }

  // A copy already there is used as it is when it passes the check, and
  // fetched again when it does not.
  void existingCopy_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("fetched");
    QTest::newRow("valid copy") << aac_ << false;
    QTest::newRow("one byte short of the size rule") << aac_.left(131071) << true;
    // The noise is long enough for the size rule, so the damage shows only on decoding.
    QTest::newRow("damaged copy") << noise_ << true;
  }
  void existingCopy() {
    QFETCH(QByteArray, stored);
    QFETCH(bool, fetched);
    QTemporaryDir dir;
    LoopbackHttpServer server;
    server.routes.insert(QStringLiteral("/s/audio/night_forest_river_01.m4a"), Route{200, "audio/mp4", aac_});
    ManualClock clock;
    QNetworkAccessManager network;
    QtNatureSoundDecoder decoder;
    NatureSoundCache cache(dir.path(), server.base(QStringLiteral("s")), network, decoder, clock);
    {
      // The block closes both files at its end, so their bytes are written out before the cache
      // reads them.
      QFile f(cache.cachedPath(firstSound()));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(stored);
      QFile leftover(cache.stagingPath(firstSound()));  // from a run that ended mid-download
      QVERIFY(leftover.open(QIODevice::WriteOnly));
      leftover.write(aac_.left(1000));
    }
    const Run run = fetch(cache, clock);
    QVERIFY(!run.result.error);
    QCOMPARE(server.requested.size(), fetched ? 1 : 0);
    // The leftover staged part must go in the "valid copy" row as well, where nothing is
    // downloaded over it.
    QCOMPARE(cacheFiles(dir.path()), QStringList{firstSound().fileName()});
    QFile f(run.result.path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), aac_);
  }

  void sizeRuleAndAddresses() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    QVERIFY(!NatureSoundCache::isUsableCachedFile(path));
    // The limit itself is accepted. The file holds no audio, which shows that this check looks at
    // the size and leaves the content to the decoder.
    for (qint64 size : {qint64(131071), qint64(131072)}) {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      QVERIFY(f.resize(size));
      f.close();
      QCOMPARE(NatureSoundCache::isUsableCachedFile(path), size >= 131072);
    }
    QVERIFY(!NatureSoundCache::isUsableCachedFile(dir.path()));
  }

  // The manager over the real cache: one good file plays, every bad answer is
  // a load failure with the sentence for the user and the reason in the log,
  // and the cache ends up holding the good file only.
  void managerStatesAgainstTheServer() {
    QTemporaryDir dir;
    LoopbackHttpServer server;
    // The "/s/" has to match the scenario given to server.base() below. The id must be in the
    // catalogue, as the result of find() is used unchecked.
    const auto path = [](const char* id) {
      return QStringLiteral("/s/") + NatureSoundCatalog::find(QString::fromLatin1(id))->remotePath;
    };
    server.routes.insert(path("night-forest-river-1"), Route{200, "audio/mp4", aac_});
    server.routes.insert(path("night-forest-river-2"), Route{404, "text/html", "gone"});
    server.routes.insert(path("forest-rain-roof-1"), Route{200, "text/html", aac_});
    Route huge{200, "audio/mp4", aac_};
    huge.announcedLength = NatureSoundCache::kMaximumDownloadSize + 1;
    server.routes.insert(path("forest-rain-roof-2"), huge);
    Route dropped{200, "audio/mp4", aac_};
    dropped.dropAfter = 150000;
    server.routes.insert(path("forest-rain-roof-3"), dropped);

    InMemoryUserDefaults defaults;
    NotificationCenter center;
    ManualClock clock;
    QNetworkAccessManager network;
    QtNatureSoundDecoder decoder;
    FakeNatureSoundOutput output;
    NatureSoundCache cache(dir.path(), server.base(QStringLiteral("s")), network, decoder, clock);
    int beeps = 0;
    QStringList lines;
    // The random source returns 0, so each pass starts at the beginning of its file. The other two
    // callbacks count the beeps and keep the log lines.
    NatureSoundManager m({defaults, center, clock, cache, output, [&] { ++beeps; }, [](double) { return 0.0; },
                          [&](const QString& l) { lines << l; }});
    // A load that succeeds and one that fails both clear the loading id, so the caller still has
    // to check which it was.
    const auto settle = [&] {
      return QTest::qWaitFor([&] {
        clock.runPending();
        return !m.loadingSoundID();
      }, 20000);
    };

    m.toggleSound(QStringLiteral("night-forest-river-1"));
    QCOMPARE(m.loadingSoundID(), std::optional<QString>(QStringLiteral("night-forest-river-1")));
    QVERIFY(settle());
    QVERIFY(m.isPlaying());
    QVERIFY(!m.loadFailure());
    QCOMPARE(output.sampleRate, QtNatureSoundDecoder::kSampleRate);
    QCOMPARE(m.mixer().voiceCount(), 1);
    // An earlier sound would play on through a failed load, and the isPlaying() checks below would
    // then fail.
    m.stop();

    struct Bad {
      const char* id;
      const char* title;
      // Empty where the network library words the error; then only the start of the log line is
      // compared.
      QString reason;
    };
    const Bad bad[] = {
        {"night-forest-river-2", "Deep Night Forest", "Failed to download Deep Night Forest: HTTP 404"},
        {"forest-rain-roof-1", "Forest Rain Roof", "Nature sound download returned text/html: Forest Rain Roof"},
        {"forest-rain-roof-2", "Dense Forest Rain", "Nature sound download is too large: Dense Forest Rain"},
        {"forest-rain-roof-3", "Soft Forest Rain", QString()},
    };
    for (const Bad& b : bad) {
      lines.clear();
      const int beepsBefore = beeps;
      m.toggleSound(QString::fromLatin1(b.id));
      QVERIFY(settle());
      QVERIFY(!m.isPlaying());
      QVERIFY(m.loadFailure());
      QCOMPARE(m.loadFailure()->soundID, QString::fromLatin1(b.id));
      QCOMPARE(m.loadFailure()->message, QStringLiteral("Could not load %1. Check your connection and try again.")
                                             .arg(QString::fromLatin1(b.title)));
      QCOMPARE(beeps, beepsBefore + 1);
      QCOMPARE(lines.size(), 1);
      if (b.reason.isEmpty())
        QVERIFY(lines[0].startsWith(QStringLiteral("Failed to play nature sound: ")));
      else
        QCOMPARE(lines[0], QStringLiteral("Failed to play nature sound: ") + b.reason);
    }
    QCOMPARE(cacheFiles(dir.path()), QStringList{QStringLiteral("night_forest_river_01.m4a")});

    // The good file plays again from the cache, without asking the server.
    const qsizetype requests = server.requested.size();
    m.toggleSound(QStringLiteral("night-forest-river-1"));
    QVERIFY(settle());
    QVERIFY(m.isPlaying());
    QCOMPARE(server.requested.size(), requests);
  }

  void unreachableServerIsASystemError() {
    QTemporaryDir dir;
    QTcpServer closed;
    // Listening for a moment gives a port that was free. Once it is closed, nothing answers there
    // and the connection is refused.
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    ManualClock clock;
    QNetworkAccessManager network;
    QtNatureSoundDecoder decoder;
    NatureSoundCache cache(dir.path(), QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)), network, decoder,
                           clock);
    const Run run = fetch(cache, clock);
    // An unfinished run has no error either, so this check also catches a fetch that did not end.
    QVERIFY(run.result.error);
    QCOMPARE(run.result.error->kind(), NatureSoundError::Kind::system);
    QCOMPARE(cacheFiles(dir.path()), QStringList());
  }
};

// Supplies main() with an application object, which the network classes need for their events. The
// .moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(NatureSoundCacheTest)
#include "tst_naturesoundcache.moc"
