/*
 * Drives a LaunchEnforcer through hiding blocked apps, checking that the hides took effect, giving
 * up on stubborn ones and showing apps again at the end. Fixture joins the enforcer to a fake
 * workspace, fake Accessibility and a manual clock, so a test moves time itself and no real
 * waiting occurs. Requests pass through a logging wrapper into the fakes, while block reports go
 * to a second list; tests compare both lists with the enforcer's own state. The usual order is to
 * add apps and overrides, start enforcing, advance the clock, then stop. Enforcer steps that wait
 * on a delay run only when the clock is advanced.
 */
#include "enforcement/AccessibilityAppControl.h"
#include "enforcement/LaunchEnforcer.h"
#include "platform/fake/FakeAccessibility.h"
#include "platform/Clock.h"
#include "platform/fake/FakeWorkspace.h"
#include "support/StdoutCapture.h"
#include "platform/fake/ManualClock.h"

#include <QTest>

using Mechanism = AppHideMechanism;

namespace {

// Fake process ids, kept distinct and ascending. The expected debug lines for a restore list apps
// in this order, so renumbering would change those expectations. Some tests deliberately hand one
// id to a different app to imitate reuse by the system.
constexpr qint32 kMail = 101, kMusic = 102, kNotes = 103, kVideo = 104, kMaps = 105, kNews = 106;

// Selects the script that debugLines runs. It travels through the test table as an int and is cast
// back before the switch.
enum Scenario { HideChain, SweepAndEvents, RestoreAtEnd, RestoreQuitting };

// An enforcer over the fake workspace and Accessibility on a manual clock.
// Every hide and unhide request is logged with its time since the fixture began.
struct Fixture {
  // Declared first because the skip list and the start time below read it while they are being
  // constructed. It is also destroyed after the enforcer, whose delayed steps are scheduled on it.
  ManualClock clock;
  FakeWorkspace workspace;
  FakeAccessibility accessibility{&workspace};
  // Reads the manual clock, so the 5 s skip after an Accessibility timeout runs on test time like
  // the rest.
  AccessibilityUnresponsiveProcesses unresponsive{[this] { return clock.uptime(); }};
  // The enforcer asks for this through a callback that returns the present value. A test can
  // therefore edit it in place, but the running tests call enforceCurrentPolicy afterwards to have
  // the change acted on.
  FocusAppAccessPolicy policy;
  bool sessionActive = true;
  QList<BlockFeedbackEvent> reported;
  // One entry per request, such as "0.25 hide 101 accessibility refused": elapsed seconds, verb,
  // process id, mechanism, then a suffix if it was turned down. Accepted means the request was
  // taken, not that the app changed state.
  QStringList log;
  // Processes whose hide requests every mechanism refuses.
  QSet<qint32> hidesRefused;
  // Times in the log and in at() count from here, so expectations do not depend on the clock's
  // initial value.
  double start = clock.uptime();
  std::unique_ptr<LaunchEnforcer> enforcer;

  // The callbacks below capture this, so a fixture must stay at the address where it was
  // constructed.
  explicit Fixture(bool observesWorkspace = true) {
    policy.explicitlyBlockedOrdinaryBundleIDs = {"mail", "music", "video"};
    policy.explicitlyExcludedSystemAppBundleIDs = {"settings"};
    LaunchEnforcerRuntime::Platform platform;
    platform.workspace = &workspace;
    platform.accessibility = &accessibility;
    platform.unresponsive = &unresponsive;
    platform.clock = &clock;
    platform.reportBlock = [this](const BlockFeedbackEvent& e) { reported.append(e); };
    // Always has an answer, and the prefix makes it recognisable: a report reading "Catalogue
    // video" shows that the app's own name was passed over.
    platform.appName = [](const QString& id) -> std::optional<QString> { return "Catalogue " + id; };
    // Looked up on each call, so flipping sessionActive pauses a running enforcer without stopping
    // it.
    platform.isSessionActive = [this] { return sessionActive; };
    LaunchEnforcerRuntime runtime = LaunchEnforcerRuntime::over(platform);
    // Wraps a request so that it is logged after it has been answered. The original is captured by
    // value, which lets the same runtime field be overwritten with the wrapper without the wrapper
    // calling itself.
    const auto logged = [this](const char* what, auto request) {
      return [this, what, request](qint32 pid, Mechanism m) {
        // For a process in hidesRefused the short circuit keeps the request from reaching the
        // fakes, so neither their call counts nor the runtime's own debug lines show it. Unhide
        // requests are not affected by that set.
        const bool accepted = !(qstrcmp(what, "hide") == 0 && hidesRefused.contains(pid)) && request(pid, m);
        log << QStringLiteral("%1 %2 %3 %4%5")
                   .arg(elapsed())
                   .arg(what)
                   .arg(pid)
                   .arg(AppHideMechanisms::rawValue(m), accepted ? "" : " refused");
        return accepted;
      };
    };
    runtime.hide = logged("hide", runtime.hide);
    runtime.unhide = logged("unhide", runtime.unhide);
    // Stored after wrapping, so an enforcer built later by keepHiddenSet logs its requests too.
    runtime_ = runtime;
    enforcer = std::make_unique<LaunchEnforcer>(runtime, [this] { return policy; }, observesWorkspace,
                                                workspace.notificationCenter(), clock);
  }

  // The kept hidden set: one record file, and each process's start time.
  void keepHiddenSet() {
    // Builds a second enforcer in place of the first, so call it before startEnforcing; whatever
    // the old one was doing is lost. The replacement observes the workspace whatever the
    // constructor was told.
    LaunchEnforcerRuntime runtime = enforcerRuntime();
    // Has no answer for a process that is gone or has no entry in startTimes. A test must fill
    // that table for the apps whose records it expects to see kept.
    runtime.processStartTime = [this](qint32 pid) -> std::optional<quint64> {
      if (!workspace.application(pid) || !startTimes.contains(pid)) return std::nullopt;
      return startTimes.value(pid);
    };
    // Replaces the whole list, as writing one file would. The counter lets a test tell a rewrite
    // of equal contents from no write.
    runtime.saveHiddenApps = [this](const QList<HiddenAppRecord>& apps) {
      kept = apps;
      ++writes;
    };
    runtime.loadHiddenApps = [this] { return kept; };
    enforcer = std::make_unique<LaunchEnforcer>(runtime, [this] { return policy; }, true,
                                                workspace.notificationCenter(), clock);
  }
  LaunchEnforcerRuntime enforcerRuntime() { return runtime_; }
  QHash<qint32, quint64> startTimes;
  QList<HiddenAppRecord> kept;
  int writes = 0;
  LaunchEnforcerRuntime runtime_;

  // Six significant digits hide the rounding error of summed steps: 0.1 + 0.1 + 0.15 prints as
  // 0.35, and whole seconds print without a decimal point.
  QString elapsed() const { return QString::number(clock.uptime() - start, 'g', 6); }
  void advance(double seconds) { clock.advance(seconds); }
  // Moves to a moment counted from the fixture's start.
  void at(double seconds) { clock.advance(start + seconds - clock.uptime()); }
  // Dereferences the lookup, so the process must still be in the workspace.
  bool hidden(qint32 pid) { return workspace.application(pid)->isHidden; }
  // The workspace accepts hides of the process but they never take effect.
  void stubborn(qint32 pid) { workspace.hideOverrides[pid] = {true, false}; }
  // The request fails outright, unlike a stubborn one. This particular error also puts the process
  // on the shared skip list, so a repeat within 5 s is refused without asking Accessibility again.
  void accessibilityRefuses(qint32 pid) { accessibility.scripts[pid].hide = AXError::cannotComplete; }
};

}  // namespace

// Qt Test runs the private slots as tests, and a slot named with the suffix _data supplies the
// rows for its namesake. The tests share no state, since each builds its own fixtures.
class TestLaunchEnforcer : public QObject {
  Q_OBJECT
 private slots:
  void startTwiceInstallsOneObserverSetAndTimer() {
    Fixture f;
    f.enforcer->startEnforcing();
    // If this installed a second set of observers, the launch below would be delivered twice, and
    // the exact comparisons of reports and log would show it.
    f.enforcer->startEnforcing();
    QVERIFY(f.enforcer->hasSweepTimer());
    f.workspace.add(kMail, "mail", "Mail");
    f.workspace.postDidLaunch(kMail);
    QCOMPARE(f.reported, (QList<BlockFeedbackEvent>{BlockFeedbackEvent::appBlocked("mail", "Mail")}));
    QCOMPARE(f.log, QStringList{"0 hide 101 runningApplication"});

    f.enforcer->stopEnforcing(false);
    QVERIFY(!f.enforcer->hasSweepTimer());
    // Read after the stop because stopping may itself undo Mail's hide. What matters is that
    // nothing is added from here on, though 5 s of sweeps would have passed.
    const QStringList afterStop = f.log;
    f.enforcer->stopEnforcing(true);  // not enforcing: nothing
    f.workspace.add(kMusic, "music", "Music");
    f.workspace.postDidLaunch(kMusic);  // observers are gone
    f.advance(5);
    QCOMPARE(f.log, afterStop);
    QCOMPARE(f.reported.size(), 1);
  }

  void firstRequestTakesEffect() {
    Fixture f;
    f.workspace.add(kMail, "mail", "Mail");
    f.enforcer->startEnforcing();
    QVERIFY(f.hidden(kMail));
    // The fake hides Mail at once, yet the chain stays open: an accepted request counts only after
    // the check 0.25 s later. That check also records the mechanism as preferred.
    QVERIFY(f.enforcer->hasHideChain(kMail));
    f.advance(0.25);
    QVERIFY(!f.enforcer->hasHideChain(kMail));
    QCOMPARE(f.enforcer->hiddenByKelvo().value(kMail), QStringLiteral("mail"));
    QCOMPARE(f.enforcer->preferredHideMechanism(), std::optional(Mechanism::runningApplication));
    QCOMPARE(f.reported, (QList<BlockFeedbackEvent>{BlockFeedbackEvent::sessionEnforced({"Mail"})}));
  }

  void aHideThatNeverTakesEffectGivesUp() {
    Fixture f;
    f.workspace.add(kMail, "mail", "Mail");
    // With the interface hide having no effect and Accessibility refusing, no round can succeed,
    // so the chain has to run to its end.
    f.stubborn(kMail);
    f.accessibilityRefuses(kMail);
    f.enforcer->startEnforcing();
    // The waits after the four rounds are 0.25, 0.5, 1 and 1 s, which puts the last check at 2.75
    // s. Stopping at 2.74 and then stepping 0.01 pins that moment from both sides.
    f.advance(2.74);
    QVERIFY(f.enforcer->hasHideChain(kMail));
    f.advance(0.01);
    QVERIFY(!f.enforcer->hasHideChain(kMail));
    // Rounds at 0, 0.25, 0.75 and 1.75 s, rotating from the next mechanism each round.
    QCOMPARE(f.log, (QStringList{"0 hide 101 runningApplication", "0.25 hide 101 accessibility refused",
                                 "0.25 hide 101 runningApplication", "0.75 hide 101 runningApplication",
                                 "1.75 hide 101 accessibility refused", "1.75 hide 101 runningApplication"}));
    QCOMPARE(f.enforcer->sweepSkippedUntil().value(kMail), f.start + 2.75 + 30);
    QVERIFY(f.enforcer->hiddenByKelvo().isEmpty());

    // The sweep leaves it alone until 30 s after the give-up.
    f.at(32.5);
    QCOMPARE(f.log.size(), 6);
    // The skip ends at 2.75 + 30 = 32.75 s and sweeps fall on whole seconds, so the one at 32
    // passes Mail by and the one at 33 is the first to try again.
    f.at(33.0);
    QCOMPARE(f.log.last(), QStringLiteral("33 hide 101 runningApplication"));
    // A launch or activation starts a chain at once even while skipped.
    f.at(40);
    f.log.clear();
    // The chain begun at 33 gives up at 35.75, so at 40 Mail is being skipped by the sweep once
    // more. The direct activation call has to get past that.
    f.enforcer->appDidActivate(LaunchEnforcerRunningApp::from(*f.workspace.application(kMail)));
    QCOMPARE(f.log, QStringList{"40 hide 101 runningApplication"});
  }

  void everyMechanismRefusingStillCountsAsARound() {
    Fixture f;
    f.workspace.add(kMail, "mail", "Mail");
    // Refusal comes from the wrapper, so both mechanisms fail in each round and no request is ever
    // outstanding.
    f.hidesRefused.insert(kMail);
    f.enforcer->startEnforcing();
    // Still announced: it was visible when its hide began.
    QCOMPARE(f.reported, (QList<BlockFeedbackEvent>{BlockFeedbackEvent::sessionEnforced({"Mail"})}));
    f.advance(2.74);
    QVERIFY(f.enforcer->hasHideChain(kMail));
    f.advance(0.01);
    // Four rounds of two refusals, on the same delays as accepted requests.
    QCOMPARE(f.log, (QStringList{"0 hide 101 runningApplication refused", "0 hide 101 accessibility refused",
                                 "0.25 hide 101 accessibility refused", "0.25 hide 101 runningApplication refused",
                                 "0.75 hide 101 runningApplication refused", "0.75 hide 101 accessibility refused",
                                 "1.75 hide 101 accessibility refused", "1.75 hide 101 runningApplication refused"}));
    QVERIFY(!f.enforcer->hasHideChain(kMail));
    QVERIFY(f.enforcer->sweepSkippedUntil().contains(kMail));
    QVERIFY(f.enforcer->hiddenByKelvo().isEmpty());

    // Hidden by someone else after a round where every mechanism refused: not ours.
    Fixture g;
    g.workspace.add(kMail, "mail", "Mail");
    g.hidesRefused.insert(kMail);
    g.enforcer->startEnforcing();
    // Changes the state without any request of the enforcer's. At the 0.25 s check Mail is hidden,
    // which ends the chain, but claiming it would make the enforcer later show an app that
    // somebody else hid.
    g.workspace.setHidden(kMail, true);
    g.advance(0.25);
    QVERIFY(!g.enforcer->hasHideChain(kMail));
    QVERIFY(g.enforcer->hiddenByKelvo().isEmpty());
    QVERIFY(!g.enforcer->preferredHideMechanism());
  }

  void theMechanismThatWorkedGoesFirst() {
    Fixture f;
    f.workspace.add(kMail, "mail", "Mail");
    f.stubborn(kMail);  // only Accessibility hides Mail
    f.enforcer->startEnforcing();
    // Accessibility hides Mail at 0.25, and the wait after the second round is 0.5 s, so the
    // success is confirmed at exactly 0.75.
    f.advance(0.75);
    QCOMPARE(f.log, (QStringList{"0 hide 101 runningApplication", "0.25 hide 101 accessibility"}));
    QCOMPARE(f.enforcer->preferredHideMechanism(), std::optional(Mechanism::accessibility));

    f.log.clear();
    f.workspace.add(kMusic, "music", "Music");
    f.stubborn(kMusic);
    f.accessibilityRefuses(kMusic);
    // The preference was learned from Mail but is used for Music: it belongs to the enforcer, not
    // to one process. Rotation then continues from there, so the second round starts with the
    // other mechanism.
    f.workspace.postDidLaunch(kMusic);
    f.advance(0.25);
    // First round from Accessibility, second from the running-application interface.
    QCOMPARE(f.log, (QStringList{"0.75 hide 102 accessibility refused", "0.75 hide 102 runningApplication",
                                 "1 hide 102 runningApplication"}));
  }

  void startSummaryNamesOnlyAppsThatWereVisible() {
    Fixture f;
    // The padded name must be reported trimmed as "Mail", and the blank one of Video must give way
    // to the catalogue name. Notes is not blocked and has to stay out of the summary.
    f.workspace.add(kMail, "mail", " Mail ");
    f.workspace.add(kNotes, "notes", "Notes");
    f.workspace.add(kMusic, "music", "Music", ActivationPolicy::regular, true);
    f.workspace.add(kVideo, "video", "  ");
    f.enforcer->startEnforcing();
    QCOMPARE(f.reported, (QList<BlockFeedbackEvent>{BlockFeedbackEvent::sessionEnforced({"Mail", "Catalogue video"})}));
    QVERIFY(!f.hidden(kNotes));
    f.advance(0.25);
    // Music was hidden already: no request, not ours.
    QVERIFY(!f.enforcer->hiddenByKelvo().contains(kMusic));
    QCOMPARE(f.workspace.count(FakeWorkspace::Call::Kind::hide, kMusic), 0);

    // With nothing visible to hide there is no summary at all, not an empty one.
    Fixture none;
    none.workspace.add(kMusic, "music", "Music", ActivationPolicy::regular, true);
    none.enforcer->startEnforcing();
    QVERIFY(none.reported.isEmpty());
    none.enforcer->stopEnforcing(false);
    QVERIFY(none.hidden(kMusic));  // stays hidden: we never hid it
    QCOMPARE(none.workspace.count(FakeWorkspace::Call::Kind::unhide), 0);
  }

  void anAppUnhiddenByTheUserIsHiddenAndReported() {
    Fixture f;
    f.workspace.add(kMusic, "music", "Music", ActivationPolicy::regular, true);
    f.enforcer->startEnforcing();
    f.advance(1);
    // The state changes before the event is posted, because the enforcer looks at the live
    // application when the event arrives. An event of this kind yields a report for the single
    // app, where a start yields a summary.
    f.workspace.setHidden(kMusic, false);
    f.workspace.postDidUnhide(kMusic);
    QVERIFY(f.hidden(kMusic));
    QCOMPARE(f.reported, (QList<BlockFeedbackEvent>{BlockFeedbackEvent::appBlocked("music", "Music")}));
    f.advance(0.25);
    QVERIFY(f.enforcer->hiddenByKelvo().contains(kMusic));
  }

  void neverHidden_data() {
    QTest::addColumn<qint32>("pid");
    QTest::addColumn<QString>("bundleID");
    QTest::addColumn<int>("policy");
    // Most rows use the blocked id "mail", so the process id or activation policy is what must
    // protect the app. The last two rows are protected by their bundle id instead.
    QTest::newRow("own process") << Workspace::currentProcessIdentifier() << "mail" << int(ActivationPolicy::regular);
    QTest::newRow("accessory") << kMail << "mail" << int(ActivationPolicy::accessory);
    QTest::newRow("background only") << kMail << "mail" << int(ActivationPolicy::prohibited);
    QTest::newRow("no bundle id") << kMail << "" << int(ActivationPolicy::regular);
    QTest::newRow("turned-off system app") << kMail << "settings" << int(ActivationPolicy::regular);
    QTest::newRow("allowed") << kMail << "notes" << int(ActivationPolicy::regular);
  }
  void neverHidden() {
    QFETCH(qint32, pid);
    QFETCH(QString, bundleID);
    QFETCH(int, policy);
    Fixture f;
    f.workspace.add(pid, bundleID, "App", ActivationPolicy(policy));
    // Tries each way into a hide: the start, the three workspace events, and then the sweeps that
    // fall within 3 s.
    f.enforcer->startEnforcing();
    f.workspace.postDidLaunch(pid);
    f.workspace.postDidActivate(pid);
    f.workspace.postDidUnhide(pid);
    f.advance(3);
    QVERIFY(f.log.isEmpty());
    QVERIFY(f.reported.isEmpty());
  }

  void sweepHidesWithoutReporting() {
    Fixture f;
    f.enforcer->startEnforcing();
    f.workspace.add(kMail, "mail", "Mail");  // appeared without an event
    // The first sweep comes a full second after the start, not at the start itself, so nothing may
    // be logged at 0.99.
    f.advance(0.99);
    QVERIFY(f.log.isEmpty());
    f.advance(0.01);
    QCOMPARE(f.log, QStringList{"1 hide 101 runningApplication"});
    QVERIFY(f.reported.isEmpty());

    // The timer keeps running during a pause, so three more sweeps fall due here and must each
    // leave Music alone.
    f.sessionActive = false;  // paused: the sweep does nothing
    f.workspace.add(kMusic, "music", "Music");
    f.advance(3);
    QCOMPARE(f.log.size(), 1);
  }

  // The user shows the app again each time, after the hide landed but before
  // its check: every unhide proves the hide worked, so the enforcer hides and
  // reports again at once and never gives up on the app.
  void anUnhideDuringAHideChainCountsTheHideAsTaken() {
    Fixture f;
    f.workspace.add(kMail, "mail", "Mail");
    f.enforcer->startEnforcing();
    // Six passes exceed the four attempts of a chain on purpose. Each unhide at 0.1 s comes before
    // the 0.25 s check and starts a fresh chain, so the attempts never add up to a give-up.
    for (int round = 0; round < 6; ++round) {
      f.advance(0.1);
      QVERIFY2(f.hidden(kMail), qPrintable(QStringLiteral("visible at %1 s").arg(f.elapsed())));
      f.workspace.setHidden(kMail, false);
      f.workspace.postDidUnhide(kMail);
      QVERIFY(f.enforcer->hiddenByKelvo().contains(kMail));
    }
    QVERIFY(f.hidden(kMail));
    // One from the start summary plus six from the unhide events. The hide requests below add up
    // in the same way.
    QCOMPARE(f.reported.size(), 7);
    QCOMPARE(f.reported.last(), BlockFeedbackEvent::appBlocked("mail", "Mail"));
    QCOMPARE(f.workspace.count(FakeWorkspace::Call::Kind::hide, kMail), 7);
    f.advance(3);
    QVERIFY(!f.enforcer->hasHideChain(kMail));
    QVERIFY(f.enforcer->sweepSkippedUntil().isEmpty());
    QVERIFY(f.hidden(kMail));

    // No request out (every mechanism refused): the unhide proves nothing.
    Fixture g;
    g.workspace.add(kMail, "mail", "Mail");
    g.hidesRefused.insert(kMail);
    g.enforcer->startEnforcing();
    // Still before the second round at 0.25, so a third log entry could only come from the event
    // itself.
    g.advance(0.1);
    g.workspace.postDidUnhide(kMail);
    QVERIFY(g.enforcer->hiddenByKelvo().isEmpty());
    QCOMPARE(g.log.size(), 2);  // the first round's two refusals only
  }

  // The sweep can see the user's action before the workspace delivers the
  // event it queued; that event then announces the block the sweep held back.
  void anEventAfterTheSweepAnnouncesItsBlock_data() {
    QTest::addColumn<QString>("event");
    QTest::newRow("unhide") << QString("unhide");
    QTest::newRow("activation") << QString("activate");
    QTest::newRow("launch") << QString("launch");
  }
  void anEventAfterTheSweepAnnouncesItsBlock() {
    QFETCH(QString, event);
    Fixture f;
    f.enforcer->startEnforcing();
    f.workspace.add(kMail, "mail", "Mail");
    // The sweep hides Mail at 1 s and its chain is waiting for the check at 1.25 when the event
    // arrives. The event must add the missing report without sending a second hide.
    f.advance(1);
    QCOMPARE(f.log, QStringList{"1 hide 101 runningApplication"});
    QVERIFY(f.reported.isEmpty());
    const auto post = [&] {
      if (event == "unhide") f.workspace.postDidUnhide(kMail);
      else if (event == "activate") f.workspace.postDidActivate(kMail);
      else f.workspace.postDidLaunch(kMail);
    };
    post();
    QCOMPARE(f.reported, (QList<BlockFeedbackEvent>{BlockFeedbackEvent::appBlocked("mail", "Mail")}));
    QCOMPARE(f.log.size(), 1);  // the sweep's chain goes on
    post();  // announced once
    f.advance(0.25);
    QCOMPARE(f.reported.size(), 1);
    QVERIFY(f.enforcer->hiddenByKelvo().contains(kMail));
  }

  void anOrdinaryEndUnhidesAndChecks() {
    Fixture f;
    f.workspace.add(kMail, "mail", "Mail");
    f.workspace.add(kMusic, "music", "Music");
    // The request is accepted but Music stays hidden, so only the later check can discover that
    // the first unhide failed.
    f.workspace.unhideOverrides[kMusic] = {true, false};  // the interface unhide does not take
    f.enforcer->startEnforcing();
    f.advance(1);
    f.log.clear();
    f.enforcer->stopEnforcing(false);
    QCOMPARE(f.log, (QStringList{"1 unhide 101 runningApplication", "1 unhide 102 runningApplication"}));
    QVERIFY(!f.hidden(kMail));
    // Mail is already visible but still counts as in flight, since an unhide is confirmed by its
    // check and not by the accepted request.
    QCOMPARE(f.enforcer->restoresInFlight().size(), 2);
    f.advance(0.25);
    // Music gets the Accessibility unhide, checked once more.
    QCOMPARE(f.log.last(), QStringLiteral("1.25 unhide 102 accessibility"));
    QVERIFY(!f.hidden(kMusic));
    QCOMPARE(f.enforcer->restoresInFlight().keys(), QList<qint32>{kMusic});
    f.advance(0.25);
    QVERIFY(f.enforcer->restoresInFlight().isEmpty());
    QVERIFY(f.enforcer->hiddenByKelvo().isEmpty());
    QCOMPARE(f.log.size(), 3);
  }

  void quittingUnhidesBothWaysAtOnce() {
    Fixture f;
    f.workspace.add(kMail, "mail", "Mail");
    f.enforcer->startEnforcing();
    f.advance(1);
    f.log.clear();
    // A quitting process cannot count on a later check, so both mechanisms are used straight away
    // instead of the second waiting for the first to fail.
    f.enforcer->stopEnforcing(true);
    QCOMPARE(f.log, (QStringList{"1 unhide 101 runningApplication", "1 unhide 101 accessibility"}));
    QVERIFY(f.enforcer->restoresInFlight().isEmpty());
    // Covers the sweep timer as well as checks: nothing may remain scheduled after a quit.
    QCOMPARE(f.clock.pendingTimerCount(), 0);
  }

  void aHideStillInFlightIsUndoneWhenItLands() {
    Fixture f;
    f.workspace.add(kMail, "mail", "Mail");
    f.stubborn(kMail);
    f.enforcer->startEnforcing();  // request sent, not landed
    f.advance(0.1);
    // No unhide is sent yet because Mail is still visible. The process is remembered as a restore
    // instead, to be looked at 0.25 s later, at 0.35.
    f.enforcer->stopEnforcing(false);
    QVERIFY(!f.enforcer->hasHideChain(kMail));
    QCOMPARE(f.enforcer->restoresInFlight().value(kMail), QStringLiteral("mail"));
    f.advance(0.1);
    // Lands at 0.2, between the stop and the check. Had the enforcer forgotten the request at the
    // stop, Mail would stay hidden with nobody left to show it.
    f.workspace.setHidden(kMail, true);  // the request lands late
    f.advance(0.15);
    QCOMPARE(f.log.last(), QStringLiteral("0.35 unhide 101 runningApplication"));
    QVERIFY(!f.hidden(kMail));
    // The unhide sent at 0.35 gets its own check, at 0.6, before the entry is dropped.
    f.advance(0.25);
    QVERIFY(f.enforcer->restoresInFlight().isEmpty());
    QCOMPARE(f.workspace.count(FakeWorkspace::Call::Kind::hide, kMail), 1);  // the cancelled chain sent no more
  }

  // Quitting with a hide request still unchecked: undone at once when it has
  // landed, left alone when the application is still visible.
  void quittingWithAHideInFlight_data() {
    QTest::addColumn<bool>("landed");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("landed") << true
                            << QStringList{"0 hide 101 runningApplication", "0.1 unhide 101 runningApplication",
                                           "0.1 unhide 101 accessibility"};
    QTest::newRow("not landed") << false << QStringList{"0 hide 101 runningApplication"};
  }
  void quittingWithAHideInFlight() {
    QFETCH(bool, landed);
    QFETCH(QStringList, expected);
    Fixture f;
    f.workspace.add(kMail, "mail", "Mail");
    f.stubborn(kMail);
    f.enforcer->startEnforcing();
    f.advance(0.1);
    // Sets the result by hand, since the stubborn override keeps the request from landing. An
    // ordinary end would wait to see, but here the state at the moment of quitting decides.
    if (landed) f.workspace.setHidden(kMail, true);
    f.enforcer->stopEnforcing(true);
    QCOMPARE(f.log, expected);
    QVERIFY(!f.hidden(kMail));
    QVERIFY(f.enforcer->restoresInFlight().isEmpty());
    QCOMPARE(f.clock.pendingTimerCount(), 0);
  }

  // Enforcing beside a session that is not active (paused): nothing is hidden
  // or reported, but applications released by a policy change are shown.
  void nothingIsHiddenWhileTheSessionIsNotActive() {
    Fixture f;
    f.workspace.add(kMail, "mail", "Mail");
    f.workspace.add(kNotes, "notes", "Notes");
    f.enforcer->startEnforcing();
    f.advance(1);
    f.sessionActive = false;
    f.log.clear();
    f.reported.clear();
    // Releases Mail and blocks Notes in one step. The pause must hold back the hide but not the
    // unhide, or an app that is now allowed would remain hidden until the session resumed.
    f.policy.explicitlyBlockedOrdinaryBundleIDs = {"notes"};
    f.enforcer->enforceCurrentPolicy();
    f.advance(3);
    QCOMPARE(f.log, QStringList{"1 unhide 101 runningApplication"});
    QVERIFY(!f.hidden(kNotes));
    QVERIFY(f.reported.isEmpty());

    Fixture g;
    g.sessionActive = false;
    g.workspace.add(kMail, "mail", "Mail");
    g.enforcer->startEnforcing();
    g.advance(3);  // neither the start nor the sweep hides
    QVERIFY(g.log.isEmpty());
    QVERIFY(g.reported.isEmpty());
    QVERIFY(!g.hidden(kMail));
  }

  void aHideInFlightThatNeverLandsIsLeftAlone() {
    Fixture f;
    f.workspace.add(kMail, "mail", "Mail");
    f.stubborn(kMail);
    f.enforcer->startEnforcing();
    // The check at 0.25 finds Mail visible, so it drops the entry without a request; an unhide
    // here would be for a hide that never happened.
    f.enforcer->stopEnforcing(false);
    f.advance(1);
    QCOMPARE(f.log, QStringList{"0 hide 101 runningApplication"});
    QVERIFY(f.enforcer->restoresInFlight().isEmpty());
  }

  void aReusedProcessIdIsNeverTouched() {
    // Restore: the hidden Mail quit and its id now belongs to a hidden Notes.
    Fixture f;
    f.workspace.add(kMail, "mail", "Mail");
    f.enforcer->startEnforcing();
    f.advance(1);
    f.workspace.remove(kMail);
    // Same process id, different bundle id. The enforcer must compare both with the live
    // application before acting, because here an unhide would show a Notes that it never hid.
    f.workspace.add(kMail, "notes", "Notes", ActivationPolicy::regular, true);
    f.log.clear();
    f.enforcer->stopEnforcing(false);
    f.enforcer->stopEnforcing(true);
    f.advance(1);
    QVERIFY(f.log.isEmpty());
    QVERIFY(f.hidden(kMail));

    // Hide chain: Mail's id is taken by Notes between two rounds.
    Fixture g;
    g.workspace.add(kMail, "mail", "Mail");
    g.stubborn(kMail);
    g.enforcer->startEnforcing();
    g.workspace.remove(kMail);
    g.workspace.add(kMail, "notes", "Notes");
    // Passes the 0.25 s check and the later sweeps. The chain must end at the mismatch, and Notes
    // is not blocked in its own right.
    g.advance(3);
    QCOMPARE(g.log, QStringList{"0 hide 101 runningApplication"});
    QVERIFY(!g.hidden(kMail));
    QVERIFY(!g.enforcer->hasHideChain(kMail));

    // A launch event that arrives after its process id went to Notes.
    Fixture e;
    e.workspace.add(kMail, "notes", "Notes");
    e.enforcer->startEnforcing();
    // Passes an outdated description straight in. It still names the blocked Mail, so trusting the
    // event over the live process would hide Notes.
    e.enforcer->appDidLaunch({kMail, QStringLiteral("mail"), QStringLiteral("Mail"), true, false});
    e.advance(3);
    QVERIFY(e.log.isEmpty());
    QVERIFY(e.reported.isEmpty());
    QVERIFY(!e.hidden(kMail));

    // A hide in flight at the end: the id now belongs to a hidden Notes.
    Fixture h;
    h.workspace.add(kMail, "mail", "Mail");
    h.stubborn(kMail);
    h.enforcer->startEnforcing();
    h.workspace.remove(kMail);
    h.workspace.add(kMail, "notes", "Notes", ActivationPolicy::regular, true);
    // The process is hidden, just as if the request had landed late, and only the bundle id tells
    // the two cases apart.
    h.enforcer->stopEnforcing(false);
    h.advance(1);
    QCOMPARE(h.log, QStringList{"0 hide 101 runningApplication"});
    QVERIFY(h.hidden(kMail));
  }

  void theHiddenSetIsKeptWhileItChanges() {
    Fixture f;
    f.keepHiddenSet();
    f.workspace.add(kMail, "mail", "Mail");
    f.workspace.add(kMusic, "music", "Music");
    f.startTimes = {{kMail, 5000}, {kMusic, 6000}};
    f.enforcer->startEnforcing();
    f.advance(0.25);
    // A record holds the start time beside the id, so a later run can recognise a reused id. The
    // comparison is of lists, so the order of the records matters too.
    QCOMPARE(f.kept, (QList<HiddenAppRecord>{{kMail, 5000, "mail"}, {kMusic, 6000, "music"}}));
    const int writes = f.writes;
    f.advance(3);  // sweeps that change nothing write nothing
    QCOMPARE(f.writes, writes);

    // Until its unhide is seen to work, an application still counts as ours.
    f.workspace.unhideOverrides[kMusic] = {true, false};
    f.enforcer->stopEnforcing(false);
    // Both unhides were only just sent. Dropping the records now would lose Music if the run ended
    // before the check found its unhide had failed.
    QCOMPARE(f.kept.size(), 2);
    f.advance(0.25);
    // Mail passed its check at 0.25 s and left the set. Music failed, was sent the Accessibility
    // unhide, and leaves after one more check.
    QCOMPARE(f.kept, (QList<HiddenAppRecord>{{kMusic, 6000, "music"}}));
    f.advance(0.25);
    QVERIFY(f.kept.isEmpty());
  }

  void aCrashedRunsHiddenAppsAreShownOnceTheirSessionIsOver_data() {
    QTest::addColumn<bool>("resumedSessionEnforces");
    QTest::newRow("resumed, shown at its end") << true;
    QTest::newRow("not resumed, shown at once") << false;
  }
  void aCrashedRunsHiddenAppsAreShownOnceTheirSessionIsOver() {
    QFETCH(bool, resumedSessionEnforces);
    Fixture f;
    f.keepHiddenSet();
    // What the crashed run kept: Mail, still the same process; Notes took the
    // id of a Music that quit (a later start); Video is gone.
    f.workspace.add(kMail, "mail", "Mail", ActivationPolicy::regular, true);
    f.workspace.add(kNotes, "notes", "Notes", ActivationPolicy::regular, true);
    f.startTimes = {{kMail, 5000}, {kNotes, 9000}};
    // Only Mail matches a live process on id, start time and bundle id. Notes runs under id 103
    // with start 9000 against the kept 7000, and nothing runs as 104.
    f.kept = {{kMail, 5000, "mail"}, {kNotes, 7000, "music"}, {kVideo, 8000, "video"}};

    f.enforcer->recoverHiddenApps(resumedSessionEnforces);
    if (resumedSessionEnforces) {
      // Recovery adopts Mail and at once rewrites the file without the stale records. No unhide
      // goes out, as the resumed session would have to hide Mail again.
      QCOMPARE(f.enforcer->hiddenByKelvo(), (QHash<qint32, QString>{{kMail, "mail"}}));
      QCOMPARE(f.kept, (QList<HiddenAppRecord>{{kMail, 5000, "mail"}}));
      f.enforcer->startEnforcing();
      f.advance(2);
      QVERIFY(f.hidden(kMail));
      QVERIFY(f.log.isEmpty());  // already hidden: no new request
      f.enforcer->stopEnforcing(false);
    }
    // The elapsed time differs by row: 2 s when the session resumed and then ended, 0 when
    // recovery itself shows Mail.
    QCOMPARE(f.log, QStringList{QStringLiteral("%1 unhide 101 runningApplication").arg(f.elapsed())});
    QVERIFY(!f.hidden(kMail));
    QVERIFY(f.hidden(kNotes));
    // Showing an app again must not also bring it to the front.
    QCOMPARE(f.workspace.count(FakeWorkspace::Call::Kind::activate), 0);
    f.advance(0.25);
    QVERIFY(f.kept.isEmpty());
  }

  void aProcessThatQuitIsNotRestored() {
    Fixture f;
    f.workspace.add(kMail, "mail", "Mail");
    f.enforcer->startEnforcing();
    f.advance(1);
    // The id has no process behind it when the stop comes, so the restore must look it up again
    // and pass over it.
    f.workspace.remove(kMail);
    f.log.clear();
    f.enforcer->stopEnforcing(false);
    QVERIFY(f.log.isEmpty());
  }

  void policyChanges() {
    Fixture f;
    f.workspace.add(kMail, "mail", "Mail");
    f.workspace.add(kNotes, "notes", "Notes");
    f.enforcer->startEnforcing();
    f.advance(1);
    f.reported.clear();
    f.log.clear();
    f.policy.explicitlyBlockedOrdinaryBundleIDs = {"notes", "music", "video"};
    // The released app is shown before the newly blocked one is hidden. The report is for Notes
    // alone, because a policy change in mid-session is not a new start.
    f.enforcer->enforceCurrentPolicy();
    QCOMPARE(f.log, (QStringList{"1 unhide 101 runningApplication", "1 hide 103 runningApplication"}));
    QCOMPARE(f.reported, (QList<BlockFeedbackEvent>{BlockFeedbackEvent::appBlocked("notes", "Notes")}));
    QVERIFY(!f.hidden(kMail));
    QVERIFY(f.hidden(kNotes));
    f.advance(0.25);
    QVERIFY(f.enforcer->restoresInFlight().isEmpty());
    QCOMPARE(f.enforcer->hiddenByKelvo().keys(), QList<qint32>{kNotes});
  }

  void blockedAgainWhileTheUnhideCheckWaits() {
    Fixture f;
    f.workspace.add(kMail, "mail", "Mail");
    // Keeps Mail hidden after the first unhide, so it is still hidden when the policy blocks it
    // again.
    f.workspace.unhideOverrides[kMail] = {true, false};
    f.enforcer->startEnforcing();
    f.advance(1);
    f.policy.explicitlyBlockedOrdinaryBundleIDs.remove("mail");
    f.enforcer->enforceCurrentPolicy();
    QCOMPARE(f.enforcer->restoresInFlight().value(kMail), QStringLiteral("mail"));
    f.policy.explicitlyBlockedOrdinaryBundleIDs.insert("mail");
    f.enforcer->enforceCurrentPolicy();  // still hidden: no new request, no report
    f.log.clear();
    // Reaches the moment of the old check. Blocking Mail again took back its restore, so the check
    // must not go on to the Accessibility unhide.
    f.advance(0.25);
    // The check claims nothing; Mail counts as hidden by us again and is shown at the end.
    QVERIFY(f.log.isEmpty());
    QVERIFY(f.enforcer->restoresInFlight().isEmpty());
    QCOMPARE(f.enforcer->hiddenByKelvo().value(kMail), QStringLiteral("mail"));
    QCOMPARE(f.reported, (QList<BlockFeedbackEvent>{BlockFeedbackEvent::sessionEnforced({"Mail"})}));
    // Lets unhides work again, so the final stop shows that Mail was really taken back into the
    // hidden set and not just left hidden.
    f.workspace.unhideOverrides.remove(kMail);
    f.enforcer->stopEnforcing(false);
    QVERIFY(!f.hidden(kMail));
  }

  void aReleasedChainInFlightIsRestored() {
    Fixture f;
    f.workspace.add(kMail, "mail", "Mail");
    f.workspace.hideOverrides[kMail] = {true, false};
    f.enforcer->startEnforcing();
    // Mail is hidden while its chain still waits for the check at 0.25. Cancelling the chain is
    // not enough then: the release has to undo the hide at once.
    f.workspace.setHidden(kMail, true);  // the first request lands before the check
    f.policy.explicitlyBlockedOrdinaryBundleIDs.remove("mail");
    f.enforcer->enforceCurrentPolicy();
    QVERIFY(!f.enforcer->hasHideChain(kMail));
    QCOMPARE(f.log.last(), QStringLiteral("0 unhide 101 runningApplication"));
    QVERIFY(!f.hidden(kMail));
  }

  void pausedDuringAnUnhideCheckAndResumedBeforeIt() {
    Fixture f;
    f.workspace.add(kMail, "mail", "Mail");
    f.enforcer->startEnforcing();
    f.advance(1);
    f.enforcer->stopEnforcing(false);
    QVERIFY(f.enforcer->restoresInFlight().contains(kMail));
    f.advance(0.1);
    f.reported.clear();
    // The unhide at 1 s worked, so Mail is visible again and is named in the new summary. Its old
    // check is still due at 1.25 and has to be disowned here.
    f.enforcer->startEnforcing();
    QVERIFY(f.enforcer->restoresInFlight().isEmpty());
    QCOMPARE(f.enforcer->hiddenByKelvo().value(kMail), QStringLiteral("mail"));
    QCOMPARE(f.reported, (QList<BlockFeedbackEvent>{BlockFeedbackEvent::sessionEnforced({"Mail"})}));
    const int requests = f.log.size();
    // Ends at 1.3 s, after the old check at 1.25 but before the new hide's own check at 1.35.
    // Mail's place in the hidden set therefore cannot rest on that later check.
    f.advance(0.2);  // the old check finds nothing to claim
    QCOMPARE(f.log.size(), requests);
    QVERIFY(f.hidden(kMail));
    QVERIFY(f.enforcer->hiddenByKelvo().contains(kMail));
  }

  void aDestroyedEnforcerIgnoresLateSteps() {
    Fixture f;
    f.workspace.add(kMail, "mail", "Mail");
    f.stubborn(kMail);
    f.enforcer->startEnforcing();
    // Destroyed while a chain check and the sweep are pending. The clock lives on in the fixture,
    // so steps already scheduled on it must recognise that their enforcer is gone.
    f.enforcer.reset();
    f.advance(5);
    QCOMPARE(f.log.size(), 1);
  }

  void debugLines_data() {
    QTest::addColumn<int>("scenario");
    QTest::addColumn<QStringList>("expected");
    // Attempts count from 0, so attempt=3 belongs to the last of four rounds. Accessibility's
    // error line appears only for the second round: by the fourth, at 1.75 s, the process is still
    // within its 5 s skip and is refused without a call. The closing lines are Mail's unhide,
    // which is accepted at 3 s without effect and then fails through Accessibility.
    QTest::newRow("hide chain") << int(HideChain) << QStringList{
        "[LaunchEnforcer] hide() pid=101 returned=true",
        "[LaunchEnforcer] hide requested bundleID=mail mechanism=runningApplication attempt=0",
        "[LaunchEnforcer] hide() pid=102 returned=true",
        "[LaunchEnforcer] hide requested bundleID=music mechanism=runningApplication attempt=0",
        "[LaunchEnforcer] hide VERIFIED bundleID=mail mechanism=runningApplication attempt=0",
        "[LaunchEnforcer] hide did not take effect bundleID=music mechanism=runningApplication",
        // The shared skip list speaks for both enforcers under the focus enforcer's tag.
        "[FocusEnforcer] AX pid=102 unresponsive, skipping 5 s",
        "[LaunchEnforcer] AX hidden pid=102 error=-25204",
        "[LaunchEnforcer] hide REFUSED bundleID=music mechanism=accessibility",
        "[LaunchEnforcer] hide() pid=102 returned=true",
        "[LaunchEnforcer] hide requested bundleID=music mechanism=runningApplication attempt=1",
        "[LaunchEnforcer] hide did not take effect bundleID=music mechanism=runningApplication",
        "[LaunchEnforcer] hide() pid=102 returned=true",
        "[LaunchEnforcer] hide requested bundleID=music mechanism=runningApplication attempt=2",
        "[LaunchEnforcer] hide did not take effect bundleID=music mechanism=runningApplication",
        "[LaunchEnforcer] hide REFUSED bundleID=music mechanism=accessibility",
        "[LaunchEnforcer] hide() pid=102 returned=true",
        "[LaunchEnforcer] hide requested bundleID=music mechanism=runningApplication attempt=3",
        "[LaunchEnforcer] hide did not take effect bundleID=music mechanism=runningApplication",
        "[LaunchEnforcer] hide GAVE UP bundleID=music after 4 attempts; focus enforcement keeps returning to an "
        "allowed app",
        "[LaunchEnforcer] unhide() pid=101 returned=true",
        "[LaunchEnforcer] AX unhide pid=101 error=-25200",
        "[LaunchEnforcer] unhide REFUSED bundleID=mail mechanism=accessibility",
    };
    // The chain after the unhide starts again at attempt=0. Music's refusals have no "hide()" line
    // before them because the fixture's wrapper answers before the real request is made.
    QTest::newRow("sweep, unhide, refusals") << int(SweepAndEvents) << QStringList{
        "[LaunchEnforcer] sweep hide bundleID=mail",
        "[LaunchEnforcer] hide() pid=101 returned=true",
        "[LaunchEnforcer] hide requested bundleID=mail mechanism=runningApplication attempt=0",
        "[LaunchEnforcer] hide VERIFIED bundleID=mail mechanism=runningApplication attempt=0",
        "[LaunchEnforcer] didUnhide \u2192 hide bundleID=mail",
        "[LaunchEnforcer] hide() pid=101 returned=true",
        "[LaunchEnforcer] hide requested bundleID=mail mechanism=runningApplication attempt=0",
        "[LaunchEnforcer] hide REFUSED bundleID=music mechanism=runningApplication",
        "[LaunchEnforcer] hide REFUSED bundleID=music mechanism=accessibility",
        "[LaunchEnforcer] hide FAILED bundleID=music: every mechanism refused",
    };
    // The first five lines come from the stop itself, one for each app in ascending process id.
    // The last two come from the checks 0.25 and 0.5 s later.
    QTest::newRow("restore at the end") << int(RestoreAtEnd) << QStringList{
        "[LaunchEnforcer] unhide() pid=101 returned=true",
        "[LaunchEnforcer] unhide() pid=102 returned=true",
        "[LaunchEnforcer] unhide skipped bundleID=video (reused pid)",
        "[LaunchEnforcer] unhide skipped bundleID=maps (quit)",
        "[LaunchEnforcer] unhide skipped bundleID=news (already visible)",
        "[LaunchEnforcer] unhide restored bundleID=mail mechanism=runningApplication",
        "[LaunchEnforcer] unhide did not take effect bundleID=music mechanism=accessibility",
    };
    // The result is printed with both mechanisms joined, straight from the stop, since there is no
    // check to wait for.
    QTest::newRow("restore when quitting") << int(RestoreQuitting) << QStringList{
        "[LaunchEnforcer] unhide() pid=101 returned=true",
        "[LaunchEnforcer] unhide restored bundleID=mail mechanism=runningApplication+accessibility (quitting)",
    };
  }
  void debugLines() {
    QFETCH(int, scenario);
    QFETCH(QStringList, expected);
    Fixture f;
    // Adds two blocked apps so the restore scenario can have one for each outcome. The other
    // scenarios never run them.
    f.policy.explicitlyBlockedOrdinaryBundleIDs += {"maps", "news"};
    // Empty until a scenario fills it, so each can do its setup first and leave those lines out of
    // the comparison.
    std::optional<DiagnosticsCapture> capture;
    switch (Scenario(scenario)) {
      case HideChain:
        f.workspace.add(kMail, "mail", "Mail");
        f.workspace.add(kMusic, "music", "Music");
        f.stubborn(kMusic);
        f.accessibilityRefuses(kMusic);
        capture.emplace();
        f.enforcer->startEnforcing();
        f.advance(3);
        // Set after Mail has been hidden and confirmed, so it affects only the restore. Both ways
        // of showing Mail then fail, one silently and one with an error.
        f.workspace.unhideOverrides[kMail] = {true, false};
        f.accessibility.scripts[kMail].unhide = AXError::failure;
        f.enforcer->stopEnforcing(false);
        f.advance(1);
        break;
      case SweepAndEvents:
        f.enforcer->startEnforcing();
        capture.emplace();
        f.workspace.add(kMail, "mail", "Mail");
        f.advance(1.25);
        f.workspace.setHidden(kMail, false);
        f.workspace.postDidUnhide(kMail);
        f.workspace.add(kMusic, "music", "Music");
        f.hidesRefused.insert(kMusic);
        f.workspace.postDidLaunch(kMusic);
        break;
      case RestoreAtEnd:
        f.workspace.add(kMail, "mail", "Mail");
        f.workspace.add(kMusic, "music", "Music");
        f.workspace.add(kVideo, "video", "Video");
        f.workspace.add(kMaps, "maps", "Maps");
        f.workspace.add(kNews, "news", "News");
        f.enforcer->startEnforcing();
        // Long enough for the hide checks at 0.25 s and short of the first sweep at 1 s. The five
        // apps are confirmed as hidden, and no sweep notices the changes made next.
        f.advance(0.5);
        f.workspace.unhideOverrides[kMusic] = {true, false};
        f.workspace.remove(kVideo);
        f.workspace.add(kVideo, "notes", "Notes", ActivationPolicy::regular, true);
        f.workspace.remove(kMaps);
        f.workspace.setHidden(kNews, false);  // shown behind our back, just before the end
        capture.emplace();
        f.enforcer->stopEnforcing(false);
        f.advance(0.25);  // Music gets the Accessibility unhide...
        // Without this the Accessibility unhide would have worked, and the line about it not
        // taking effect could not be produced.
        f.workspace.setHidden(kMusic, true);  // ...and is hidden again before its check
        f.advance(0.25);
        break;
      case RestoreQuitting:
        f.workspace.add(kMail, "mail", "Mail");
        f.enforcer->startEnforcing();
        f.advance(0.5);
        capture.emplace();
        f.enforcer->stopEnforcing(true);
        // Gives any leftover step the chance to run and print a line, which the comparison would
        // reject.
        f.advance(1);
        break;
    }
    QCOMPARE(capture->lines(), expected);
  }
};

// Needs no GUI application object, as the workspace and Accessibility are fakes. The moc file is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestLaunchEnforcer)
#include "tst_launchenforcer.moc"
