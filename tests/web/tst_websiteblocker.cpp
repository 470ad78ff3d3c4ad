// The website blocker's active-tab check in virtual time: start, pause,
// resume, stop and domain changes; the check cadence; the compare-and-redirect;
// read failures with the retry and the back-off; the protection status per
// front application; late answers of a superseded run; the diagnostic lines.
#include "support/WebsiteBlockerFixture.h"

#include <QTest>

using namespace WebsiteBlockerTest;

Q_DECLARE_METATYPE(BrowserAutomationExecution)

class WebsiteBlockerTest_ : public QObject {
  Q_OBJECT

 private slots:
  void init() { qunsetenv("KELVO_DEBUG_WEBSITE_BLOCKER"); }
  void cleanup() { qunsetenv("KELVO_DEBUG_WEBSITE_BLOCKER"); }

  // ---------------------------------------------------------------- start, pause, resume, stop

  void startWithoutAValidDomainStops() {
    Fixture f;
    QVERIFY(f.start({"example.com"}));
    QVERIFY(f.start({"", "*.example.com", "   "}));
    QVERIFY(!f.blocker->isBlocking());
    QVERIFY(f.blocker->blockedDomains().isEmpty());
    QCOMPARE(f.blocker->protectionStatus(), Status::inactive());
    QCOMPARE(f.clock.pendingTimerCount(), 0);
  }

  void startMonitorsThenProtectsTheBrowserInFront() {
    Fixture f;
    QVERIFY(f.start({"Example.com", "https://www.news.example.net/path"}));
    QVERIFY(f.blocker->isBlocking());
    QCOMPARE(f.blocker->blockedDomains(), (QSet<QString>{"example.com", "news.example.net"}));
    QCOMPARE(f.posted, (QList<Status>{Status::monitoring("Browser"), Status::monitoring("Safari"),
                                      Status::protectedIn("Safari")}));
    QCOMPARE(f.automation.count(Call::activeTabURL), 1);
    QCOMPARE(f.automation.count(Call::redirectActiveTab), 0);
  }

  void refusedStartKeepsTheDomainsAndResumeTriesAgain() {
    Fixture f;
    f.setPermission(kChrome, Permission::denied());
    f.setPermission(kSafari, Permission::granted());
    f.workspace.setFrontmost(chromePid);
    QVERIFY(!f.start({"example.com"}));
    QVERIFY(!f.blocker->isBlocking());
    QCOMPARE(f.blocker->protectionStatus(),
             Status::unavailable("Chrome", "Turn the Kelvo extension back on in Chrome, on its extensions page.", kChrome));
    QCOMPARE(f.blocker->blockedDomains(), QSet<QString>{"example.com"});
    // Nothing is read; one timer only follows the refusal, to clear its text once its cause is gone.
    QCOMPARE(f.clock.pendingTimerCount(), 1);
    f.clock.advance(3.0);
    QCOMPARE(f.automation.calls.size(), 0);
    QCOMPARE(f.blocker->protectionStatus().kind, Status::Kind::unavailable);

    // A resume lets a refusing browser in front go ahead while another browser is allowed.
    QVERIFY(f.blocker->resumeBlocking());
    f.clock.runPending();
    QVERIFY(f.blocker->isBlocking());
    QVERIFY(f.clock.pendingTimerCount() > 0);
  }

  void resumeWithNothingToDoChangesNothing() {
    Fixture f;
    QVERIFY(f.blocker->resumeBlocking());
    QVERIFY(!f.blocker->isBlocking());
    QCOMPARE(f.clock.pendingTimerCount(), 0);

    QVERIFY(f.start());
    const auto reads = f.automation.count(Call::activeTabURL);
    const auto posts = f.posted.size();
    QVERIFY(f.blocker->resumeBlocking());
    f.clock.runPending();
    QCOMPARE(f.automation.count(Call::activeTabURL), reads);
    QCOMPARE(f.posted.size(), posts);
  }

  void pauseKeepsTheDomainsAndStopsWatching() {
    Fixture f;
    QVERIFY(f.start());
    f.blocker->pauseBlocking();
    QVERIFY(!f.blocker->isBlocking());
    QCOMPARE(f.blocker->protectionStatus(), Status::inactive());
    QCOMPARE(f.blocker->blockedDomains(), QSet<QString>{"example.com"});
    QCOMPARE(f.clock.pendingTimerCount(), 0);

    // Nothing watches any more: no tick, no fast poll, no activation.
    const auto calls = f.automation.calls.size();
    f.activate(chromePid);
    f.clock.advance(10);
    QCOMPARE(f.automation.calls.size(), calls);

    f.blocker->pauseBlocking();  // a second pause is nothing
    QCOMPARE(f.posted.last(), Status::inactive());
    QCOMPARE(f.posted.count(Status::inactive()), 1);

    QVERIFY(f.blocker->resumeBlocking());
    f.clock.runPending();
    QVERIFY(f.blocker->isBlocking());
    QCOMPARE(f.blocker->protectionStatus(), Status::protectedIn("Chrome"));
  }

  void stopForgetsTheDomainsOnce() {
    Fixture f;
    QVERIFY(f.start());
    f.blocker->stopBlocking();
    QVERIFY(f.blocker->blockedDomains().isEmpty());
    QCOMPARE(f.blocker->protectionStatus(), Status::inactive());
    QCOMPARE(f.clock.pendingTimerCount(), 0);
    const auto posts = f.posted.size();
    f.blocker->stopBlocking();
    QCOMPARE(f.posted.size(), posts);
    // With nothing kept a resume has nothing to start.
    QVERIFY(f.blocker->resumeBlocking());
    QVERIFY(!f.blocker->isBlocking());

    // A refused start keeps its domains, so a stop after it still forgets them.
    f.setPermission(kSafari, Permission::notDetermined());
    f.setPermission(kChrome, Permission::notDetermined());
    QVERIFY(!f.start());
    f.blocker->stopBlocking();
    QVERIFY(f.blocker->blockedDomains().isEmpty());
    QCOMPARE(f.blocker->protectionStatus(), Status::inactive());
  }

  void updatingTheDomains() {
    Fixture f;
    // Not blocking: only kept.
    f.blocker->updateBlockedDomains({"a.example", "not a domain"});
    QCOMPARE(f.blocker->blockedDomains(), QSet<QString>{"a.example"});
    QVERIFY(!f.blocker->isBlocking());
    QCOMPARE(f.clock.pendingTimerCount(), 0);

    QVERIFY(f.start({"example.com"}));
    f.blocker->pauseBlocking();
    f.blocker->updateBlockedDomains({"news.example.org"});
    QVERIFY(!f.blocker->isBlocking());
    QCOMPARE(f.clock.pendingTimerCount(), 0);
    QVERIFY(f.blocker->resumeBlocking());
    f.clock.runPending();
    // The kept set is what the resumed run blocks: Safari's tab is sent away.
    QCOMPARE(f.automation.urls(kSafari), QStringList{f.target("news.example.org")});

    // Removing the last domain stops blocking.
    f.blocker->updateBlockedDomains({});
    QVERIFY(!f.blocker->isBlocking());
    QCOMPARE(f.blocker->protectionStatus(), Status::inactive());
    QCOMPARE(f.clock.pendingTimerCount(), 0);
  }

  // ---------------------------------------------------------------- cadence

  void aSupportedBrowserInFrontIsReadEveryFastPoll() {
    Fixture f;
    const double t0 = f.clock.uptime();
    QVERIFY(f.start());
    f.clock.advance(2.0);
    QCOMPARE(Fixture::since(t0, f.automation.times(Call::activeTabURL)),
             (QList<double>{0, 0.2, 0.4, 0.6, 0.8, 1.0, 1.2, 1.4, 1.6, 1.8, 2.0}));

    // Another application in front ends the fast poll.
    f.activate(editorPid);
    const auto reads = f.automation.count(Call::activeTabURL);
    f.clock.advance(5.0);
    QCOMPARE(f.automation.count(Call::activeTabURL), reads);
  }

  void aBrowserThatCameToTheFrontUnannouncedIsReadAtTheNextTick() {
    Fixture f;
    f.workspace.setFrontmost(editorPid);
    const double t0 = f.clock.uptime();
    QVERIFY(f.start());
    f.clock.advance(1.5);
    f.workspace.setFrontmost(chromePid);
    f.clock.advance(1.9);
    // The tick at 2 s reads and starts the fast poll.
    QCOMPARE(Fixture::since(t0, f.automation.times(Call::activeTabURL)), (QList<double>{2.0, 2.2, 2.4, 2.6, 2.8, 3.0, 3.2, 3.4}));
    QVERIFY(f.automation.callsOf(Call::activeTabURL).constLast().bundleID == kChrome);
  }

  void theFastPollRunsWhileASupportedBrowserIsInFront_data() {
    QTest::addColumn<int>("front");  // 0: nothing in front
    QTest::addColumn<bool>("fast");
    QTest::newRow("granted browser") << int(safariPid) << true;
    QTest::newRow("browser refusing Automation") << int(chromePid) << true;
    QTest::newRow("unsupported browser") << int(firefoxPid) << false;
    QTest::newRow("another application") << int(editorPid) << false;
    QTest::newRow("the program itself") << int(ownPid) << false;
    QTest::newRow("nothing") << 0 << false;
  }
  void theFastPollRunsWhileASupportedBrowserIsInFront() {
    QFETCH(int, front);
    QFETCH(bool, fast);
    Fixture f;
    f.setPermission(kChrome, Permission::denied());
    f.workspace.setFrontmost(front ? std::optional<qint32>(front) : std::nullopt);
    QVERIFY(f.start({"example.com"}, true));
    QCOMPARE(f.clock.pendingTimerCount(), fast ? 2 : 1);  // the session tick, and the fast poll
    // A change of front application the desktop did not announce: the next tick catches up.
    f.workspace.setFrontmost(fast ? editorPid : safariPid);
    f.clock.advance(1.0);
    QCOMPARE(f.clock.pendingTimerCount(), fast ? 1 : 2);
  }

  void onlyOneReadIsInFlight() {
    Fixture f;
    f.automation.holding = true;
    QVERIFY(f.start());
    f.clock.advance(3.0);
    f.activate(chromePid);
    QCOMPARE(f.automation.count(Call::activeTabURL), 1);
    f.automation.releaseAll();
    f.clock.runPending();
    // The slot is free again: the next poll reads the browser now in front.
    f.clock.advance(0.2);
    QCOMPARE(f.automation.count(Call::activeTabURL), 2);
    QCOMPARE(f.automation.callsOf(Call::activeTabURL).constLast().bundleID, kChrome);
  }

  // ---------------------------------------------------------------- redirect

  void blockedHostsAreSentToTheLockedPage_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("site");  // empty: left alone
    QTest::newRow("the domain") << "https://example.com/watch?v=1" << "example.com";
    QTest::newRow("www") << "https://www.example.com/" << "example.com";
    QTest::newRow("subdomain") << "https://m.example.com/feed" << "m.example.com";
    QTest::newRow("upper case") << "HTTPS://M.EXAMPLE.COM/" << "m.example.com";
    QTest::newRow("trailing dot") << "https://m.example.com./" << "m.example.com";
    QTest::newRow("page source") << "view-source:https://www.example.com/" << "example.com";
    QTest::newRow("object of the site") << "blob:https://m.example.com/0f1e2d3c" << "m.example.com";
    QTest::newRow("object of no origin") << "blob:null/0f1e2d3c" << "";
    QTest::newRow("file the site stored") << "filesystem:https://m.example.com/temporary/a.html" << "m.example.com";
    QTest::newRow("underscore label") << "https://a_b.example.com/" << "a_b.example.com";
    QTest::newRow("label ending with a hyphen") << "https://x-.example.com/" << "x-.example.com";
    QTest::newRow("label beginning with a hyphen") << "https://-x.example.com/" << "-x.example.com";
    QTest::newRow("IDNA label of a symbol") << "https://xn--ls8h.example.com/" << "xn--ls8h.example.com";
    QTest::newRow("www and dots around such a label") << "https://www.x-.example.com../" << "x-.example.com";
    QTest::newRow("star in a label, as the browser writes it") << "https://a%2Ab.example.com/" << "a%2ab.example.com";
    QTest::newRow("same letters, no dot") << "https://notexample.com/" << "";
    QTest::newRow("parent of the domain") << "https://com/" << "";
    QTest::newRow("not an address") << "about:blank" << "";
  }
  void blockedHostsAreSentToTheLockedPage() {
    QFETCH(QString, address);
    QFETCH(QString, site);
    Fixture f;
    f.automation.setTabs(kSafari, {address});
    QVERIFY(f.start({"example.com"}));
    if (site.isEmpty()) {
      QCOMPARE(f.automation.count(Call::redirectActiveTab), 0);
      QCOMPARE(f.automation.urls(kSafari), QStringList{address});
      return;
    }
    const auto redirects = f.automation.callsOf(Call::redirectActiveTab);
    QCOMPARE(redirects.size(), 1);
    QCOMPARE(redirects[0].target, f.target(site));
    QCOMPARE(redirects[0].expectedURL, address);
    QCOMPARE(f.automation.urls(kSafari), QStringList{f.target(site)});
    QCOMPARE(f.blocker->protectionStatus(), Status::protectedIn("Safari"));
  }

  void aTabThatMovedOnIsLeftAlone() {
    Fixture f;
    f.automation.setTabs(kSafari, {"https://example.com/"});
    f.automation.holding = true;
    QVERIFY(f.start());
    f.automation.releaseNext();  // the read
    f.clock.runPending();
    QCOMPARE(f.automation.count(Call::redirectActiveTab), 1);
    // Nothing reads while the redirect is in flight.
    f.clock.advance(1.0);
    QCOMPARE(f.automation.count(Call::activeTabURL), 1);
    // The user went elsewhere before the redirect arrived.
    f.automation.setActiveURL(kSafari, "https://docs.example.org/");
    f.automation.holding = false;
    f.automation.releaseAll();
    f.clock.runPending();
    QCOMPARE(f.automation.urls(kSafari), QStringList{"https://docs.example.org/"});
    QCOMPARE(f.blocker->protectionStatus(), Status::protectedIn("Safari"));
    // The slot is free again.
    f.clock.advance(0.2);
    QCOMPARE(f.automation.count(Call::activeTabURL), 2);
  }

  void aBlockedPageStillShownIsRedirectedAgain() {
    Fixture f;
    f.automation.setTabs(kSafari, {"https://example.com/"});
    f.automation.activeRedirects[kSafari] = {BrowserAutomationExecution::failure("Safari got an error", -1708),
                                             BrowserAutomationExecution::withOutput(kSkippedOutput)};
    f.automation.listings[kSafari] = {BrowserTabListing{{}, QStringLiteral("no listing")}};  // keeps the sweep out
    QVERIFY(f.start());
    QCOMPARE(f.blocker->protectionStatus(),
             Status::warning("Safari", "Kelvo couldn't redirect the blocked page in Safari."));
    // No back-off after a failed redirect: the next poll reads and redirects again.
    f.clock.advance(0.2);
    QCOMPARE(f.automation.count(Call::redirectActiveTab), 2);
    QCOMPARE(f.blocker->protectionStatus(), Status::protectedIn("Safari"));
    f.clock.advance(0.2);
    QCOMPARE(f.automation.count(Call::redirectActiveTab), 3);
    QCOMPARE(f.automation.urls(kSafari), QStringList{f.target("example.com")});
  }

  void aBlockedTabSkippedAgainAndAgainIsNotProtected() {
    // A page that changes its address between each read and its redirect
    // would be "skipped" for ever while the status said protected.
    Fixture f;
    f.automation.setTabs(kSafari, {"https://example.com/"});
    const auto skipped = BrowserAutomationExecution::withOutput(kSkippedOutput);
    f.automation.activeRedirects[kSafari] = {skipped, skipped, skipped};
    f.automation.listings[kSafari] = {BrowserTabListing{{}, QStringLiteral("no listing")}};  // keeps the sweep out
    QVERIFY(f.start());
    QCOMPARE(f.blocker->protectionStatus(), Status::protectedIn("Safari"));
    f.clock.advance(0.2);
    QCOMPARE(f.blocker->protectionStatus(), Status::protectedIn("Safari"));
    f.clock.advance(0.2);
    QCOMPARE(f.automation.count(Call::redirectActiveTab), 3);
    QCOMPARE(f.blocker->protectionStatus(),
             Status::warning("Safari", "Kelvo couldn't redirect the blocked page in Safari."));
    // The redirect that lands makes it protected again.
    f.clock.advance(0.2);
    QCOMPARE(f.automation.count(Call::redirectActiveTab), 4);
    QCOMPARE(f.automation.urls(kSafari), QStringList{f.target("example.com")});
    QCOMPARE(f.blocker->protectionStatus(), Status::protectedIn("Safari"));
  }

  void aRedirectRefusedByTheBrowserMakesItUnavailable() {
    Fixture f;
    f.automation.setTabs(kSafari, {"https://example.com/"});
    f.automation.activeRedirects[kSafari] = {BrowserAutomationExecution::failure("Not authorized", -1743)};
    QVERIFY(f.start());
    QCOMPARE(f.blocker->protectionStatus(), Status::unavailable("Safari", turnOn("Safari"), kSafari));
  }

  // ---------------------------------------------------------------- read failures

  void failedReadsBackOff() {
    Fixture f(0.1);
    const auto busy = BrowserAutomationExecution::failure("Safari is busy");
    f.automation.activeReads[kSafari] = QList<BrowserAutomationExecution>(10, busy);
    const double t0 = f.clock.uptime();
    QVERIFY(f.start());
    QCOMPARE(f.blocker->protectionStatus(), Status::warning("Safari", mayNotBeBlocked("Safari")));
    f.clock.advance(12.0);
    // Each failed read is tried twice at once; then 0.5, 1, 2, 4 and 4 seconds pass before the next.
    QCOMPARE(Fixture::since(t0, f.automation.times(Call::activeTabURL)).mid(0, 11),
             (QList<double>{0, 0, 0.5, 0.5, 1.5, 1.5, 3.5, 3.5, 7.5, 7.5, 11.5}));
    // The read at 11.5 s succeeded: no more waiting.
    QCOMPARE(f.blocker->protectionStatus(), Status::protectedIn("Safari"));
    QCOMPARE(Fixture::since(t0, f.automation.times(Call::activeTabURL)).mid(11), (QList<double>{11.6, 11.7, 11.8, 11.9, 12.0}));
  }

  void anActivationEndsTheWait() {
    Fixture f(0.1);
    const auto busy = BrowserAutomationExecution::failure("Safari is busy");
    f.automation.activeReads[kSafari] = QList<BrowserAutomationExecution>(8, busy);
    const double t0 = f.clock.uptime();
    QVERIFY(f.start());
    f.clock.advance(3.6);  // three failed reads; the next would wait until 7.5 s
    QCOMPARE(f.automation.count(Call::activeTabURL), 8);
    f.clock.advance(0.4);
    f.activate(safariPid);  // any activation, even of the same browser
    QCOMPARE(Fixture::since(t0, f.automation.times(Call::activeTabURL)).mid(8), (QList<double>{4.0}));
    QCOMPARE(f.blocker->protectionStatus(), Status::protectedIn("Safari"));
  }

  void aResumeStartsTheBackOffAfresh() {
    Fixture f(0.1);
    f.automation.activeReads[kSafari] =
        QList<BrowserAutomationExecution>(10, BrowserAutomationExecution::failure("Safari is busy"));
    const double t0 = f.clock.uptime();
    QVERIFY(f.start());
    f.clock.advance(2.0);  // failed reads at 0, 0.5 and 1.5 s; the next would wait until 3.5 s
    f.blocker->pauseBlocking();
    QVERIFY(f.blocker->resumeBlocking());
    f.clock.advance(1.0);
    // At once, then the short wait of a first failure.
    QCOMPARE(Fixture::since(t0, f.automation.times(Call::activeTabURL)).mid(6), (QList<double>{2.0, 2.0, 2.5, 2.5}));
  }

  void aRetriedReadCountsOnlyItsSecondResult() {
    Fixture f;
    f.automation.activeReads[kSafari] = {BrowserAutomationExecution::failure("Safari is busy")};
    QVERIFY(f.start());
    QCOMPARE(f.automation.count(Call::activeTabURL), 2);
    QVERIFY(!f.posted.contains(Status::warning("Safari", mayNotBeBlocked("Safari"))));
    QCOMPARE(f.blocker->protectionStatus(), Status::protectedIn("Safari"));
    // No wait either.
    f.clock.advance(0.2);
    QCOMPARE(f.automation.count(Call::activeTabURL), 3);
  }

  // Reads of the browser in front that keep failing for 3 s count as a refusal
  // (its extension never answers); reads of a browser whose extension is not
  // connected yet leave that to its grace, and reads that find a window nobody
  // reads leave it to the extension bridge, which judges the tab windows on
  // screen: such a read only warns, and none at all when no tab window is
  // unseen (a window without tabs, or a dialog of a window Kelvo reads, has the focus).
  void readsThatKeepFailingRefuse_data() {
    QTest::addColumn<BrowserAutomationExecution>("failure");
    QTest::addColumn<bool>("tabWindowUnseen");
    QTest::addColumn<Status>("atFirst");
    QTest::addColumn<Status>("after3s");
    const QString unseen = QStringLiteral("Kelvo can't see a Chrome window on screen.");
    const QString cannotRead = QStringLiteral(
        "Kelvo can't read the tabs of Chrome. Turn the Kelvo extension off and on again on its extensions page, or "
        "restart Chrome.");
    // Named for its browser and why, so a refused browser's row stands for it.
    Status unseenWarning = Status::warning("Chrome", unseen);
    unseenWarning.browserBundleID = kChrome;
    unseenWarning.refusal = BrowserRefusal::privateOrOtherProfile;
    QTest::newRow("a window nobody reads") << BrowserAutomationExecution::failure(unseen, AutomationStatusCode::unseenWindow)
                                           << true << unseenWarning << unseenWarning;
    QTest::newRow("an extension that never answers")
        << BrowserAutomationExecution::failure("The extension did not answer in time") << false
        << Status::warning("Chrome", mayNotBeBlocked("Chrome")) << [&] {
             // Its own reason, so every surface names its own fix.
             Status refused = Status::unavailable("Chrome", cannotRead, kChrome);
             refused.refusal = BrowserRefusal::readsFailing;
             return refused;
           }();
    QTest::newRow("not connected yet")
        << BrowserAutomationExecution::failure("The Kelvo extension is not connected in Chrome",
                                               AutomationStatusCode::connectionInvalid)
        << false << Status::warning("Chrome", mayNotBeBlocked("Chrome"))
        << Status::warning("Chrome", mayNotBeBlocked("Chrome"));
    QTest::newRow("a window without tabs in front")
        << BrowserAutomationExecution::failure(unseen, AutomationStatusCode::unseenWindow) << false
        << Status::monitoring("Chrome") << Status::monitoring("Chrome");
  }
  void readsThatKeepFailingRefuse() {
    QFETCH(BrowserAutomationExecution, failure);
    QFETCH(bool, tabWindowUnseen);
    QFETCH(Status, atFirst);
    QFETCH(Status, after3s);
    Fixture f;
    f.workspace.setFrontmost(chromePid);
    if (tabWindowUnseen) f.automation.unseenTabWindows.insert(kChrome, UnseenWindow::privateOrOtherProfile);
    f.automation.activeReads[kChrome] = QList<BrowserAutomationExecution>(20, failure);
    // As a resume: a start would be refused for the unseen window itself.
    QVERIFY(f.start({"example.com"}, true));
    QCOMPARE(f.blocker->protectionStatus(), atFirst);
    f.clock.advance(2.9);  // failed reads at 0, 0.5 and 1.5 s
    QCOMPARE(f.blocker->protectionStatus(), atFirst);
    f.clock.advance(0.7);  // and at 3.5 s
    QCOMPARE(f.blocker->protectionStatus(), after3s);
  }

  // A browser the extension bridge refuses for a tab window nobody reads is
  // told at the next tick, in front or not, with why; one the session keeps
  // away already is not told again, and one let back in reads as before.
  void aBrowserRefusedForAWindowIsTold_data() {
    QTest::addColumn<qint32>("front");
    QTest::newRow("in front") << qint32(chromePid);
    QTest::newRow("beside another browser") << qint32(safariPid);
    QTest::newRow("beside Kelvo") << qint32(ownPid);
  }
  void aBrowserRefusedForAWindowIsTold() {
    QFETCH(qint32, front);
    Fixture f;
    f.workspace.setFrontmost(front);
    QVERIFY(f.start());
    f.automation.unseenWindowRefusals.insert(kChrome, UnseenWindow::privateOrOtherProfile);
    f.clock.advance(1.0);
    Status refused = Status::unavailable(
        "Chrome",
        "Kelvo can't see a Chrome window on screen. If it's a private window, allow the Kelvo extension in private "
        "windows on Chrome's extensions page, or close the private window. If Chrome then turns the extension off, "
        "turn on Developer mode there or restart Chrome. If it belongs to another instance or profile, add the Kelvo "
        "extension there.",
        kChrome);
    refused.refusal = BrowserRefusal::privateOrOtherProfile;
    QVERIFY(f.posted.contains(refused));

    f.posted.clear();
    f.blocker->isBrowserAllowedByAppPolicy = [](const QString& id) { return id != kChrome; };
    f.clock.advance(3.0);
    QVERIFY(!f.posted.contains(refused));
  }

  // Switching applications starts the count afresh; a read that succeeds ends it.
  // A browser refused for failing reads stays refused, for the session, while
  // its reads fail, even when the session keeps it out of the front; a read
  // that answers again (an extension's "not focused" answers too) lets it go,
  // clears its text and asks for the snapshot the session lets it in by.
  void aReadsFailingRefusalLiftsOnceReadsAnswer_data() {
    QTest::addColumn<BrowserAutomationExecution>("answer");
    QTest::newRow("a tab read") << BrowserAutomationExecution::withOutput("https://docs.example.org/");
    QTest::newRow("not focused") << BrowserAutomationExecution::failure("not focused", AutomationStatusCode::unseenWindow);
  }
  void aReadsFailingRefusalLiftsOnceReadsAnswer() {
    QFETCH(BrowserAutomationExecution, answer);
    Fixture f;
    f.workspace.setFrontmost(chromePid);
    f.automation.failingReads.insert(kChrome);
    QVERIFY(f.start());
    f.clock.advance(4.0);
    QCOMPARE(f.blocker->protectionStatus().refusal, BrowserRefusal::readsFailing);
    QCOMPARE(f.blocker->refusalHolding(kChrome), std::optional(BrowserRefusal::readsFailing));
    // The session keeps it away now; it is asked now and then, and still fails.
    f.blocker->isBrowserAllowedByAppPolicy = [](const QString& id) { return id != kChrome; };
    f.activate(editorPid);
    const int refreshes = f.automation.refreshRequests;
    f.clock.advance(30.0);
    QCOMPARE(f.blocker->refusalHolding(kChrome), std::optional(BrowserRefusal::readsFailing));
    QCOMPARE(f.automation.refreshRequests, refreshes);

    f.automation.failingReads.clear();
    f.automation.activeReads[kChrome] = {answer};
    f.clock.advance(5.0);
    QCOMPARE(f.blocker->refusalHolding(kChrome), std::nullopt);
    QCOMPARE(f.automation.refreshRequests, refreshes + 1);
    QCOMPARE(f.blocker->protectionStatus(), Status::monitoring("Browser"));
  }

  void theFailingTimeStartsAfresh() {
    Fixture f;
    f.workspace.setFrontmost(chromePid);
    const auto busy = BrowserAutomationExecution::failure("busy");
    f.automation.activeReads[kChrome] = QList<BrowserAutomationExecution>(12, busy);
    QVERIFY(f.start());
    f.clock.advance(2.0);  // failed at 0, 0.5 and 1.5 s
    f.activate(editorPid);
    f.activate(chromePid);  // failed at 2 s, counted from there
    f.clock.advance(2.0);   // and at 2.5 and 3.5 s
    QCOMPARE(f.blocker->protectionStatus(), Status::warning("Chrome", mayNotBeBlocked("Chrome")));
    f.clock.advance(2.0);  // read at 5.5 s
    QCOMPARE(f.blocker->protectionStatus(), Status::protectedIn("Chrome"));
    QVERIFY(std::none_of(f.posted.cbegin(), f.posted.cend(),
                         [](const Status& s) { return s.kind == Status::Kind::unavailable; }));
  }

  void aRefusedReadIsNotRetried_data() {
    QTest::addColumn<int>("number");
    QTest::newRow("denied") << -1743;
    QTest::newRow("consent needed") << -1744;
  }
  void aRefusedReadIsNotRetried() {
    QFETCH(int, number);
    Fixture f;
    f.automation.activeReads[kSafari] = {BrowserAutomationExecution::failure("Not authorized", number)};
    QVERIFY(f.start());
    QCOMPARE(f.automation.count(Call::activeTabURL), 1);
    QCOMPARE(f.blocker->protectionStatus(), Status::unavailable("Safari", turnOn("Safari"), kSafari));
  }

  // ---------------------------------------------------------------- status per front application

  void unsupportedBrowserWarningComesAndGoes() {
    Fixture f;
    QVERIFY(f.start());
    f.activate(firefoxPid);
    QCOMPARE(f.blocker->protectionStatus(), Status::warning("Firefox", switchBrowser("Firefox")));
    // The program's own window changes nothing.
    f.activate(ownPid);
    QCOMPARE(f.blocker->protectionStatus(), Status::warning("Firefox", switchBrowser("Firefox")));
    f.activate(editorPid);
    QCOMPARE(f.blocker->protectionStatus(), Status::monitoring("Browser"));
    f.activate(firefoxPid);
    f.workspace.setFrontmost(std::nullopt);  // nothing in front
    f.clock.advance(1.0);
    QCOMPARE(f.blocker->protectionStatus(), Status::monitoring("Browser"));
    // An unsupported browser that is not installed still warns: the whole table counts.
    f.workspace.add(21, "org.torproject.torbrowser", "Tor Browser");
    f.activate(21);
    QCOMPARE(f.blocker->protectionStatus(), Status::warning("Tor Browser", switchBrowser("Tor Browser")));
  }

  void theProgramWithoutADesktopIdKeepsTheSwitchWarning() {
    Fixture f;
    f.workspace.add(ownPid, "", "Kelvo");  // run from a folder no desktop entry names
    QVERIFY(f.start());
    f.activate(firefoxPid);
    f.activate(ownPid);
    f.clock.advance(2.0);
    QCOMPARE(f.blocker->protectionStatus(), Status::warning("Firefox", switchBrowser("Firefox")));
  }

  void otherWarningsStayWhenANonBrowserComesToTheFront() {
    Fixture f;
    f.automation.activeReads[kSafari] = {BrowserAutomationExecution::failure("Not authorized", -1743)};
    QVERIFY(f.start());
    f.activate(editorPid);
    QCOMPARE(f.blocker->protectionStatus(), Status::unavailable("Safari", turnOn("Safari"), kSafari));
  }

  void aBrowserWithoutAutomation_data() {
    QTest::addColumn<std::optional<Permission>>("status");  // none: not in the snapshot
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<Status>("expected");
    QTest::addColumn<int>("refreshes");
    const QString notAllowed =
        "Websites aren't blocked in Chrome. Add and connect the Kelvo extension in Chrome in Kelvo Settings to block them.";
    const Status mayNot = Status::warning("Chrome", mayNotBeBlocked("Chrome"));
    QTest::newRow("not determined") << std::optional(Permission::notDetermined()) << true
                                    << Status::warning("Chrome", notAllowed) << 1;
    QTest::newRow("denied") << std::optional(Permission::denied()) << true
                            << Status::unavailable("Chrome", turnOn("Chrome"), kChrome) << 1;
    QTest::newRow("not running") << std::optional(Permission::notRunning()) << true << mayNot << 1;
    QTest::newRow("unknown") << std::optional(Permission::unknown(-600)) << true << mayNot << 1;
    QTest::newRow("not in the snapshot") << std::optional<Permission>() << true << mayNot << 1;
    QTest::newRow("denied, not loaded") << std::optional(Permission::denied()) << false << mayNot << 0;
    QTest::newRow("not determined, not loaded") << std::optional(Permission::notDetermined()) << false << mayNot << 0;
  }
  void aBrowserWithoutAutomation() {
    QFETCH(std::optional<Permission>, status);
    QFETCH(bool, loaded);
    QFETCH(Status, expected);
    QFETCH(int, refreshes);
    Fixture f;
    QVERIFY(f.start());
    if (status)
      f.setPermission(kChrome, *status);
    else
      f.automation.snapshot.supportedBrowsers.removeLast();
    f.automation.snapshot.hasLoaded = loaded;
    const int before = f.automation.refreshRequests;
    f.activate(chromePid);
    QCOMPARE(f.blocker->protectionStatus(), expected);
    QCOMPARE(f.automation.refreshRequests - before, refreshes);
    QCOMPARE(f.automation.count(Call::activeTabURL), 1);  // Safari's at the start only
    // The same answer again changes nothing and asks for nothing.
    const auto posts = f.posted.size();
    f.clock.advance(2.0);
    QCOMPARE(f.posted.size(), posts);
    QCOMPARE(f.automation.refreshRequests - before, refreshes);
  }

  void aBrowserTheSessionBlocksIsNotRead() {
    Fixture f;
    QStringList asked;
    f.blocker->isBrowserAllowedByAppPolicy = [&](const QString& id) {
      asked << id;
      return id != "google-chrome.desktop";
    };
    QVERIFY(f.start());
    f.activate(chromePid);
    QCOMPARE(f.blocker->protectionStatus(), Status::monitoring("Browser"));
    QCOMPARE(f.automation.count(Call::activeTabURL), 1);
    // Asked by the table's id and by the desktop's.
    QVERIFY(asked.contains(kChrome));
    QVERIFY(asked.contains("google-chrome.desktop"));
    const auto posts = f.posted.size();
    f.clock.advance(1.0);
    QCOMPARE(f.posted.size(), posts);

    // Refused by the table's id alone (a browser that refused Automation).
    f.blocker->isBrowserAllowedByAppPolicy = [](const QString& id) { return id != kSafari; };
    f.activate(safariPid);
    QCOMPARE(f.automation.count(Call::activeTabURL), 1);
  }

  void theStatusNamesEachBrowserAsItIsRead() {
    Fixture f;
    QVERIFY(f.start());
    f.activate(chromePid);
    QCOMPARE(f.posted.mid(3), (QList<Status>{Status::monitoring("Chrome"), Status::protectedIn("Chrome")}));
    // A warning about the browser being read stays until the read answers.
    f.automation.holding = true;
    f.automation.activeReads[kChrome] = QList<BrowserAutomationExecution>(2, BrowserAutomationExecution::failure("busy"));
    f.clock.advance(0.2);
    f.automation.releaseAll();
    f.clock.runPending();
    f.automation.releaseAll();
    f.clock.runPending();
    QCOMPARE(f.blocker->protectionStatus(), Status::warning("Chrome", mayNotBeBlocked("Chrome")));
    f.clock.advance(0.6);
    QCOMPARE(f.automation.heldCount(), 1);
    QCOMPARE(f.blocker->protectionStatus(), Status::warning("Chrome", mayNotBeBlocked("Chrome")));
  }

  void eachValueIsPostedOnce() {
    Fixture f;
    QVERIFY(f.start());
    f.clock.advance(3.0);  // many reads, all protected
    QCOMPARE(f.posted.count(Status::protectedIn("Safari")), 1);
    f.activate(firefoxPid);
    f.activate(firefoxPid);
    f.clock.advance(2.0);
    QCOMPARE(f.posted.count(Status::warning("Firefox", switchBrowser("Firefox"))), 1);
  }

  // ---------------------------------------------------------------- superseded runs

  void lateAnswersOfAPausedRunAreDropped_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("failing");
    QTest::newRow("blocked address") << "https://example.com/" << false;
    QTest::newRow("failed read") << "https://example.com/" << true;
  }
  void lateAnswersOfAPausedRunAreDropped() {
    QFETCH(QString, address);
    QFETCH(bool, failing);
    Fixture f;
    f.automation.setTabs(kSafari, {address});
    if (failing) f.automation.activeReads[kSafari] = {BrowserAutomationExecution::failure("busy")};
    f.automation.holding = true;
    QVERIFY(f.start());
    f.blocker->pauseBlocking();
    f.automation.releaseAll();
    f.clock.runPending();
    QCOMPARE(f.blocker->protectionStatus(), Status::inactive());
    QCOMPARE(f.automation.count(Call::redirectActiveTab), 0);
    QCOMPARE(f.automation.count(Call::activeTabURL), 1);  // no retry either

    // A resume reads afresh at once.
    QVERIFY(f.blocker->resumeBlocking());
    QCOMPARE(f.automation.count(Call::activeTabURL), 2);
  }

  // Whatever was in flight when a run ended never acts: no status, no further
  // request, no diagnostic line; and both slots are free for the next run.
  void lateAnswersAfterTheRunEnds_data() {
    QTest::addColumn<QString>("inFlight");
    QTest::addColumn<QString>("ending");
    for (const char* inFlight : {"read", "retried read", "redirect", "sweep redirect"})
      for (const char* ending : {"pause", "stop", "refused start", "destruction"})
        QTest::addRow("%s, %s", inFlight, ending) << QString(inFlight) << QString(ending);
  }
  void lateAnswersAfterTheRunEnds() {
    QFETCH(QString, inFlight);
    QFETCH(QString, ending);
    qputenv("KELVO_DEBUG_WEBSITE_BLOCKER", "1");
    Fixture f;
    // The sweep's first redirect is of a tab behind the active one, so it would land.
    f.automation.setTabs(kSafari, {"https://example.com/", "https://m.example.com/"}, 1);
    if (inFlight == "retried read") f.automation.activeReads[kSafari] = {BrowserAutomationExecution::failure("busy")};
    f.automation.holding = true;
    QVERIFY(f.start());
    // Held: the read of the tab in front, then the sweep's listing.
    if (inFlight != "read") {
      f.automation.releaseNext();
      f.clock.runPending();
    }
    if (inFlight == "sweep redirect") {
      f.automation.releaseNext();
      f.clock.runPending();
    }
    QCOMPARE(f.automation.heldCount(), 2);

    if (ending == "pause") {
      f.blocker->pauseBlocking();
    } else if (ending == "stop") {
      f.blocker->stopBlocking();
    } else if (ending == "refused start") {
      f.automation.snapshot.hasLoaded = false;
      for (auto& entry : f.automation.snapshot.supportedBrowsers) entry.status = Permission::notDetermined();
      QVERIFY(!f.blocker->startBlocking({"example.com"}, false));
    } else {
      f.blocker.reset();
    }
    const auto calls = f.automation.calls.size();
    const auto posts = f.posted.size();
    const auto lines = f.lines.size();
    f.automation.holding = false;
    f.automation.releaseAll();
    f.clock.advance(10.0);
    QCOMPARE(f.automation.calls.size(), calls);
    QCOMPARE(f.posted.size(), posts);
    QCOMPARE(f.lines.size(), lines);
    if (!f.blocker) return;

    if (ending == "refused start") {
      f.automation.snapshot.hasLoaded = true;
      for (auto& entry : f.automation.snapshot.supportedBrowsers) entry.status = Permission::granted();
    }
    const int reads = f.automation.count(Call::activeTabURL);
    const int listings = f.automation.count(Call::allTabs);
    QVERIFY(ending == "stop" ? f.blocker->startBlocking({"example.com"}, false) : f.blocker->resumeBlocking());
    QCOMPARE(f.automation.count(Call::activeTabURL), reads + 1);
    QCOMPARE(f.automation.count(Call::allTabs), listings + 1);
  }

  void aRedirectAnsweringAfterAStopChangesNothing() {
    Fixture f;
    f.automation.setTabs(kSafari, {"https://example.com/"});
    f.automation.activeRedirects[kSafari] = {BrowserAutomationExecution::failure("Not authorized", -1743)};
    f.automation.holding = true;
    QVERIFY(f.start());
    f.automation.releaseNext();
    f.clock.runPending();
    QCOMPARE(f.automation.count(Call::redirectActiveTab), 1);
    f.blocker->stopBlocking();
    f.automation.releaseAll();
    f.clock.runPending();
    QCOMPARE(f.blocker->protectionStatus(), Status::inactive());
  }

  void aRefusedRestartDropsTheRunningRead() {
    Fixture f;
    f.automation.holding = true;
    QVERIFY(f.start());
    // Started again while a read is in flight, and refused this time.
    f.automation.snapshot.supportedBrowsers.clear();
    QVERIFY(!f.start({"example.com"}));
    f.automation.releaseAll();
    f.clock.runPending();
    QCOMPARE(f.blocker->protectionStatus().kind, Status::Kind::unavailable);
    QCOMPARE(f.clock.pendingTimerCount(), 0);
  }

  void aStartWhileOnKeepsTheRunningRead() {
    Fixture f;
    f.automation.setTabs(kSafari, {"https://example.net/"});
    f.automation.holding = true;
    QVERIFY(f.start({"example.com"}));
    QVERIFY(f.start({"example.net"}));  // the same run, new domains
    QCOMPARE(f.automation.count(Call::activeTabURL), 1);
    f.automation.releaseAll();
    f.clock.runPending();
    QCOMPARE(f.automation.count(Call::redirectActiveTab), 1);
  }

  void aDestroyedBlockerIgnoresLateAnswers() {
    Fixture f;
    f.automation.setTabs(kSafari, {"https://example.com/"});
    f.automation.holding = true;
    QVERIFY(f.start());
    f.blocker.reset();
    f.automation.releaseAll();
    f.clock.advance(2.0);
    QCOMPARE(f.automation.count(Call::redirectActiveTab), 0);
  }

  // ---------------------------------------------------------------- diagnostics

  void debugLinesNeedTheSwitchSetToOne_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("on");
    QTest::newRow("unset") << QByteArray() << false;
    QTest::newRow("true") << QByteArray("true") << false;
    QTest::newRow("0") << QByteArray("0") << false;
    QTest::newRow("1") << QByteArray("1") << true;
  }
  void debugLinesNeedTheSwitchSetToOne() {
    QFETCH(QByteArray, value);
    QFETCH(bool, on);
    if (!value.isNull()) qputenv("KELVO_DEBUG_WEBSITE_BLOCKER", value);
    Fixture f;
    f.automation.setTabs(kSafari, {"https://www.example.com/watch?v=secret#t=1"});
    QVERIFY(f.start({"example.com", "b.example"}));
    f.blocker->pauseBlocking();
    QVERIFY(f.blocker->resumeBlocking());
    f.clock.runPending();
    f.blocker->stopBlocking();
    if (!on) {
      QVERIFY(f.lines.isEmpty());
      return;
    }
    // The sweep's own lines are checked with the sweep.
    const QStringList lines = f.lines.filter(QRegularExpression("^\\[WebsiteBlocker\\] (?!sweep )"));
    // Addresses appear without their query or fragment.
    const QStringList expected{
        "[WebsiteBlocker] blocking started domains=b.example, example.com",
        "[WebsiteBlocker] lockedPageURL=" + f.pageAddress + " activePollInterval=0.2",
        "[WebsiteBlocker] Safari url=https://www.example.com/watch",
        "[WebsiteBlocker] blocked in Safari url=https://www.example.com/watch",
        "[WebsiteBlocker] paused",
        "[WebsiteBlocker] blocking started domains=b.example, example.com",
        "[WebsiteBlocker] lockedPageURL=" + f.pageAddress + " activePollInterval=0.2",
        "[WebsiteBlocker] resumed",
        "[WebsiteBlocker] Safari url=" + f.pageAddress,
        "[WebsiteBlocker] blocking stopped",
    };
    QCOMPARE(lines, expected);
  }
};

QTEST_GUILESS_MAIN(WebsiteBlockerTest_)
#include "tst_websiteblocker.moc"
