// Routing of the website blocker's requests: Safari's sources, Chromium-family
// sources by application name, or per-process scripting.
#include "platform/fake/FakeBrowserScriptHost.h"
#include "support/TestSupport.h"
#include "web/ChromeAutomation.h"
#include "web/PermissionsManager.h"
#include "web/LiveBrowserAutomation.h"
#include "web/SafariAutomation.h"
#include "web/ScriptExecutor.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

namespace {

using Row = PermissionsManager::AutomationBrowser;
using Browser = FakeScriptingBrowser;
using Execution = BrowserAutomationExecution;

// Listing text is built with these two: US stands between the fields of one tab and RS between
// tabs, so "7 US 1 US address RS 7 US 2 US address" reads as tabs 1 and 2 of window 7.
const QChar RS(0x1E);
const QChar US(0x1F);

// Runs the event loop until the condition holds or the limit passes. The condition is asked once
// more on the way out, so one that became true in the last pass still counts.
bool waitFor(const std::function<bool()>& done, int limitMs = 5000) {
  QElapsedTimer elapsed;
  elapsed.start();
  QTimer bound;
  // WaitForMoreEvents sleeps until something arrives. Without this timer a request that never
  // answers would leave the loop asleep, and the elapsed time would not be looked at again.
  bound.start(limitMs);
  while (!done() && elapsed.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return done();
}

// The lookup is dereferenced unchecked, so the bundle ID must be one the supported list contains.
Row row(const char* bundleID) { return *PermissionsManager::supportedAutomationBrowser(QString::fromUtf8(bundleID)); }

// The active tab is an index from zero into the given tabs, not a tab ID: with tabs 21 and 22,
// passing 1 makes 22 the active one.
Browser::Window window(qint64 id, std::vector<std::pair<qint64, QString>> tabs, int activeTab = 0) {
  Browser::Window w;
  w.id = QVariant::fromValue(id);
  for (const auto& [tabID, url] : tabs) {
    Browser::Tab t;
    t.id = QVariant::fromValue(tabID);
    t.url = url;
    w.tabs.push_back(t);
  }
  w.activeTab = activeTab;
  return w;
}

// Member order matters here. The executor is built from the host and the platform's clock, and the
// automation from the executor and host, so those come first and are destroyed last. The
// permission callbacks capture this fixture's address, so it must stay where it was built.
struct Fixture {
  TestSupport::FakePlatform platform;
  FakeBrowserScriptHost host;
  BrowserAppleScriptExecutor executor{host, *platform.clock, [](const QString&) {}};
  bool refreshing = false;
  // One entry per refresh asked for, holding the delay that was passed. Recording does not set the
  // refreshing flag; tests set that themselves.
  QList<quint64> refreshRequests;
  BrowserPermissionSnapshotState snapshot;
  // The name callback adds " (installed)" so that a script shows whether its application name came
  // from this callback or straight from the browser's row.
  LiveBrowserAutomation automation{
      executor, host,
      LiveBrowserAutomation::Permissions{[this] { return snapshot; }, [this] { return refreshing; },
                                         [this](quint64 delay) { refreshRequests.append(delay); },
                                         [](const Row& browser) { return browser.applicationName + " (installed)"; }}};
  std::vector<BrowserProcessInfo> processes;

  // Adds to the processes already listed and hands the whole list to the host again. The browser
  // starts without windows; the caller keeps the shared pointer to fill them in and to read the
  // writes afterwards. Passing false for regular makes a helper process.
  std::shared_ptr<Browser> addProcess(qint32 processID, const QString& bundleID, bool regular = true) {
    auto browser = std::make_shared<Browser>();
    processes.push_back({processID, bundleID, false, regular});
    host.setProcesses(processes);
    host.setScriptingApplication(processID, browser);
    return browser;
  }

  // The callback writes to a local by reference. That local outlives the request because wait()
  // returns only once it is filled, and ends the program otherwise.
  Execution activeTabURL(const Row& browser) {
    std::optional<Execution> result;
    automation.activeTabURL(browser, [&](Execution e) { result = e; });
    return wait(result);
  }
  Execution redirectActiveTab(const Row& browser, const QString& target, const QString& expected) {
    std::optional<Execution> result;
    automation.redirectActiveTab(browser, target, expected, [&](Execution e) { result = e; });
    return wait(result);
  }
  BrowserTabListing allTabs(const Row& browser) {
    std::optional<BrowserTabListing> result;
    automation.allTabs(browser, [&](BrowserTabListing listing) { result = listing; });
    return wait(result);
  }
  Execution redirectTab(const BrowserTab& tab, const Row& browser, const QString& target) {
    std::optional<Execution> result;
    automation.redirectTab(tab, browser, target, [&](Execution e) { result = e; });
    return wait(result);
  }

  template <class T>
  static T wait(std::optional<T>& result) {
    // A result must never arrive before the request returns.
    if (result) qFatal("result delivered inside the request");
    if (!waitFor([&] { return result.has_value(); })) qFatal("no result");
    return *result;
  }
};

}  // namespace

// Each test builds its own fixture and reads the route from two records of the host: scripts()
// grows when a source is run, connectedProcesses() when a process is addressed directly. An empty
// record proves that the other route was taken.
class TestLiveBrowserAutomation : public QObject {
  Q_OBJECT

 private slots:
  void safariUsesItsFixedSources() {
    Fixture f;
    const Row safari = row("com.apple.Safari");
    f.host.answer(SafariAutomation::activeTabScript, FakeBrowserScriptHost::textResult("https://a.example/"));
    f.host.answer(SafariAutomation::allTabsScript,
                  FakeBrowserScriptHost::textResult("7" + QString(US) + "1" + US + "https://a.example/" + RS + "7" +
                                                    US + "2" + US + "https://b.example/"));
    f.host.answer(SafariAutomation::redirectTabScript("T", "https://a.example/"),
                  FakeBrowserScriptHost::textResult("redirected"));
    QCOMPARE(f.activeTabURL(safari), Execution::withOutput("https://a.example/"));
    QCOMPARE(f.redirectActiveTab(safari, "T", "https://a.example/"), Execution::withOutput("redirected"));
    const BrowserTabListing listing = f.allTabs(safari);
    QCOMPARE(listing.tabs, (QList<BrowserTab>{{"7", "1", "https://a.example/", std::nullopt},
                                              {"7", "2", "https://b.example/", std::nullopt}}));
    // No answer was set for this source, so the result is ignored; the next check is on the source
    // that was asked for.
    f.redirectTab(listing.tabs[1], safari, "T");
    QCOMPARE(f.host.scripts().last(), *SafariAutomation::redirectTabScript(listing.tabs[1], "T"));
    QVERIFY(f.host.connectedProcesses().empty());
  }

  // Listed positions start at 1, so position 0 names no tab. The request still answers, with
  // "skipped", and no script runs.
  void safariTabWithUnusablePositionIsSkippedWithoutAScript() {
    Fixture f;
    const Execution result = f.redirectTab({"7", "0", "https://a.example/", std::nullopt}, row("com.apple.Safari"), "T");
    QCOMPARE(result, Execution::withOutput("skipped"));
    QVERIFY(f.host.scripts().isEmpty());
  }

  void failedListingKeepsItsMessageButNotItsNumber() {
    Fixture f;
    // The default answer covers both browsers: Safari through its own source, and Chrome by name
    // because no process is listed.
    f.host.setDefaultAnswer(FakeBrowserScriptHost::failure(-1743, "Not authorized"));
    for (const char* bundleID : {"com.apple.Safari", "com.google.Chrome"}) {
      const BrowserTabListing listing = f.allTabs(row(bundleID));
      QVERIFY(listing.tabs.isEmpty());
      QVERIFY(listing.errorMessage && listing.errorMessage->contains("Not authorized"));
    }
  }

  // Not running at all, or one ordinary process: scripted by application name.
  void chromiumWithAtMostOneRegularProcessIsScriptedByName() {
    Fixture f;
    const Row brave = row("com.brave.Browser");
    // This call runs with no process listed, the next three with one, and all four must go by
    // name.
    f.activeTabURL(brave);
    f.addProcess(300, brave.bundleID);
    f.redirectActiveTab(brave, "T", "https://a.example/");
    f.allTabs(brave);
    const BrowserTab tab{"1", "2", "https://a.example/", std::nullopt};
    f.redirectTab(tab, brave, "T");
    const QString name = "Brave Browser (installed)";
    QCOMPARE(f.host.scripts(), (QStringList{ChromeAutomation::activeTabScript(name),
                                            ChromeAutomation::redirectTabScript("T", "https://a.example/", name),
                                            ChromeAutomation::allTabsScript(name),
                                            ChromeAutomation::redirectTabScript(tab, "T", name)}));
    QVERIFY(f.host.connectedProcesses().empty());
  }

  // Two listed processes are enough to leave the by-name route, even though only one is regular.
  // The helper's window must not show up, and process 400 is connected to once per request.
  void chromiumWithOneRegularAndOneHelperProcessUsesTheRegularOne() {
    Fixture f;
    const Row chrome = row("com.google.Chrome");
    f.addProcess(200, chrome.bundleID, false)->windows = {window(9, {{90, "https://helper.example/"}})};
    f.addProcess(400, chrome.bundleID)->windows = {window(1, {{10, "https://a.example/"}})};
    QCOMPARE(f.activeTabURL(chrome), Execution::withOutput("https://a.example/"));
    QCOMPARE(f.allTabs(chrome).tabs, (QList<BrowserTab>{{"1", "10", "https://a.example/", 400}}));
    QVERIFY(f.host.scripts().isEmpty());
    QCOMPARE(f.host.connectedProcesses(), (std::vector<qint32>{400, 400}));
  }

  void chromiumWithTwoProcessesAddressesTheFrontmostForTheActiveTab() {
    Fixture f;
    const Row chrome = row("com.google.Chrome");
    auto back = f.addProcess(300, chrome.bundleID);
    auto front = f.addProcess(500, chrome.bundleID);
    back->windows = {window(1, {{11, "https://blocked.example/"}})};
    front->windows = {window(2, {{21, "https://other.example/"}, {22, "https://blocked.example/"}}, 1)};
    // Process 500 was added second, so choosing by list order would have given 300.
    f.host.setFrontmostProcessID(500);

    QCOMPARE(f.activeTabURL(chrome), Execution::withOutput("https://blocked.example/"));
    QCOMPARE(f.redirectActiveTab(chrome, "file:///l.html", "https://blocked.example/"), Execution::withOutput("redirected"));
    QCOMPARE(front->writes, (QStringList{"2/22 <- file:///l.html"}));
    QVERIFY(back->writes.isEmpty());

    // The listing covers both, frontmost first; each tab carries its process.
    const BrowserTabListing listing = f.allTabs(chrome);
    // Tab 22 already shows the locked page because the redirect above changed the fake browser.
    QCOMPARE(listing.tabs, (QList<BrowserTab>{{"2", "21", "https://other.example/", 500},
                                              {"2", "22", "file:///l.html", 500},
                                              {"1", "11", "https://blocked.example/", 300}}));
    QVERIFY(!listing.errorMessage);

    // A listed tab is redirected in its own process only, whatever is in front now.
    f.host.setFrontmostProcessID(std::nullopt);
    // Copied before the redirect, so that exactly one further connection, to 300, can be told from
    // the earlier ones.
    const std::vector<qint32> before = f.host.connectedProcesses();
    QCOMPARE(f.redirectTab(listing.tabs[2], chrome, "file:///l.html"), Execution::withOutput("redirected"));
    QCOMPARE(back->writes, (QStringList{"1/11 <- file:///l.html"}));
    QCOMPARE(f.host.connectedProcesses().size(), before.size() + 1);
    QCOMPARE(f.host.connectedProcesses().back(), 300);
    QVERIFY(f.host.scripts().isEmpty());
  }

  // Both processes hold a window 1 with a tab 5, so the IDs alone cannot decide. Process 100 skips
  // because its address differs from the expected one, and 200 is tried next and redirects.
  void tabWithoutProcessIsTriedInEachProcessInTurn() {
    Fixture f;
    const Row edge = row("com.microsoft.edgemac");
    auto first = f.addProcess(100, edge.bundleID);
    auto second = f.addProcess(200, edge.bundleID);
    first->windows = {window(1, {{5, "https://elsewhere.example/"}})};
    second->windows = {window(1, {{5, "https://blocked.example/"}})};
    const BrowserTab tab{"1", "5", "https://blocked.example/", std::nullopt};
    QCOMPARE(f.redirectTab(tab, edge, "T"), Execution::withOutput("redirected"));
    QCOMPARE(f.host.connectedProcesses(), (std::vector<qint32>{100, 200}));
    QVERIFY(first->writes.isEmpty());
    QCOMPARE(second->writes.size(), 1);

    // Nobody holds it any more: every process skips, and the answer is the last one's.
    second->windows = {window(1, {{5, "https://moved.example/"}})};
    QCOMPARE(f.redirectTab(tab, edge, "T"), Execution::withOutput("skipped"));
    // The process stays listed but can no longer be scripted. Its failure comes last and so
    // replaces the skip from process 100.
    f.host.setScriptingApplication(200, nullptr);
    QCOMPARE(f.redirectTab(tab, edge, "T"), Execution::failure("No browser process 200"));
    QCOMPARE(second->writes.size(), 1);
  }

  // A running browser with only helpers differs from one that is not running: it is not scripted
  // by name either. The active tab gives an empty result, redirects give "skipped", and the
  // listing has neither tabs nor an error.
  void chromiumWithOnlyHelperProcessesScriptsNothing() {
    Fixture f;
    const Row vivaldi = row("com.vivaldi.Vivaldi");
    f.addProcess(600, vivaldi.bundleID, false);
    QCOMPARE(f.activeTabURL(vivaldi), Execution{});
    QCOMPARE(f.redirectActiveTab(vivaldi, "T", "x"), Execution::withOutput("skipped"));
    QCOMPARE(f.allTabs(vivaldi), BrowserTabListing{});
    QCOMPARE(f.redirectTab({"1", "2", "x", std::nullopt}, vivaldi, "T"), Execution::withOutput("skipped"));
    QVERIFY(f.host.scripts().isEmpty());
    QVERIFY(f.host.connectedProcesses().empty());
  }

  void processThatQuitAfterPlanningIsNoRefusal() {
    Fixture f;
    const Row chrome = row("com.google.Chrome");
    f.addProcess(300, chrome.bundleID);
    f.addProcess(500, chrome.bundleID);
    // Process 300 is still listed, so it gets chosen, and the failure appears only on connecting.
    // It carries a message but no error number, unlike a refusal such as -1743.
    f.host.setScriptingApplication(300, nullptr);
    const Execution result = f.activeTabURL(chrome);
    QCOMPARE(result, Execution::failure("No browser process 300"));
    QVERIFY(!result.errorNumber);
  }

  // The stored snapshot is returned at once in either case; the refresh is asked for beside it,
  // with delay 0.
  void snapshotStartsARefreshOnlyWhenNoneRuns() {
    Fixture f;
    f.snapshot.supportedBrowsers = {{row("com.apple.Safari"), AutomationPermissionStatus::denied()}};
    f.snapshot.hasLoaded = true;
    QCOMPARE(f.automation.sessionPermissionSnapshot(), f.snapshot);
    QCOMPARE(f.refreshRequests, (QList<quint64>{0}));
    f.refreshing = true;
    QCOMPARE(f.automation.sessionPermissionSnapshot(), f.snapshot);
    QCOMPARE(f.automation.sessionPermissionSnapshot(), f.snapshot);
    QCOMPARE(f.refreshRequests.size(), 1);
  }

  // The explicit request follows the same rule: one refresh with delay 0, then none while the flag
  // is set.
  void permissionRefreshIsAskedOnlyWhenNoneRuns() {
    Fixture f;
    f.automation.requestPermissionSnapshotRefresh();
    QCOMPARE(f.refreshRequests, (QList<quint64>{0}));
    f.refreshing = true;
    f.automation.requestPermissionSnapshotRefresh();
    f.automation.requestPermissionSnapshotRefresh();
    QCOMPARE(f.refreshRequests.size(), 1);
  }
};

// No display is needed, but the core application it creates is, since waitFor() runs its event
// loop.
QTEST_GUILESS_MAIN(TestLiveBrowserAutomation)
#include "tst_livebrowserautomation.moc"
