// The all-tabs sweep in virtual time: which browsers it lists, what it
// redirects, its pacing (5 s, or 1.6 s after a request), one sweep at a time,
// and a sweep that a pause cuts short.
#include "support/WebsiteBlockerFixture.h"

#include <QTest>

using namespace WebsiteBlockerTest;

namespace {

// Keeps the order of the calls and any duplicates, so a comparison checks the sequence in which
// browsers were asked, not just which ones.
QStringList bundleIDs(const QList<FakeBrowserAutomation::Call>& calls) {
  QStringList out;
  for (const auto& call : calls) out << call.bundleID;
  return out;
}

// Matches by substring. The text covers both the per-tab lines and the closing summary of a sweep,
// and leaves out whatever else the blocker logs.
QStringList sweepLines(const QStringList& lines) { return lines.filter("[WebsiteBlocker] sweep "); }

}  // namespace

// Time moves only when a test advances the fixture's clock, so sweep times can be compared as
// exact numbers counted from t0. A sweep over the fixture's Safari and Chrome makes two allTabs
// calls, which is why times come in pairs such as 0, 0, 5, 5. With holding set, the fake keeps its
// answers back until they are released, which lets a test act in the middle of a sweep.
class WebsiteBlockerSweepTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs init before each test function and data row, and cleanup after it even when it
  // failed, so the variable is set before a Fixture is built and doesn't outlive the test.
  void init() { qputenv("KELVO_DEBUG_WEBSITE_BLOCKER", "1"); }
  void cleanup() { qunsetenv("KELVO_DEBUG_WEBSITE_BLOCKER"); }

  void sweepsEveryGrantedRunningBrowserAtOnce() {
    Fixture f;
    // Brave is granted but not running, and Canary, added below, is running but denied. Each
    // misses one of the two conditions, so neither may be listed.
    f.automation.snapshot.supportedBrowsers.prepend({browser("com.brave.Browser"), Permission::granted()});  // not running
    f.automation.snapshot.supportedBrowsers.append({browser("com.google.Chrome.canary"), Permission::denied()});
    f.workspace.add(13, "google-chrome-canary.desktop");
    f.automation.setTabs(kSafari, {"https://example.com/a", "https://news.example.org/", "https://m.example.com/?q=1"},
                         1);
    f.automation.setTabs(kChrome, {"https://www.example.com/"});
    QVERIFY(f.start({"example.com"}));

    // Browsers are listed in snapshot order, Safari before Chrome.
    QCOMPARE(bundleIDs(f.automation.callsOf(Call::allTabs)), (QStringList{kSafari, kChrome}));
    const auto redirects = f.automation.callsOf(Call::redirectTab);
    QCOMPARE(redirects.size(), 3);
    QCOMPARE(redirects[0].target, f.target("example.com"));
    QCOMPARE(redirects[1].target, f.target("m.example.com"));
    QCOMPARE(redirects[2].bundleID, kChrome);
    QCOMPARE(redirects[2].target, f.target("example.com"));
    QCOMPARE(f.automation.urls(kSafari),
             (QStringList{f.target("example.com"), "https://news.example.org/", f.target("m.example.com")}));
    // The logged address loses its query: "?q=1" is gone from the second line. The summary counts
    // the tabs looked at, three in Safari and one in Chrome, and shows 0 ms because the clock
    // never moved.
    QCOMPARE(sweepLines(f.lines), (QStringList{
                                      "[WebsiteBlocker] sweep blocked in Safari url=https://example.com/a",
                                      "[WebsiteBlocker] sweep blocked in Safari url=https://m.example.com/",
                                      "[WebsiteBlocker] sweep blocked in Chrome url=https://www.example.com/",
                                      "[WebsiteBlocker] sweep browsers=2 tabs=4 redirected=3 ms=0",
                                  }));
    // The sweep never speaks for the browser in front.
    QCOMPARE(f.posted, (QList<Status>{Status::monitoring("Browser"), Status::monitoring("Safari"),
                                      Status::protectedIn("Safari")}));
  }

  void theNextSweepIsDueFiveSecondsAfterTheLastStarted() {
    Fixture f;
    const double t0 = f.clock.uptime();
    QVERIFY(f.start());
    // Stops half a second past the sweep at 10 s, so that one is included and any extra sweep in
    // between would show up.
    f.clock.advance(10.5);
    // The start's own request was used by the start's sweep.
    QCOMPARE(Fixture::since(t0, f.automation.times(Call::allTabs)), (QList<double>{0, 0, 5, 5, 10, 10}));
  }

  void aSweepWithNothingToListStillCounts() {
    Fixture f;
    // Chrome is granted but not running and Safari is running but denied. The start is allowed on
    // Chrome's grant, yet there is no browser to list.
    f.workspace.remove(chromePid);
    f.setPermission(kSafari, Permission::denied());
    f.workspace.setFrontmost(editorPid);
    const double t0 = f.clock.uptime();
    QVERIFY(f.start());
    QCOMPARE(f.automation.count(Call::allTabs), 0);
    QVERIFY(sweepLines(f.lines).isEmpty());
    f.clock.advance(1.0);
    // Chrome appears at 1 s but is listed only at 5 s. Had the empty sweep at 0 not counted as
    // one, Chrome would have been picked up at an earlier check.
    f.workspace.add(chromePid, "google-chrome.desktop");
    f.clock.advance(4.5);
    QCOMPARE(Fixture::since(t0, f.automation.times(Call::allTabs)), (QList<double>{5}));
  }

  void anotherSupportedBrowserInFrontAsksForASweep() {
    Fixture f;
    const double t0 = f.clock.uptime();
    QVERIFY(f.start());
    f.clock.advance(2.0);
    f.activate(chromePid);  // 2 s after the last sweep: its own due check starts one
    QCOMPARE(Fixture::since(t0, f.automation.times(Call::allTabs)), (QList<double>{0, 0, 2, 2}));
    f.clock.advance(1.0);
    f.activate(chromePid);  // the same browser again asks for nothing
    f.activate(editorPid);  // nor does an application that is no browser
    // This reaches 7 s, five seconds after the sweep at 2 s. A request from either activation at 3
    // s would have brought a sweep before that.
    f.clock.advance(4.0);
    QCOMPARE(Fixture::since(t0, f.automation.times(Call::allTabs)), (QList<double>{0, 0, 2, 2, 7, 7}));
  }

  void aRequestWaitsForTheMinimumSpacing() {
    // The short interval divides 1.6 evenly, so the sweep falls on the spacing limit itself and
    // isn't put off to a later tick.
    Fixture f(0.2, 0.2);  // a due check every 0.2 s
    const double t0 = f.clock.uptime();
    QVERIFY(f.start());
    f.clock.advance(1.0);
    // Only 1 s after the first sweep, so the request is kept and not dropped. The check at 1.6 s
    // then serves it.
    f.activate(chromePid);
    QCOMPARE(f.automation.count(Call::allTabs), 2);
    f.clock.advance(0.8);
    QCOMPARE(Fixture::since(t0, f.automation.times(Call::allTabs)), (QList<double>{0, 0, 1.6, 1.6}));
  }

  void aChangedActiveAddressAsksForASweep() {
    Fixture f;
    const double t0 = f.clock.uptime();
    QVERIFY(f.start());
    f.clock.advance(0.5);
    f.automation.setActiveURL(kSafari, "https://docs.example.org/next");
    f.clock.advance(1.0);  // read at 0.6; the tick at 1 s is too early
    QCOMPARE(f.automation.count(Call::allTabs), 2);
    // The request has been waiting since 0.6 s and the spacing ended at 1.6 s, but a sweep begins
    // only at a due check, which here is the tick at 2 s.
    f.clock.advance(0.5);
    QCOMPARE(Fixture::since(t0, f.automation.times(Call::allTabs)), (QList<double>{0, 0, 2, 2}));
  }

  void changedDomainsAskForASweep() {
    Fixture f;
    f.automation.setTabs(kChrome, {"https://video.example.net/"});
    const double t0 = f.clock.uptime();
    QVERIFY(f.start({"example.com"}));
    f.clock.advance(2.5);
    // The spacing is long over at 2.5 s, yet the update only records a request and the tick at 3 s
    // starts the sweep. Chrome isn't in front, so its tab can be redirected only by a sweep that
    // uses the new list.
    f.blocker->updateBlockedDomains({"example.com", "example.net"});
    f.clock.advance(0.5);
    QCOMPARE(Fixture::since(t0, f.automation.times(Call::allTabs)), (QList<double>{0, 0, 3, 3}));
    QCOMPARE(f.automation.urls(kChrome), QStringList{f.target("video.example.net")});
  }

  void oneSweepAtATimeAndARequestStaysPending() {
    Fixture f;
    f.automation.holding = true;
    const double t0 = f.clock.uptime();
    QVERIFY(f.start());
    f.clock.advance(1.0);
    f.activate(chromePid);  // asks for a sweep while one runs
    f.clock.advance(1.5);
    // Browsers are listed one after another: Chrome isn't asked until Safari has answered.
    QCOMPARE(f.automation.count(Call::allTabs), 1);
    // Holding ends before the release, so the calls that follow from the released answers are
    // answered at once and the sweep can finish.
    f.automation.holding = false;
    f.automation.releaseAll();
    f.clock.runPending();
    QCOMPARE(sweepLines(f.lines).size(), 1);  // the summary
    // The request made meanwhile starts the next sweep at the next due check, before 5 s.
    f.clock.advance(0.5);
    // Safari was listed at 0 and Chrome at 2.5 s, when the answer came. The next sweep at 3 s
    // shows that the spacing is measured from the start of a sweep: counted from its end at 2.5 s,
    // 3 s would be too early.
    QCOMPARE(Fixture::since(t0, f.automation.times(Call::allTabs)), (QList<double>{0, 2.5, 3, 3}));
  }

  void theSummaryCountsTheTimeTaken() {
    Fixture f;
    f.automation.holding = true;
    QVERIFY(f.start());
    f.clock.advance(0.25);
    f.automation.holding = false;
    f.automation.releaseAll();
    f.clock.runPending();
    QCOMPARE(sweepLines(f.lines), QStringList{"[WebsiteBlocker] sweep browsers=2 tabs=2 redirected=0 ms=250"});
  }

  void aTabThatChangedOrFailedIsPassedOver() {
    Fixture f;
    f.automation.setTabs(kSafari, {"https://news.example.org/", "https://example.com/1", "https://example.com/2",
                                   "https://example.com/3"});
    // Queues one failure, which the first redirect in Safari uses up.
    f.automation.tabRedirects[kSafari] = {BrowserAutomationExecution::failure("Safari got an error", -1728)};
    f.automation.holding = true;
    QVERIFY(f.start());
    // Holding stays on, so the redirects that follow from the listing are held in turn. That
    // leaves the gap in which the tab below can change.
    f.automation.releaseAll();  // the read and the listing
    f.clock.runPending();
    // The second blocked tab moves on before its redirect.
    f.automation.browsers[kSafari].tabs[2].url = "https://docs.example.org/";
    f.automation.holding = false;
    f.automation.releaseAll();
    f.clock.runPending();
    // Three redirects are tried. The first fails, the second finds another address in its tab and
    // leaves it alone, and the third works. Only that one is logged and counted, and the sweep
    // doesn't stop at the first failure.
    QCOMPARE(f.automation.count(Call::redirectTab), 3);
    QCOMPARE(f.automation.urls(kSafari), (QStringList{"https://news.example.org/", "https://example.com/1",
                                                      "https://docs.example.org/", f.target("example.com")}));
    QCOMPARE(sweepLines(f.lines), (QStringList{"[WebsiteBlocker] sweep blocked in Safari url=https://example.com/3",
                                               "[WebsiteBlocker] sweep browsers=2 tabs=5 redirected=1 ms=0"}));
    QCOMPARE(f.blocker->protectionStatus(), Status::protectedIn("Safari"));
  }

  void aFailedListingIsSkipped() {
    Fixture f;
    f.automation.listings[kSafari] = {BrowserTabListing{{}, QStringLiteral("Not authorized")}};
    f.automation.setTabs(kChrome, {"https://example.com/"});
    QVERIFY(f.start());
    // Safari still counts among the two browsers but adds no tabs, and the sweep goes on to
    // Chrome.
    QCOMPARE(sweepLines(f.lines), (QStringList{"[WebsiteBlocker] sweep could not list Safari tabs",
                                               "[WebsiteBlocker] sweep blocked in Chrome url=https://example.com/",
                                               "[WebsiteBlocker] sweep browsers=2 tabs=1 redirected=1 ms=0"}));
    QCOMPARE(f.blocker->protectionStatus(), Status::protectedIn("Safari"));
  }

  void aPauseCutsTheSweepShort_data() {
    QTest::addColumn<int>("releasedBeforePause");  // answers let through before the pause
    QTest::newRow("while listing") << 0;
    // Two answers, the read of the active tab and Safari's listing, bring the sweep to its first
    // redirect.
    QTest::newRow("while redirecting") << 2;
  }
  void aPauseCutsTheSweepShort() {
    QFETCH(int, releasedBeforePause);
    Fixture f;
    f.automation.setTabs(kSafari, {"https://news.example.org/", "https://example.com/1", "https://example.com/2"});
    f.automation.holding = true;
    QVERIFY(f.start());
    for (int i = 0; i < releasedBeforePause; ++i) f.automation.releaseNext();
    f.clock.runPending();
    // Taken just before the pause, because in the second row one redirect is already on its way
    // and can't be called back.
    const int redirectsBefore = f.automation.count(Call::redirectTab);
    f.blocker->pauseBlocking();
    f.automation.releaseAll();
    f.clock.runPending();
    // A second round lets through calls that the first round's answers might have led to, so a
    // sweep that wrongly carried on would show in the counts below.
    f.automation.releaseAll();
    f.clock.runPending();
    QCOMPARE(f.automation.count(Call::redirectTab), redirectsBefore);
    // Chrome was never listed, and the cut sweep writes no summary.
    QCOMPARE(f.automation.count(Call::allTabs), 1);
    QVERIFY(sweepLines(f.lines).filter("sweep browsers=").isEmpty());

    // Resuming sweeps afresh at once, however recent the cut sweep was.
    QVERIFY(f.blocker->resumeBlocking());
    // The clock hasn't moved since the start, so neither the 5 s nor the 1.6 s wait applies after
    // a resume. Only one listing is added because answers are still held.
    QCOMPARE(f.automation.count(Call::allTabs), 2);
  }
};

QTEST_GUILESS_MAIN(WebsiteBlockerSweepTest)
#include "tst_websiteblockersweep.moc"
