#include "enforcement/FocusEnforcer.h"
#include "platform/WorkspaceFake.h"

#include <QtTest>

namespace {

const QString kKelvo = QStringLiteral("com.kelvo.app");
const QString kEditor = QStringLiteral("org.example.Editor");
const QString kMail = QStringLiteral("org.example.Mail");
const QString kGame = QStringLiteral("com.example.Game");
const QString kFinder = QStringLiteral("com.apple.finder");
const QString kControlCenter = QStringLiteral("com.apple.controlcenter");

using M = FocusActivationMechanism;
constexpr qint32 kOwnPID = 99;

// The platform as the enforcer's runtime sees it: plain data the tests edit,
// and a record of every call.
struct FakeRuntime {
  ManualClock& clock;
  std::optional<QString> front;
  QStringList running{kEditor, kMail, kGame, kFinder};
  std::optional<QStringList> onScreen = QStringList{kGame, kEditor, kMail};
  QList<M> mechanisms = FocusActivationMechanisms::allCases();
  QHash<M, bool> accepts{{M::runningApplication, true}, {M::accessibility, true}, {M::launchServices, true}};
  QSet<M> takesEffect;  // accepted requests through these change the front
  bool kelvoTakesEffect = false;
  bool trusted = true;

  struct Activation {
    double at;
    QString bundleID;
    M mechanism;
  };
  QList<Activation> activations;
  QList<double> kelvoActivations;
  QList<std::function<bool()>> kelvoStillWanted;
  QStringList notifications;
  QList<BlockFeedbackEvent> reports;
  int starts = 0;
  int accessibilityLost = 0;
  int foregroundCancels = 0;

  double elapsed() const { return clock.uptime(); }

  FocusEnforcerRuntime record() {
    FocusEnforcerRuntime r;
    r.frontmostBundleID = [this] { return front; };
    r.runningBundleIDs = [this] { return running; };
    r.activationMechanisms = mechanisms;
    r.activateBundleID = [this](const QString& id, M m) {
      if (!accepts.value(m)) return false;
      activations.append({elapsed(), id, m});
      if (takesEffect.contains(m)) front = id;
      return true;
    };
    r.activateKelvo = [this](std::function<bool()> stillWanted) {
      kelvoActivations.append(elapsed());
      kelvoStillWanted.append(std::move(stillWanted));
      if (kelvoTakesEffect) front = kKelvo;
    };
    r.notifyActivationFailure = [this](const QString& body) { notifications.append(body); };
    r.reportBlock = [this](const BlockFeedbackEvent& e) { reports.append(e); };
    r.enforcementDidStart = [this] { ++starts; };
    r.appName = [](const QString& id) -> std::optional<QString> {
      if (id == kGame) return QStringLiteral("Game");
      return std::nullopt;
    };
    r.isAccessibilityTrusted = [this] { return trusted; };
    r.accessibilityWasLost = [this] { ++accessibilityLost; };
    r.schedule = [this](double s, std::function<void()> a) { return FocusEnforcerRuntime::scheduleOn(clock, s, a); };
    r.bundleIDsWithOnScreenWindows = [this] { return onScreen; };
    r.cancelKelvoForeground = [this] { ++foregroundCancels; };
    return r;
  }
};

struct AppTime {
  QString bundleID;
  qint64 seconds;
};

struct Fixture {
  ManualClock clock;
  NotificationCenter center;
  FakeWorkspace workspace;
  FakeRuntime runtime{clock};
  QList<AppTime> appTime;
  std::shared_ptr<FocusEnforcer> enforcer;
  double t0 = clock.uptime();

  Fixture() {
    workspace.add(10, kEditor, QStringLiteral("Editor"));
    workspace.add(11, kMail, QStringLiteral("Mail"));
    workspace.add(20, kGame, QStringLiteral("Game "));
    workspace.add(30, kFinder, QStringLiteral("Finder"));
    workspace.add(40, QStringLiteral("org.example.Tray"), {}, ActivationPolicy::accessory);
    workspace.add(kOwnPID, kKelvo, QStringLiteral("Kelvo"));
    FocusEnforcer::Dependencies deps{clock, center};
    deps.workspace = &workspace;
    deps.ownBundleID = kKelvo;
    deps.ownProcessID = kOwnPID;
    deps.addAppFocusTime = [this](const QString& id, qint64 s, const QDateTime&) { appTime.append({id, s}); };
    deps.calendar = [] { return Calendar(QTimeZone::utc()); };
    enforcer = FocusEnforcer::create(runtime.record(), true, deps);
  }

  static FocusAppAccessPolicy policy(QSet<QString> blocked = {kGame}) {
    FocusAppAccessPolicy p;
    p.explicitlyBlockedOrdinaryBundleIDs = blocked;
    p.kelvoBundleID = kKelvo;
    return p;
  }

  // An application comes to the front and the workspace says so.
  void bringToFront(qint32 pid) {
    runtime.front = workspace.application(pid)->bundleIdentifier;
    workspace.postDidActivate(pid);
  }
  void advance(double seconds) { clock.advance(seconds); }

  QList<double> attemptTimes() const {
    QList<double> times;
    for (const auto& a : runtime.activations) times.append(a.at - t0);
    for (double k : runtime.kelvoActivations) times.append(k - t0);
    std::sort(times.begin(), times.end());
    return times;
  }
  QList<M> mechanismsUsed() const {
    QList<M> out;
    for (const auto& a : runtime.activations) out.append(a.mechanism);
    return out;
  }
};

bool sameTimes(const QList<double>& actual, const QList<double>& expected) {
  if (actual.size() != expected.size()) return false;
  for (int i = 0; i < actual.size(); ++i)
    if (std::abs(actual[i] - expected[i]) > 1e-6) return false;
  return true;
}

QString describe(const QList<double>& times) {
  QStringList parts;
  for (double t : times) parts << QString::number(t, 'f', 3);
  return parts.join(", ");
}

}  // namespace

class TestFocusEnforcer : public QObject {
  Q_OBJECT

 private slots:
  // An unresponsive desktop: every request is accepted and nothing changes.
  void attemptScheduleRotationRefusalAndBackOff() {
    Fixture f;
    NotificationRecorder status(f.center, {Notifications::focusEnforcementStatusDidChange});
    f.runtime.front = kGame;
    f.enforcer->startEnforcing(Fixture::policy());
    f.advance(10.0);

    // Six attempts through the rotation, 0.3 s apart, then the program is
    // brought forward with back-off: 0.6, 1.2, then 2.0 s apart.
    const QList<double> expected{0, 0.3, 0.6, 0.9, 1.2, 1.5, 1.8, 2.4, 3.6, 5.6, 7.6, 9.6};
    QVERIFY2(sameTimes(f.attemptTimes(), expected), qPrintable(describe(f.attemptTimes())));
    QCOMPARE(f.mechanismsUsed(), (QList<M>{M::runningApplication, M::accessibility, M::launchServices,
                                           M::runningApplication, M::accessibility, M::launchServices}));
    for (const auto& a : f.runtime.activations) QCOMPARE(a.bundleID, kEditor);
    QCOMPARE(f.runtime.kelvoActivations.size(), 6);
    QCOMPARE(f.enforcer->notice(), FocusEnforcementNotice::activationRefused());
    QCOMPARE(f.runtime.notifications, QStringList{FocusEnforcer::activationFailureBody});
    QCOMPARE(status.count(Notifications::focusEnforcementStatusDidChange), 1);
    // Reported to the toasts once, with the resolved name.
    QCOMPARE(f.runtime.reports, QList<BlockFeedbackEvent>{BlockFeedbackEvent::appBlocked(kGame, "Game")});
  }

  void failureNotificationOncePerSession() {
    Fixture f;
    f.runtime.front = kGame;
    f.enforcer->startEnforcing(Fixture::policy());
    f.advance(4.0);
    QCOMPARE(f.runtime.notifications.size(), 1);

    // Pause and resume do not send it again, though the notice comes back.
    f.enforcer->pauseEnforcing();
    QVERIFY(!f.enforcer->notice());
    f.advance(2.0);
    f.enforcer->resumeEnforcing();
    f.advance(4.0);
    QCOMPARE(f.enforcer->notice(), FocusEnforcementNotice::activationRefused());
    QCOMPARE(f.runtime.notifications.size(), 1);

    // A new session may send it again.
    f.enforcer->stopEnforcing();
    f.enforcer->startEnforcing(Fixture::policy());
    f.advance(4.0);
    QCOMPARE(f.runtime.notifications.size(), 2);
  }

  void pollTicksNeverPostponeAPendingRefocus() {
    Fixture f;
    f.runtime.front = kEditor;
    f.enforcer->startEnforcing(Fixture::policy());
    f.bringToFront(20);  // blocked: the first attempt goes at once
    QCOMPARE(f.runtime.activations.size(), 0);
    f.clock.runPending();
    QCOMPARE(f.runtime.activations.size(), 1);
    // Requests between attempts (poll ticks, repeated activations) keep the
    // next attempt at 0.3 s after the first.
    for (int i = 0; i < 5; ++i) {
      f.advance(0.05);
      f.workspace.postDidActivate(20);
    }
    f.advance(0.049);
    QCOMPARE(f.runtime.activations.size(), 1);
    f.advance(0.002);
    QCOMPARE(f.runtime.activations.size(), 2);
  }

  void verifiedMechanismIsTriedFirstNextTime() {
    Fixture f;
    f.runtime.accepts[M::runningApplication] = false;
    f.runtime.takesEffect = {M::accessibility};
    f.runtime.front = kEditor;
    f.enforcer->startEnforcing(Fixture::policy());
    f.bringToFront(20);
    f.advance(0.3);
    QCOMPARE(f.runtime.front, kEditor);
    QCOMPARE(f.enforcer->preferredActivationMechanism(), M::accessibility);
    QCOMPARE(f.enforcer->activationAttemptStreak(), 0);

    // Also in a later session.
    f.enforcer->stopEnforcing();
    f.runtime.accepts[M::runningApplication] = true;
    f.runtime.activations.clear();
    f.enforcer->startEnforcing(Fixture::policy());
    f.bringToFront(20);
    f.advance(0.3);
    QCOMPARE(f.mechanismsUsed(), QList<M>{M::accessibility});
  }

  void everyMechanismRefusedSendsTheUserToTheProgram() {
    Fixture f;
    f.runtime.accepts = {};
    f.runtime.front = kGame;
    f.enforcer->startEnforcing(Fixture::policy());
    f.clock.runPending();
    QCOMPARE(f.runtime.activations.size(), 0);
    QCOMPARE(f.runtime.kelvoActivations.size(), 1);
    // The program's bring-forward is wanted only while a blocked app is in front.
    QVERIFY(f.runtime.kelvoStillWanted.first()());
    f.runtime.front = kEditor;
    QVERIFY(!f.runtime.kelvoStillWanted.first()());
  }

  void destinationNeedsAWindowOnScreen_data() {
    QTest::addColumn<QString>("lastAllowed");
    QTest::addColumn<std::optional<QStringList>>("onScreen");
    QTest::addColumn<QString>("expected");  // empty: the program itself
    QTest::newRow("last allowed with a window") << kMail << std::optional<QStringList>(QStringList{kGame, kEditor, kMail}) << kMail;
    QTest::newRow("last allowed without a window") << kMail << std::optional<QStringList>(QStringList{kGame, kEditor}) << kEditor;
    QTest::newRow("no allowed window") << kMail << std::optional<QStringList>(QStringList{kGame}) << QString();
    QTest::newRow("window list unreadable: running order") << QString() << std::optional<QStringList>() << kEditor;
    QTest::newRow("not running is no candidate")
        << QString() << std::optional<QStringList>(QStringList{kGame, QStringLiteral("org.gone"), kMail}) << kMail;
  }
  void destinationNeedsAWindowOnScreen() {
    QFETCH(QString, lastAllowed);
    QFETCH(std::optional<QStringList>, onScreen);
    QFETCH(QString, expected);
    Fixture f;
    f.runtime.onScreen = onScreen;
    f.runtime.front = lastAllowed.isEmpty() ? std::nullopt : std::optional<QString>(lastAllowed);
    f.enforcer->startEnforcing(Fixture::policy());
    f.bringToFront(20);
    f.clock.runPending();
    if (expected.isEmpty()) {
      QCOMPARE(f.runtime.activations.size(), 0);
      QCOMPARE(f.runtime.kelvoActivations.size(), 1);
      QCOMPARE(f.enforcer->notice(), FocusEnforcementNotice::blocked(kGame, QStringLiteral("Game")));
    } else {
      QCOMPARE(f.runtime.activations.size(), 1);
      QCOMPARE(f.runtime.activations.first().bundleID, expected);
      QCOMPARE(f.enforcer->lastActiveAllowedBundleID(), expected);
    }
  }

  void blockedNoticeStaysForTheProgramAndClearsForAnAllowedApp() {
    Fixture f;
    NotificationRecorder status(f.center, {Notifications::focusEnforcementStatusDidChange});
    f.runtime.onScreen = QStringList{kGame};
    f.runtime.front = kEditor;
    f.enforcer->startEnforcing(Fixture::policy());
    f.bringToFront(20);
    f.clock.runPending();
    // The notification's name, trimmed, names the app.
    QCOMPARE(f.enforcer->notice(), FocusEnforcementNotice::blocked(kGame, QStringLiteral("Game")));
    QCOMPARE(status.count(Notifications::focusEnforcementStatusDidChange), 1);

    f.bringToFront(kOwnPID);
    f.advance(1.0);
    QVERIFY(f.enforcer->notice());
    f.runtime.front = kControlCenter;  // transient system interface
    f.advance(0.5);
    QVERIFY(f.enforcer->notice());
    f.bringToFront(11);
    QVERIFY(!f.enforcer->notice());
    QCOMPARE(status.count(Notifications::focusEnforcementStatusDidChange), 2);
  }

  void afterTheProgramWasInFrontTheUserIsReturnedThere() {
    Fixture f;
    f.runtime.front = kEditor;
    f.enforcer->startEnforcing(Fixture::policy());
    f.bringToFront(kOwnPID);
    f.bringToFront(20);
    f.clock.runPending();
    QCOMPARE(f.runtime.activations.size(), 0);
    QCOMPARE(f.runtime.kelvoActivations.size(), 1);
  }

  void windowlessLanding_data() {
    QTest::addColumn<double>("after");
    QTest::addColumn<bool>("finderHasWindow");
    QTest::addColumn<int>("redirects");
    QTest::newRow("landing without a window") << 0.2 << false << 1;
    QTest::newRow("landing with a window") << 0.2 << true << 0;
    QTest::newRow("too long after the block") << 1.6 << false << 0;
  }
  void windowlessLanding() {
    QFETCH(double, after);
    QFETCH(bool, finderHasWindow);
    QFETCH(int, redirects);
    Fixture f;
    f.runtime.front = kMail;
    f.enforcer->startEnforcing(Fixture::policy());
    f.runtime.onScreen = finderHasWindow ? QStringList{kFinder, kEditor, kMail} : QStringList{kEditor, kMail};
    // The block is seen, but its refocus has not run when the app goes away.
    f.runtime.accepts = {};
    f.runtime.front = kGame;
    f.enforcer->pollFrontmost();
    f.runtime.accepts = {{M::runningApplication, true}, {M::accessibility, true}, {M::launchServices, true}};
    // The game quits: nothing in front is seen as blocked again.
    f.runtime.front = std::nullopt;
    f.runtime.activations.clear();
    f.clock.advance(after);
    f.runtime.activations.clear();

    f.bringToFront(30);
    QCOMPARE(int(f.runtime.activations.size()), redirects);
    if (redirects) {
      // Back to the allowed app used before the block.
      QCOMPARE(f.runtime.activations.first().bundleID, kMail);
      QCOMPARE(f.runtime.activations.first().mechanism, M::runningApplication);
    }
    // Once per block.
    f.bringToFront(30);
    QCOMPARE(int(f.runtime.activations.size()), redirects);
  }

  void lostAccessibilityPausesInsteadOfTrying() {
    Fixture f;
    f.runtime.trusted = false;
    f.runtime.front = kGame;
    f.enforcer->startEnforcing(Fixture::policy());
    f.clock.runPending();
    QCOMPARE(f.runtime.accessibilityLost, 1);
    QVERIFY(f.runtime.activations.isEmpty());
    QVERIFY(f.runtime.kelvoActivations.isEmpty());
  }

  void policyChangeReplacesALastAllowedAppThatIsNowBlocked() {
    Fixture f;
    f.runtime.front = kEditor;
    f.enforcer->startEnforcing(Fixture::policy());
    QCOMPARE(f.enforcer->lastActiveAllowedBundleID(), kEditor);
    f.runtime.front = kMail;
    f.enforcer->updatePolicy(Fixture::policy({kGame, kEditor}));
    QCOMPARE(f.enforcer->lastActiveAllowedBundleID(), kMail);

    f.runtime.front = kGame;
    f.enforcer->updatePolicy(Fixture::policy({kGame, kEditor, kMail}));
    QVERIFY(!f.enforcer->lastActiveAllowedBundleID());
  }

  void accessoryAppsAndEventsWhileIdleAreIgnored() {
    Fixture f;
    f.runtime.front = kGame;
    f.workspace.postDidActivate(20);  // not enforcing
    f.enforcer->pollFrontmost();
    f.runtime.front = kEditor;
    f.enforcer->startEnforcing(Fixture::policy());
    f.runtime.front = kGame;  // what the poll would see
    f.workspace.postDidActivate(40);
    f.clock.runPending();
    QVERIFY(f.runtime.reports.isEmpty());
    QVERIFY(f.runtime.activations.isEmpty());
  }

  void blockedAppIsReportedOncePerVisit() {
    Fixture f;
    f.runtime.accepts = {};
    f.runtime.front = kEditor;
    f.enforcer->startEnforcing(Fixture::policy());
    QCOMPARE(f.runtime.starts, 1);
    f.bringToFront(20);
    f.advance(2.0);
    QCOMPARE(f.runtime.reports.size(), 1);
    f.bringToFront(10);
    f.bringToFront(20);
    QCOMPARE(f.runtime.reports.size(), 2);
  }

  void appTimeIsFlushedOnPauseSleepAndStop() {
    Fixture f;
    f.runtime.front = kEditor;
    f.enforcer->startEnforcing(Fixture::policy());
    f.advance(3.0);
    f.enforcer->pauseEnforcing();
    QCOMPARE(f.appTime.size(), 1);
    QCOMPARE(f.appTime.last().bundleID, kEditor);
    QCOMPARE(f.appTime.last().seconds, 3);
    // Nothing counts while paused.
    f.advance(10.0);
    f.enforcer->resumeEnforcing();
    f.advance(2.0);
    f.workspace.postWillSleep();
    QCOMPARE(f.appTime.size(), 2);
    QCOMPARE(f.appTime.last().seconds, 2);
    // After the wake the gap is not counted.
    f.clock.sleep(600);
    f.workspace.postDidWake();
    f.advance(1.25);
    f.enforcer->stopEnforcing();
    QCOMPARE(f.appTime.size(), 3);
    QCOMPARE(f.appTime.last().seconds, 1);
  }

  void blockedAndProgramTimeIsNotCounted() {
    Fixture f;
    f.runtime.accepts = {};
    f.runtime.front = kGame;
    f.enforcer->startEnforcing(Fixture::policy());
    f.advance(3.0);
    f.runtime.front = kKelvo;
    f.advance(3.0);
    f.enforcer->stopEnforcing();
    QVERIFY(f.appTime.isEmpty());
  }

  void lateCallbacksAfterTheEnforcerIsGoneDoNothing() {
    Fixture f;
    f.runtime.front = kGame;
    f.enforcer->startEnforcing(Fixture::policy());
    f.enforcer.reset();
    f.advance(5.0);
    QVERIFY(f.runtime.activations.isEmpty());
    QCOMPARE(f.clock.pendingTimerCount(), 0);
  }

  void stopCancelsPendingWork() {
    Fixture f;
    f.runtime.front = kGame;
    f.enforcer->startEnforcing(Fixture::policy());
    f.enforcer->stopEnforcing();
    f.advance(5.0);
    QVERIFY(f.runtime.activations.isEmpty());
    QVERIFY(!f.enforcer->isEnforcing());
    QCOMPARE(f.enforcer->policy(), Fixture::policy({}));
    QVERIFY(f.runtime.foregroundCancels >= 1);
  }

  void activationOrderWraps_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<M>>("expected");
    QTest::newRow("0") << 0 << QList<M>{M::runningApplication, M::accessibility, M::launchServices};
    QTest::newRow("2") << 2 << QList<M>{M::launchServices, M::runningApplication, M::accessibility};
    QTest::newRow("3 wraps") << 3 << QList<M>{M::runningApplication, M::accessibility, M::launchServices};
  }
  void activationOrderWraps() {
    QFETCH(int, start);
    QFETCH(QList<M>, expected);
    QCOMPARE(FocusEnforcer::activationOrder(FocusActivationMechanisms::allCases(), start), expected);
    QVERIFY(FocusEnforcer::activationOrder({}, start).isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestFocusEnforcer)
#include "tst_focusenforcer.moc"
