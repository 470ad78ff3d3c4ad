// Automation access requests: the request state machine with its refusal
// count, the browser launch before the prompt, and the browser rows.
#include "support/PermissionsFakes.h"

#include <QTest>

// The rowSentences table keeps values of this type in a column, and QTest stores and fetches them
// through Qt's meta-type system.
Q_DECLARE_METATYPE(BrowserExtensionGuidance)

namespace {

const QString kChrome = QStringLiteral("com.google.Chrome");
const QString kArc = QStringLiteral("company.thebrowser.Browser");

// Dereferences the lookup without a check, so the id must be one of the supported browsers.
AutomationBrowser row(const QString& bundleID) { return *PermissionsManager::supportedAutomationBrowser(bundleID); }

using Status = AutomationPermissionStatus;
using Outcome = AutomationGrantOutcome;
using Request = BrowserAutomationRequestState;
using Row = BrowserAccessRowState;
using RefreshState = PermissionsManager::BrowserPermissionRefreshState;

// A manager wired to the fakes, with lists that record what it asks of its surroundings. The
// callbacks capture this, so a fixture must stay where it was built. The manager is a member here
// while the fakes are in the base class, so it is destroyed before them.
struct RequestFixture : PermissionsFakes {
  QStringList checks;
  QStringList broughtForward;
  QList<SettingsPlaces::Place> opened;
  std::unique_ptr<PermissionsManager> manager;

  RequestFixture() {
    PermissionsManager::Collaborators c = collaborators([this](const QString& id, bool prompt) {
      // Notes each permission check with its kind, for example "com.google.Chrome prompt", so a
      // test can tell a check that may show the dialog from a silent one.
      checks << id + (prompt ? QStringLiteral(" prompt") : QStringLiteral(" silent"));
    });
    c.bringForward = [this](bool showingMainWindow, const QString& reason) {
      // QVERIFY returns from this lambda when it fails, so a wrong flag also leaves the reason
      // unrecorded.
      QVERIFY(!showingMainWindow);
      broughtForward << reason;
    };
    c.openSettingsPlace = [this](SettingsPlaces::Place place) { opened << place; };
    manager = std::make_unique<PermissionsManager>(c);
  }

  // An installed, running browser.
  void runBrowser(const QString& id, qint32 pid = 100) {
    // Installing and running are separate facts: a test that installs without adding a process
    // gets the launch path.
    installations.install(id);
    workspace.add(pid, id);
  }

  // Every outcome delivered so far, in order.
  QList<Outcome> outcomes;

  // Starts a request; the outcome when it ended at once.
  std::optional<Outcome> request(const QString& id) {
    // The size before the call tells an outcome of this request from those of earlier ones. An
    // empty result means the request is still waiting; its outcome is appended to the list later.
    const auto before = outcomes.size();
    manager->requestAutomationAccess(row(id), [this](Outcome o) { outcomes << o; });
    return outcomes.size() > before ? std::optional<Outcome>(outcomes.last()) : std::nullopt;
  }

  // Starts a request, lets the prompt answer, and returns its outcome.
  Outcome requestAnswered(const QString& id) {
    const auto before = outcomes.size();
    request(id);
    // The order matters: the clock's pending work puts the check on the queue, running the queue
    // answers it, and the last call runs whatever the answer left due.
    clock.runPending();
    queue->runAll();
    clock.runPending();
    // A request that has not ended yields a code no test expects, so the comparison fails instead
    // of reading the last element of a list that may be empty.
    return outcomes.size() > before ? outcomes.last() : Outcome::failed(12345);
  }

  qint64 denials(const QString& id) const { return manager->automationDenialCount(id); }
  Row rowFor(const QString& id, Status status) const { return manager->browserAccessRowState({row(id), status}); }
  // Counts only the checks that may show the dialog; the silent ones made by refreshes are left
  // out.
  int promptChecks() const { return int(checks.filter(QStringLiteral(" prompt")).size()); }
};

}  // namespace

class TestAccessRequest : public QObject {
  Q_OBJECT

 private slots:
  // Follows one browser through three requests: the first refusal gives a count of 1 and may be
  // retried, the second gives 2 and blocks, and the third ends without asking.
  void refusalsAreCountedUntilAskingStops() {
    RequestFixture f;
    f.runBrowser(kChrome);
    // The code the faked check will answer with; this one is counted as a refusal.
    f.codes[kChrome] = -1743;

    // First press: the dialog is up.
    QVERIFY(!f.request(kChrome));
    QCOMPARE(f.manager->browserAutomationRequestState(kChrome), Request::requesting());
    // The running request decides the row, although the status passed in still says undecided.
    QCOMPARE(f.rowFor(kChrome, Status::notDetermined()), Row::working);

    // A second press meanwhile changes nothing and asks for no refresh.
    QCOMPARE(f.request(kChrome), Outcome::alreadyRunning());
    QCOMPARE(f.manager->browserAutomationRequestState(kChrome), Request::requesting());
    QCOMPARE(f.manager->browserPermissionRefreshState(), RefreshState::idle);

    // The steps of requestAnswered are spelled out here so that the state can be looked at while
    // the dialog is up.
    f.clock.runPending();
    f.queue->runAll();
    QCOMPARE(f.manager->browserAutomationRequestState(kChrome), Request::denied());
    QCOMPARE(f.denials(kChrome), 1);
    QCOMPARE(f.broughtForward, QStringList{"Automation prompt answered"});
    QVERIFY(!f.manager->isAutomationRequestInFlight(kChrome));
    QCOMPARE(f.rowFor(kChrome, Status::denied()), Row::retry);

    // The refresh follows 0.2 s later.
    QCOMPARE(f.manager->browserPermissionRefreshState(), RefreshState::checking);
    // 0.199 s is just short of the delay and 0.001 s more completes it. The state already says
    // checking during the wait, while the queue is still empty.
    f.clock.advance(0.199);
    QCOMPARE(f.queue->pending(), 0);
    f.clock.advance(0.001);
    QCOMPARE(f.queue->pending(), 1);
    // Finishes this refresh, so its work is not mixed with that of the next request.
    f.queue->runAll();

    // Dismissing the dialog counts like a refusal: the second one blocks.
    f.codes[kChrome] = -1744;
    // The stored count goes from 1 to 2, which turns the outcome from denied into blocked.
    QCOMPARE(f.requestAnswered(kChrome), Outcome::blocked());
    QCOMPARE(f.denials(kChrome), 2);
    QCOMPARE(f.rowFor(kChrome, Status::notDetermined()), Row::instructions);

    // From now on the system is not asked; the browser is not even looked at.
    f.clock.advance(1);
    // Lets the refresh after the second request finish, so the prompt count taken next is settled.
    f.queue->runAll();
    const int prompts = f.promptChecks();
    // Cleared so that the empty list checked below speaks for the third request alone.
    f.workspace.calls.clear();
    // Any refresh still going is stopped first; otherwise the last check of this test could not
    // tell an old refresh from one started by the blocked request.
    f.manager->cancelBrowserPermissionSnapshotRefresh();
    QCOMPARE(f.request(kChrome), Outcome::blocked());
    QCOMPARE(f.promptChecks(), prompts);
    QVERIFY(f.workspace.calls.isEmpty());
    QCOMPARE(f.denials(kChrome), 2);
    QVERIFY(!f.manager->isBrowserPermissionSnapshotRefreshing());  // no refresh follows
  }

  void theCountSurvivesARestartAndAGrantClearsIt() {
    RequestFixture f;
    f.runBrowser(kChrome);
    f.codes[kChrome] = -1743;
    QCOMPARE(f.requestAnswered(kChrome), Outcome::denied());

    // A new manager over the same defaults: one refusal on record.
    f.manager.reset();
    // A second fixture plays the next launch. Its stores start separately, and only the refusal
    // count is carried over, so nothing else from the first manager can influence the result.
    RequestFixture g;
    g.defaults.set(BrowserPermissionMemory::denialCountKey(kChrome), f.defaults.object(BrowserPermissionMemory::denialCountKey(kChrome)));
    g.runBrowser(kChrome);
    g.codes[kChrome] = 0;
    QCOMPARE(g.requestAnswered(kChrome), Outcome::granted());
    QCOMPARE(g.denials(kChrome), 0);
    // The grant removes the key altogether instead of storing a zero.
    QVERIFY(!g.defaults.contains(BrowserPermissionMemory::denialCountKey(kChrome)));
    QVERIFY(g.manager->wasAutomationPreviouslyGranted(kChrome));
    // The request has just ended as granted, and that is enough for an allowed row even when the
    // status says the browser is not running.
    QCOMPARE(g.rowFor(kChrome, Status::notRunning()), Row::allowed);

    // Counting starts again from one.
    g.clock.advance(1);
    // Lets the refresh that follows the grant finish before the next request.
    g.queue->runAll();
    g.codes[kChrome] = -1743;
    // If the old refusal still counted, this one would be the second and the outcome would be
    // blocked.
    QCOMPARE(g.requestAnswered(kChrome), Outcome::denied());
    QCOMPARE(g.denials(kChrome), 1);
  }

  // One row for each kind of answer. storedDenials is the count before the request and
  // denialsAfter the count it must leave: only refusals and dismissals raise it, and only a grant
  // clears it.
  void outcomes_data() {
    QTest::addColumn<qint32>("code");
    QTest::addColumn<qint64>("storedDenials");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<Request>("state");
    QTest::addColumn<qint64>("denialsAfter");
    QTest::newRow("granted") << 0 << qint64(1) << Outcome::granted() << Request::granted() << qint64(0);
    QTest::newRow("first refusal") << -1743 << qint64(0) << Outcome::denied() << Request::denied() << qint64(1);
    // 1 stored + 1 new = 2, the count at which asking stops.
    QTest::newRow("second refusal") << -1743 << qint64(1) << Outcome::blocked() << Request::blocked() << qint64(2);
    QTest::newRow("dismissed") << -1744 << qint64(0) << Outcome::denied() << Request::denied() << qint64(1);
    // A browser that went away is no decision by the user, so the count stays at 1.
    QTest::newRow("browser quit") << -600 << qint64(1) << Outcome::browserUnavailable() << Request::unavailable()
                                  << qint64(1);
    // A code without a meaning of its own is passed on inside the failed outcome and state, and
    // leaves the count alone.
    QTest::newRow("no target") << -1 << qint64(1) << Outcome::failed(-1) << Request::failed(-1) << qint64(1);
  }
  void outcomes() {
    QFETCH(qint32, code);
    QFETCH(qint64, storedDenials);
    QFETCH(Outcome, outcome);
    QFETCH(Request, state);
    QFETCH(qint64, denialsAfter);
    RequestFixture f;
    f.runBrowser(kChrome);
    f.codes[kChrome] = code;
    // With zero the key stays absent, as it is for a browser that was never refused.
    if (storedDenials) f.defaults.set(BrowserPermissionMemory::denialCountKey(kChrome), storedDenials);
    QCOMPARE(f.requestAnswered(kChrome), outcome);
    QCOMPARE(f.manager->browserAutomationRequestState(kChrome), state);
    QCOMPARE(f.denials(kChrome), denialsAfter);
    // Only a grant is remembered as one; the other outcomes must leave this false.
    QCOMPARE(f.manager->wasAutomationPreviouslyGranted(kChrome), outcome == Outcome::granted());
    QCOMPARE(f.manager->browserPermissionRefreshState(), RefreshState::checking);  // a refresh was asked for
  }

  // The queue is never run here, which stands for a check that hangs. The request must then be
  // ended by the clock alone.
  void aPromptThatNeverReturnsEndsTheRequest() {
    RequestFixture f;
    f.runBrowser(kChrome);
    std::optional<Outcome> outcome;
    f.manager->requestAutomationAccess(row(kChrome), [&outcome](Outcome o) { outcome = o; });
    f.clock.runPending();
    QCOMPARE(f.queue->pending(), 1);  // the dialog is up and stays up
    // One second before the limit the request still waits; the next second reaches the limit
    // exactly and ends it with the code -1712.
    f.clock.advance(PermissionsManager::kPromptingCheckTimeout - 1);
    QCOMPARE(f.manager->browserAutomationRequestState(kChrome), Request::requesting());
    f.clock.advance(1);
    QCOMPARE(outcome, Outcome::failed(-1712));
    QCOMPARE(f.manager->browserAutomationRequestState(kChrome), Request::failed(-1712));
    QCOMPARE(f.rowFor(kChrome, Status::notDetermined()), Row::retry);
    // No answer is not a refusal, so running out of time never brings the user closer to being
    // blocked.
    QCOMPARE(f.denials(kChrome), 0);
    QVERIFY(!f.manager->isAutomationRequestInFlight(kChrome));
    // The app still comes forward after a timeout, with the same reason as after an answer.
    QCOMPARE(f.broughtForward, QStringList{"Automation prompt answered"});
  }

  void aBrowserThatIsNotInstalled() {
    RequestFixture f;
    // Ends within the call: there is nothing to launch, so no check is made and no refresh
    // follows.
    QCOMPARE(f.request(kChrome), Outcome::browserUnavailable());
    QCOMPARE(f.manager->browserAutomationRequestState(kChrome), Request::unavailable());
    QCOMPARE(f.manager->browserPermissionRefreshState(), RefreshState::idle);
    QVERIFY(f.checks.isEmpty());
    QCOMPARE(f.rowFor(kChrome, Status::notRunning()), Row::unavailable);
  }

  void aRunningBrowserIsNotLaunched() {
    RequestFixture f;
    f.installations.install(kChrome);
    f.workspace.add(7, QStringLiteral("google-chrome"));  // known by its desktop-entry id
    f.requestAnswered(kChrome);
    QCOMPARE(f.workspace.count(FakeWorkspace::Call::Kind::open), 0);
    // The check is still made with the supported browser's own id, not with the id under which the
    // process was found.
    QCOMPARE(f.checks, QStringList{kChrome + " prompt"});
  }

  // Rows on both sides of the two-second wait: a browser seen after 1.95 s is still asked, one
  // seen after 2.05 s is not.
  void launching_data() {
    QTest::addColumn<QString>("openError");
    QTest::addColumn<double>("appearsAfter");  // negative: never
    QTest::addColumn<bool>("asked");
    QTest::newRow("shows up at once") << QString() << 0.0 << true;
    QTest::newRow("shows up within two seconds") << QString() << 1.95 << true;
    QTest::newRow("never shows up") << QString() << -1.0 << false;
    QTest::newRow("shows up too late") << QString() << 2.05 << false;
    QTest::newRow("cannot be opened") << QStringLiteral("no such application") << -1.0 << false;
  }
  void launching() {
    QFETCH(QString, openError);
    QFETCH(double, appearsAfter);
    QFETCH(bool, asked);
    RequestFixture f;
    f.installations.install(kChrome);
    f.workspace.openError = openError;
    // Declared outside the branch so that it is held while the clock advances further down.
    Timer appear;
    // The browser appears only once the clock moves, so even the 0.0 row starts with a browser
    // that is not running and has to be opened.
    if (appearsAfter >= 0) appear = f.clock.after(appearsAfter, [&f] { f.workspace.add(9, kChrome); });
    std::optional<Outcome> outcome;
    f.manager->requestAutomationAccess(row(kChrome), [&outcome](Outcome o) { outcome = o; });
    // Compared before the clock moves: the launch is requested within the call itself, and nothing
    // else is asked of the workspace first.
    QCOMPARE(f.workspace.calls,
             (QList<FakeWorkspace::Call>{{FakeWorkspace::Call::Kind::open, 0, QStringLiteral("com.google.Chrome")}}));
    // Three seconds pass both the wait and the latest appearance at 2.05 s, so each row is decided
    // by now.
    f.clock.advance(3);
    f.queue->runAll();
    QVERIFY(outcome);
    if (asked) {
      QCOMPARE(*outcome, Outcome::granted());
      QCOMPARE(f.checks, QStringList{kChrome + " prompt"});
    } else {
      QCOMPARE(*outcome, Outcome::browserUnavailable());
      QCOMPARE(f.manager->browserAutomationRequestState(kChrome), Request::unavailable());
      QVERIFY(f.checks.isEmpty());
      // A launch that failed asks for no refresh, unlike a browser that quits during the check,
      // where one follows.
      QCOMPARE(f.manager->browserPermissionRefreshState(), RefreshState::idle);
    }
    QVERIFY(!f.manager->isAutomationRequestInFlight(kChrome));
  }

  // The rows set inputs against each other to fix which one wins: a running request first, then a
  // grant from either side, then a browser that cannot be used, then blocking, and last the choice
  // between retry and allow.
  void rowStates_data() {
    QTest::addColumn<Status>("status");
    QTest::addColumn<Request>("request");
    QTest::addColumn<qint64>("denials");
    QTest::addColumn<Row>("expected");
    // Working wins even over a granted status and two refusals.
    QTest::newRow("requesting wins") << Status::granted() << Request::requesting() << qint64(2) << Row::working;
    // The system's grant outweighs a refused request and a count that would otherwise block.
    QTest::newRow("granted") << Status::granted() << Request::denied() << qint64(2) << Row::allowed;
    QTest::newRow("granted by the request") << Status::denied() << Request::granted() << qint64(0) << Row::allowed;
    // Without the browser the instructions would be of no use, so this beats the blocked request.
    QTest::newRow("not installed") << Status::notInstalled() << Request::blocked() << qint64(2) << Row::unavailable;
    QTest::newRow("could not open") << Status::notRunning() << Request::unavailable() << qint64(0)
                                    << Row::unavailable;
    // The blocked request is enough by itself, even with a count of 0.
    QTest::newRow("blocked") << Status::notDetermined() << Request::blocked() << qint64(0) << Row::instructions;
    // The reverse case: no request in this launch, but the stored count of 2 blocks, which keeps
    // the block across a restart.
    QTest::newRow("refused twice before") << Status::notRunning() << Request::idle() << qint64(2)
                                          << Row::instructions;
    QTest::newRow("failed") << Status::notRunning() << Request::failed(-1) << qint64(0) << Row::retry;
    QTest::newRow("refused, no request this launch") << Status::denied() << Request::idle() << qint64(0)
                                                     << Row::retry;
    QTest::newRow("unknown") << Status::unknown(-1712) << Request::idle() << qint64(0) << Row::retry;
    // One refusal is below the limit of two, so the row still offers another try.
    QTest::newRow("refused by the request") << Status::notRunning() << Request::denied() << qint64(1) << Row::retry;
    QTest::newRow("not running") << Status::notRunning() << Request::idle() << qint64(0) << Row::allow;
    // A single earlier refusal does not change the row while the system has no decision and no
    // request was made.
    QTest::newRow("undecided") << Status::notDetermined() << Request::idle() << qint64(1) << Row::allow;
  }
  void rowStates() {
    QFETCH(Status, status);
    QFETCH(Request, request);
    QFETCH(qint64, denials);
    QFETCH(Row, expected);
    // The result follows from these three values alone, so no manager or fixture is needed.
    QCOMPARE(BrowserAccessRequest::rowState(status, request, denials), expected);
  }

  // Access to a browser here is Kelvo's extension connected from it: each row
  // says what the user does next, by how the extension reaches this browser.
  // The extensions page cannot be opened for the user: the sentence gives its
  // address. A browser whose extension connected before gets the steps to turn
  // it back on, not to add it again.
  void rowSentences_data() {
    QTest::addColumn<Row>("state");
    QTest::addColumn<BrowserExtensionGuidance>("guidance");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("folder");  // shown selectable with Copy
    QTest::addColumn<bool>("page");       // "Copy extensions page address"

    const QString folder = QStringLiteral("/usr/share/kelvo/browser-extension");
    // The values are, in order: whether the browser is offered the extension by itself, the folder
    // to load it from, a problem with the runtime folder, and, where given, whether the extension
    // connected before.
    const BrowserExtensionGuidance byHand{false, folder, std::nullopt};
    const BrowserExtensionGuidance offered{true, folder, std::nullopt};
    const BrowserExtensionGuidance closed{false, folder, RuntimeFolderProblem{"/run/user/1000", "0755"}};
    const BrowserExtensionGuidance seenByHand{false, folder, std::nullopt, true};
    const BrowserExtensionGuidance seenOffered{true, folder, std::nullopt, true};
    const BrowserExtensionGuidance seenClosed{false, folder, RuntimeFolderProblem{"/run/user/1000", "0755"}, true};
    // This text points to "the folder below", so rows that use it must also expect a folder.
    const QString pickFolder = QStringLiteral(
        "Open Arc's extensions page (chrome://extensions/ in its address bar), turn on Developer mode, choose Load "
        "unpacked and pick the folder below.");
    const QString restart = QStringLiteral(
        "Restart Arc (quit it and open it again) and accept the Kelvo extension if it asks. This row turns to "
        "Allowed when the extension connects.");
    const QString turnBackOn = QStringLiteral(
        "Open Arc's extensions page (chrome://extensions/ in its address bar) and turn Kelvo back on. This row turns "
        "to Allowed when the extension connects.");
    // The mode in the guidance, 0755, lets other users list and enter the folder; the sentence
    // names both that mode and the 0700 it needs.
    const QString runtime = QStringLiteral(
        "The runtime folder /run/user/1000 has mode 0755, so Kelvo keeps its connection to the browser extension "
        "closed: the folder must be private to you (mode 0700). Fix its mode (or the desktop session that made it), "
        "then start Kelvo again.");

    // Before the first press the row only says what will happen; the folder and the page address
    // come with the later states.
    QTest::newRow("allow, by hand") << Row::allow << byHand
                                    << "Kelvo opens Arc. Add the Kelvo extension there to block websites in it." << ""
                                    << false;
    QTest::newRow("allow, offered") << Row::allow << offered
                                    << "Kelvo opens Arc, which adds the Kelvo extension installed with Kelvo. Accept "
                                       "it if Arc asks."
                                    << "" << false;
    QTest::newRow("working, by hand") << Row::working << byHand
                                      << "Waiting for the Kelvo extension in Arc. " + pickFolder << folder << true;
    // An offered extension needs only a restart of the browser, so neither the folder nor the page
    // address is shown.
    QTest::newRow("working, offered") << Row::working << offered
                                      << "Waiting for the Kelvo extension in Arc. " + restart << "" << false;
    QTest::newRow("retry, by hand") << Row::retry << byHand
                                    << "The Kelvo extension did not connect from Arc. " + pickFolder << folder << true;
    QTest::newRow("retry, offered") << Row::retry << offered
                                    << "The Kelvo extension did not connect from Arc. " + restart << "" << false;
    QTest::newRow("instructions, by hand") << Row::instructions << byHand
                                           << "Add the Kelvo extension to Arc. " + pickFolder << folder << true;
    // With no folder known the sentence names it in words instead of saying "below", and there is
    // nothing to copy. The page address is still offered.
    QTest::newRow("no folder known") << Row::instructions << BrowserExtensionGuidance{}
                                     << "Add the Kelvo extension to Arc. Open Arc's extensions page "
                                        "(chrome://extensions/ in its address bar), turn on Developer mode, choose "
                                        "Load unpacked and pick Kelvo's browser-extension folder."
                                     << "" << true;
    // The guidance does hold a folder, but turning the extension back on does not need it, so the
    // row leaves it out.
    QTest::newRow("retry, connected before") << Row::retry << seenByHand
                                             << "The Kelvo extension is off in Arc. " + turnBackOn << "" << true;
    // Having connected before outweighs being offered: the sentence is the same as in the row by
    // hand, not the one about a restart.
    QTest::newRow("retry, connected before, offered") << Row::retry << seenOffered
                                                      << "The Kelvo extension is off in Arc. " + turnBackOn << ""
                                                      << true;
    QTest::newRow("instructions, connected before")
        << Row::instructions << seenByHand << "The Kelvo extension is off in Arc. " + turnBackOn << "" << true;
    QTest::newRow("working, connected before")
        << Row::working << seenOffered << "Waiting for the Kelvo extension in Arc. " + turnBackOn << "" << true;
    // The runtime folder problem is set here too, but an allowed row does not mention it; the same
    // goes for the unavailable row below.
    QTest::newRow("allowed") << Row::allowed << closed
                             << "Website blocking can read and redirect this browser's active tab." << "" << false;
    QTest::newRow("unavailable") << Row::unavailable << closed
                                 << "Kelvo could not open Arc. Open it yourself, then try again." << "" << false;
    // No step in the browser helps while the extension cannot reach Kelvo.
    QTest::newRow("working, runtime folder open") << Row::working << closed << runtime << "" << false;
    QTest::newRow("allow, runtime folder open") << Row::allow << closed << runtime << "" << false;
    // The folder problem comes before the advice to turn the extension back on, which could not
    // connect while it lasts.
    QTest::newRow("retry, connected before, runtime folder open") << Row::retry << seenClosed << runtime << ""
                                                                  << false;
  }
  void rowSentences() {
    QFETCH(Row, state);
    QFETCH(BrowserExtensionGuidance, guidance);
    QFETCH(QString, sentence);
    QFETCH(QString, folder);
    QFETCH(bool, page);
    // The display name comes from the supported browser's row and must be "Arc", since the
    // expected sentences spell it out.
    const BrowserAccessRowGuide guide = BrowserAccessRequest::rowGuide(state, row(kArc).displayName, guidance);
    QCOMPARE(guide.message, sentence);
    QCOMPARE(guide.extensionFolder, folder);
    QCOMPARE(guide.opensExtensionsPage, page);
  }

  // The live row: the guidance is the manager's, the extensions page is the browser's desktop entry.
  void theManagersRowsFollowTheGuidance() {
    RequestFixture f;
    QStringList asked;
    QStringList started;
    // Builds a second manager over the fixture's fakes, because the guidance and page callbacks
    // have to be set before the manager is made.
    PermissionsManager::Collaborators c = f.collaborators([](const QString&, bool) {});
    c.extensionGuidance = [&asked](const QString& id) {
      asked << id;
      // Only one of the two browsers is offered the extension, so a mix-up of their ids would show
      // in the guides.
      return BrowserExtensionGuidance{id == kChrome, QStringLiteral("/x/browser-extension"), std::nullopt};
    };
    c.openExtensionsPage = [&started](const QString& entry) {
      started << entry;
      return true;
    };
    PermissionsManager manager(c);
    // An unknown status without a request gives the retry state, hence the sentence that the
    // extension did not connect.
    const BrowserAccessRowGuide chrome =
        manager.browserAccessRowGuide({row(kChrome), Status::unknown(-1712)});
    const QString name = row(kChrome).displayName;
    QVERIFY2(chrome.message.startsWith("The Kelvo extension did not connect from " + name + ". Restart " + name),
             qPrintable(chrome.message));
    QVERIFY(chrome.extensionFolder.isEmpty());
    const BrowserAccessRowGuide arc = manager.browserAccessRowGuide({row(kArc), Status::unknown(-1712)});
    QCOMPARE(arc.extensionFolder, QStringLiteral("/x/browser-extension"));
    // Each guide asked for its guidance once, with the id of its own browser.
    QCOMPARE(asked, (QStringList{kChrome, kArc}));

    QVERIFY(!manager.openExtensionsPage(row(kChrome)));  // not installed: nothing to start
    // The location is added after the manager was built, so it has to be looked up at the time of
    // the call.
    f.installations.locations.insert(kChrome, QStringLiteral("/usr/share/applications/google-chrome.desktop"));
    QVERIFY(manager.openExtensionsPage(row(kChrome)));
    // A single entry: the earlier call, which returned false, started nothing.
    QCOMPARE(started, QStringList{"/usr/share/applications/google-chrome.desktop"});
  }

  void scriptApplicationName() {
    RequestFixture f;
    // With no known location the name falls back to a readable one.
    QCOMPARE(f.manager->scriptApplicationName(row(kChrome)), QStringLiteral("Google Chrome"));
    f.installations.locations.insert(kChrome, QStringLiteral("/usr/share/applications/google-chrome.desktop"));
    // Once the desktop entry is known, its file name without folder and ".desktop" is used:
    // "/usr/share/applications/google-chrome.desktop" gives "google-chrome".
    QCOMPARE(f.manager->scriptApplicationName(row(kChrome)), QStringLiteral("google-chrome"));
  }

  void settingsPlaces() {
    RequestFixture f;
    f.manager->openSystemPreferences();
    // Exactly one place is opened, and it is the accessibility one, whatever the general name of
    // the method suggests.
    QCOMPARE(f.opened, (QList<SettingsPlaces::Place>{SettingsPlaces::Place::accessibility}));
  }
};

// Runs the tests with a QCoreApplication, so no display is needed. The test class is declared in
// this source file, which is why the moc output is included after it.
QTEST_GUILESS_MAIN(TestAccessRequest)
#include "tst_accessrequest.moc"
