// The all-tabs sweep: every tab of every permitted running browser, at a slower
// pace than the active-tab check. It never changes the protection status; the
// active-tab check speaks for the browser in front.
#include "web/DomainNormalizer.h"
#include "web/PermissionsManager.h"
#include "web/WebsiteBlocker.h"

#include <cmath>

struct WebsiteBlocker::Sweep {
  TaskState state;
  QList<AutomationBrowser> browsers;
  QUuid generation;
  double startUptime = 0;
  qsizetype browserIndex = 0;
  QList<BrowserTab> tabs;  // of the browser being swept
  qsizetype tabIndex = 0;
  qint64 tabsListed = 0;
  qint64 tabsRedirected = 0;
};

void WebsiteBlocker::scheduleAllTabsSweepIfDue() {
  if (!isBlocking_ || blockedDomains_.isEmpty()) return;
  const std::optional<QString> front = frontmostApplication().bundleID;
  if (front != lastSweepFrontmostBundleID_) {
    lastSweepFrontmostBundleID_ = front;
    // Another browser in front may hold tabs that were opened while it was behind.
    if (front && PermissionsManager::supportedAutomationBrowser(*front)) isAllTabsSweepRequested_ = true;
  }
  if (!lastAllTabsSweepStartUptime_) return startAllTabsSweep();
  const double sinceLast = clock().uptime() - *lastAllTabsSweepStartUptime_ + kTimeSlack;
  if (sinceLast >= allTabsSweepInterval || (isAllTabsSweepRequested_ && sinceLast >= allTabsSweepMinimumSpacing))
    startAllTabsSweep();
}

QList<AutomationBrowser> WebsiteBlocker::sweepableBrowsers() {
  QList<AutomationBrowser> browsers;
  for (const BrowserPermissionSnapshot& entry : latestSessionSnapshot().supportedBrowsers)
    if (entry.status.kind == AutomationPermissionStatus::Kind::granted && isRunning(entry.browser.bundleID))
      browsers.append(entry.browser);
  return browsers;
}

void WebsiteBlocker::startAllTabsSweep() {
  // A request made while a sweep runs stays pending for the next due check.
  if (!isBlocking_ || blockedDomains_.isEmpty() || allTabsSweepTask_) return;
  isAllTabsSweepRequested_ = false;
  const double now = clock().uptime();
  lastAllTabsSweepStartUptime_ = now;
  const QList<AutomationBrowser> browsers = sweepableBrowsers();
  if (browsers.isEmpty()) return;  // the start still counts for the pacing

  auto sweep = std::make_shared<Sweep>();
  sweep->browsers = browsers;
  sweep->generation = pollGeneration_;
  sweep->startUptime = now;
  allTabsSweepTask_ = sweep;
  sweepNextBrowser(sweep);
}

void WebsiteBlocker::cancelSweep() {
  if (allTabsSweepTask_) allTabsSweepTask_->state.cancelled = true;
  allTabsSweepTask_.reset();
  lastAllTabsSweepStartUptime_.reset();
  isAllTabsSweepRequested_ = false;
}

bool WebsiteBlocker::sweepMayGoOn(const std::shared_ptr<Sweep>& sweep, const std::weak_ptr<char>& alive) const {
  // A superseded sweep ends in silence: whoever changed the generation has freed the slot.
  return !sweep->state.cancelled && !alive.expired() && sweep->generation == pollGeneration_ && isBlocking_;
}

void WebsiteBlocker::sweepNextBrowser(const std::shared_ptr<Sweep>& sweep) {
  if (!sweepMayGoOn(sweep, lifetime_)) return;
  if (sweep->browserIndex >= sweep->browsers.size()) return finishSweep(sweep);
  const AutomationBrowser browser = sweep->browsers.at(sweep->browserIndex);
  std::weak_ptr<char> alive = lifetime_;
  automation_.allTabs(browser, [this, alive, sweep, browser](BrowserTabListing listing) {
    if (sweep->state.cancelled || alive.expired() || !sweepMayGoOn(sweep, alive)) return;
    if (listing.errorMessage) {
      debug([&] { return QStringLiteral("sweep could not list ") + browser.displayName + QStringLiteral(" tabs"); });
      // Nothing is known of its tabs now: their skips no longer count.
      redirectSkips_.removeIf([&](QHash<QString, int>::iterator entry) {
        return entry.key().startsWith(browser.bundleID + u'/');
      });
      ++sweep->browserIndex;
      return sweepNextBrowser(sweep);
    }
    sweep->tabsListed += listing.tabs.size();
    // Skips counted for a tab that closed or left its blocked site no longer count.
    QSet<QString> blockedTabs;
    for (const BrowserTab& tab : listing.tabs)
      if (isDomainBlocked(tab.url)) blockedTabs.insert(browser.bundleID + u'/' + tab.windowID + u'/' + tab.tabID);
    redirectSkips_.removeIf([&](QHash<QString, int>::iterator entry) {
      return entry.key().startsWith(browser.bundleID + u'/') && !blockedTabs.contains(entry.key());
    });
    sweep->tabs = listing.tabs;
    sweep->tabIndex = 0;
    sweepNextTab(sweep);
  });
}

void WebsiteBlocker::sweepNextTab(const std::shared_ptr<Sweep>& sweep) {
  while (sweep->tabIndex < sweep->tabs.size() && !isDomainBlocked(sweep->tabs.at(sweep->tabIndex).url))
    ++sweep->tabIndex;
  if (sweep->tabIndex >= sweep->tabs.size()) {
    ++sweep->browserIndex;
    return sweepNextBrowser(sweep);
  }
  const BrowserTab tab = sweep->tabs.at(sweep->tabIndex++);
  const AutomationBrowser browser = sweep->browsers.at(sweep->browserIndex);
  const QString target = lockedPageURLString(siteOf(tab.url));
  if (!sweepMayGoOn(sweep, lifetime_)) return;
  std::weak_ptr<char> alive = lifetime_;
  automation_.redirectTab(tab, browser, target, [this, alive, sweep, browser, tab](BrowserAutomationExecution result) {
    if (alive.expired() || !sweepMayGoOn(sweep, alive)) return;
    // A failed or skipped redirect is passed over; the next check of that tab tries again,
    // but a tab skipped again and again is reported.
    const QString key = browser.bundleID + u'/' + tab.windowID + u'/' + tab.tabID;
    countRedirect(key, result);
    if (keepsSkipping(browser.bundleID))
      setProtectionStatus(ProtectionStatus::warning(
          browser.displayName,
          QStringLiteral("Kelvo couldn't redirect the blocked page in ") + browser.displayName + QStringLiteral(".")));
    if (!result.failed() && result.output == kRedirectedOutput) {
      ++sweep->tabsRedirected;
      debug([&] {
        return QStringLiteral("sweep blocked in ") + browser.displayName + QStringLiteral(" url=") +
               BrowserAutomationDiagnostics::redactURLs(tab.url);
      });
    }
    sweepNextTab(sweep);
  });
}

void WebsiteBlocker::finishSweep(const std::shared_ptr<Sweep>& sweep) {
  const qint64 ms = qint64(std::trunc((clock().uptime() - sweep->startUptime) * 1000.0));
  debug([&] {
    return QStringLiteral("sweep browsers=%1 tabs=%2 redirected=%3 ms=%4")
        .arg(sweep->browsers.size())
        .arg(sweep->tabsListed)
        .arg(sweep->tabsRedirected)
        .arg(ms);
  });
  if (sweep->generation == pollGeneration_ && allTabsSweepTask_ == sweep) allTabsSweepTask_.reset();
}
