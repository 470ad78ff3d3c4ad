// The extension's answers as the records the website blocker reads: what
// counts as nothing to read, as a failure, and which tabs are asked about.
#include "platform/BrowserExtensionTabs.h"
#include "web/ExtensionAutomation.h"
#include "web/PermissionsManager.h"

#include <QTest>

// Qt Test stores table columns by their meta type, which these two types need to serve as columns.
Q_DECLARE_METATYPE(ExtensionTabsAnswer)
Q_DECLARE_METATYPE(BrowserAutomationExecution)

namespace {

// Stands in for the extension: each request returns the same prepared answer and adds one to
// calls, so a test can tell a result that came from the extension from one decided before asking
// it.
class ScriptedTabs : public BrowserExtensionTabs {
 public:
  ExtensionTabsAnswer answer;
  int calls = 0;
  // The comma operator counts first and then returns answer by value.
  ExtensionTabsAnswer activeTabURL(const QString&) override { return ++calls, answer; }
  ExtensionTabsAnswer redirectActiveTab(const QString&, const QString&, const QString&) override {
    return ++calls, answer;
  }
  ExtensionTabsAnswer allTabs(const QString&) override { return ++calls, answer; }
  ExtensionTabsAnswer redirectTab(const QString&, qint64, qint64, const QString&, const QString&) override {
    return ++calls, answer;
  }
};

// The identifier must be one PermissionsManager supports, since the result is dereferenced at
// once; the browser's name shows up in the expected messages below.
AutomationBrowser chromium() { return *PermissionsManager::supportedAutomationBrowser("org.chromium.Chromium"); }

}  // namespace

class TestExtensionAutomation : public QObject {
  Q_OBJECT
 private slots:
  // Each row holds one answer of the extension and what a read and a redirect must make of it.
  // Failures come out alike in both; they part only where there is no tab to act on: the read then
  // gives an empty record and the redirect kSkippedOutput.
  void activeTab_data() {
    QTest::addColumn<ExtensionTabsAnswer>("answer");
    QTest::addColumn<BrowserAutomationExecution>("read");
    QTest::addColumn<BrowserAutomationExecution>("redirect");
    // Not connected yet: only the bridge's grace tells late from turned off, so the reads do not count it.
    const auto notConnected = BrowserAutomationExecution::failure("The Kelvo extension is not connected in Chromium",
                                                                  AutomationStatusCode::connectionInvalid);
    // Text in the answer becomes the output unchanged, for a redirect as well.
    QTest::newRow("address") << ExtensionTabsAnswer::withText(QStringLiteral("https://a/"))
                             << BrowserAutomationExecution::withOutput("https://a/")
                             << BrowserAutomationExecution::withOutput("https://a/");
    QTest::newRow("no window") << ExtensionTabsAnswer::withText(std::nullopt) << BrowserAutomationExecution{}
                               << BrowserAutomationExecution::withOutput(kSkippedOutput);
    // The browser quit: as a script finds a browser that does not run.
    QTest::newRow("not running") << ExtensionTabsAnswer::notRunning() << BrowserAutomationExecution{}
                                 << BrowserAutomationExecution::withOutput(kSkippedOutput);
    // Running without the extension: the user must hear that blocking may not reach it.
    QTest::newRow("not connected") << ExtensionTabsAnswer::notConnected() << notConnected << notConnected;
    // The window in front is one the extension cannot see: the user hears what to do, by what may be the cause.
    const auto privateWindow = BrowserAutomationExecution::failure(
        "Kelvo can't see a Chromium window on screen. If it's a private window, allow the Kelvo extension in private "
        "windows on Chromium's extensions page, or close the private window. If Chromium then turns the extension off, "
        "turn on Developer mode there or restart Chromium. If it belongs to another instance or profile, add the Kelvo "
        "extension there.",
        AutomationStatusCode::unseenWindow);
    QTest::newRow("a private window or another profile")
        << ExtensionTabsAnswer::unseenWindow(UnseenWindow::privateOrOtherProfile) << privateWindow << privateWindow;
    // Here a private window is ruled out, so the message leaves out the advice on private windows.
    const auto otherProfile = BrowserAutomationExecution::failure(
        "Kelvo can't see a Chromium window on screen. Add the Kelvo extension to the other instance or profile it "
        "belongs to.",
        AutomationStatusCode::unseenWindow);
    QTest::newRow("another profile") << ExtensionTabsAnswer::unseenWindow(UnseenWindow::otherProfile) << otherProfile
                                     << otherProfile;
    // Known to be a private window: only that fix.
    const auto onlyPrivate = BrowserAutomationExecution::failure(
        "Kelvo can't see a Chromium window on screen. It's a private window: allow the Kelvo extension in private "
        "windows on Chromium's extensions page, or close the private window. If Chromium then turns the extension "
        "off, turn on Developer mode there or restart Chromium.",
        AutomationStatusCode::unseenWindow);
    QTest::newRow("a private window") << ExtensionTabsAnswer::unseenWindow(UnseenWindow::privateWindow) << onlyPrivate
                                      << onlyPrivate;
    // The extension's own message is passed on, with no status code given.
    QTest::newRow("failed") << ExtensionTabsAnswer::failed("No tab") << BrowserAutomationExecution::failure("No tab")
                            << BrowserAutomationExecution::failure("No tab");
  }
  void activeTab() {
    QFETCH(ExtensionTabsAnswer, answer);
    QFETCH(BrowserAutomationExecution, read);
    QFETCH(BrowserAutomationExecution, redirect);
    ScriptedTabs tabs;
    tabs.answer = answer;
    QCOMPARE(ExtensionAutomation::activeTabURL(tabs, chromium()), read);
    // The fake ignores its arguments, so "t" and "e" only fill the places.
    QCOMPARE(ExtensionAutomation::redirectActiveTab(tabs, chromium(), "t", "e"), redirect);
  }

  void listing() {
    ScriptedTabs tabs;
    // Three tabs go in and two come out: the one with an empty address is dropped, while
    // about:blank is an address like others and stays. The numeric ids become text.
    tabs.answer.tabs = {{1, 2, "https://a/"}, {1, 3, ""}, {4, 5, "about:blank"}};
    const BrowserTabListing listing = ExtensionAutomation::allTabs(tabs, chromium());
    QCOMPARE(listing.tabs, (QList<BrowserTab>{{"1", "2", "https://a/", std::nullopt}, {"4", "5", "about:blank", std::nullopt}}));
    QVERIFY(!listing.errorMessage);
    tabs.answer = ExtensionTabsAnswer::notRunning();
    // A browser that is not running gives a plain empty listing, without an error.
    QCOMPARE(ExtensionAutomation::allTabs(tabs, chromium()), BrowserTabListing{});
    tabs.answer = ExtensionTabsAnswer::failed("busy");
    QCOMPARE(ExtensionAutomation::allTabs(tabs, chromium()).errorMessage, QStringLiteral("busy"));
  }

  // The ids arrive as text, so redirectTab() has to turn them back into numbers before it can ask
  // the extension. Only plain decimal digits without a sign or a leading zero count; a tab with
  // other text is skipped.
  void listedTabIdentifiers_data() {
    QTest::addColumn<QString>("windowID");
    QTest::addColumn<QString>("tabID");
    QTest::addColumn<bool>("asked");
    QTest::newRow("numbers") << "12" << "34" << true;
    QTest::newRow("a Safari position") << "1" << "x" << false;
    QTest::newRow("negative") << "-1" << "3" << false;
    // Read as a number this would be 12 and could name another window.
    QTest::newRow("leading zero") << "012" << "3" << false;
    QTest::newRow("empty") << "" << "3" << false;
  }
  void listedTabIdentifiers() {
    QFETCH(QString, windowID);
    QFETCH(QString, tabID);
    QFETCH(bool, asked);
    ScriptedTabs tabs;
    // The fake would report a redirect for whatever it is asked, so a skipped result can come only
    // from the check on the ids.
    tabs.answer = ExtensionTabsAnswer::withText(kRedirectedOutput);
    const auto result = ExtensionAutomation::redirectTab(tabs, {windowID, tabID, "https://a/", std::nullopt}, chromium(), "t");
    // A refused id must not even reach the extension.
    QCOMPARE(tabs.calls, asked ? 1 : 0);
    QCOMPARE(result.output, asked ? kRedirectedOutput : kSkippedOutput);
  }
};

QTEST_APPLESS_MAIN(TestExtensionAutomation)
#include "tst_extensionautomation.moc"
