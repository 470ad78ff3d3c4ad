/*
 * Maps the extension's typed answers onto the execution and listing records that scripted browser
 * control also yields, so callers treat both ways alike. Each operation addresses the browser by
 * its bundle ID and hands the answer to one shared mapping, which yields an output, an empty
 * result or a failure with its message. The redirects then turn an empty success into the skipped
 * output, while a read of the active tab leaves it empty. A listing is built straight from an
 * answer's tabs and needs the mapping only for the other kinds. No state is kept between calls.
 */
#include "web/ExtensionAutomation.h"

#include "platform/BrowserRefusalWording.h"
#include "web/AutomationPermission.h"

namespace {

BrowserAutomationExecution execution(const ExtensionTabsAnswer& answer, const AutomationBrowser& browser) {
  switch (answer.kind) {
    case ExtensionTabsAnswer::Kind::answered:
      // No text: no window to read, as a browser without windows answers a script.
      return answer.text ? BrowserAutomationExecution::withOutput(*answer.text) : BrowserAutomationExecution{};
    // Same empty result as a browser without windows: callers see no output and no failure, so no
    // message arises from a browser that is closed.
    case ExtensionTabsAnswer::Kind::notRunning:
      return {};
    case ExtensionTabsAnswer::Kind::notConnected:
      // Whether it is only late or turned off is the bridge's to tell (its grace), not the reads'.
      return BrowserAutomationExecution::failure(ExtensionAutomation::notConnectedMessage(browser),
                                                 AutomationStatusCode::connectionInvalid);
    case ExtensionTabsAnswer::Kind::unseenWindow:
      return BrowserAutomationExecution::failure(ExtensionAutomation::unseenWindowMessage(browser, answer.unseen),
                                                 AutomationStatusCode::unseenWindow);
    case ExtensionTabsAnswer::Kind::refused:
      // A browser that had the extension and runs without it refuses, as a browser refusing Automation does.
      return BrowserAutomationExecution::failure(ExtensionAutomation::turnedOffMessage(browser),
                                                 AutomationStatusCode::denied);
    // Leaves the switch for the last return, which reports the answer's own error text instead of
    // one of the fixed messages.
    case ExtensionTabsAnswer::Kind::failed:
      break;
  }
  return BrowserAutomationExecution::failure(answer.error);
}

// Accepts a number only in the form QString::number() writes: the parsed value is printed again
// and must equal the text. "12" gives 12, while "012", "+12", "-1" and a value beyond qint64 give
// none.
std::optional<qint64> browserNumber(const QString& text) {
  bool ok = false;
  const qint64 n = text.toLongLong(&ok);
  if (!ok || n < 0 || QString::number(n) != text) return std::nullopt;
  return n;
}

}  // namespace

QString ExtensionAutomation::notConnectedMessage(const AutomationBrowser& browser) {
  return QStringLiteral("The Kelvo extension is not connected in ") + browser.displayName;
}

QString ExtensionAutomation::unseenWindowMessage(const AutomationBrowser& browser, UnseenWindow why) {
  return BrowserRefusalWording::unseenWindowMessage(browser.displayName, why);
}

QString ExtensionAutomation::turnedOffMessage(const AutomationBrowser& browser) {
  return QStringLiteral("The Kelvo extension is turned off in ") + browser.displayName;
}

BrowserAutomationExecution ExtensionAutomation::activeTabURL(BrowserExtensionTabs& tabs,
                                                             const AutomationBrowser& browser) {
  return execution(tabs.activeTabURL(browser.bundleID), browser);
}

BrowserAutomationExecution ExtensionAutomation::redirectActiveTab(BrowserExtensionTabs& tabs,
                                                                  const AutomationBrowser& browser,
                                                                  const QString& target,
                                                                  const QString& expectedCurrentURL) {
  const BrowserAutomationExecution result =
      execution(tabs.redirectActiveTab(browser.bundleID, target, expectedCurrentURL), browser);
  // Nothing to redirect (no window) is no failure.
  if (!result.failed() && !result.output) return BrowserAutomationExecution::withOutput(kSkippedOutput);
  return result;
}

BrowserTabListing ExtensionAutomation::allTabs(BrowserExtensionTabs& tabs, const AutomationBrowser& browser) {
  const ExtensionTabsAnswer answer = tabs.allTabs(browser.bundleID);
  if (answer.kind != ExtensionTabsAnswer::Kind::answered) return BrowserTabListing::fromExecution(execution(answer, browser));
  BrowserTabListing listing;
  for (const BrowserExtensionProtocol::Tab& tab : answer.tabs) {
    // A tab without an address never enters the listing; redirectTab() later passes the listed
    // address on as the one expected in the tab.
    if (tab.url.isEmpty()) continue;
    // Plain decimal text, so that browserNumber() gets the same non-negative numbers back when the
    // tab returns to redirectTab().
    listing.tabs.append({QString::number(tab.windowID), QString::number(tab.tabID), tab.url, std::nullopt});
  }
  return listing;
}

BrowserAutomationExecution ExtensionAutomation::redirectTab(BrowserExtensionTabs& tabs, const BrowserTab& tab,
                                                            const AutomationBrowser& browser, const QString& target) {
  const auto window = browserNumber(tab.windowID);
  const auto tabID = browserNumber(tab.tabID);
  // Tests whether a number was read, not its value, so an identifier of 0 passes. Otherwise the
  // extension is not asked at all.
  if (!window || !tabID) return BrowserAutomationExecution::withOutput(kSkippedOutput);
  // The address from the listing takes the place that expectedCurrentURL has in the redirect of
  // the active tab.
  const BrowserAutomationExecution result =
      execution(tabs.redirectTab(browser.bundleID, *window, *tabID, target, tab.url), browser);
  if (!result.failed() && !result.output) return BrowserAutomationExecution::withOutput(kSkippedOutput);
  return result;
}
