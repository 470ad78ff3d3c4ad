// The native-messaging host between a browser (a socket pair standing in for
// its standard input and output) and the program (a local server here), and
// the message rules it applies to what the browser sends.
#include "platform/BrowserExtensionProtocol.h"
#include "platform/linux/NativeMessagingHost.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <unistd.h>

using namespace BrowserExtensionProtocol;

namespace {

// One host under test with both its neighbours. The tests write raw frames into the browser's end,
// read what comes out at the program's end, and look at the log lines and exit code. The waits go
// through QTest::qWaitFor, which keeps the event loop turning: the server and its sockets make
// progress only there, so a plain sleep or a blocking read here would stall them.
struct Rig {
  QTemporaryDir dir;
  int browser[2] = {-1, -1};  // [0] the browser's end, [1] the host's
  QLocalServer program;
  // Owned by the server that handed it out, so it is never deleted here. Null means no connection
  // has been taken yet; a test that drops the connection sets it back to null so that connected()
  // takes the next one.
  QLocalSocket* programSide = nullptr;
  QStringList logged;
  // Empty until the host says it has finished, which keeps "still running" apart from an exit with
  // code 0.
  std::optional<int> exitCode;
  std::unique_ptr<NativeMessagingHost> host;
  FrameReader fromHost;

  explicit Rig(bool programRuns = true) {
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, browser);
    // Without this nothing listens at path(), and the host starts with no program to reach. Such a
    // test calls listen() itself later, on the same path.
    if (programRuns) program.listen(path());
    // The same descriptor serves as input and output, since one end of a socket pair carries both
    // directions.
    host = std::make_unique<NativeMessagingHost>(browser[1], browser[1], path(),
                                                 [this](const QString& line) { logged << line; });
    // Connected before start(), so that a host finishing early is still recorded.
    QObject::connect(host.get(), &NativeMessagingHost::finished, [this](int code) { exitCode = code; });
    host->start();
  }
  ~Rig() {
    // The host goes first: it works on browser[1], which is closed below, and its callbacks write
    // to members of this struct.
    host.reset();
    ::close(browser[0]);
    ::close(browser[1]);
  }
  QString path() const { return dir.filePath(QStringLiteral("bridge")); }
  // Takes two waits, because the server can have the connection before the host counts itself as
  // relaying. Returns false when either wait times out. Call it before programReceives(), which
  // uses programSide unchecked.
  bool connected() {
    if (!QTest::qWaitFor([this] { return program.hasPendingConnections() || programSide; })) return false;
    if (!programSide) programSide = program.nextPendingConnection();
    return QTest::qWaitFor([this] { return host->isRelaying(); });
  }
  // Written as the host reads it: a message larger than the socket's buffer takes several turns.
  void browserSends(const QByteArray& bytes) {
    // How much has been taken so far. When the buffer is full, send() returns -1 at once, `done`
    // stays as it is, and the next turn tries again from there. A failed QVERIFY leaves only this
    // helper: the test is marked as failed, but its caller goes on.
    qsizetype done = 0;
    QVERIFY(QTest::qWaitFor([&] {
      const ssize_t n = ::send(browser[0], bytes.constData() + done, size_t(bytes.size() - done), MSG_DONTWAIT);
      if (n > 0) done += n;
      return done == bytes.size();
    }));
  }
  // Waits for `count` frames; the stream keeps its order, so whatever was sent
  // before the last of them has been dealt with by then.
  QList<QByteArray> programReceives(int count) {
    QList<QByteArray> frames;
    (void)QTest::qWaitFor([&] {  // the caller compares what arrived
      // The reader is a member, so the start of a frame that arrives in one call is completed in
      // the next. More than `count` frames can come back if they arrive together, and fewer after
      // a time-out, so callers compare the size before they index.
      reader.append(programSide->readAll());
      QByteArray payload;
      while (reader.next(&payload) == FrameReader::Status::frame) frames << payload;
      return frames.size() >= count;
    });
    return frames;
  }
  // Holds bytes of the current connection only. After a dropped connection it has to be replaced,
  // or a leftover partial frame would be read as the start of the new stream.
  FrameReader reader;
};

}  // namespace

class TestNativeMessagingHost : public QObject {
  Q_OBJECT
 private slots:
  void onlyOurExtensionMayCall_data() {
    QTest::addColumn<QString>("origin");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("ours") << extensionOrigin() << true;
    QTest::newRow("another extension") << QStringLiteral("chrome-extension://aaaabbbbccccddddeeeeffffgggghhhh/") << false;
    // The whole origin has to match: one missing final character is enough to be refused.
    QTest::newRow("ours without the slash") << extensionOrigin().chopped(1) << false;
    QTest::newRow("none") << QString() << false;
  }
  void onlyOurExtensionMayCall() {
    QFETCH(QString, origin);
    QFETCH(bool, allowed);
    QCOMPARE(NativeMessagingHost::isAllowedCaller(origin), allowed);
  }

  void relaysBothWays() {
    Rig rig;
    QVERIFY(rig.connected());
    rig.browserSends(frame("{\"op\":\"hello\",\"version\":\"1.0.0\"}"));
    rig.browserSends(frame("{\"id\":3,\"ok\":true,\"url\":\"https://example.com/\"}"));
    const QList<QByteArray> frames = rig.programReceives(2);
    QCOMPARE(frames.size(), 2);
    QCOMPARE(parseExtensionMessage(frames.at(1))->url, QStringLiteral("https://example.com/"));

    // Now the other direction: a request with id 9 goes in at the program's end and has to come
    // out framed at the browser's.
    rig.programSide->write(frame(encode(Request{9, Operation::listTabs, {}, {}, 0, 0})));
    rig.programSide->flush();
    QVERIFY(QTest::qWaitFor([&] {
      char buffer[4096];
      const ssize_t n = ::recv(rig.browser[0], buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) rig.fromHost.append(QByteArray(buffer, n));
      return rig.fromHost.buffered() > 4;
    }));
    QByteArray payload;
    QCOMPARE(rig.fromHost.next(&payload), FrameReader::Status::frame);
    QCOMPARE(parseRequest(payload)->op, Operation::listTabs);
  }

  void refusesBadMessagesAndGoesOn_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<qint64>("answeredID");  // 0: names no request
    // The text breaks off inside `true` and cannot be parsed, yet the failure is still expected to
    // carry id 1.
    QTest::newRow("malformed JSON") << QByteArray("{\"id\":1,\"ok\":tru") << QStringLiteral("malformed JSON") << qint64(1);
    QTest::newRow("not an object") << QByteArray("[1,2]") << QStringLiteral("not a JSON object") << qint64(0);
    QTest::newRow("unknown operation") << QByteArray("{\"op\":\"openWindow\",\"version\":\"1\"}")
                                       << QStringLiteral("unknown operation") << qint64(0);
    QTest::newRow("two answers") << QByteArray("{\"id\":7,\"ok\":true,\"url\":\"a\",\"result\":\"skipped\"}")
                                 << QStringLiteral("exactly one answer") << qint64(7);
    QTest::newRow("address over the limit")
        << "{\"id\":8,\"ok\":true,\"url\":\"https://a.test/" + QByteArray(kMaxURLLength, 'x') + "\"}"
        << QStringLiteral("bad url") << qint64(8);
    QTest::newRow("fractional id") << QByteArray("{\"id\":1.5,\"ok\":true,\"noWindow\":true}") << QStringLiteral("bad id")
                                   << qint64(0);
    QTest::newRow("focus as text") << QByteArray("{\"op\":\"focus\",\"focused\":\"yes\"}") << QStringLiteral("bad focused")
                                   << qint64(0);
    QTest::newRow("focus saying nothing") << QByteArray("{\"op\":\"focus\",\"incognito\":true}")
                                          << QStringLiteral("missing focused") << qint64(0);
    // Valid by itself, so in the next row the repetition is the only thing to refuse.
    const QByteArray window = R"({"id":1,"type":"normal","incognito":false,"state":"normal","tabs":1})";
    QTest::newRow("a window listed twice") << R"({"op":"windows","windows":[)" + window + "," + window + "]}"
                                           << QStringLiteral("a window listed twice") << qint64(0);
    QTest::newRow("a window in an unknown state")
        << QByteArray(R"({"op":"windows","windows":[{"id":1,"type":"normal","incognito":false,"state":"bogus","tabs":1}]})")
        << QStringLiteral("unknown window state") << qint64(0);
    QTest::newRow("reply with a bad focus") << QByteArray("{\"id\":4,\"ok\":true,\"noWindow\":true,\"focused\":1}")
                                            << QStringLiteral("bad focused") << qint64(4);
  }
  void refusesBadMessagesAndGoesOn() {
    QFETCH(QByteArray, payload);
    QFETCH(QString, reason);
    QFETCH(qint64, answeredID);
    Rig rig;
    QVERIFY(rig.connected());
    // Both frames go out in one write, so the host also has to find where the bad message ends and
    // the good one begins.
    rig.browserSends(frame(payload) + frame("{\"id\":2,\"ok\":true,\"noWindow\":true}"));
    // A refused reply that names its request is answered as a failure, so
    // the program need not wait out its time; the good message follows.
    const QList<QByteArray> frames = rig.programReceives(answeredID ? 2 : 1);
    QCOMPARE(frames.size(), answeredID ? 2 : 1);
    if (answeredID) {
      const auto failure = parseExtensionMessage(frames.first());
      QVERIFY(failure && !failure->ok);
      QCOMPARE(failure->id, answeredID);
      QVERIFY2(failure->error.contains(reason), qPrintable(failure->error));
    }
    // With answeredID 0 this also shows that no failure was sent: it would have come first and
    // been the one frame looked at here, without noWindow.
    QVERIFY(parseExtensionMessage(frames.last())->noWindow);
    QCOMPARE(rig.logged.size(), 1);
    QVERIFY2(rig.logged.first().contains(reason), qPrintable(rig.logged.first()));
    QVERIFY(!rig.exitCode);
  }

  void skipsAMessageOverTheLimitAndGoesOn() {
    // A 1.2 MiB listing: skipped by its announced length, answered as a
    // failure by the id it starts with; the messages after it still arrive.
    Rig rig;
    QVERIFY(rig.connected());
    // The address alone is 1200 * 1024 = 1,228,800 bytes, against a limit of 1,048,576.
    const QByteArray huge = "{\"id\":5,\"ok\":true,\"tabs\":[{\"windowId\":1,\"tabId\":2,\"url\":\"" +
                            QByteArray(1200 * 1024, 'x') + "\"}]}";
    rig.browserSends(frame(huge));
    rig.browserSends(frame("{\"id\":6,\"ok\":true,\"noWindow\":true}"));
    const QList<QByteArray> frames = rig.programReceives(2);
    QCOMPARE(frames.size(), 2);
    const auto failure = parseExtensionMessage(frames.at(0));
    QVERIFY(failure && !failure->ok);
    QCOMPARE(failure->id, 5);
    QCOMPARE(parseExtensionMessage(frames.at(1))->id, 6);
    QVERIFY(!rig.exitCode);
    QVERIFY(rig.logged.last().contains(QStringLiteral("over 1 MiB")));
  }

  void endsWhenTheBrowserClosesItsPort() {
    Rig rig;
    QVERIFY(rig.connected());
    ::shutdown(rig.browser[0], SHUT_WR);
    // Only the browser's writing side was shut down: the host sees the end of its input while the
    // descriptor stays open for the destructor to close.
    QVERIFY(QTest::qWaitFor([&] { return rig.exitCode.has_value(); }));
    QCOMPARE(*rig.exitCode, 0);
  }

  void aRestartedProgramHearsTheHelloAgain() {
    Rig rig;
    QVERIFY(rig.connected());
    rig.browserSends(frame("{\"op\":\"hello\",\"version\":\"1.0.0\"}"));
    // Waiting for the hello here proves the host has read it before the connection is dropped.
    QCOMPARE(rig.programReceives(1).size(), 1);
    rig.programSide->abort();
    rig.programSide = nullptr;
    rig.reader = FrameReader();
    // Wait for the host to notice the loss first; otherwise connected() could take the old
    // relaying state for the new one.
    QVERIFY(QTest::qWaitFor([&] { return !rig.host->isRelaying(); }));
    QVERIFY(rig.connected());
    // The browser has sent nothing since the drop, so this hello comes from what the host
    // remembered.
    const QList<QByteArray> frames = rig.programReceives(1);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(parseExtensionMessage(frames.first())->kind, ExtensionMessage::Kind::hello);
  }

  // The program that connects again hears where the browser's focus is now, not where it was at the hello.
  void aRestartedProgramHearsWhereTheFocusIsNow() {
    Rig rig;
    QVERIFY(rig.connected());
    rig.browserSends(frame("{\"op\":\"hello\",\"version\":\"1.2.0\",\"focused\":true,\"incognito\":false}"));
    rig.browserSends(frame("{\"op\":\"focus\",\"focused\":false,\"incognito\":true}"));
    const QList<QByteArray> live = rig.programReceives(2);
    QCOMPARE(live.size(), 2);
    QCOMPARE(parseExtensionMessage(live.at(1))->kind, ExtensionMessage::Kind::focus);
    QCOMPARE(parseExtensionMessage(live.at(1))->focused, false);
    rig.programSide->abort();
    rig.programSide = nullptr;
    rig.reader = FrameReader();
    QVERIFY(QTest::qWaitFor([&] { return !rig.host->isRelaying(); }));
    QVERIFY(rig.connected());
    const QList<QByteArray> frames = rig.programReceives(1);
    QCOMPARE(frames.size(), 1);
    // A merged hello: the version is from the first message, while focus and incognito are from
    // the later one, which turned true/false into false/true.
    const auto hello = parseExtensionMessage(frames.first());
    QCOMPARE(hello->kind, ExtensionMessage::Kind::hello);
    QCOMPARE(hello->version, QStringLiteral("1.2.0"));
    QCOMPARE(hello->focused, false);
    QCOMPARE(hello->incognitoAllowed, true);
  }

  // The window list goes through in its canonical form (a malformed entry left
  // out), and a program that starts later hears the last one after the hello.
  void theWindowListReachesAProgramThatStartsLater() {
    Rig rig(false);
    rig.browserSends(frame("{\"op\":\"hello\",\"version\":\"1.3.0\"}"));
    rig.browserSends(frame("{\"op\":\"windows\",\"windows\":[{\"id\":1,\"type\":\"normal\",\"incognito\":false,"
                           "\"state\":\"normal\",\"left\":0,\"top\":0,\"width\":800,\"height\":600,\"tabs\":2}]}"));
    // Replaces the list before it. The second entry has a text id and is dropped alone; the rest
    // of the message is kept.
    rig.browserSends(frame("{\"op\":\"windows\",\"windows\":[{\"id\":1,\"type\":\"normal\",\"incognito\":false,"
                           "\"state\":\"minimized\",\"left\":5,\"top\":6,\"width\":7,\"height\":8,\"tabs\":1},"
                           "{\"id\":\"two\",\"type\":\"popup\"}]}"));
    QVERIFY(rig.program.listen(rig.path()));
    // Nothing prompts the host after listen(), so it has to try the connection again by itself
    // within these 3 seconds.
    QVERIFY(QTest::qWaitFor([&] { return rig.program.hasPendingConnections(); }, 3000));
    QVERIFY(rig.connected());
    const QList<QByteArray> frames = rig.programReceives(2);
    QCOMPARE(frames.size(), 2);
    QCOMPARE(parseExtensionMessage(frames.first())->kind, ExtensionMessage::Kind::hello);
    const auto windows = parseExtensionMessage(frames.at(1));
    QVERIFY(windows);
    QCOMPARE(windows->kind, ExtensionMessage::Kind::windows);
    // The bounds 5, 6, 7, 8 and the minimized state tell the second list from the first, which had
    // 800 by 600 and normal.
    const QList<Window> expected{{1, QStringLiteral("normal"), false, QStringLiteral("minimized"), 5, 6, 7, 8, 1}};
    QCOMPARE(windows->windows, expected);
  }

  void helloReachesAProgramThatStartsLater() {
    Rig rig(false);
    rig.browserSends(frame("{\"op\":\"hello\",\"version\":\"1.0.0\"}"));
    // The hello may still be in the socket or already be held by the host at this point; either
    // way it has to reach the program later.
    QVERIFY(!rig.host->isRelaying());
    QVERIFY(rig.program.listen(rig.path()));
    QVERIFY(QTest::qWaitFor([&] { return rig.program.hasPendingConnections(); }, 3000));
    QVERIFY(rig.connected());
    const QList<QByteArray> frames = rig.programReceives(1);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(parseExtensionMessage(frames.first())->kind, ExtensionMessage::Kind::hello);
  }
};

QTEST_GUILESS_MAIN(TestNativeMessagingHost)
#include "tst_nativemessaginghost.moc"
