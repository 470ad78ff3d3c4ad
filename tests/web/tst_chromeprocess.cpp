// Chromium-family browsers with several processes: the plan, the four
// operations against one process through the scripting bridge, and merging.
#include "platform/fake/FakeBrowserScriptHost.h"
#include "support/TestSupport.h"
#include "web/ChromeAutomationProcesses.h"
#include "web/ScriptExecutor.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

namespace {

using Plan = ChromiumProcessTargeting::Plan;
using Instance = ChromiumProcessTargeting::Instance;
using Browser = FakeScriptingBrowser;
using Execution = BrowserAutomationExecution;

const QString kChrome = QStringLiteral("com.google.Chrome");

// Runs the event loop until the condition holds or the time is up. The condition is asked once
// more at the end, so a result that arrives with the last event still counts.
bool waitFor(const std::function<bool()>& done, int limitMs = 5000) {
  QElapsedTimer elapsed;
  elapsed.start();
  QTimer bound;
  // Processing with WaitForMoreEvents sleeps until something happens, so without a timer a
  // callback that fails to come would hang the test. The timer repeats, so one that fires slightly
  // early merely leads to another wait.
  bound.start(limitMs);
  while (!done() && elapsed.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return done();
}

// The ID is a QVariant because browsers may keep it as a number or as text, and the tests need
// both.
Browser::Tab tab(QVariant id, const QString& url) {
  Browser::Tab t;
  t.id = std::move(id);
  t.url = url;
  return t;
}

// activeTab counts from zero: 1 selects the second tab.
Browser::Window window(QVariant id, std::vector<Browser::Tab> tabs, int activeTab = 0) {
  Browser::Window w;
  w.id = std::move(id);
  w.tabs = std::move(tabs);
  w.activeTab = activeTab;
  return w;
}

// Stores a real integer in the variant, so that an ID of 12 differs from the text "12"; the ID
// matching tests depend on that.
QVariant num(qint64 value) { return QVariant::fromValue(value); }

// Holds the fake host together with the processes added so far.
struct Fixture {
  FakeBrowserScriptHost host;
  std::vector<BrowserProcessInfo> processes;

  std::shared_ptr<Browser> addProcess(qint32 processID, const QString& bundleID = kChrome) {
    auto browser = std::make_shared<Browser>();
    // setProcesses takes the complete list, so earlier processes are kept here and handed over
    // again with the new one.
    processes.push_back({processID, bundleID, false, true});
    host.setProcesses(processes);
    host.setScriptingApplication(processID, browser);
    // The host uses the same object, so a test can fill in windows or failures after adding the
    // process and the next call sees them.
    return browser;
  }
};

// Without a process ID the tab belongs to no particular process. Tabs from allTabs carry theirs,
// so expected rows have to name it.
BrowserTab listed(const QString& window, const QString& tabID, const QString& url,
                  std::optional<qint32> processID = std::nullopt) {
  return BrowserTab{window, tabID, url, processID};
}

}  // namespace

class TestChromeProcess : public QObject {
  Q_OBJECT

 private slots:
  void plan_data() {
    QTest::addColumn<std::vector<Instance>>("instances");
    QTest::addColumn<std::optional<qint32>>("frontmost");
    QTest::addColumn<Plan>("expected");
    // Deliberately out of order, to show that the plan sorts by process ID.
    const std::vector<Instance> three{{700, true}, {500, true}, {900, true}};
    // With nothing running there is no process to choose, so the plan falls back to addressing the
    // application as a whole.
    QTest::newRow("none") << std::vector<Instance>{} << std::optional<qint32>() << Plan::applicationScript();
    QTest::newRow("one regular") << std::vector<Instance>{{42, true}} << std::optional<qint32>(42)
                                 << Plan::applicationScript();
    // Not the same as nothing running: the single process is unsuitable, and the plan is an empty
    // process list, not the application script.
    QTest::newRow("one not regular") << std::vector<Instance>{{42, false}} << std::optional<qint32>()
                                     << Plan::processes({});
    // The frontmost process 900 moves to the head; the others follow in ascending order, 500 and
    // then 700.
    QTest::newRow("three, frontmost first") << three << std::optional<qint32>(900) << Plan::processes({900, 500, 700});
    QTest::newRow("three, no frontmost") << three << std::optional<qint32>() << Plan::processes({500, 700, 900});
    // Process 1 is not among the instances, so it is not added and the order stays plain
    // ascending.
    QTest::newRow("frontmost elsewhere") << three << std::optional<qint32>(1) << Plan::processes({500, 700, 900});
    // Being frontmost does not save a process that is not regular: 300 is dropped.
    QTest::newRow("frontmost not regular")
        << std::vector<Instance>{{700, true}, {300, false}, {500, true}} << std::optional<qint32>(300)
        << Plan::processes({500, 700});
    // One regular process remains, yet the plan names it instead of using the application script.
    // That shortcut needs a single instance in total, not a single regular one.
    QTest::newRow("one regular, one not") << std::vector<Instance>{{800, false}, {600, true}}
                                          << std::optional<qint32>(800) << Plan::processes({600});
  }

  void plan() {
    QFETCH(std::vector<Instance>, instances);
    QFETCH(std::optional<qint32>, frontmost);
    QFETCH(Plan, expected);
    QCOMPARE(ChromiumProcessTargeting::plan(instances, frontmost), expected);
  }

  void currentPlanReadsTheRunningProcesses() {
    FakeBrowserScriptHost host;
    host.setProcesses({{700, kChrome, false, true},
                       {500, kChrome, true, true},  // quit already
                       {600, kChrome, false, true},
                       {650, "com.brave.Browser", false, true}});
    host.setFrontmostProcessID(700);
    // 500 has quit and 650 belongs to another browser, which leaves 700 and 600. 700 leads because
    // it is frontmost, although 600 is lower.
    QCOMPARE(ChromiumProcessTargeting::currentPlan(host, kChrome), Plan::processes({700, 600}));
    host.setFrontmostProcessID(std::nullopt);
    QCOMPARE(ChromiumProcessTargeting::currentPlan(host, kChrome), Plan::processes({600, 700}));
    // Brave has one process and Chromium has none; both cases lead to the application script.
    QCOMPARE(ChromiumProcessTargeting::currentPlan(host, "com.brave.Browser"), Plan::applicationScript());
    QCOMPARE(ChromiumProcessTargeting::currentPlan(host, "org.chromium.Chromium"), Plan::applicationScript());
  }

  // Each row breaks one condition for reaching process 700, and the operations must answer all of
  // them alike.
  void processThatCannotBeScripted_data() {
    QTest::addColumn<BrowserProcessInfo>("process");
    QTest::addColumn<bool>("hasApplication");
    QTest::newRow("another bundle") << BrowserProcessInfo{700, "com.brave.Browser", false, true} << true;
    QTest::newRow("bundle differs in case") << BrowserProcessInfo{700, "com.google.chrome", false, true} << true;
    QTest::newRow("no bundle") << BrowserProcessInfo{700, "", false, true} << true;
    QTest::newRow("terminated") << BrowserProcessInfo{700, kChrome, true, true} << true;
    QTest::newRow("no bridge object") << BrowserProcessInfo{700, kChrome, false, true} << false;
    // The application object is registered under 700, but the host lists just 701, so the bridge
    // object alone does not make a process reachable.
    QTest::newRow("no such process") << BrowserProcessInfo{701, kChrome, false, true} << true;
  }

  void processThatCannotBeScripted() {
    QFETCH(BrowserProcessInfo, process);
    QFETCH(bool, hasApplication);
    FakeBrowserScriptHost host;
    host.setProcesses({process});
    auto browser = std::make_shared<Browser>();
    // Window 1 and tab 2 match what the redirect below asks for, so a failure must come from the
    // process check and not from a missing tab.
    browser->windows = {window(num(1), {tab(num(2), "https://a.example/")})};
    if (hasApplication) host.setScriptingApplication(700, browser);
    // The message carries the requested process ID. allTabs reports the same text through the
    // listing's errorMessage.
    const Execution gone = Execution::failure("No browser process 700");
    QCOMPARE(ChromiumProcessAutomation::activeTabURL(host, 700, kChrome), gone);
    QCOMPARE(ChromiumProcessAutomation::redirectActiveTab(host, 700, kChrome, "T", "https://a.example/"), gone);
    QCOMPARE(ChromiumProcessAutomation::redirectTab(host, listed("1", "2", "https://a.example/"), 700, kChrome, "T"),
             gone);
    QCOMPARE(ChromiumProcessAutomation::allTabs(host, 700, kChrome),
             (BrowserTabListing{{}, QStringLiteral("No browser process 700")}));
    // An unreachable process must not be written to, even though the object behind it would have
    // accepted the write.
    QVERIFY(browser->writes.isEmpty());
  }

  void activeTabURL() {
    Fixture f;
    auto browser = f.addProcess(700);
    // The front window is the first in the list and its active tab is at index 1, so the answer is
    // b.example; the second window plays no part.
    browser->windows = {window(num(10), {tab(num(1), "https://a.example/"), tab(num(2), "https://b.example/")}, 1),
                        window(num(11), {tab(num(3), "https://c.example/")})};
    QCOMPARE(ChromiumProcessAutomation::activeTabURL(f.host, 700, kChrome), Execution::withOutput("https://b.example/"));
    // The operation sets a time limit on the application object, so the test reads it back from
    // there.
    QCOMPARE(browser->timeoutTicks, 60);

    // A browser without windows is no error: the result has neither output nor failure.
    browser->windows.clear();
    QCOMPARE(ChromiumProcessAutomation::activeTabURL(f.host, 700, kChrome), Execution{});

    browser->windowCountFailure = -1712;
    QCOMPARE(ChromiumProcessAutomation::activeTabURL(f.host, 700, kChrome).errorNumber, std::optional<int>(-1712));

    // Failures set on the fake stay until they are reset, so this one has to be cleared before the
    // next case.
    browser->windowCountFailure = 0;
    browser->windows = {window(num(10), {tab(num(1), "https://a.example/")})};
    browser->windows[0].tabs[0].readFailure = -1743;
    const Execution refused = ChromiumProcessAutomation::activeTabURL(f.host, 700, kChrome);
    QCOMPARE(refused.errorNumber, std::optional<int>(-1743));
    QVERIFY(!refused.output);

    // A missing window list is a failure with a message, unlike the empty list above.
    browser->hasWindowList = false;
    QCOMPARE(ChromiumProcessAutomation::activeTabURL(f.host, 700, kChrome), Execution::failure("No window list"));
  }

  void redirectActiveTab() {
    Fixture f;
    auto browser = f.addProcess(700);
    browser->windows = {window(num(10), {tab(num(1), "https://a.example/"), tab(num(2), "https://blocked.example/")}, 1)};
    // The last argument is the URL the tab is expected to show; the write happens because the
    // active tab still shows it.
    QCOMPARE(ChromiumProcessAutomation::redirectActiveTab(f.host, 700, kChrome, "file:///l.html", "https://blocked.example/"),
             Execution::withOutput("redirected"));
    // An entry reads window/tab and then the new URL, so this also proves that tab 1 was left
    // alone.
    QCOMPARE(browser->writes, (QStringList{"10/2 <- file:///l.html"}));

    // The tab moved on meanwhile: left alone.
    QCOMPARE(ChromiumProcessAutomation::redirectActiveTab(f.host, 700, kChrome, "T", "https://blocked.example/"),
             Execution::withOutput("skipped"));
    QCOMPARE(browser->writes.size(), 1);

    // The expected URL is now the one the tab was redirected to, so the URLs would match and the
    // skip can come from the failed read alone. A code of -1728 counts as the window being gone.
    browser->windows[0].readFailure = -1728;
    QCOMPARE(ChromiumProcessAutomation::redirectActiveTab(f.host, 700, kChrome, "T", "file:///l.html"),
             Execution::withOutput("skipped"));
    // Any code that does not mean "gone" has to reach the caller with its number, as -1744 does
    // here.
    browser->windows[0].readFailure = -1744;
    QCOMPARE(ChromiumProcessAutomation::redirectActiveTab(f.host, 700, kChrome, "T", "file:///l.html").errorNumber,
             std::optional<int>(-1744));

    // No windows means nothing to redirect and gives "skipped", while a missing window list is a
    // failure.
    browser->windows.clear();
    QCOMPARE(ChromiumProcessAutomation::redirectActiveTab(f.host, 700, kChrome, "T", "x"), Execution::withOutput("skipped"));
    browser->hasWindowList = false;
    QCOMPARE(ChromiumProcessAutomation::redirectActiveTab(f.host, 700, kChrome, "T", "x"),
             Execution::failure("No window list"));
  }

  void redirectTab_data() {
    QTest::addColumn<QVariant>("windowID");  // as the browser keeps it
    QTest::addColumn<QVariant>("tabID");
    QTest::addColumn<QString>("listedWindow");
    QTest::addColumn<QString>("listedTab");
    QTest::addColumn<QString>("listedURL");
    QTest::addColumn<int>("readFailure");
    QTest::addColumn<int>("writeFailure");
    QTest::addColumn<bool>("settable");
    QTest::addColumn<QString>("output");  // empty: a failure
    QTest::addColumn<int>("number");
    const QString url = "https://blocked.example/";
    // A listing holds IDs as text, so the lookup tries text first. "12" does not equal the number
    // 12, and the second try with both IDs as numbers finds the tab.
    QTest::newRow("numeric ids found by number after text fails")
        << num(12) << num(34) << "12" << "34" << url << 0 << 0 << true << "redirected" << 0;
    QTest::newRow("text ids found by text")
        << QVariant("w-1") << QVariant("t-9") << "w-1" << "t-9" << url << 0 << 0 << true << "redirected" << 0;
    QTest::newRow("digit texts found by text") << QVariant("12") << QVariant("34") << "12" << "34" << url << 0 << 0
                                               << true << "redirected" << 0;
    // Signs are accepted when the text is read as a number: "-12" gives -12 and "+34" gives 34.
    QTest::newRow("signed numbers try number mode")
        << num(-12) << num(34) << "-12" << "+34" << url << 0 << 0 << true << "redirected" << 0;
    // Numbers are tried when both IDs can be read as such. "t34" cannot, so window 12 is not found
    // either and the tab is skipped.
    QTest::newRow("mixed ids only try text") << num(12) << num(34) << "12" << "t34" << url << 0 << 0 << true
                                             << "skipped" << 0;
    QTest::newRow("tab shows another URL") << num(12) << num(34) << "12" << "34" << "https://other.example/" << 0 << 0
                                           << true << "skipped" << 0;
    // The missing slash at the end is enough to count as another URL.
    QTest::newRow("URL compared without normalising") << num(12) << num(34) << "12" << "34"
                                                      << "https://blocked.example" << 0 << 0 << true << "skipped" << 0;
    QTest::newRow("tab cannot be set") << num(12) << num(34) << "12" << "34" << url << 0 << 0 << false << "skipped"
                                       << 0;
    QTest::newRow("tab gone") << num(12) << num(99) << "12" << "34" << url << 0 << 0 << true << "skipped" << 0;
    QTest::newRow("window gone") << num(13) << num(34) << "12" << "34" << url << 0 << 0 << true << "skipped" << 0;
    // Refusals and timeouts (-1743, -1712) are reported as failures with their number. The codes
    // -1719 and -1728 in the neighbouring rows mean that the tab has gone, which is merely a skip.
    QTest::newRow("read refused") << num(12) << num(34) << "12" << "34" << url << -1743 << 0 << true << ""
                                  << -1743;
    QTest::newRow("read gone (invalid index)")
        << num(12) << num(34) << "12" << "34" << url << -1719 << 0 << true << "skipped" << 0;
    QTest::newRow("write gone") << num(12) << num(34) << "12" << "34" << url << 0 << -1728 << true << "skipped" << 0;
    QTest::newRow("write timed out") << num(12) << num(34) << "12" << "34" << url << 0 << -1712 << true << ""
                                     << -1712;
  }

  void redirectTab() {
    QFETCH(QVariant, windowID);
    QFETCH(QVariant, tabID);
    QFETCH(QString, listedWindow);
    QFETCH(QString, listedTab);
    QFETCH(QString, listedURL);
    QFETCH(int, readFailure);
    QFETCH(int, writeFailure);
    QFETCH(bool, settable);
    QFETCH(QString, output);
    QFETCH(int, number);
    Fixture f;
    auto browser = f.addProcess(700);
    Browser::Tab target = tab(tabID, "https://blocked.example/");
    target.readFailure = readFailure;
    target.writeFailure = writeFailure;
    target.respondsToSetURL = settable;
    // The first window holds a decoy with the same URL as the target, so a redirect that searched
    // by URL instead of by ID would hit the wrong tab.
    browser->windows = {window(num(1), {tab(num(1), "https://blocked.example/")}), window(windowID, {target})};
    const Execution result = ChromiumProcessAutomation::redirectTab(
        f.host, listed(listedWindow, listedTab, listedURL, 700), 700, kChrome, "file:///l.html");
    if (output.isEmpty()) {
      QVERIFY(result.failed());
      QCOMPARE(result.errorNumber, std::optional<int>(number));
    } else {
      QCOMPARE(result, Execution::withOutput(output));
    }
    // A write must be recorded exactly when the result is "redirected"; skips and failures leave
    // the log empty.
    QCOMPARE(browser->writes.isEmpty(), output != "redirected");
    // Only the addressed tab is ever written.
    QCOMPARE(browser->windows[0].tabs[0].url, QString("https://blocked.example/"));
  }

  // Here a missing window list is a skip, whereas redirectActiveTab reports it as a failure.
  void redirectTabWithoutWindowList() {
    Fixture f;
    auto browser = f.addProcess(700);
    browser->hasWindowList = false;
    QCOMPARE(ChromiumProcessAutomation::redirectTab(f.host, listed("1", "2", "u"), 700, kChrome, "T"),
             Execution::withOutput("skipped"));
  }

  void allTabs() {
    Fixture f;
    auto browser = f.addProcess(700);
    // One usable tab among three that must be dropped: an empty ID, an empty URL and an ID that is
    // neither text nor number. The text IDs "w-x" and "t-1" are kept as they are.
    Browser::Window oddIDs = window(QVariant("w-x"), {tab(QVariant("t-1"), "https://c.example/"),
                                                      tab(QVariant(""), "https://empty-id.example/"),
                                                      tab(num(7), ""), tab(QVariant(QVariantList{1}), "https://d.example/")});
    // The browser hands out IDs and URLs as separate lists, and these differ in length: three tabs
    // but two URLs. Pairs are formed as far as both lists reach, so tab 33 is left out.
    Browser::Window short_ = window(num(3), {tab(num(31), "https://e.example/"), tab(num(32), "https://f.example/"),
                                             tab(num(33), "https://g.example/")});
    short_.tabURLs = QVariantList{"https://e.example/", "https://f.example/"};
    // Without a window ID its tabs could not be addressed later, so the whole window is dropped.
    Browser::Window noID = window(QVariant(), {tab(num(41), "https://h.example/")});
    Browser::Window notObject = window(num(5), {tab(num(51), "https://i.example/")});
    notObject.isObject = false;
    // A window that disappears while being read is passed over and does not fail the listing.
    Browser::Window gone = window(num(6), {tab(num(61), "https://j.example/")});
    gone.readFailure = -1728;
    Browser::Window empty = window(num(8), {});
    browser->windows = {window(num(1), {tab(num(11), "https://a.example/"), tab(num(12), "https://b.example/")}),
                        oddIDs, short_, noID, notObject, gone, empty};
    const BrowserTabListing listing = ChromiumProcessAutomation::allTabs(f.host, 700, kChrome);
    QVERIFY(!listing.errorMessage);
    // Five tabs from three of the seven windows, in window order. Numeric IDs have become text and
    // each tab carries process 700, which a later redirect needs to find it again.
    QCOMPARE(listing.tabs, (QList<BrowserTab>{listed("1", "11", "https://a.example/", 700),
                                              listed("1", "12", "https://b.example/", 700),
                                              listed("w-x", "t-1", "https://c.example/", 700),
                                              listed("3", "31", "https://e.example/", 700),
                                              listed("3", "32", "https://f.example/", 700)}));
  }

  void allTabsFailures() {
    Fixture f;
    auto browser = f.addProcess(700);
    Browser::Window refused = window(num(2), {tab(num(21), "https://b.example/")});
    refused.readFailure = -1743;
    browser->windows = {window(num(1), {tab(num(11), "https://a.example/")}), refused};
    // A refusal anywhere fails the whole listing, earlier windows included.
    BrowserTabListing listing = ChromiumProcessAutomation::allTabs(f.host, 700, kChrome);
    QVERIFY(listing.tabs.isEmpty());
    QVERIFY(listing.errorMessage && listing.errorMessage->contains("-1743"));

    browser->windows[1].readFailure = -1712;  // any other failure skips the window
    listing = ChromiumProcessAutomation::allTabs(f.host, 700, kChrome);
    QCOMPARE(listing.tabs, (QList<BrowserTab>{listed("1", "11", "https://a.example/", 700)}));
    QVERIFY(!listing.errorMessage);

    // The number of windows comes before any window can be read, so a failure here fails the
    // listing, although the same code on a single window was just skipped.
    browser->windowCountFailure = -1712;
    listing = ChromiumProcessAutomation::allTabs(f.host, 700, kChrome);
    QVERIFY(listing.tabs.isEmpty());
    QVERIFY(listing.errorMessage && listing.errorMessage->contains("-1712"));

    browser->windowCountFailure = 0;
    browser->windows.clear();
    QCOMPARE(ChromiumProcessAutomation::allTabs(f.host, 700, kChrome), BrowserTabListing{});

    // A missing window list gives the same message as an unreachable process, not the "No window
    // list" of activeTabURL.
    browser->hasWindowList = false;
    QCOMPARE(ChromiumProcessAutomation::allTabs(f.host, 700, kChrome),
             (BrowserTabListing{{}, QStringLiteral("No browser process 700")}));
  }

  void merge_data() {
    QTest::addColumn<QList<BrowserTabListing>>("listings");
    QTest::addColumn<BrowserTabListing>("merged");
    const BrowserTab t1 = listed("1", "1", "https://t1.example/", 10);
    const BrowserTab t2 = listed("2", "2", "https://t2.example/", 20);
    const BrowserTab t3 = listed("2", "3", "https://t3.example/", 20);
    const BrowserTabListing failedA{{}, QStringLiteral("A")}, failedB{{}, QStringLiteral("B")};
    QTest::newRow("none") << QList<BrowserTabListing>{} << BrowserTabListing{};
    // Failures are left out as soon as one listing succeeds, and the tabs keep the order of the
    // listings.
    QTest::newRow("failures dropped")
        << QList<BrowserTabListing>{failedA, {{t1}, {}}, failedB, {{t2, t3}, {}}} << BrowserTabListing{{t1, t2, t3}, {}};
    QTest::newRow("all failed: the first") << QList<BrowserTabListing>{failedA, failedB} << failedA;
    // An empty listing is still a success, so the error of the other process is dropped and the
    // result is empty without a message.
    QTest::newRow("an empty success beats failures")
        << QList<BrowserTabListing>{failedA, BrowserTabListing{}} << BrowserTabListing{};
  }

  void merge() {
    QFETCH(QList<BrowserTabListing>, listings);
    QFETCH(BrowserTabListing, merged);
    QCOMPARE(ChromiumProcessAutomation::merge(listings), merged);
  }

  void listingSeveralProcessesOnTheExecutor() {
    TestSupport::FakePlatform platform;
    Fixture f;
    auto first = f.addProcess(900);
    auto second = f.addProcess(500);
    first->windows = {window(num(1), {tab(num(11), "https://front.example/")})};
    second->windows = {window(num(2), {tab(num(21), "https://back.example/")})};
    // Process 600 belongs to another browser but is requested as Chrome below, so its listing
    // fails and merging has to drop it.
    f.addProcess(600, "com.brave.Browser");
    BrowserAppleScriptExecutor executor(f.host, *platform.clock, [](const QString&) {});
    std::optional<BrowserTabListing> result;
    // The callback writes to a local variable, so the test waits for it before leaving the
    // function.
    executor.chromiumAllTabs({900, 600, 500}, kChrome, [&](BrowserTabListing listing) { result = listing; });
    QVERIFY(waitFor([&] { return result.has_value(); }));
    // Tabs follow the order in which the processes were requested, 900 before 500, not their
    // numeric order.
    QCOMPARE(result->tabs, (QList<BrowserTab>{listed("1", "11", "https://front.example/", 900),
                                              listed("2", "21", "https://back.example/", 500)}));
    QVERIFY(!result->errorMessage);
    // 600 is absent: its bundle ID is checked before a connection is made.
    QCOMPARE(f.host.connectedProcesses(), (std::vector<qint32>{900, 500}));
  }
};

// Creates a QCoreApplication, which the event loop and the timer in waitFor need; no window system
// is required.
QTEST_GUILESS_MAIN(TestChromeProcess)
#include "tst_chromeprocess.moc"
