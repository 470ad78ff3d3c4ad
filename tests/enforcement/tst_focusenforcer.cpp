/*
 * Checks how the focus enforcer sends the user from a blocked app back to an allowed one, and when
 * it gives up and brings the program forward instead. FakeRuntime answers the enforcer's questions
 * from plain fields and records its requests; Fixture joins it to a fake workspace and a clock
 * moved by hand. A test sets who is in front, lets the enforcer notice through an activation or a
 * poll, then runs the clock and compares requests, notices, app time or log lines. Noticing a
 * blocked app only schedules an attempt, so requests appear once the clock has run; a windowless
 * landing is the exception and is redirected at once.
 */
#include "platform/OwnIdentity.h"
#include "enforcement/FocusEnforcer.h"
#include "platform/fake/FakeWorkspace.h"
#include "support/StdoutCapture.h"
#include "platform/fake/ManualClock.h"
#include "platform/fake/NotificationRecorder.h"

#include <QTest>

namespace {

const QString kKelvo = OwnIdentity::desktopEntryID();
const QString kEditor = QStringLiteral("org.example.Editor");
const QString kMail = QStringLiteral("org.example.Mail");
const QString kGame = QStringLiteral("com.example.Game");
const QString kFinder = QStringLiteral("com.apple.finder");
const QString kControlCenter = QStringLiteral("com.apple.controlcenter");

using M = FocusActivationMechanism;
// The program's process id in the fake workspace. The enforcer is told it separately from the
// desktop id, so each can be tested without the other.
constexpr qint32 kOwnPID = 99;

// The platform as the enforcer's runtime sees it: plain data the tests edit,
// and a record of every call.
struct FakeRuntime {
  // A reference, so the owner has to declare the clock before this object and keep it longer.
  ManualClock& clock;
  // Changes only when a test sets it or an accepted request takes effect; otherwise the desktop
  // looks stuck on the same app.
  std::optional<QString> front;
  std::optional<qint32> frontPID;  // none: not told
  // The order counts: when the window list cannot be read, the first allowed entry becomes the
  // destination.
  QStringList running{kEditor, kMail, kGame, kFinder};
  // Front to back. No value means that the list could not be read, which differs from an empty
  // list, where no window is on screen.
  std::optional<QStringList> onScreen = QStringList{kGame, kEditor, kMail};
  QList<M> mechanisms = FocusActivationMechanisms::allCases();
  // A mechanism missing from the map is refused, since value() then gives false. Setting the map
  // to {} therefore refuses them all.
  QHash<M, bool> accepts{{M::runningApplication, true}, {M::accessibility, true}, {M::launchServices, true}};
  // Runs inside each activation request, before it is answered.
  std::function<void(const QString& bundleID, M mechanism)> duringActivation;
  // Empty by default, which plays a desktop that says yes to every request and then does nothing.
  QSet<M> takesEffect;  // accepted requests through these change the front
  bool kelvoTakesEffect = false;
  bool trusted = true;

  // The time is the clock's uptime, not the time since the start; attemptTimes takes the start
  // off.
  struct Activation {
    double at;
    QString bundleID;
    M mechanism;
  };
  QList<Activation> activations;  // accepted requests
  QList<M> asked;                 // every request, accepted or not
  QList<double> kelvoActivations;
  // Kept so that a test can ask again later, after the front has changed, whether bringing the
  // program forward is still wanted.
  QList<std::function<bool()>> kelvoStillWanted;
  QStringList notifications;
  QList<BlockFeedbackEvent> reports;
  int starts = 0;
  int accessibilityLost = 0;
  int foregroundCancels = 0;

  double elapsed() const { return clock.uptime(); }

  // The functions capture this object's address and read its fields at each call, so edits made
  // later take effect but the object must not move. The list of mechanisms is the exception: it is
  // copied here once.
  FocusEnforcerRuntime record() {
    FocusEnforcerRuntime r;
    r.frontmostBundleID = [this] { return front; };
    r.frontmostProcessID = [this] { return frontPID; };
    r.runningBundleIDs = [this] { return running; };
    r.activationMechanisms = mechanisms;
    r.activateBundleID = [this](const QString& id, M m) {
      // Recorded before the hook and the answer, so asked also holds refused requests. The hook
      // runs before accepts is read and can therefore still change the outcome.
      asked.append(m);
      if (duringActivation) duringActivation(id, m);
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
    // Knows the blocked game only; for any other id the caller gets no name.
    r.appName = [](const QString& id) -> std::optional<QString> {
      if (id == kGame) return QStringLiteral("Game");
      return std::nullopt;
    };
    r.isAccessibilityTrusted = [this] { return trusted; };
    r.accessibilityWasLost = [this] { ++accessibilityLost; };
    // Puts the enforcer's own delays on the test's clock, so that no real time passes.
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

// The enforcer is declared after the clock, center, workspace and runtime it uses, so it is
// destroyed before them.
struct Fixture {
  ManualClock clock;
  NotificationCenter center;
  FakeWorkspace workspace;
  FakeRuntime runtime{clock};
  QList<AppTime> appTime;
  std::shared_ptr<FocusEnforcer> enforcer;
  // Attempt times are given from this moment, whatever uptime the clock starts with.
  double t0 = clock.uptime();

  // observing: with the workspace observers and the 0.25 s poll.
  explicit Fixture(bool observing = true) {
    workspace.add(10, kEditor, QStringLiteral("Editor"));
    workspace.add(11, kMail, QStringLiteral("Mail"));
    // The trailing space is deliberate: the notice is expected to say "Game".
    workspace.add(20, kGame, QStringLiteral("Game "));
    workspace.add(30, kFinder, QStringLiteral("Finder"));
    // An accessory app, whose activations the enforcer has to ignore.
    workspace.add(40, QStringLiteral("org.example.Tray"), {}, ActivationPolicy::accessory);
    workspace.add(kOwnPID, kKelvo, QStringLiteral("Kelvo"));
    FocusEnforcer::Dependencies deps{clock, center};
    deps.workspace = &workspace;
    deps.ownBundleID = kKelvo;
    deps.ownProcessID = kOwnPID;
    // Records each booking separately, so a test sees how often time was written as well as how
    // much.
    deps.addAppFocusTime = [this](const QString& id, qint64 s, const QDateTime&) { appTime.append({id, s}); };
    deps.calendar = [] { return Calendar(QTimeZone::utc()); };
    enforcer = FocusEnforcer::create(runtime.record(), observing, deps);
  }

  // Blocks just the ids given. Editor, Mail and Finder are allowed because nothing names them as
  // blocked.
  static FocusAppAccessPolicy policy(QSet<QString> blocked = {kGame}) {
    FocusAppAccessPolicy p;
    p.explicitlyBlockedOrdinaryBundleIDs = blocked;
    p.kelvoBundleID = kKelvo;
    return p;
  }

  // An application comes to the front and the workspace says so.
  void bringToFront(qint32 pid) {
    // The front is set before the notification goes out, because a handler may ask the runtime who
    // is in front while it runs.
    runtime.front = workspace.application(pid)->bundleIdentifier;
    runtime.frontPID = pid;
    workspace.postDidActivate(pid);
  }
  void advance(double seconds) { clock.advance(seconds); }

  // Merges accepted requests to other apps with those to the program, then sorts them, since the
  // two lists are filled separately. Refused requests do not appear.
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
  // Times are sums of fractions such as 0.3, so they are compared with a small tolerance instead
  // of exactly.
  for (int i = 0; i < actual.size(); ++i)
    if (std::abs(actual[i] - expected[i]) > 1e-6) return false;
  return true;
}

// Whether every expected line appears, in this order, among the lines.
bool containsInOrder(const QStringList& lines, const QStringList& expected) {
  qsizetype at = 0;
  for (const QString& wanted : expected) {
    at = lines.indexOf(wanted, at);
    if (at < 0) return false;
    // Steps past the match, so a line that is expected twice has to occur twice. Lines in between
    // are allowed.
    ++at;
  }
  return true;
}

QString describe(const QList<double>& times) {
  QStringList parts;
  for (double t : times) parts << QString::number(t, 'f', 3);
  return parts.join(", ");
}

}  // namespace

// Each test builds its own Fixture, so no state carries over from one to the next.
class TestFocusEnforcer : public QObject {
  Q_OBJECT

 private slots:
  // An unresponsive desktop: every request is accepted and nothing changes.
  // The program's own window is the program whatever id the desktop gives it:
  // none when no entry is installed, or another entry's. Switching to it is
  // not a switch to another allowed app, and a blocked app sends the user back
  // to it.
  void theProgramIsKnownByItsProcess_data() {
    QTest::addColumn<QString>("desktopID");  // empty: none
    QTest::newRow("no id") << QString();
    QTest::newRow("another entry's id") << QStringLiteral("kelvo-dev.desktop");
  }
  void theProgramIsKnownByItsProcess() {
    QFETCH(QString, desktopID);
    Fixture f;
    // Set before the program comes forward, because bringToFront copies this id into what the
    // runtime reports. Only the process id is left to know it by.
    f.workspace.application(kOwnPID)->bundleIdentifier =
        desktopID.isEmpty() ? std::nullopt : std::optional<QString>(desktopID);
    // The editor is in front at the start, so there is another allowed app the enforcer could
    // wrongly return to later.
    f.bringToFront(10);
    f.enforcer->startEnforcing(Fixture::policy());
    f.advance(1.0);

    f.bringToFront(kOwnPID);
    QVERIFY(f.enforcer->lastAllowedFocusWasKelvo());
    f.advance(2.0);  // polls see the same
    QVERIFY(f.enforcer->lastAllowedFocusWasKelvo());
    QCOMPARE(f.enforcer->lastActiveAllowedBundleID(), std::optional(kEditor));
    QVERIFY(f.runtime.activations.isEmpty());
    // No time may be booked under the program's own id, even when that id looks like some other
    // app's.
    for (const AppTime& t : f.appTime) QVERIFY2(t.bundleID == kEditor, qPrintable(t.bundleID));

    f.bringToFront(20);
    f.advance(1.0);
    // The editor still has a window on screen, yet the program is chosen because it was the last
    // allowed one in front.
    QVERIFY(!f.runtime.kelvoActivations.isEmpty());
    QVERIFY(f.runtime.activations.isEmpty());
  }

  void attemptScheduleRotationRefusalAndBackOff() {
    Fixture f;
    NotificationRecorder status(f.center, {Notifications::focusEnforcementStatusDidChange});
    f.runtime.front = kGame;
    f.enforcer->startEnforcing(Fixture::policy());
    f.advance(10.0);

    // Six attempts through the rotation, 0.3 s apart, then the program is
    // brought forward with back-off: 0.6, 1.2, then 2.0 s apart.
    const QList<double> expected{0, 0.3, 0.6, 0.9, 1.2, 1.5, 1.8, 2.4, 3.6, 5.6, 7.6, 9.6};
    // Twelve entries: six requests to the editor up to 1.5 s and six to the program from 1.8 s.
    // The next would be due at 11.6 s, after the 10 s that are run.
    QVERIFY2(sameTimes(f.attemptTimes(), expected), qPrintable(describe(f.attemptTimes())));
    // An accepted request ends its attempt, and the next attempt goes on with the following
    // mechanism, so six attempts pass twice through the three.
    QCOMPARE(f.mechanismsUsed(), (QList<M>{M::runningApplication, M::accessibility, M::launchServices,
                                           M::runningApplication, M::accessibility, M::launchServices}));
    for (const auto& a : f.runtime.activations) QCOMPARE(a.bundleID, kEditor);
    QCOMPARE(f.runtime.kelvoActivations.size(), 6);
    QCOMPARE(f.enforcer->notice(), FocusEnforcementNotice::activationRefused());
    QCOMPARE(f.runtime.notifications,
             QStringList{"The window manager didn't let Kelvo switch apps. Switch to an allowed app yourself."});
    // The notice is set once and then stays, so observers are not told again with each further
    // attempt.
    QCOMPARE(status.count(Notifications::focusEnforcementStatusDidChange), 1);
    // Reported to the toasts once, with the resolved name.
    QCOMPARE(f.runtime.reports, QList<BlockFeedbackEvent>{BlockFeedbackEvent::appBlocked(kGame, "Game")});
  }

  void failureNotificationOncePerSession() {
    Fixture f;
    f.runtime.front = kGame;
    f.enforcer->startEnforcing(Fixture::policy());
    // The six attempts end at 1.5 s, so 4 s is enough to reach the failure in each part of this
    // test.
    f.advance(4.0);
    QCOMPARE(f.runtime.notifications.size(), 1);

    // Pause and resume do not send it again, though the notice comes back.
    f.enforcer->pauseEnforcing();
    // Pausing clears the notice but not the memory that the message was sent; stopping and
    // starting does clear it.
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
    // Even an attempt without delay goes through the scheduler, so nothing is asked inside the
    // notification's handler.
    QCOMPARE(f.runtime.activations.size(), 0);
    f.clock.runPending();
    QCOMPARE(f.runtime.activations.size(), 1);
    // Requests between attempts (poll ticks, repeated activations) keep the
    // next attempt at 0.3 s after the first.
    for (int i = 0; i < 5; ++i) {
      // Five rounds make 0.25 s, then 0.049 gives 0.299 s with no new attempt and 0.002 more gives
      // 0.301 s with the second. If each request restarted the delay, it would still be waiting.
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
    // The first mechanism refuses, so the same attempt goes on to Accessibility, which is accepted
    // and does move the front.
    f.runtime.accepts[M::runningApplication] = false;
    f.runtime.takesEffect = {M::accessibility};
    f.runtime.front = kEditor;
    f.enforcer->startEnforcing(Fixture::policy());
    f.bringToFront(20);
    // Long enough for the check 0.25 s after the request, which finds the editor in front,
    // remembers the mechanism and sets the streak back to zero.
    f.advance(0.3);
    QCOMPARE(f.runtime.front, kEditor);
    QCOMPARE(f.enforcer->preferredActivationMechanism(), M::accessibility);
    QCOMPARE(f.enforcer->activationAttemptStreak(), 0);

    // Also in a later session.
    f.enforcer->stopEnforcing();
    // The first mechanism would be accepted now, so only the remembered success can explain why
    // Accessibility is asked first.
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
    // All three refusals belong to one attempt, and the program is brought forward in that same
    // attempt rather than after six.
    QCOMPARE(f.runtime.activations.size(), 0);
    QCOMPARE(f.runtime.kelvoActivations.size(), 1);
    // The program's bring-forward is wanted only while a blocked app is in front.
    QVERIFY(f.runtime.kelvoStillWanted.first()());
    // The predicate looks at the front when it is called, so a request that has become pointless
    // can still be dropped.
    f.runtime.front = kEditor;
    QVERIFY(!f.runtime.kelvoStillWanted.first()());
  }

  void destinationNeedsAWindowOnScreen_data() {
    QTest::addColumn<QString>("lastAllowed");
    QTest::addColumn<std::optional<QStringList>>("onScreen");
    QTest::addColumn<QString>("expected");  // empty: the program itself
    QTest::newRow("last allowed with a window") << kMail << std::optional<QStringList>(QStringList{kGame, kEditor, kMail}) << kMail;
    // Mail was used last but has nothing on screen, so the user would land on an app without a
    // window; the editor is taken instead.
    QTest::newRow("last allowed without a window") << kMail << std::optional<QStringList>(QStringList{kGame, kEditor}) << kEditor;
    QTest::newRow("no allowed window") << kMail << std::optional<QStringList>(QStringList{kGame}) << QString();
    // With no window list to go by and no last allowed app, the first allowed one in running order
    // is used.
    QTest::newRow("window list unreadable: running order") << QString() << std::optional<QStringList>() << kEditor;
    // The second entry has a window listed but is not among the running apps, so it is passed over
    // for Mail.
    QTest::newRow("not running is no candidate")
        << QString() << std::optional<QStringList>(QStringList{kGame, QStringLiteral("org.gone"), kMail}) << kMail;
  }
  void destinationNeedsAWindowOnScreen() {
    QFETCH(QString, lastAllowed);
    QFETCH(std::optional<QStringList>, onScreen);
    QFETCH(QString, expected);
    Fixture f;
    f.runtime.onScreen = onScreen;
    // Starting with this app in front is what makes it the last allowed one; an empty name starts
    // with nothing in front.
    f.runtime.front = lastAllowed.isEmpty() ? std::nullopt : std::optional<QString>(lastAllowed);
    f.enforcer->startEnforcing(Fixture::policy());
    f.bringToFront(20);
    f.clock.runPending();
    if (expected.isEmpty()) {
      QCOMPARE(f.runtime.activations.size(), 0);
      QCOMPARE(f.runtime.kelvoActivations.size(), 1);
      // The user ends up at the program, so the notice has to say which app was blocked.
      QCOMPARE(f.enforcer->notice(), FocusEnforcementNotice::blocked(kGame, QStringLiteral("Game")));
    } else {
      QCOMPARE(f.runtime.activations.size(), 1);
      QCOMPARE(f.runtime.activations.first().bundleID, expected);
      // Choosing a destination already records it as the last allowed app: in the row where Mail
      // has no window, this changes from Mail to the editor.
      QCOMPARE(f.enforcer->lastActiveAllowedBundleID(), expected);
    }
  }

  void blockedNoticeStaysForTheProgramAndClearsForAnAllowedApp() {
    Fixture f;
    NotificationRecorder status(f.center, {Notifications::focusEnforcementStatusDidChange});
    // Only the game has a window, so the attempt goes to the program and leaves the blocked
    // notice.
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
    // No notification is posted, so only the 0.25 s poll can see this change.
    f.runtime.front = kControlCenter;  // transient system interface
    f.advance(0.5);
    QVERIFY(f.enforcer->notice());
    f.bringToFront(11);
    QVERIFY(!f.enforcer->notice());
    // One change for setting the notice and one for clearing it; the visits in between post
    // nothing.
    QCOMPARE(status.count(Notifications::focusEnforcementStatusDidChange), 2);
  }

  void afterTheProgramWasInFrontTheUserIsReturnedThere() {
    Fixture f;
    f.runtime.front = kEditor;
    f.enforcer->startEnforcing(Fixture::policy());
    f.bringToFront(kOwnPID);
    // The editor has a window and was used too, but the program came after it and so takes
    // precedence.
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
    // A landing counts as caused by the block only for a short time: 0.2 s after it does, 1.6 s
    // after it does not.
    QTest::newRow("too long after the block") << 1.6 << false << 0;
  }
  void windowlessLanding() {
    QFETCH(double, after);
    QFETCH(bool, finderHasWindow);
    QFETCH(int, redirects);
    Fixture f;
    f.runtime.front = kMail;
    f.enforcer->startEnforcing(Fixture::policy());
    // Changed only after the start, and it differs between the rows in whether Finder, the app
    // landed on, has a window.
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
    // Drops whatever the still pending refocus may have asked while the clock ran, so that only
    // the landing is counted.
    f.runtime.activations.clear();

    f.bringToFront(30);
    // Read without running the clock: the redirect is asked for while the activation is being
    // handled, not scheduled.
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

  // The landing's redirect starts with the mechanism seen to work and is no
  // attempt of its own: no verification follows, no streak is counted.
  void windowlessLandingUsesThePreferredMechanismOnce() {
    Fixture f(false);
    f.runtime.accepts[M::runningApplication] = false;
    f.runtime.takesEffect = {M::accessibility};
    f.runtime.front = kEditor;
    f.enforcer->startEnforcing(Fixture::policy());
    f.runtime.front = kGame;
    f.enforcer->pollFrontmost();
    f.clock.runPending();
    // The check at 0.25 s finds the editor in front and so makes Accessibility the preferred
    // mechanism.
    f.advance(0.25);
    QCOMPARE(f.enforcer->preferredActivationMechanism(), M::accessibility);

    f.runtime.accepts[M::runningApplication] = true;
    // From here on requests are accepted without effect, so the redirect leaves Finder in front
    // and a normal attempt would be tried again.
    f.runtime.takesEffect = {};
    f.runtime.onScreen = QStringList{kEditor, kMail};
    f.advance(1.0);
    f.runtime.front = kGame;
    f.enforcer->pollFrontmost();
    f.runtime.front = kFinder;
    f.enforcer->pollFrontmost();
    // The first request was the refocus that set the preference; the second is the redirect.
    QCOMPARE(f.runtime.activations.size(), 2);
    QCOMPARE(f.runtime.activations.last().bundleID, kEditor);
    QCOMPARE(f.runtime.activations.last().mechanism, M::accessibility);
    QCOMPARE(f.enforcer->activationAttemptStreak(), 0);
    f.advance(5.0);
    // Still two after 5 s, though the redirect did not take: nothing checks it or repeats it.
    QCOMPARE(f.runtime.activations.size(), 2);
  }

  void lostAccessibilityPausesInsteadOfTrying() {
    Fixture f;
    f.runtime.trusted = false;
    f.runtime.front = kGame;
    f.enforcer->startEnforcing(Fixture::policy());
    f.clock.runPending();
    // Trust is looked at when the attempt runs, before any app or the program is asked to come
    // forward.
    QCOMPARE(f.runtime.accessibilityLost, 1);
    QVERIFY(f.runtime.activations.isEmpty());
    QVERIFY(f.runtime.kelvoActivations.isEmpty());
  }

  void policyChangeReplacesALastAllowedAppThatIsNowBlocked() {
    Fixture f;
    f.runtime.front = kEditor;
    f.enforcer->startEnforcing(Fixture::policy());
    QCOMPARE(f.enforcer->lastActiveAllowedBundleID(), kEditor);
    // The front changes without a notification, so the new policy itself has to make the enforcer
    // look at it.
    f.runtime.front = kMail;
    f.enforcer->updatePolicy(Fixture::policy({kGame, kEditor}));
    QCOMPARE(f.enforcer->lastActiveAllowedBundleID(), kMail);

    // The last allowed app is now blocked and so is the one in front, so no app is left to
    // remember.
    f.runtime.front = kGame;
    f.enforcer->updatePolicy(Fixture::policy({kGame, kEditor, kMail}));
    QVERIFY(!f.enforcer->lastActiveAllowedBundleID());
  }

  void accessoryAppsAndEventsWhileIdleAreIgnored() {
    Fixture f;
    f.runtime.front = kGame;
    // Neither the notification nor the poll may leave anything behind that would show once a
    // session starts.
    f.workspace.postDidActivate(20);  // not enforcing
    f.enforcer->pollFrontmost();
    f.runtime.front = kEditor;
    f.enforcer->startEnforcing(Fixture::policy());
    f.runtime.front = kGame;  // what the poll would see
    // If this activation were handled, the enforcer would look at the front, find the game there
    // and report it.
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
    // Several polls and attempts see the same blocked app during these 2 s and must not report it
    // again.
    f.advance(2.0);
    QCOMPARE(f.runtime.reports.size(), 1);
    // An allowed app in front ends the visit, so the game's next activation counts as a new one.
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
    // The time is booked before the sleep, so the seconds counted so far are not lost or mixed
    // with the gap.
    f.workspace.postWillSleep();
    QCOMPARE(f.appTime.size(), 2);
    QCOMPARE(f.appTime.last().seconds, 2);
    // After the wake the gap is not counted.
    f.clock.sleep(600);
    f.workspace.postDidWake();
    f.advance(1.25);
    f.enforcer->stopEnforcing();
    QCOMPARE(f.appTime.size(), 3);
    // 1.25 s were spent since the wake, and the booking is in whole seconds: 1, with none of the
    // 600 s slept.
    QCOMPARE(f.appTime.last().seconds, 1);
  }

  void blockedAndProgramTimeIsNotCounted() {
    Fixture f;
    f.runtime.accepts = {};
    f.runtime.front = kGame;
    f.enforcer->startEnforcing(Fixture::policy());
    f.advance(3.0);
    // Set without a notification, so the poll has to notice that the program is in front now; its
    // 3 s are not booked either.
    f.runtime.front = kKelvo;
    f.advance(3.0);
    f.enforcer->stopEnforcing();
    QVERIFY(f.appTime.isEmpty());
  }

  void lateCallbacksAfterTheEnforcerIsGoneDoNothing() {
    Fixture f;
    f.runtime.front = kGame;
    f.enforcer->startEnforcing(Fixture::policy());
    // Both a refocus and the poll are waiting on the clock at this point. Letting go of the
    // enforcer has to remove them, not merely make them harmless.
    f.enforcer.reset();
    f.advance(5.0);
    QVERIFY(f.runtime.activations.isEmpty());
    QCOMPARE(f.clock.pendingTimerCount(), 0);
  }

  void stopCancelsPendingWork() {
    Fixture f;
    f.runtime.front = kGame;
    f.enforcer->startEnforcing(Fixture::policy());
    // The start has already scheduled an attempt because the game is in front, but the clock has
    // not run it yet.
    f.enforcer->stopEnforcing();
    f.advance(5.0);
    QVERIFY(f.runtime.activations.isEmpty());
    QVERIFY(!f.enforcer->isEnforcing());
    // Stopping leaves a policy that blocks nothing but still knows the program's id.
    QCOMPARE(f.enforcer->policy(), Fixture::policy({}));
    // A request to bring the program forward may still be open, so stopping withdraws it as well.
    QVERIFY(f.runtime.foregroundCancels >= 1);
  }

  // What happens inside the first mechanism's call ends the attempt without
  // a verification; while a blocked app stays in front, the next poll tick
  // asks for the next attempt.
  void attemptEndsWhenTheFrontOrTheDestinationChangesMidway_data() {
    QTest::addColumn<bool>("destinationQuits");
    QTest::newRow("destination quits") << true;
    QTest::newRow("allowed app comes forward") << false;
  }
  void attemptEndsWhenTheFrontOrTheDestinationChangesMidway() {
    QFETCH(bool, destinationQuits);
    Fixture f(false);  // no poller: only what the enforcer schedules itself runs
    f.runtime.accepts[M::runningApplication] = false;
    f.runtime.front = kEditor;
    f.enforcer->startEnforcing(Fixture::policy());
    f.runtime.front = kGame;
    f.enforcer->pollFrontmost();
    f.runtime.duringActivation = [&](const QString&, M) {
      f.runtime.duringActivation = nullptr;
      if (destinationQuits)
        f.runtime.running.removeAll(kEditor);
      else
        f.runtime.front = kMail;
    };
    f.clock.runPending();
    // The first mechanism refuses, which would normally lead on to the second. As the front or the
    // destination has changed meanwhile, the attempt ends there and does not fall back to the
    // program.
    QCOMPARE(f.runtime.asked, QList<M>{M::runningApplication});
    QVERIFY(f.runtime.kelvoActivations.isEmpty());
    f.advance(5.0);
    QCOMPARE(f.runtime.asked.size(), 1);  // no verification asked for another attempt

    if (!destinationQuits) {
      // Mail came forward by itself, so it becomes the last allowed app and the streak is cleared
      // as after a success.
      QCOMPARE(f.enforcer->lastActiveAllowedBundleID(), kMail);
      QCOMPARE(f.enforcer->activationAttemptStreak(), 0);
      QVERIFY(!f.enforcer->notice());
      return;
    }
    // The next tick: the next attempt goes to the allowed app that is left.
    f.runtime.accepts[M::runningApplication] = true;
    f.enforcer->pollFrontmost();
    f.clock.runPending();
    QCOMPARE(f.runtime.activations.size(), 1);
    // The window list still names the editor, but it no longer runs, so Mail is taken.
    QCOMPARE(f.runtime.activations.first().bundleID, kMail);
    // The attempt that was cut short counts as well, which makes this the second in the streak.
    QCOMPARE(f.enforcer->activationAttemptStreak(), 2);
  }

  // One run of attempts, line by line: a refusal, an accepted request that
  // does not take, the next mechanism that does, and the lifecycle lines.
  void diagnosticLinesOfARefocusRun() {
    Fixture f(false);
    f.runtime.accepts[M::runningApplication] = false;
    f.runtime.takesEffect = {M::launchServices};
    DiagnosticsCapture capture;
    f.runtime.front = kEditor;
    f.enforcer->startEnforcing(Fixture::policy());
    f.runtime.front = kGame;
    // Called directly, as this fixture has neither observers nor a poll; that keeps lines from
    // other sources out of the list.
    f.enforcer->handleActivatedApp(kGame, 20, QStringLiteral("Game"), true);
    f.clock.runPending();
    f.advance(0.25);  // the check: not in front
    f.advance(0.05);  // second attempt, 0.3 s after the first
    f.advance(0.25);  // the check: in front
    f.enforcer->pauseEnforcing();
    f.enforcer->resumeEnforcing();
    f.enforcer->stopEnforcing();
    // The whole list is compared, so an extra line fails too. The first attempt was refused by
    // runningApplication and accepted by Accessibility, so the second goes on with launchServices
    // instead of repeating Accessibility.
    QCOMPARE(capture.lines(), (QStringList{
        "[FocusEnforcer] Focus enforcement started for 3 allowed apps",
        "[FocusEnforcer] didActivate notified=com.example.Game frontmost=com.example.Game name=Game pid=20",
        "[FocusEnforcer] requestRefocus delay=0.000 reason=com.example.Game attempt=0",
        "[FocusEnforcer] refocus target=org.example.Editor (window on screen)",
        "[FocusEnforcer] activate REFUSED desired=org.example.Editor mechanism=runningApplication attempt=0",
        "[FocusEnforcer] activate requested desired=org.example.Editor mechanism=accessibility attempt=0",
        "[FocusEnforcer] activate did not take effect desired=org.example.Editor mechanism=accessibility "
        "frontmost=com.example.Game",
        "[FocusEnforcer] requestRefocus delay=0.050 reason=com.example.Game attempt=1",
        "[FocusEnforcer] refocus target=org.example.Editor (window on screen)",
        "[FocusEnforcer] activate requested desired=org.example.Editor mechanism=launchServices attempt=1",
        "[FocusEnforcer] activate VERIFIED desired=org.example.Editor mechanism=launchServices after 2 attempt(s)",
        "[FocusEnforcer] Focus enforcement paused",
        "[FocusEnforcer] Focus enforcement resumed",
        "[FocusEnforcer] Focus enforcement stopped",
    }));
  }

  // Names and identifiers are put in the line as they are, place-holder-like text included.
  void diagnosticLinesKeepNamesAsTheyAre() {
    Fixture f(false);
    f.runtime.front = kEditor;
    f.enforcer->startEnforcing(Fixture::policy());
    DiagnosticsCapture capture;
    f.runtime.front = kGame;
    // The name contains %1. A line built by chained QString::arg calls would take that for a place
    // to fill and put a later value, such as the process id, inside the name.
    f.enforcer->handleActivatedApp(kGame, 20, QStringLiteral("Save 50%1 now"), true);
    QVERIFY(capture.lines().contains(
        "[FocusEnforcer] didActivate notified=com.example.Game frontmost=com.example.Game name=Save 50%1 now pid=20"));
  }

  // The lines of the ways back to the program.
  void diagnosticLinesOfTheWaysToTheProgram() {
    {
      // One allowed app, no allowed window, then Accessibility is lost.
      Fixture f(false);
      // With a single allowed app running, the start line names it instead of giving a number.
      f.runtime.running = {kEditor, kGame};
      f.runtime.onScreen = QStringList{kGame};
      DiagnosticsCapture capture;
      f.runtime.front = kGame;
      f.enforcer->startEnforcing(Fixture::policy());
      f.clock.runPending();
      // Withdrawn between two attempts: the check at 0.25 s still asks for another one 0.05 s
      // later, and that one finds the trust gone and pauses.
      f.runtime.trusted = false;
      f.advance(0.3);
      QCOMPARE(capture.lines(), (QStringList{
          "[FocusEnforcer] Focus enforcement started for: org.example.Editor",
          "[FocusEnforcer] requestRefocus delay=0.000 reason=- attempt=0",
          "[FocusEnforcer] refocus target=Kelvo (no allowed window on screen)",
          "[FocusEnforcer] requestRefocus delay=0.050 reason=com.example.Game attempt=1",
          "[FocusEnforcer] Accessibility permission is off; pausing the session",
      }));
    }
    {
      // Every mechanism refuses; later, the program was the last one in front.
      Fixture f(false);
      f.runtime.accepts = {};
      DiagnosticsCapture capture;
      f.runtime.front = kGame;
      f.enforcer->startEnforcing(Fixture::policy());
      f.clock.runPending();
      // Only the notification names the program; this is enough to make it the last allowed app,
      // and the next attempt returns there.
      f.enforcer->handleActivatedApp(kKelvo, kOwnPID, QStringLiteral("Kelvo"), true);
      f.runtime.front = kGame;
      f.enforcer->pollFrontmost();
      f.advance(0.3);
      const QStringList lines = capture.lines();
      // Checked in order but not in full, since request lines come between these.
      QVERIFY2(containsInOrder(lines, {
          "[FocusEnforcer] activate REFUSED desired=org.example.Editor mechanism=runningApplication attempt=0",
          "[FocusEnforcer] activate REFUSED desired=org.example.Editor mechanism=accessibility attempt=0",
          "[FocusEnforcer] activate REFUSED desired=org.example.Editor mechanism=launchServices attempt=0",
          "[FocusEnforcer] activate FAILED desired=org.example.Editor frontmost=com.example.Game: every mechanism "
          "refused; focusing Kelvo",
          "[FocusEnforcer] returning to Kelvo, the last allowed app in front attempt=0",
      }), qPrintable(lines.join('\n')));
    }
    {
      // An unresponsive desktop: the retry line once a second at most, and
      // the give-up after six attempts.
      Fixture f(false);
      DiagnosticsCapture capture;
      f.runtime.front = kGame;
      f.enforcer->startEnforcing(Fixture::policy());
      f.advance(3.0);
      const QStringList lines = capture.lines();
      const QString retry = "[FocusEnforcer] Retrying to focus an allowed app (org.example.Editor). Frontmost: "
                            "com.example.Game";
      // The first retry line is from 1.15 s, before the sixth check at 1.75 s leads to the
      // give-up; the second is from 2.65 s, after it.
      QVERIFY2(containsInOrder(lines, {
          retry,
          "[FocusEnforcer] activation of org.example.Editor did not take effect after 6 attempts (runningApplication, "
          "accessibility, launchServices); focusing Kelvo",
          retry,
      }), qPrintable(lines.join('\n')));
      // Failed checks at 0.25, 0.55, ..., 2.05, 2.65 s: logged at 1.15 and 2.65 s only, not in the first
      // second of enforcing and never twice within a second.
      QCOMPARE(lines.count(retry), 2);
    }
    {
      // A windowless landing, redirected, then one where every mechanism refuses.
      Fixture f(false);
      // Finder is left out, so coming to it after a block counts as landing without a window.
      f.runtime.onScreen = QStringList{kEditor, kMail};
      DiagnosticsCapture capture;
      f.runtime.front = kMail;
      f.enforcer->startEnforcing(Fixture::policy());
      f.runtime.accepts = {};
      f.runtime.front = kGame;
      f.enforcer->pollFrontmost();
      f.runtime.accepts = {{M::runningApplication, true}, {M::accessibility, true}, {M::launchServices, true}};
      f.runtime.front = kFinder;
      f.enforcer->pollFrontmost();
      f.advance(0.1);  // a later block
      f.runtime.front = kGame;
      f.enforcer->pollFrontmost();
      // The second landing finds each mechanism refusing. It ends with the failure line, and its
      // target is the editor, the first allowed app in the window list.
      f.runtime.accepts = {};
      f.runtime.front = kFinder;
      f.enforcer->pollFrontmost();
      const QStringList lines = capture.lines();
      QVERIFY2(containsInOrder(lines, {
          "[FocusEnforcer] refocus target=org.example.Mail (window on screen; com.apple.finder in front has none)",
          "[FocusEnforcer] activate requested desired=org.example.Mail mechanism=runningApplication (windowless landing)",
          "[FocusEnforcer] refocus target=org.example.Editor (window on screen; com.apple.finder in front has none)",
          "[FocusEnforcer] activate FAILED desired=org.example.Editor (windowless landing): every mechanism refused",
      }), qPrintable(lines.join('\n')));
    }
  }

  void activationOrderWraps_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<M>>("expected");
    QTest::newRow("0") << 0 << QList<M>{M::runningApplication, M::accessibility, M::launchServices};
    // Starting at index 2 of three gives 2, 0, 1: every mechanism is still tried once.
    QTest::newRow("2") << 2 << QList<M>{M::launchServices, M::runningApplication, M::accessibility};
    // 3 modulo 3 is 0, so a growing number of attempts can be passed in as it is.
    QTest::newRow("3 wraps") << 3 << QList<M>{M::runningApplication, M::accessibility, M::launchServices};
  }
  void activationOrderWraps() {
    QFETCH(int, start);
    QFETCH(QList<M>, expected);
    QCOMPARE(FocusEnforcer::activationOrder(FocusActivationMechanisms::allCases(), start), expected);
    // An empty list has no length to wrap by, so it needs an answer of its own whatever the start
    // is.
    QVERIFY(FocusEnforcer::activationOrder({}, start).isEmpty());
  }
};

// The tests use only the fakes above and no window, so a core application without a display is
// enough.
QTEST_GUILESS_MAIN(TestFocusEnforcer)
#include "tst_focusenforcer.moc"
