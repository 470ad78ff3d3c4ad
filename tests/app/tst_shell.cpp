// The application shell: the launch order over every service, the first
// window it chooses, the window routing while onboarding is unfinished, the
// work after onboarding, what's-new timing, the main menu's shortcuts and
// the quit rules over a real session engine.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "ShellFixture.h"
#include "hotkeys/HotkeyManager.h"
#include "platform/fake/FakeGlobalHotKeys.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "ui/kit/KelvoQml.h"
#include "ui/settings/SettingsShortcutsModel.h"
#include "session/FocusSessionQuit.h"
#include "support/SessionFixture.h"
#include "support/WindowWait.h"

// Lets std::optional<quint32> travel in a QVariant, which QTest's data columns and QFETCH rely on.
// The "reason" column of quitsThatNeverAsk needs it. The macro specialises a Qt template, so it
// has to stand at global scope, before the unnamed namespace opens.
Q_DECLARE_METATYPE(std::optional<quint32>)

namespace {
// The steps expected before the build number is read, in order. The list is joined to others and
// compared with the whole log, so a step moved, added or dropped at launch fails
// launchOrderOnACompletedInstallation until it is changed here too.
const QStringList kLaunchHead{
    "forceLightAppearance",          "configureNotifications",         "initializeAnalyticsProvider",
    "startUpdates",                  "refreshBrowserPermissions",      "startNetworkMonitor",
    "restoreAccountSession",
};
// The order matters here: an account session's loss is applied, and schedules start, only after
// the recovery of sessions has completed.
const QStringList kRecovery{"completeSessionLaunchRecovery", "applyPendingAccountSessionLoss", "startSchedules"};
// "updateMenuBarTitle" is the last step before the first window is chosen. Other tests search the
// log for it and compare what follows, so a step added after it shows up in their window lists as
// well.
const QStringList kLaunchTail{"configureStatusItem", "registerShortcuts", "setMainWindowShownCheck",
                              "updateMenuBarTitle"};
}  // namespace

// Each test builds its own ShellFixture, so no log, defaults or clock carries over between tests.
// The fixture is declared before the delegate made from it, and locals are destroyed in reverse,
// so the delegate goes first. Work put off to a later turn runs when the test drives the fixture's
// clock, which lets a test look at the state between the launch call and the turn after it.
class TestShell : public QObject {
  Q_OBJECT

 private slots:
  // Checks the launch in two halves: what applicationDidFinishLaunching does before it returns,
  // then what it leaves for the next turn. Comparing whole lists also catches a step that runs
  // twice or in the wrong half.
  void launchOrderOnACompletedInstallation() {
    ShellFixture f;
    f.completeOnboarding();
    // A stored setting that the launch has to delete. It is set here so that its absence
    // afterwards proves a removal and not merely that nobody wrote it.
    f.defaults.set(QStringLiteral("strictModeEnabled"), true);
    auto delegate = f.makeDelegate();
    delegate->applicationDidFinishLaunching();
    // The build number is read between the head and the recovery. The 1 in
    // "resolveMissingAccountSession(1)" is the bool for a completed onboarding; a first launch
    // logs 0 there.
    const QStringList expected = kLaunchHead + QStringList{"currentBuildNumber"} + kRecovery +
                                 QStringList{"resolveMissingAccountSession(1)"} + kLaunchTail +
                                 QStringList{"mainWindow.create", "activate"};
    QCOMPARE(f.log, expected);
    QVERIFY(!f.defaults.contains(QStringLiteral("strictModeEnabled")));
    // The two flags part here: recovery is complete when the launch call returns, while the launch
    // sequence counts as finished only after the deferred turn below. Retrying the accountless
    // sign-in and showing what's new depend on such states, so they must not be merged.
    QVERIFY(delegate->didCompleteLaunchRecovery());
    QVERIFY(!delegate->hasFinishedLaunchSequence());
    QCOMPARE(delegate->whatsNew().currentBuild(), 87);
    QVERIFY(!delegate->whatsNew().isPending());

    // The next turn: consent (onboarding was not shown), then "app_opened".
    f.log.clear();
    f.clock.runPending();
    // Consent comes before "app_opened" is tracked. The log was cleared first, so these two lines
    // are all that the deferred turn does.
    QCOMPARE(f.log, (QStringList{"presentAnalyticsConsent", "track app_opened"}));
    QCOMPARE(std::get<QString>(f.tracked.last().properties.value("source")), QStringLiteral("launch"));
    QVERIFY(delegate->hasFinishedLaunchSequence());
    QVERIFY(delegate->mainWindowController()->window()->isVisible());
  }

  // The consent alert, "app_opened" and the rest of the launch wait for the
  // main window's first frame; a launch into onboarding has nothing to wait for.
  void theLaunchsRestWaitsForTheMainWindowsFirstFrame() {
    ShellFixture f;
    f.completeOnboarding();
    f.holdFirstFrame = true;
    auto delegate = f.makeDelegate();
    delegate->applicationDidFinishLaunching();
    // Asking for the first frame is the last thing the launch call does, after the window exists
    // and the program is activated.
    QCOMPARE(f.log.mid(f.log.indexOf(QStringLiteral("mainWindow.create"))),
             (QStringList{"mainWindow.create", "activate", "waitForFirstFrame"}));
    f.log.clear();
    // Running the clock must not be enough: with the frame held back the log stays empty and the
    // sequence stays unfinished. Only the stored callback moves the launch on.
    f.clock.runPending();
    QVERIFY(f.log.isEmpty());
    QVERIFY(!delegate->hasFinishedLaunchSequence());
    QCOMPARE(f.waitingForFirstFrame.size(), 1);
    // Takes the one stored callback out of the list and calls it, playing the part of the first
    // frame. The rest runs inside that call, with no further turn of the clock.
    f.waitingForFirstFrame.takeFirst()();
    QCOMPARE(f.log, (QStringList{"presentAnalyticsConsent", "track app_opened"}));
    QVERIFY(delegate->hasFinishedLaunchSequence());

    // The same hold on a fresh fixture without a completed onboarding. No main window is made, so
    // the launch must not ask for a frame, or it would wait for one that does not come.
    ShellFixture first;
    first.holdFirstFrame = true;
    auto onboarding = first.makeDelegate();
    onboarding->applicationDidFinishLaunching();
    first.clock.runPending();
    QVERIFY(!first.log.contains(QStringLiteral("waitForFirstFrame")));
    QVERIFY(onboarding->hasFinishedLaunchSequence());
  }

  void firstLaunchShowsOnboardingAndAsksNoConsent() {
    ShellFixture f;
    // Both keys are removed so that this run looks like a new installation, with no build or
    // edition seen before. The checks below can then only pass if the launch wrote the values
    // itself.
    f.defaults.remove(KelvoWhatsNewStore::lastSeenBuildKey);
    f.defaults.remove(KelvoWhatsNewStore::seenEditionKey);
    auto delegate = f.makeDelegate();
    delegate->applicationDidFinishLaunching();
    // A new user meets this edition in onboarding: it is recorded, never shown.
    QVERIFY(!delegate->whatsNew().isPending());
    QCOMPARE(f.defaults.integerValue(KelvoWhatsNewStore::lastSeenBuildKey), 87);
    QCOMPARE(f.defaults.string(KelvoWhatsNewStore::seenEditionKey), KelvoWhatsNew::currentEdition().id);
    QVERIFY(f.log.contains("resolveMissingAccountSession(0)"));
    QVERIFY(!f.log.contains("mainWindow.create"));
    // Adding 1 starts the list after the marker. Were the marker absent, indexOf would give -1 and
    // mid(0) the whole log, so the comparison would fail and not pass by accident.
    QCOMPARE(f.log.mid(f.log.indexOf("updateMenuBarTitle") + 1),
             (QStringList{"onboarding.create", "activate", "onboarding.showCentered"}));
    f.log.clear();
    f.clock.runPending();
    // The deferred turn still tracks the opening, but the consent step is left out because
    // onboarding is on screen.
    QCOMPARE(f.log, QStringList{"track app_opened"});
  }

  void restoredSessionResolvesNothing() {
    ShellFixture f;
    f.completeOnboarding();
    f.restored = true;
    // The outcome is set to a sign-in prompt on purpose. If the launch resolved a missing account
    // despite the restored session, "signIn.create" would appear, so the test would notice.
    f.outcome = {KelvoLaunchSessionOutcome::Kind::promptSignIn, QStringLiteral("a@b.c")};
    auto delegate = f.makeDelegate();
    delegate->applicationDidFinishLaunching();
    QVERIFY(!f.log.join(' ').contains("resolveMissingAccountSession"));
    QVERIFY(!f.log.join(' ').contains("signIn.create"));
  }

  void firstWindowFollowsTheAccount_data() {
    QTest::addColumn<bool>("readFailure");
    QTest::addColumn<bool>("prompt");
    QTest::addColumn<QStringList>("tail");
    QTest::addColumn<int>("tab");
    QTest::newRow("nothing to ask") << false << false << QStringList{"mainWindow.create", "activate"} << 0;
    // The sign-in prompt is shown in the main window, so the window is created and activated
    // first; the further "activate" lines come from showing the authentication over it.
    QTest::newRow("sign-in prompt") << false << true
                                    << QStringList{"mainWindow.create", "activate", "activate", "signIn.create(a@b.c)",
                                                   "activate"}
                                    << 0;
    // Both flags are true in this row to show which one wins: a sign-in that could not be read
    // opens the account settings, and the prompt is not shown.
    QTest::newRow("unreadable sign-in: account settings")
        << true << true << QStringList{"mainWindow.create", "activate"} << int(KelvoAppNavigationModel::settings);
  }
  void firstWindowFollowsTheAccount() {
    QFETCH(bool, readFailure);
    QFETCH(bool, prompt);
    QFETCH(QStringList, tail);
    QFETCH(int, tab);
    ShellFixture f;
    f.completeOnboarding();
    f.readFailure = readFailure;
    // Without a prompt the fixture's own outcome stays as it is, which the "nothing to ask" row
    // relies on to get no sign-in screen.
    if (prompt) f.outcome = {KelvoLaunchSessionOutcome::Kind::promptSignIn, QStringLiteral("a@b.c")};
    auto delegate = f.makeDelegate();
    delegate->applicationDidFinishLaunching();
    QCOMPARE(f.log.mid(f.log.indexOf("updateMenuBarTitle") + 1), tail);
    auto& navigation = delegate->mainWindowController()->navigationModel();
    QCOMPARE(int(navigation.tab()), tab);
    if (readFailure) QCOMPARE(navigation.settingsRoute(), KelvoSettingsRoute::account);
    // Covers the three rows in one check: a sign-in screen exists only for a prompt with no read
    // failure, so false/true expects one, while false/false and true/true expect none.
    QCOMPARE(navigation.authenticationViewController() != nullptr, prompt && !readFailure);
  }

  // A keyring that takes its time holds up no window: the main window comes
  // first, and the account's answer acts on it when it arrives.
  void anAccountReadLateActsOnTheMainWindow_data() {
    QTest::addColumn<bool>("readFailure");
    QTest::addColumn<bool>("prompt");
    QTest::newRow("nothing to ask") << false << false;
    QTest::newRow("sign-in prompt") << false << true;
    QTest::newRow("unreadable sign-in: account settings") << true << true;
  }
  void anAccountReadLateActsOnTheMainWindow() {
    QFETCH(bool, readFailure);
    QFETCH(bool, prompt);
    ShellFixture f;
    f.completeOnboarding();
    // Holds the account's answer back until answerRestore is called, so the launch call returns
    // with the account still unknown. Everything up to that call describes the window in the
    // meantime.
    f.restoreAnswersLater = true;
    f.readFailure = readFailure;
    if (prompt) f.outcome = {KelvoLaunchSessionOutcome::Kind::promptSignIn, QStringLiteral("a@b.c")};
    auto delegate = f.makeDelegate();
    delegate->applicationDidFinishLaunching();
    QVERIFY(f.log.contains("mainWindow.create"));
    auto& navigation = delegate->mainWindowController()->navigationModel();
    // Until the answer arrives the window is on its focus tab with no sign-in screen, even in the
    // rows that later move to settings or prompt.
    QCOMPARE(navigation.tab(), KelvoAppNavigationModel::focus);
    QVERIFY(!navigation.authenticationViewController());
    QVERIFY(!f.log.join(' ').contains("resolveMissingAccountSession"));
    // No anonymous account is retried over a sign-in not read yet.
    delegate->applicationDidBecomeActive();
    QVERIFY(!f.log.contains("retryAccountlessSignIn"));

    f.answerRestore();
    // The missing account is resolved only once the restore has answered, and still with 1, since
    // onboarding was complete at launch.
    QVERIFY(f.log.contains("resolveMissingAccountSession(1)"));
    QCOMPARE(int(navigation.tab()), readFailure ? int(KelvoAppNavigationModel::settings) : 0);
    if (readFailure) QCOMPARE(navigation.settingsRoute(), KelvoSettingsRoute::account);
    QCOMPARE(navigation.authenticationViewController() != nullptr, prompt && !readFailure);
    // Cleared so that the retry found below must come from this second activation. The same call
    // was made before the answer and did nothing, so the answer is what opens the way.
    f.log.clear();
    delegate->applicationDidBecomeActive();
    QVERIFY(f.log.contains("retryAccountlessSignIn"));
  }

  // Each row gives the environment, the two stored onboarding values and whether onboarding is
  // expected. Onboarding counts as done only with the flag set and a version of at least 2, so
  // either one alone shows it again.
  void onboardingSwitches_data() {
    QTest::addColumn<QStringList>("variables");  // name=value
    QTest::addColumn<bool>("completed");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("onboarding");
    QTest::newRow("completed") << QStringList{} << true << 2 << false;
    QTest::newRow("older onboarding") << QStringList{} << true << 1 << true;
    QTest::newRow("version without the flag") << QStringList{} << false << 2 << true;
    QTest::newRow("force") << QStringList{"KELVO_FORCE_ONBOARDING=1"} << true << 2 << true;
    // A debug value of 0 hides onboarding even while the force switch asks for it, so the debug
    // switch has to be looked at first.
    QTest::newRow("debug 0 overrides force")
        << QStringList{"KELVO_DEBUG_ONBOARDING=0", "KELVO_FORCE_ONBOARDING=1"} << true << 2 << false;
    QTest::newRow("debug") << QStringList{"KELVO_DEBUG_ONBOARDING=1"} << true << 2 << true;
    // The switch is compared with "1" exactly; "true" leaves a completed onboarding alone.
    QTest::newRow("force is not 1") << QStringList{"KELVO_FORCE_ONBOARDING=true"} << true << 2 << false;
    QTest::newRow("reset") << QStringList{"KELVO_RESET_ONBOARDING=1"} << true << 2 << true;
  }
  void onboardingSwitches() {
    QFETCH(QStringList, variables);
    QFETCH(bool, completed);
    QFETCH(int, version);
    QFETCH(bool, onboarding);
    ShellFixture f;
    // Makes an edition pending so that the launch's evaluation leaves a visible trace: it either
    // stays pending or is recorded as seen.
    f.makeWhatsNewPending();
    // Splits at the first equals sign: "KELVO_FORCE_ONBOARDING=1" gives the name before it and "1"
    // after it. The second call has no end index, so a value with an equals sign in it would stay
    // whole.
    for (const QString& v : variables) f.environment.insert(v.section('=', 0, 0), v.section('=', 1));
    f.defaults.set(AppDelegate::onboardingCompletedKey, completed);
    f.defaults.set(AppDelegate::onboardingVersionKey, version);
    auto delegate = f.makeDelegate();
    delegate->applicationDidFinishLaunching();
    QCOMPARE(f.log.contains("onboarding.create"), onboarding);
    QCOMPARE(f.log.contains("mainWindow.create"), !onboarding);
    // The what's-new evaluation and the account resolution read the keys before a reset.
    const bool completeBefore = completed && version >= 2;
    // The "reset" row shows why the order matters: stored true and 2 give completeBefore true, so
    // the log has 1, the edition stays pending and the last seen build stays 80, although
    // onboarding is shown. "older onboarding", with version 1, gives 0 and records build 87.
    QVERIFY(f.log.contains(QStringLiteral("resolveMissingAccountSession(%1)").arg(completeBefore)));
    QCOMPARE(delegate->whatsNew().isPending(), completeBefore);
    QCOMPARE(f.defaults.integerValue(KelvoWhatsNewStore::lastSeenBuildKey), completeBefore ? 80 : 87);
  }

  // The report is printed only when the switch is exactly "1" and the permission is missing; the
  // other rows expect no line at all.
  void permissionReport_data() {
    QTest::addColumn<QString>("debug");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QStringList>("lines");
    const QString warning = "print ⚠️ Accessibility permission not granted for this run.";
    QTest::newRow("switch off") << "" << false << true << QStringList{};
    QTest::newRow("switch not 1") << "true" << false << true << QStringList{};
    QTest::newRow("trusted") << "1" << true << true << QStringList{};
    QTest::newRow("installed") << "1" << false << true
                               << QStringList{warning, "print    Bundle ID: com.kelvo.app",
                                              "print    Bundle path: /usr/bin/kelvo"};
  }
  void permissionReport() {
    QFETCH(QString, debug);
    QFETCH(bool, trusted);
    QFETCH(bool, installed);
    QFETCH(QStringList, lines);
    ShellFixture f;
    f.completeOnboarding();
    // An empty column leaves the variable out of the environment altogether, so the first row
    // tests an unset switch and not one set to an empty value.
    if (!debug.isEmpty()) f.environment.insert("KELVO_DEBUG_PERMISSIONS", debug);
    f.trusted = trusted;
    if (installed) f.installedID = QStringLiteral("com.kelvo.app");
    auto delegate = f.makeDelegate();
    delegate->applicationDidFinishLaunching();
    // The pattern is anchored at the start, so just the printed lines are compared, whatever else
    // the launch logs. An empty expected list therefore also proves that nothing was printed.
    QCOMPARE(f.log.filter(QRegularExpression("^print ")), lines);
    // The report comes after the main menu and before the status item.
    if (!lines.isEmpty())
      QCOMPARE(f.log.indexOf("configureStatusItem"), f.log.indexOf(lines.last()) + 1);
  }

  // With no installed ID the report is longer than the three lines of an installation, and it says
  // "nil" where the ID would be.
  void permissionReportOutsideAnInstallation() {
    ShellFixture f;
    f.completeOnboarding();
    f.environment.insert("KELVO_DEBUG_PERMISSIONS", "1");
    f.trusted = false;
    auto delegate = f.makeDelegate();
    delegate->applicationDidFinishLaunching();
    const QStringList lines = f.log.filter(QRegularExpression("^print "));
    // The size is checked before the list is indexed. A failed QCOMPARE returns from the test, so
    // index 4 is only read when there are six lines.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[4], QStringLiteral("print    Bundle ID: nil"));
  }

  void resetFirstRunTourForgetsIt() {
    ShellFixture f;
    f.completeOnboarding();
    f.environment.insert("KELVO_RESET_FIRST_RUN_TOUR", "1");
    // The stored values describe a finished tour, and both must go: a flag without its version, or
    // the reverse, would be a half reset.
    f.defaults.set(FirstRunTour::completedKey, true);
    f.defaults.set(FirstRunTour::versionKey, 1);
    auto delegate = f.makeDelegate();
    delegate->applicationDidFinishLaunching();
    QVERIFY(!f.defaults.contains(FirstRunTour::completedKey));
    QVERIFY(!f.defaults.contains(FirstRunTour::versionKey));
  }

  void everyRouteShowsOnboardingFirst_data() {
    QTest::addColumn<int>("route");
    // One row for each case of the switch below. A route added there needs this bound raised too,
    // or it is not run.
    for (int i = 0; i < 10; ++i) QTest::newRow(qPrintable(QString::number(i))) << i;
  }
  void everyRouteShowsOnboardingFirst() {
    QFETCH(int, route);
    ShellFixture f;
    auto delegate = f.makeDelegate();
    // Apart from the last route, the launch has not run when these are called, so each entry point
    // has to send the user to onboarding by itself.
    delegate->configureMainMenu();
    switch (route) {
      case 0: delegate->showMainWindow(); break;
      case 1: delegate->showSessions(); break;
      case 2: delegate->showSettings(KelvoSettingsRoute::general); break;
      case 3: delegate->showAuthentication(KelvoSignInPrompt{}); break;
      case 4: delegate->openHomeFromMainMenu(); break;
      case 5: delegate->openSettingsFromMainMenu(); break;
      case 6: delegate->openSupportFromMainMenu(); break;
      case 7: delegate->openSessionsFromMainMenu(); break;
      case 8: delegate->applicationShouldHandleReopen(); break;
      case 9:
        delegate->applicationDidFinishLaunching();
        // The launch has already shown onboarding once. Without this the check after the switch
        // would pass on the launch's own line and say nothing about the posted request.
        f.log.clear();
        f.center.post(Notifications::appOpenSessionsRequested);
        break;
    }
    QVERIFY(f.log.contains("onboarding.showCentered"));
    QVERIFY(!f.log.contains("mainWindow.create"));
    // It is not enough that the main window stays hidden: its controller must not exist while
    // onboarding is unfinished.
    QVERIFY(!delegate->mainWindowController());
  }

  // The onboarding window closed by the user asks, as it goes, for the
  // program to come forward; what that request brings back is no reopen, so
  // the window stays closed until the user opens the program again.
  void aClosedOnboardingWindowStaysClosed() {
    ShellFixture f;
    auto delegate = f.makeDelegate();
    delegate->applicationDidFinishLaunching();
    f.clock.runPending();
    QVERIFY(delegate->onboardingWindow());
    f.log.clear();
    // Marks the coming reopen as the echo of the window's own request. The mark is not set again
    // before the second call, and that call shows the window, so one mark covers one reopen and no
    // more.
    f.reopenFromHelper = true;
    delegate->applicationShouldHandleReopen();
    QVERIFY2(f.log.isEmpty(), qPrintable(f.log.join(", ")));
    // The user's own reopen shows it.
    delegate->applicationShouldHandleReopen();
    // The user's reopen activates the program and then shows the onboarding window that was
    // already there; no "onboarding.create" is logged.
    QCOMPARE(f.log, (QStringList{"activate", "onboarding.showCentered"}));
  }

  void completingOnboarding() {
    ShellFixture f;
    auto delegate = f.makeDelegate();
    delegate->applicationDidFinishLaunching();
    f.clock.runPending();
    // The launch has already logged its steps and tracked an "app_opened" of its own. Both records
    // are emptied so that what follows belongs to the end of onboarding.
    f.log.clear();
    f.tracked.clear();
    // An edition that became pending meanwhile is recorded and never shown.
    f.makeWhatsNewPending();
    // Evaluates a build later than the launch's 87, which makes the edition pending. The last seen
    // build must then become 88, showing that the end of onboarding records the build evaluated
    // last.
    delegate->whatsNew().evaluateLaunch(false, 88);
    QVERIFY(delegate->whatsNew().isPending());
    f.onboarding->screen().onFinished();
    QVERIFY(delegate->isOnboardingComplete());
    QCOMPARE(f.defaults.integerValue(AppDelegate::onboardingVersionKey), 2);
    QVERIFY(!delegate->whatsNew().isPending());
    QCOMPARE(f.defaults.integerValue(KelvoWhatsNewStore::lastSeenBuildKey), 88);
    QCOMPARE(f.defaults.string(KelvoWhatsNewStore::seenEditionKey), KelvoWhatsNew::currentEdition().id);
    // The onboarding window closes before the main window is created, so the two are not on screen
    // together. Completion is tracked first.
    QCOMPARE(f.log, (QStringList{"track onboarding_completed", "onboarding.close",
                                 "mainWindow.create", "activate"}));
    QVERIFY(!delegate->onboardingWindow());
    f.log.clear();
    f.clock.runPending();
    // The turn after onboarding does what an ordinary launch's turn does and then starts the
    // first-run tour. The consent question, left out at launch, is asked here, and the source of
    // "app_opened" tells the two openings apart.
    QCOMPARE(f.log, (QStringList{"presentAnalyticsConsent", "track app_opened", "tour.start(firstRun)"}));
    QCOMPARE(std::get<QString>(f.tracked.last().properties.value("source")), QStringLiteral("onboarding"));
  }

  // A run that started the intro's web engine ends at onboarding's end and
  // starts again; the new run does the rest: the main window, the consent,
  // the first-run tour.
  void onboardingEndsInARestartWhenTheIntroEngineRan() {
    ShellFixture f;
    f.restartsAfterOnboarding = true;
    auto delegate = f.makeDelegate();
    delegate->applicationDidFinishLaunching();
    f.clock.runPending();
    f.log.clear();
    // Completion is stored before the restart is asked for, so the new run finds onboarding done
    // and opens the main window instead of starting over.
    f.onboarding->screen().onFinished();
    QVERIFY(delegate->isOnboardingComplete());
    QCOMPARE(f.log, (QStringList{"track onboarding_completed", "onboarding.close", "restartForMainWindow"}));
    f.log.clear();
    f.clock.runPending();
    // Nothing may be left for a later turn: the consent question and the tour would otherwise run
    // in the process that is about to end, and again in the new one.
    QCOMPARE(f.log, QStringList());
    QVERIFY(!delegate->mainWindowController());
  }

  void aRestartedRunContinuesOnboardingsEnd_data() {
    QTest::addColumn<bool>("restarted");
    QTest::addColumn<bool>("onboardingDone");
    QTest::addColumn<QStringList>("afterLaunch");
    QTest::addColumn<QString>("source");
    QTest::newRow("restarted by onboarding's end")
        << true << true << QStringList{"presentAnalyticsConsent", "track app_opened", "tour.start(firstRun)"}
        << "onboarding";
    QTest::newRow("an ordinary launch") << false << true
                                        << QStringList{"presentAnalyticsConsent", "track app_opened"} << "launch";
    // The marker without a finished onboarding changes nothing: onboarding shows.
    QTest::newRow("marked, onboarding not finished") << true << false << QStringList{"track app_opened"} << "launch";
  }
  void aRestartedRunContinuesOnboardingsEnd() {
    QFETCH(bool, restarted);
    QFETCH(bool, onboardingDone);
    QFETCH(QStringList, afterLaunch);
    QFETCH(QString, source);
    ShellFixture f;
    if (onboardingDone) f.completeOnboarding();
    auto delegate = f.makeDelegate();
    // Has to be set before the launch call, which decides by it whether the deferred turn ends
    // with the tour and which source is tracked.
    delegate->continuesAfterOnboarding = restarted;
    delegate->applicationDidFinishLaunching();
    QCOMPARE(bool(delegate->mainWindowController()), onboardingDone);
    QCOMPARE(bool(delegate->onboardingWindow()), !onboardingDone);
    f.log.clear();
    f.clock.runPending();
    QStringList ran;
    // Keeps the expected lines and also any tour or consent line that was not expected. A tour
    // started in the "ordinary launch" row would thus enter the list and fail the comparison,
    // while unrelated log lines are passed over.
    for (const QString& line : f.log)
      if (afterLaunch.contains(line) || line.startsWith(QLatin1String("tour.start")) ||
          line == QLatin1String("presentAnalyticsConsent"))
        ran << line;
    QCOMPARE(ran, afterLaunch);
    QCOMPARE(std::get<QString>(f.tracked.last().properties.value("source")), source);
  }

  void firstRunTourStartsOnce_data() {
    // An invalid QVariant stands for a key that was never stored. The tour is skipped only when it
    // was completed at version 1; a flag with version 0, or with no version, starts it again.
    QTest::addColumn<QVariant>("completed");
    QTest::addColumn<QVariant>("version");
    QTest::addColumn<bool>("starts");
    QTest::newRow("never shown") << QVariant() << QVariant() << true;
    QTest::newRow("completed, version 1") << QVariant(true) << QVariant(1) << false;
    QTest::newRow("completed, version 0") << QVariant(true) << QVariant(0) << true;
    QTest::newRow("completed, no version") << QVariant(true) << QVariant() << true;
  }
  void firstRunTourStartsOnce() {
    QFETCH(QVariant, completed);
    QFETCH(QVariant, version);
    QFETCH(bool, starts);
    ShellFixture f;
    if (completed.isValid()) f.defaults.set(FirstRunTour::completedKey, completed);
    if (version.isValid()) f.defaults.set(FirstRunTour::versionKey, version);
    auto delegate = f.makeDelegate();
    f.completeOnboarding();
    delegate->showMainWindow();
    int finished = 0;
    // The callback tells the caller that the tour is over. When no tour is due it runs before the
    // call returns, giving 1; when one starts it is still to come, giving 0.
    delegate->mainWindowController()->startFirstRunTour(FirstRunTourMode::firstRun, [&finished] { ++finished; });
    QCOMPARE(f.log.contains("tour.start(firstRun)"), starts);
    QCOMPARE(finished, starts ? 0 : 1);
    // Closing the window ends a running tour.
    f.tour.active = starts;
    // The fixture reports a running tour only in the rows that started one, but "tour.skip" is
    // expected in all of them: the close asks for it without checking first.
    delegate->mainWindowController()->window()->close();
    QVERIFY(f.log.contains("tour.skip"));
  }

  void authenticationWithoutPromptKeepsTheOneShown() {
    ShellFixture f;
    f.completeOnboarding();
    auto delegate = f.makeDelegate();
    delegate->showAuthentication(KelvoSignInPrompt{QStringLiteral("x@y.z")});
    QObject* first = delegate->mainWindowController()->navigationModel().authenticationViewController();
    // The address is kept to tell the same screen from an equal new one. A request with no prompt
    // must leave this very object in place.
    QVERIFY(first);
    delegate->showAuthentication(std::nullopt);
    QCOMPARE(delegate->mainWindowController()->navigationModel().authenticationViewController(), first);
    QCOMPARE(f.log.filter("signIn.create").size(), 1);
    // A request that carries a prompt does replace the screen, since its address has to be shown.
    // So nullopt and a prompt are not interchangeable.
    delegate->showAuthentication(KelvoSignInPrompt{QStringLiteral("n@y.z")});
    QVERIFY(f.log.contains("signIn.create(n@y.z)"));

    // Cancelling lands on the account page.
    auto* screen = static_cast<OnboardingScreen*>(
        delegate->mainWindowController()->navigationModel().authenticationViewController());
    // Calls the screen's own cancel handler, as its button would. The screen is removed and the
    // user is left on the account page of settings, not on the tab from before.
    screen->onCancelled();
    auto& navigation = delegate->mainWindowController()->navigationModel();
    QVERIFY(!navigation.authenticationViewController());
    QCOMPARE(navigation.tab(), KelvoAppNavigationModel::Tab::settings);
    QCOMPARE(navigation.settingsRoute(), KelvoSettingsRoute::account);
  }

  void authenticationRequestNotification() {
    ShellFixture f;
    f.completeOnboarding();
    auto delegate = f.makeDelegate();
    delegate->applicationDidFinishLaunching();
    f.center.post(Notifications::kelvoAuthenticationRequested,
                  QVariant::fromValue(KelvoSignInPrompt{QStringLiteral("p@q.r")}));
    QVERIFY(f.log.contains("signIn.create(p@q.r)"));
    // A payload of another type counts as no prompt at all. The request is still handled, but like
    // nullopt it keeps the screen that is shown.
    f.center.post(Notifications::kelvoAuthenticationRequested, QStringLiteral("not a prompt"));
    QCOMPARE(f.log.filter("signIn.create").size(), 1);  // one shown already, none replaces it
  }

  void networkRetriesOnlyAfterRecovery() {
    ShellFixture f;
    f.completeOnboarding();
    f.reachableAtStart = true;  // reachable the moment the monitor starts, before launch recovery
    auto delegate = f.makeDelegate();
    delegate->applicationDidFinishLaunching();
    // The early report of a reachable network is dropped, since no account may be retried before
    // recovery. It is not made up for later in the launch either, as the whole launch log is
    // searched.
    QVERIFY(!f.log.contains("retryAccountlessSignIn"));
    f.log.clear();
    f.onReachable();
    QCOMPARE(f.log, QStringList{"retryAccountlessSignIn"});
    // Becoming active retries too, once recovery has run.
    f.log.clear();
    delegate->applicationDidBecomeActive();
    // Activation also configures the status item and refreshes the browser permissions, in this
    // order and before the retry.
    QCOMPARE(f.log, (QStringList{"configureStatusItem", "refreshBrowserPermissions", "retryAccountlessSignIn"}));
  }

  void activationBeforeLaunchRetriesNothing() {
    ShellFixture f;
    auto delegate = f.makeDelegate();
    delegate->applicationDidBecomeActive();
    QVERIFY(!f.log.contains("retryAccountlessSignIn"));
  }

  void sessionEndSettlesWhatsNew() {
    ShellFixture f;
    f.completeOnboarding();
    f.makeWhatsNewPending();
    // A running session is what holds the window back here. The edition stays pending through the
    // launch and its deferred turn.
    f.sessionIdle = false;
    auto delegate = f.makeDelegate();
    delegate->applicationDidFinishLaunching();
    f.clock.runPending();
    QVERIFY(delegate->whatsNew().isPending());
    QVERIFY(delegate->whatsNewPresentationContext().isFocusSessionActive);
    QVERIFY(!f.log.contains("whatsNew.create(2026-10)"));
    // A state change while the session runs sets nothing.
    f.center.post(Notifications::sessionStateDidChange);
    // No settling time is set while the session runs, even though the state has changed. Pausing
    // or resuming must not start the wait.
    QVERIFY(!delegate->whatsNew().settlesAt());
    f.sessionIdle = true;
    f.center.post(Notifications::sessionStateDidChange);
    // The wait is 1500 ms from the change to idle. After exactly 1.5 s nothing is shown yet; it
    // takes the further 0.1 s, at 1.6 s, for the window to be created.
    QCOMPARE(delegate->whatsNew().settlesAt(), f.clock.now().addMSecs(1500));
    f.clock.advance(1.5);
    QVERIFY(!f.log.contains("whatsNew.create(2026-10)"));
    f.clock.advance(0.1);
    QCOMPARE(f.log.count("whatsNew.create(2026-10)"), 1);
    QVERIFY(f.log.endsWith("whatsNew.present(over main window)"));
    QVERIFY(!delegate->whatsNew().isPending());
  }

  // Each state of the program the window waits for, and the check that
  // finally shows it once that state has passed.
  void whatsNewWaitsForTheProgramToSettle_data() {
    QTest::addColumn<QString>("holdBack");
    QTest::newRow("tour running") << "tour";
    QTest::newRow("program inactive") << "inactive";
    QTest::newRow("sign-in shown") << "signIn";
    QTest::newRow("main window minimised") << "minimised";
  }
  void whatsNewWaitsForTheProgramToSettle() {
    QFETCH(QString, holdBack);
    ShellFixture f;
    f.completeOnboarding();
    f.makeWhatsNewPending();
    // These two states exist before the launch. The other two need the main window, so they are
    // set after the launch call but before the deferred turn, which is where the window would
    // otherwise show.
    if (holdBack == "tour") f.tour.active = true;
    if (holdBack == "inactive") f.appActive = false;
    auto delegate = f.makeDelegate();
    delegate->applicationDidFinishLaunching();
    if (holdBack == "signIn") delegate->showAuthentication(std::nullopt);
    if (holdBack == "minimised") delegate->mainWindowController()->window()->showMinimized();
    f.clock.runPending();
    QVERIFY(delegate->whatsNew().isPending());
    QVERIFY(!f.log.contains("whatsNew.create(2026-10)"));
    // The context is not clear although the launch and the session bootstrap are both finished, so
    // the row's own state is what blocks it.
    QVERIFY(!delegate->whatsNewPresentationContext().isClear());
    QVERIFY(delegate->whatsNewPresentationContext().hasFinishedLaunchSequence);
    QVERIFY(delegate->whatsNewPresentationContext().hasCompletedSessionBootstrap);

    // Lifts the hold of every row; for rows that did not set these values it changes nothing.
    // Becoming active then repeats the check, because a lifted hold alone does not show the window
    // here.
    f.tour.active = false;
    f.appActive = true;
    if (holdBack == "signIn") delegate->mainWindowController()->navigationModel().dismissAuthentication();
    if (holdBack == "minimised") delegate->showMainWindow();
    delegate->applicationDidBecomeActive();
    f.clock.runPending();
    QCOMPARE(f.log.count("whatsNew.create(2026-10)"), 1);
    QVERIFY(f.whatsNewWindow);
    // Seen only once the user acts in it: a key with no hold on.
    QCOMPARE(f.defaults.integerValue(KelvoWhatsNewStore::lastSeenBuildKey), 80);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the stored build can be read at once: it
    // goes from 80 to 87 with the first key, not when the window appears.
    QCoreApplication::sendEvent(f.whatsNewWindow->window(), &right);
    QCOMPARE(f.defaults.integerValue(KelvoWhatsNewStore::lastSeenBuildKey), 87);

    // Closing drops the window on the next turn; nothing shows again.
    f.whatsNewWindow->onDismiss();
    // The window is still held right after the dismissal, because the call comes from the window
    // itself and dropping it there would destroy the object whose handler is running.
    QVERIFY(delegate->whatsNewWindow());
    f.clock.runPending();
    QVERIFY(!delegate->whatsNewWindow());
    delegate->applicationDidBecomeActive();
    f.clock.runPending();
    QCOMPARE(f.log.count("whatsNew.create(2026-10)"), 1);
  }

  void quittingStopsTheServices() {
    ShellFixture f;
    auto delegate = f.makeDelegate();
    // Called without a launch before it, so stopping has to work when the services were not
    // started. Schedules stop first, then the shortcuts and the network monitor are released.
    delegate->applicationWillTerminate();
    QCOMPARE(f.log, (QStringList{"stopSchedules", "unregisterShortcuts", "cancelNetworkMonitor"}));
  }

  // Each row presses one combination with the focus in one of three places and states the whole
  // result: tab, quit count, visibility, window state and recorded text. An effect that should not
  // happen is therefore checked as well.
  void mainMenuShortcuts_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("focus");  // "": the window; "field": a text field; "recorder": the shortcut recorder
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("quits");
    QTest::addColumn<bool>("stillShown");
    QTest::addColumn<int>("states");
    QTest::addColumn<QString>("recorded");  // the recorder's status line afterwards
    const int settings = int(KelvoAppNavigationModel::settings);
    const int none = int(Qt::WindowNoState);
    QTest::newRow("Ctrl+Q quits") << "Ctrl+Q" << "" << 0 << 1 << true << none << "";
    QTest::newRow("Ctrl+3 settings") << "Ctrl+3" << "" << settings << 0 << true << none << "";
    QTest::newRow("Ctrl+, settings") << "Ctrl+," << "" << settings << 0 << true << none << "";
    QTest::newRow("Ctrl+1 home") << "Ctrl+1" << "" << 0 << 0 << true << none << "";
    QTest::newRow("Ctrl+W closes") << "Ctrl+W" << "" << 0 << 0 << false << none << "";
    QTest::newRow("Ctrl+F full screen") << "Ctrl+F" << "" << 0 << 0 << true << int(Qt::WindowFullScreen) << "";
    // Shift on a letter makes another combination, which no menu item has.
    QTest::newRow("Ctrl+Shift+F is not Full Screen") << "Ctrl+Shift+F" << "" << 0 << 0 << true << none << "";
    QTest::newRow("Ctrl+Shift+M is not Minimize") << "Ctrl+Shift+M" << "" << 0 << 0 << true << none << "";
    QTest::newRow("Ctrl+Shift+W is not Close Window") << "Ctrl+Shift+W" << "" << 0 << 0 << true << none << "";
    QTest::newRow("Ctrl+Shift+Q is not Quit") << "Ctrl+Shift+Q" << "" << 0 << 0 << true << none << "";
    // The field keeps the keys it edits with; quitting still works.
    QTest::newRow("typing: Ctrl+W stays in the field") << "Ctrl+W" << "field" << 0 << 0 << true << none << "";
    // A row that stays in the field expects tab 0, where Ctrl+3 without a field goes to settings.
    // The same key is thus tested both ways.
    QTest::newRow("typing: Ctrl+3 stays in the field") << "Ctrl+3" << "field" << 0 << 0 << true << none << "";
    QTest::newRow("typing: Ctrl+, stays in the field") << "Ctrl+," << "field" << 0 << 0 << true << none << "";
    QTest::newRow("typing: Ctrl+Q still quits") << "Ctrl+Q" << "field" << 0 << 1 << true << none << "";
    QTest::newRow("typing: Ctrl+Shift+Q does not quit") << "Ctrl+Shift+Q" << "field" << 0 << 0 << true << none << "";
    // While the recorder listens every combination is its own, the menu's too.
    QTest::newRow("recorder: Ctrl+Q is recorded") << "Ctrl+Q" << "recorder" << 0 << 0 << true << none
                                                  << "Stop Session set to Ctrl+Q.";
    QTest::newRow("recorder: Ctrl+Shift+Q is recorded") << "Ctrl+Shift+Q" << "recorder" << 0 << 0 << true << none
                                                        << "Stop Session set to Ctrl+Shift+Q.";
    QTest::newRow("recorder: Ctrl+F is recorded") << "Ctrl+F" << "recorder" << 0 << 0 << true << none
                                                  << "Stop Session set to Ctrl+F.";
    QTest::newRow("recorder: Ctrl+Shift+M is recorded") << "Ctrl+Shift+M" << "recorder" << 0 << 0 << true << none
                                                        << "Stop Session set to Ctrl+Shift+M.";
    QTest::newRow("recorder: Ctrl+W is recorded") << "Ctrl+W" << "recorder" << 0 << 0 << true << none
                                                  << "Stop Session set to Ctrl+W.";
    QTest::newRow("recorder: Ctrl+3 is recorded") << "Ctrl+3" << "recorder" << 0 << 0 << true << none
                                                  << "Stop Session set to Ctrl+3.";
  }
  void mainMenuShortcuts() {
    QFETCH(QString, keys);
    QFETCH(QString, focus);
    QFETCH(int, tab);
    QFETCH(int, quits);
    QFETCH(bool, stillShown);
    QFETCH(int, states);
    QFETCH(QString, recorded);
    ShellFixture f;
    f.completeOnboarding();
    auto delegate = f.makeDelegate();
    delegate->configureMainMenu();
    delegate->showMainWindow();
    auto* window = qobject_cast<QQuickWindow*>(delegate->mainWindowController()->window());
    QVERIFY(window);
    window->requestActivate();
    // Shortcuts and item focus follow the active window, so the keys are sent only once the window
    // has really become active.
    QVERIFY(WindowWait::active(window));
    QQmlEngine engine;
    KelvoQml::prepareEngine(engine);
    // The recorder's own sheet over shortcuts of the test's own.
    InMemoryUserDefaults defaults;
    NotificationCenter center;
    FakeGlobalHotKeys hotKeys;
    HotkeyManager hotkeys(defaults, center, hotKeys, {});
    hotkeys.registerAll();
    SettingsShortcutsModel shortcuts(hotkeys, &center);
    // Declared after the engine and the shortcuts model, so it is destroyed before them: the item
    // was created by that engine and, in the recorder rows, is bound to that model.
    std::unique_ptr<QQuickItem> field;
    if (focus == QLatin1String("field")) {
      QQmlComponent component(&engine);
      component.setData("import QtQuick\nTextInput { width: 100; height: 20 }", QUrl());
      field.reset(qobject_cast<QQuickItem*>(component.create()));
      QVERIFY2(field, qPrintable(component.errorString()));
      field->setParentItem(window->contentItem());
      field->forceActiveFocus();
      // Confirms that the field really has the focus. Otherwise the "typing" rows would test the
      // window and still look valid for keys that do nothing.
      QCOMPARE(window->activeFocusItem(), field.get());
    } else if (focus == QLatin1String("recorder")) {
      // The model takes a position, not an action, so the position of Stop Session is looked up.
      // It has to be recording before the sheet is created over it. The action also gives the
      // "Stop Session set to" text in the rows.
      shortcuts.beginRecording(int(HotkeyManager::allActions().indexOf(HotkeyManager::Action::stopSession)));
      QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Settings/ShortcutRecorderSheet.qml")));
      field.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
          {{QStringLiteral("model"), QVariant::fromValue(&shortcuts)}})));
      QVERIFY2(field, qPrintable(component.errorString()));
      field->setParentItem(window->contentItem());
      field->setSize(window->contentItem()->size());
      // The capture item may take the focus a little after the sheet is created, so this waits for
      // it. Keys sent earlier would reach the menu instead of the recorder.
      QTRY_VERIFY(window->activeFocusItem() && window->activeFocusItem()->objectName() == "shortcutCapture");
    }
    const QKeySequence sequence(keys);
    QTest::keySequence(window, sequence);
    QCOMPARE(f.quits, quits);
    QCOMPARE(int(delegate->mainWindowController()->navigationModel().tab()), tab);
    QCOMPARE(window->isVisible(), stillShown);
    QCOMPARE(int(window->windowStates()), states);
    // Rows without the recorder expect an empty text, so this also shows that the menu's keys
    // record nothing.
    QCOMPARE(shortcuts.statusMessageText(), recorded);
    // Recording ends with the first combination taken. In the other rows it was not begun.
    QCOMPARE(shortcuts.isRecording(), false);
  }

  // Quit (Ctrl+Q from the main window) while a session runs asks first:
  // "Stay", the default, and a dismissed alert keep the program and the
  // session; "Quit and End Session" ends the session as quit, recorded so,
  // and then the program.
  void quittingDuringASessionAsksFirst_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("quits");
    QTest::newRow("Stay") << 0 << false;
    QTest::newRow("dismissed (Escape)") << -1 << false;
    QTest::newRow("Quit and End Session") << 1 << true;
  }
  void quittingDuringASessionAsksFirst() {
    QFETCH(int, answer);
    QFETCH(bool, quits);
    Fixture engine;
    QVERIFY(engine.startQuick(1500));
    // Uses 300 of the 1500 seconds, which leaves 1200. The alert's text is built from both
    // numbers, so a time that had not moved would not show a wrong one.
    engine.clock.advance(300);
    QCOMPARE(engine.manager->currentState(), Manager::State::active);
    ShellFixture f;
    f.completeOnboarding();
    // Gives the shell the real session manager, so that the quit acts on an actual session and its
    // history can be examined afterwards.
    f.sessions = engine.manager.get();
    // The answer is the position of the button: 0 is Stay, 1 is Quit and End Session, and -1 is an
    // alert closed without a choice, which has to count as Stay.
    f.alerts.answer = answer;
    auto delegate = f.makeDelegate();
    delegate->configureMainMenu();
    delegate->showMainWindow();
    auto* window = qobject_cast<QQuickWindow*>(delegate->mainWindowController()->window());
    QVERIFY(window);
    window->requestActivate();
    QVERIFY(WindowWait::active(window));

    QTest::keySequence(window, QKeySequence(QStringLiteral("Ctrl+Q")));

    QCOMPARE(f.alerts.shown.size(), 1);
    const AlertRequest& alert = f.alerts.shown.first();
    QCOMPARE(alert.style, AlertRequest::Style::warning);
    QCOMPARE(alert.message, QStringLiteral("End your focus session and quit?"));
    // The expected text comes from the same function, so this checks which numbers reach it: the
    // planned 1500 and the remaining 1200.
    QCOMPARE(alert.informativeText, FocusSessionQuit::quitConfirmation(1500, 1200, QStringLiteral("Kelvo")).message);
    QCOMPARE(alert.buttons, (QStringList{"Stay", "Quit and End Session"}));
    QCOMPARE(f.quits, quits ? 1 : 0);
    const auto& ended = engine.history.completedSessions();
    if (quits) {
      QCOMPARE(engine.manager->currentState(), Manager::State::idle);
      // The session is ended before the quit and under its own reason, so the history can tell it
      // from one that ran out. It is recorded but not counted as completed, and the web blocking
      // stops once.
      QCOMPARE(engine.manager->lastSessionEndReason(), std::optional<Reason>(Reason::appQuit));
      QCOMPARE(ended.size(), 1);
      QCOMPARE(ended.last().endReason, Reason::appQuit);
      QVERIFY(!ended.last().wasCompleted);
      QCOMPARE(engine.log.count("web.stop"), 1);
    } else {
      QCOMPARE(engine.manager->currentState(), Manager::State::active);
      QVERIFY(ended.isEmpty());
      QVERIFY(!engine.log.contains("web.stop"));
      // The session goes on counting.
      engine.clock.advance(5);
      QCOMPARE(engine.manager->currentState(), Manager::State::active);
      // After 300 seconds and 5 more, 1195 must remain: asking neither paused the countdown nor
      // restarted it.
      QCOMPARE(engine.manager->remainingTimeSeconds(), 1500 - 305);
    }
  }

  // A quit that is not the user's, or with no session, never asks: the
  // system's quit and an update's relaunch leave the session to the engine's
  // own end (kept through its snapshot for a relaunch).
  void quitsThatNeverAsk_data() {
    QTest::addColumn<bool>("session");
    QTest::addColumn<std::optional<quint32>>("reason");
    QTest::addColumn<bool>("relaunching");
    const std::optional<quint32> none;
    QTest::newRow("no session") << false << none << false;
    // The paused session is tied to the shut down reason, so this row covers a session that is
    // neither active nor idle.
    QTest::newRow("paused session, shut down") << true << std::optional<quint32>(FocusSessionQuit::kShutDown) << false;
    QTest::newRow("session, log out") << true << std::optional<quint32>(FocusSessionQuit::kLogOut) << false;
    // No reason is given here, just as for the user's own quit. The relaunch flag alone keeps the
    // alert away.
    QTest::newRow("session, update relaunch") << true << none << true;
  }
  void quitsThatNeverAsk() {
    QFETCH(bool, session);
    QFETCH(std::optional<quint32>, reason);
    QFETCH(bool, relaunching);
    Fixture engine;
    if (session) {
      QVERIFY(engine.startQuick(1500));
      // An empty optional does not equal a value, so the log out and relaunch rows keep an active
      // session and only the shut down row pauses it.
      if (reason == FocusSessionQuit::kShutDown) engine.manager->pauseSession();
    }
    const Manager::State before = engine.manager->currentState();
    ShellFixture f;
    f.sessions = engine.manager.get();
    f.relaunchingForUpdate = relaunching;
    auto delegate = f.makeDelegate();
    // True lets the program go on to quit. It comes back without an alert, and the state is
    // compared with the one from before the call, so agreeing to quit must not end the session
    // itself.
    QVERIFY(delegate->applicationShouldTerminate(reason));
    QVERIFY(f.alerts.shown.isEmpty());
    QCOMPARE(engine.manager->currentState(), before);
    QVERIFY(engine.history.completedSessions().isEmpty());
  }

  void helpOpensTheWebSite() {
    ShellFixture f;
    auto delegate = f.makeDelegate();
    delegate->openHelpFromMainMenu();
    QCOMPARE(f.log, QStringList{"open https://kelvo.app/help"});
  }

  void closingTheMainWindow_data() {
    QTest::addColumn<bool>("tray");
    QTest::addColumn<bool>("session");
    QTest::addColumn<bool>("quits");
    // Closing quits only when nothing would be left to reach the program by and nothing is
    // running: no tray and no session. A session without a tray keeps the program going.
    QTest::newRow("tray, idle") << true << false << false;
    QTest::newRow("tray, in a session") << true << true << false;
    QTest::newRow("no tray, idle") << false << false << true;
    QTest::newRow("no tray, in a session") << false << true << false;
  }
  void closingTheMainWindow() {
    QFETCH(bool, tray);
    QFETCH(bool, session);
    QFETCH(bool, quits);
    ShellFixture f;
    f.completeOnboarding();
    f.sessionIdle = !session;
    auto delegate = f.makeDelegate();
    // Replaces the delegate's own tray check, so the result does not depend on the desktop the
    // test runs on. The value is captured by copy.
    delegate->isTrayAvailable = [tray] { return tray; };
    delegate->showMainWindow();
    QWindow* window = delegate->mainWindowController()->window();
    QVERIFY(window->close());
    QVERIFY(!window->isVisible());
    // The quit count is read after the pending turn, so a quit that the close puts off is counted
    // too.
    f.clock.runPending();
    QCOMPARE(f.quits, quits ? 1 : 0);
    // Shown again (a second launch), it is the same window.
    delegate->applicationShouldHandleReopen();
    // The close hides the window and keeps it: the pointer is the same and creation is logged
    // once. This holds in the quitting row as well, because the fixture counts the quit and the
    // test runs on.
    QCOMPARE(delegate->mainWindowController()->window(), window);
    QVERIFY(window->isVisible());
    QCOMPARE(f.log.count("mainWindow.create"), 1);
  }
};

// Runs each private slot as a test, once for each row of the slot with the same name and "_data"
// at its end. The moc file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(TestShell)
#include "tst_shell.moc"
