/*
 * Routes each tab request to one way of reaching the browser and gives the result to the caller's
 * handler. Safari is tested first, then whether the host offers extension tabs; only after both is
 * a process plan made, which leads to scripts by application name or to jobs for single processes.
 * Scripts and jobs go through the executor, and so do results known at once, by way of
 * deliverLater(). Permission state comes from injected functions, and the questions about unseen
 * windows and a turned-off extension go straight to the extension object.
 */
#include "web/LiveBrowserAutomation.h"

#include "web/ChromeAutomationProcesses.h"
#include "web/ExtensionAutomation.h"
#include "web/PermissionsManager.h"
#include "web/SafariAutomation.h"
#include "web/ScriptExecutor.h"

using Family = AutomationBrowser::Family;
using Plan = ChromiumProcessTargeting::Plan;

// The executor and the host are held by reference and must outlive this object. The three snapshot
// functions may be empty, as each is tested before it is called.
LiveBrowserAutomation::LiveBrowserAutomation(BrowserAppleScriptExecutor& executor, BrowserScriptHost& host,
                                             Permissions permissions)
    : executor_(executor), host_(host), permissions_(std::move(permissions)) {}

LiveBrowserAutomation::LiveBrowserAutomation()
    : LiveBrowserAutomation(
          BrowserAppleScriptExecutor::shared(), BrowserScriptHost::shared(),
          Permissions{[] { return PermissionsManager::shared().latestSessionBrowserPermissionSnapshot(); },
                      [] { return PermissionsManager::shared().isBrowserPermissionSnapshotRefreshing(); },
                      [](quint64 delay) { PermissionsManager::shared().requestBrowserPermissionSnapshotRefresh(delay); },
                      [](const AutomationBrowser& browser) {
                        // As in the functions above, the manager is looked up when the function is
                        // called, so constructing this object does not touch it.
                        return PermissionsManager::shared().scriptApplicationName(browser);
                      }}) {}

ChromeAutomation::Environment LiveBrowserAutomation::chrome() const {
  return {executor_, permissions_.scriptApplicationName};
}

BrowserPermissionSnapshotState LiveBrowserAutomation::sessionPermissionSnapshot() {
  // Each read also asks for a refresh, so a caller that only ever reads still gets newer states in
  // time.
  requestPermissionSnapshotRefresh();
  // The refresh just started only affects later calls.
  return permissions_.latestSessionSnapshot ? permissions_.latestSessionSnapshot()
                                            : BrowserPermissionSnapshotState::empty();
}

void LiveBrowserAutomation::requestPermissionSnapshotRefresh() {
  // A running refresh must be left alone: PermissionsManager cancels the current check on each
  // request and starts again, so asking at every read could keep a check from ever finishing.
  // Without a function to ask, no refresh counts as running.
  const bool refreshing = permissions_.isSnapshotRefreshing && permissions_.isSnapshotRefreshing();
  if (!refreshing && permissions_.requestSnapshotRefresh) permissions_.requestSnapshotRefresh(0);
}

// This and the next two queries call the extension object directly, not as an executor job. For
// Safari, or when the host has no extension tabs, the pointer is null and the answer is that there
// is nothing to report.
std::optional<UnseenWindow> LiveBrowserAutomation::unseenTabWindow(const AutomationBrowser& browser) {
  BrowserExtensionTabs* tabs = browser.family == Family::chromium ? host_.extensionTabs() : nullptr;
  return tabs ? tabs->unseenTabWindow(browser.bundleID) : std::nullopt;
}

std::optional<UnseenWindow> LiveBrowserAutomation::unseenWindowRefusal(const AutomationBrowser& browser) {
  BrowserExtensionTabs* tabs = browser.family == Family::chromium ? host_.extensionTabs() : nullptr;
  return tabs ? tabs->unseenWindowRefusal(browser.bundleID) : std::nullopt;
}

bool LiveBrowserAutomation::extensionOffUntilDeveloperMode(const AutomationBrowser& browser) {
  BrowserExtensionTabs* tabs = browser.family == Family::chromium ? host_.extensionTabs() : nullptr;
  return tabs && tabs->extensionOffUntilDeveloperMode(browser.bundleID);
}

void LiveBrowserAutomation::activeTabURL(const AutomationBrowser& browser, BrowserExecutionHandler done) {
  if (browser.family == Family::safari) {
    executor_.execute(SafariAutomation::activeTabScript, safariLabel, std::move(done));
    return;
  }
  // Only the presence of the extension tabs is tested here; the job fetches them again from the
  // host it is given. The browser is captured by value because the caller's reference may be gone
  // when the job runs.
  if (host_.extensionTabs()) {
    executor_.perform<BrowserAutomationExecution>(
        [browser](BrowserScriptHost& host) { return ExtensionAutomation::activeTabURL(*host.extensionTabs(), browser); },
        std::move(done));
    return;
  }
  // The plan is made at the request, not inside the job, so the job works with the processes found
  // at this moment.
  const Plan plan = ChromiumProcessTargeting::currentPlan(host_, browser.bundleID);
  if (plan.kind == Plan::Kind::applicationScript) return ChromeAutomation::getActiveTabURL(browser, chrome(), std::move(done));
  // No process to read is an empty result without output; the redirects report the skipped output
  // in the same case.
  if (plan.processIDs.empty()) return executor_.deliverLater(BrowserAutomationExecution{}, std::move(done));
  // The first process is the frontmost one when it is among them.
  executor_.perform<BrowserAutomationExecution>(
      [processID = plan.processIDs.front(), bundleID = browser.bundleID](BrowserScriptHost& host) {
        // Only the first process is read: with 41 and 57 in the plan, 57 is not asked, even if 41
        // has no output.
        return ChromiumProcessAutomation::activeTabURL(host, processID, bundleID);
      },
      std::move(done));
}

void LiveBrowserAutomation::redirectActiveTab(const AutomationBrowser& browser, const QString& target,
                                              const QString& expectedCurrentURL, BrowserExecutionHandler done) {
  if (browser.family == Family::safari) {
    executor_.execute(SafariAutomation::redirectTabScript(target, expectedCurrentURL), safariLabel, std::move(done));
    return;
  }
  if (host_.extensionTabs()) {
    executor_.perform<BrowserAutomationExecution>(
        [browser, target, expectedCurrentURL](BrowserScriptHost& host) {
          return ExtensionAutomation::redirectActiveTab(*host.extensionTabs(), browser, target, expectedCurrentURL);
        },
        std::move(done));
    return;
  }
  // From here on the choice is the one activeTabURL() makes, so with an unchanged plan the
  // redirect reaches the same process as the read before it.
  const Plan plan = ChromiumProcessTargeting::currentPlan(host_, browser.bundleID);
  if (plan.kind == Plan::Kind::applicationScript)
    return ChromeAutomation::redirectTab(target, expectedCurrentURL, browser, chrome(), std::move(done));
  if (plan.processIDs.empty())
    return executor_.deliverLater(BrowserAutomationExecution::withOutput(kSkippedOutput), std::move(done));
  executor_.perform<BrowserAutomationExecution>(
      [processID = plan.processIDs.front(), bundleID = browser.bundleID, target,
       expectedCurrentURL](BrowserScriptHost& host) {
        return ChromiumProcessAutomation::redirectActiveTab(host, processID, bundleID, target, expectedCurrentURL);
      },
      std::move(done));
}

void LiveBrowserAutomation::allTabs(const AutomationBrowser& browser, BrowserListingHandler done) {
  // Captures a copy of the handler, because the extension and per-process ways produce a listing
  // themselves and still move the original. Only ways that answer with an execution need this
  // conversion.
  const auto asListing = [done](BrowserAutomationExecution execution) {
    done(BrowserTabListing::fromExecution(execution));
  };
  if (browser.family == Family::safari) {
    executor_.execute(SafariAutomation::allTabsScript, safariLabel, asListing);
    return;
  }
  if (host_.extensionTabs()) {
    executor_.perform<BrowserTabListing>(
        [browser](BrowserScriptHost& host) { return ExtensionAutomation::allTabs(*host.extensionTabs(), browser); },
        std::move(done));
    return;
  }
  // Unlike the active tab requests, a per-process listing takes all process IDs of the plan, not
  // only the first.
  const Plan plan = ChromiumProcessTargeting::currentPlan(host_, browser.bundleID);
  if (plan.kind == Plan::Kind::applicationScript) return ChromeAutomation::getAllTabs(browser, chrome(), asListing);
  // Also with no process: an empty listing, without a message.
  executor_.chromiumAllTabs(plan.processIDs, browser.bundleID, std::move(done));
}

void LiveBrowserAutomation::redirectTab(const BrowserTab& tab, const AutomationBrowser& browser, const QString& target,
                                        BrowserExecutionHandler done) {
  if (browser.family == Family::safari) {
    // There may be no script for this tab; the request then ends as skipped and nothing is run.
    const auto source = SafariAutomation::redirectTabScript(tab, target);
    if (!source) return executor_.deliverLater(BrowserAutomationExecution::withOutput(kSkippedOutput), std::move(done));
    executor_.execute(*source, safariLabel, std::move(done));
    return;
  }
  // Stands before the test of the tab's process ID, so that ID plays no part while the host offers
  // extension tabs.
  if (host_.extensionTabs()) {
    executor_.perform<BrowserAutomationExecution>(
        [tab, browser, target](BrowserScriptHost& host) {
          return ExtensionAutomation::redirectTab(*host.extensionTabs(), tab, browser, target);
        },
        std::move(done));
    return;
  }
  if (tab.processID) {
    // A tab listed from one process is redirected in that process only.
    executor_.perform<BrowserAutomationExecution>(
        [tab, processID = *tab.processID, bundleID = browser.bundleID, target](BrowserScriptHost& host) {
          return ChromiumProcessAutomation::redirectTab(host, tab, processID, bundleID, target);
        },
        std::move(done));
    return;
  }
  // Only tabs without a process ID get here, so the plan has to say where to look for them.
  const Plan plan = ChromiumProcessTargeting::currentPlan(host_, browser.bundleID);
  if (plan.kind == Plan::Kind::applicationScript)
    return ChromeAutomation::redirectTab(tab, target, browser, chrome(), std::move(done));
  if (plan.processIDs.empty())
    return executor_.deliverLater(BrowserAutomationExecution::withOutput(kSkippedOutput), std::move(done));
  // One job: the processes are tried one after the other, never in parallel.
  executor_.perform<BrowserAutomationExecution>(
      [tab, processIDs = plan.processIDs, bundleID = browser.bundleID, target](BrowserScriptHost& host) {
        BrowserAutomationExecution last;
        // Stops at the first process that redirected the tab, so that no second one is touched.
        // With 41 and 57: if 41 skips, 57 is tried and its result is returned; if 41 redirects, 57
        // is left alone. When none redirects, the answer is that of the last process tried.
        for (const qint32 processID : processIDs) {
          last = ChromiumProcessAutomation::redirectTab(host, tab, processID, bundleID, target);
          if (last.output == kRedirectedOutput) break;
        }
        return last;
      },
      std::move(done));
}
