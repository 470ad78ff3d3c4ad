/*
 * Checks when a refused window activation leads to a helper launch, and how that helper's message
 * is received. The fallback tests run on a hand-advanced clock: a request waits 0.3 s, then the
 * check reads the frontmost flag and the caller's predicate and may record a fake launch, whose
 * exit or stop the test then drives. Time passes there only through advance(), so state must be
 * set before the step that should see it. The channel tests use real sockets in a temporary
 * directory, where the server needs this thread's event loop to answer.
 */
#include "enforcement/FocusEnforcer.h"
#include "platform/KelvoForegroundActivator.h"
#include "platform/linux/ForegroundRequest.h"
#include "support/StdoutCapture.h"
#include "support/TestSupport.h"
#include "platform/fake/ManualClock.h"
#include "platform/fake/NotificationRecorder.h"

#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

namespace {

// Shared by the fixture's list and the stop closure given to the fallback. A test calls onExit to
// play the process ending; stopped records that the fallback ended it instead.
struct HelperRun {
  std::function<void()> onExit;
  bool stopped = false;
};

// The lambdas capture this, so a Fixture must stay where it was built. The fallback is declared
// last because its callbacks read the members above it.
struct Fixture {
  ManualClock clock;
  bool frontmost = false;
  bool helperStarts = true;
  std::vector<std::shared_ptr<HelperRun>> helpers;
  std::shared_ptr<KelvoForegroundFallback> fallback = std::make_shared<KelvoForegroundFallback>(
      [this] { return clock.uptime(); }, [this] { return frontmost; },
      [this](double s, std::function<void()> a) { return FocusEnforcerRuntime::scheduleOn(clock, s, std::move(a)); },
      [this](std::function<void()> onExit) -> std::optional<std::function<void()>> {
        // A failed launch records no run, so helpers.size() counts successful starts only.
        if (!helperStarts) return std::nullopt;
        auto run = std::make_shared<HelperRun>();
        run->onExit = std::move(onExit);
        helpers.push_back(run);
        // Stopping only sets the flag and does not call onExit, so a test sees what the fallback
        // does without an exit report.
        return std::function<void()>([run] { run->stopped = true; });
      });
};

// Runs the blocking client on a worker thread while the test's loop serves.
bool sendFromThread(const QString& path) {
  bool ok = false;
  // The client's 5 s limit is below the 10 s wait, so a silent server shows up as a false result
  // rather than a stuck thread.
  std::unique_ptr<QThread> thread(QThread::create([&ok, path] { ok = ForegroundRequest::send(path, 5000); }));
  thread->start();
  // qWaitFor keeps processing events here, which lets a server on this thread accept and reply.
  // Blocking in wait() first would starve it until the client gave up.
  if (!QTest::qWaitFor([&] { return thread->isFinished(); }, 10000)) return false;
  thread->wait();
  return ok;
}

}  // namespace

class TestForegroundActivator : public QObject {
  Q_OBJECT

 private slots:
  void helperStartsOnlyWhenActivationDidNotTake_data() {
    QTest::addColumn<bool>("frontmostAtCheck");
    QTest::addColumn<bool>("stillWanted");
    QTest::addColumn<int>("helpers");
    QTest::addColumn<QString>("line");
    QTest::newRow("refused and wanted")
        << false << true << 1
        << "[FocusEnforcer] NSApp.activate refused; asking LaunchServices to bring Kelvo forward (focus session)";
    QTest::newRow("in front at the check") << true << true << 0
                                           << "[FocusEnforcer] Kelvo in front via NSApp.activate (focus session)";
    QTest::newRow("no longer wanted")
        << false << false << 0 << "[FocusEnforcer] foreground fallback skipped (no longer wanted) (focus session)";
  }
  void helperStartsOnlyWhenActivationDidNotTake() {
    QFETCH(bool, frontmostAtCheck);
    QFETCH(bool, stillWanted);
    QFETCH(int, helpers);
    QFETCH(QString, line);
    Fixture f;
    DiagnosticsCapture capture;
    f.fallback->request("focus session", [&] { return stillWanted; });
    // Set after the request, so the row with true proves that the state at the check counts, not
    // the state when the request was made.
    f.frontmost = frontmostAtCheck;
    // Stops just short of the 0.3 s delay: nothing is launched at 0.29 s, and the next 0.01 s
    // brings the decision.
    f.clock.advance(0.29);
    QCOMPARE(int(f.helpers.size()), 0);
    QVERIFY(f.fallback->hasPendingRequest());
    f.clock.advance(0.01);
    QCOMPARE(int(f.helpers.size()), helpers);
    QVERIFY(!f.fallback->hasPendingRequest());
    QCOMPARE(capture.lines(), QStringList{line});
  }

  void secondRequestWhilePendingIsDropped() {
    Fixture f;
    DiagnosticsCapture capture;
    int firstAsked = 0, secondAsked = 0;
    // The comma expression counts the call and then answers true.
    f.fallback->request("first", [&] { return ++firstAsked, true; });
    f.clock.advance(0.2);
    f.fallback->request("second", [&] { return ++secondAsked, true; });
    // Moves from 0.2 s to 1.2 s, past 0.5 s, where a check for the second request would have
    // fallen had it been queued.
    f.clock.advance(1.0);
    QCOMPARE(firstAsked, 1);
    QCOMPARE(secondAsked, 0);
    QCOMPARE(int(f.helpers.size()), 1);
    QVERIFY(!capture.lines().join('\n').contains("second"));
  }

  void cancelMatchesTheReason() {
    Fixture f;
    DiagnosticsCapture capture;
    f.fallback->request("focus session", [] { return true; });
    // The reason string is the key: a cancel with another reason leaves the request pending and
    // logs nothing, as the single expected line below confirms.
    f.fallback->cancel("permissions");
    QVERIFY(f.fallback->hasPendingRequest());
    f.fallback->cancel("focus session");
    QVERIFY(!f.fallback->hasPendingRequest());
    f.clock.advance(1.0);
    QCOMPARE(int(f.helpers.size()), 0);
    QCOMPARE(f.clock.pendingTimerCount(), 0);
    QCOMPARE(capture.lines(), QStringList{"[FocusEnforcer] foreground fallback cancelled (focus session)"});
  }

  void oneHelperAtATimeAndStoppedAfterThreeSeconds() {
    Fixture f;
    f.fallback->request("a", [] { return true; });
    f.clock.advance(0.3);
    QCOMPARE(int(f.helpers.size()), 1);
    // A new request while the helper runs starts no second one.
    f.fallback->request("b", [] { return true; });
    f.clock.advance(0.3);
    QCOMPARE(int(f.helpers.size()), 1);
    // Launch was at 0.3 s and the clock stood at 0.6 s, so this reaches 3.29 s. The 3 s limit runs
    // from the launch, and request "b" does not extend it.
    f.clock.advance(2.69);  // 2.99 s after the launch
    QVERIFY(!f.helpers[0]->stopped);
    DiagnosticsCapture capture;
    f.clock.advance(0.01);
    QVERIFY(f.helpers[0]->stopped);
    QVERIFY(!f.fallback->isHelperRunning());
    QCOMPARE(capture.lines(), QStringList{"[FocusEnforcer] LaunchServices helper did not finish in 3 s; stopped it"});
  }

  void helperThatExitedIsNotStopped() {
    Fixture f;
    f.fallback->request("a", [] { return true; });
    f.clock.advance(0.3);
    QVERIFY(f.fallback->isHelperRunning());
    f.helpers[0]->onExit();
    QVERIFY(!f.fallback->isHelperRunning());
    // Goes well past the 3 s limit; an exit already reported must keep the stop closure from being
    // called.
    f.clock.advance(5);
    QVERIFY(!f.helpers[0]->stopped);
    // The next refusal may start a new one.
    f.fallback->request("b", [] { return true; });
    f.clock.advance(0.3);
    QCOMPARE(int(f.helpers.size()), 2);
    // The old helper's late exit does not end the new one.
    f.helpers[0]->onExit();
    QVERIFY(f.fallback->isHelperRunning());
  }

  void helperThatCannotStartIsTriedAgainNextTime() {
    Fixture f;
    f.helperStarts = false;
    f.fallback->request("a", [] { return true; });
    f.clock.advance(0.3);
    QVERIFY(!f.fallback->isHelperRunning());
    // A launch that failed must not open the suppression window, or a reopen the user caused would
    // be swallowed.
    QVERIFY(!f.fallback->consumeReopenFromHelper());
    f.helperStarts = true;
    f.fallback->request("a", [] { return true; });
    f.clock.advance(0.3);
    QCOMPARE(int(f.helpers.size()), 1);
  }

  // The window is measured from the launch, and 2.0 s still counts as inside. At 2.5 s the helper
  // is within its 3 s limit, yet the reopen is let through, so a running helper alone is not
  // enough.
  void reopenFromHelperIsSwallowedOnceWithinTwoSeconds_data() {
    QTest::addColumn<double>("after");
    QTest::addColumn<bool>("swallowed");
    QTest::newRow("1.5 s") << 1.5 << true;
    QTest::newRow("2.0 s") << 2.0 << true;
    QTest::newRow("2.5 s") << 2.5 << false;
  }
  void reopenFromHelperIsSwallowedOnceWithinTwoSeconds() {
    QFETCH(double, after);
    QFETCH(bool, swallowed);
    Fixture f;
    QVERIFY(!f.fallback->consumeReopenFromHelper());
    f.fallback->request("a", [] { return true; });
    f.clock.advance(0.3);
    f.clock.advance(after);
    DiagnosticsCapture capture;
    QCOMPARE(f.fallback->consumeReopenFromHelper(), swallowed);
    // One launch excuses one reopen; a second within the window is treated as real.
    QVERIFY(!f.fallback->consumeReopenFromHelper());
    QCOMPARE(capture.lines(),
             swallowed ? QStringList{"[FocusEnforcer] reopen from helper suppressed"} : QStringList{});
  }

  void lateChecksAfterTheFallbackIsGoneDoNothing() {
    Fixture f;
    f.fallback->request("a", [] { return true; });
    // Drops the fixture's reference while the check is still scheduled on the clock, so the timer
    // callback has to cope with the fallback being gone.
    f.fallback.reset();
    f.clock.advance(5);
    QCOMPARE(int(f.helpers.size()), 0);
  }

  void bringForwardPostsOnlyWhenShowingTheMainWindow_data() {
    QTest::addColumn<bool>("showing");
    QTest::newRow("showing") << true;
    QTest::newRow("not showing") << false;
  }
  void bringForwardPostsOnlyWhenShowingTheMainWindow() {
    QFETCH(bool, showing);
    Fixture f;
    NotificationCenter center;
    NotificationRecorder recorder(center, {Notifications::appOpenMainWindowRequested});
    int activations = 0;
    // Activation and the fallback request happen in both rows; only the notification depends on
    // showing. The clock is never advanced, so the request is still pending at the end.
    KelvoForegroundActivator::Environment env{center, [&] { ++activations; }, *f.fallback};
    KelvoForegroundActivator::bringForward(env, showing, "permissions", [] { return true; });
    QCOMPARE(recorder.count(Notifications::appOpenMainWindowRequested), showing ? 1 : 0);
    QCOMPARE(activations, 1);
    QVERIFY(f.fallback->hasPendingRequest());
  }

  void sharedBringForwardDoesNothingUnderUnitTests() {
    NotificationRecorder recorder(NotificationCenter::defaultCenter(), {Notifications::appOpenMainWindowRequested});
    // Passes true, the value that does post through an explicit environment, so a count of zero
    // comes from the shared variant holding back.
    KelvoForegroundActivator::bringForward(true, "focus session");
    QCOMPARE(recorder.count(Notifications::appOpenMainWindowRequested), 0);
  }

  // ---- the helper's channel, over a real local socket

  void acceptsTheRequest() {
    QTemporaryDir dir;
    const QString path = dir.filePath("kelvo-foreground");
    int requests = 0;
    ForegroundRequestServer server(path, [&] { ++requests; });
    QVERIFY(server.listen());

    // Only the user may open the socket file.
    struct stat info{};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QVERIFY(S_ISSOCK(info.st_mode));
    // 0077 masks the group and other bits: mode 0600 gives 0, while 0660 would give 060 and fail.
    QCOMPARE(int(info.st_mode & 0077), 0);

    QVERIFY(sendFromThread(path));
    QCOMPARE(requests, 1);
    // A second connection shows that the server keeps listening after it has served one.
    QVERIFY(sendFromThread(path));
    QCOMPARE(requests, 2);
  }

  void rejectsOtherBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray request = ForegroundRequest::request();
    QTest::newRow("other command") << QByteArray("kelvo.quit.v1\n");
    QTest::newRow("request with more after it") << request + "x";
    QTest::newRow("request twice") << request + request;
    // Same length as the real request with only the last byte changed, so comparing lengths or a
    // prefix would not reject it.
    QTest::newRow("no newline then garbage") << request.chopped(1) + "X";
  }
  void rejectsOtherBytes() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath("kelvo-foreground");
    int requests = 0;
    ForegroundRequestServer server(path, [&] { ++requests; });
    QVERIFY(server.listen());

    QLocalSocket client;
    client.connectToServer(path);
    QVERIFY(client.waitForConnected(5000));
    client.write(bytes);
    client.flush();
    // Spins the event loop so the server, on this same thread, can read the bytes and close the
    // connection; the disconnect marks the point where the counter can be checked.
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, 5000);
    QCOMPARE(requests, 0);
    QVERIFY(!client.readAll().contains("ok"));
  }

  void noServerMeansNoAnswer() {
    QTemporaryDir dir;
    // Called directly, without the worker thread, because no server here needs the event loop.
    QVERIFY(!ForegroundRequest::send(dir.filePath("nobody"), 500));
    QVERIFY(!ForegroundRequest::send(QString(), 500));
  }

  void staleSocketIsReplacedButALiveOneIsNot() {
    QTemporaryDir dir;
    const QString path = dir.filePath("kelvo-foreground");
    int first = 0, second = 0;
    {
      ForegroundRequestServer running(path, [&] { ++first; });
      QVERIFY(running.listen());
      ForegroundRequestServer other(path, [&] { ++second; });
      QVERIFY(!other.listen());
      // The failed listen() must leave the live socket in place: the request still reaches the
      // first server.
      QVERIFY(sendFromThread(path));
      QCOMPARE(first, 1);
    }
    // A file left behind (as by a crash) does not stop the next instance.
    QFile stale(path);
    // Puts a plain file at the path if the closed server left nothing there, so the next listen()
    // has something to replace either way.
    if (!stale.exists()) {
      QVERIFY(stale.open(QIODevice::WriteOnly));
      stale.close();
    }
    ForegroundRequestServer next(path, [&] { ++second; });
    QVERIFY(next.listen());
    QVERIFY(sendFromThread(path));
    // The counter is shared with the server that failed to listen, so exactly 1 also shows that it
    // received nothing earlier.
    QCOMPARE(second, 1);
  }
};

// Provides a core application without a display, which is enough for the event loop the sockets
// and timed waits rely on.
QTEST_GUILESS_MAIN(TestForegroundActivator)
#include "tst_foregroundactivator.moc"
