/*
 * Watches the browser in front, compares its active tab's address with the blocked domains and
 * redirects a match to the locked page. A slow session timer, application switches and, while a
 * supported browser is in front, a fast timer all lead to scheduleActiveTabCheck, which starts a
 * read whose answer may become a redirect. Read and redirect share the one pollTask_ slot. Answers
 * arrive later, so each is checked against its task's cancelled flag, lifetime_ and
 * pollGeneration_ before it changes anything. What was found goes through setProtectionStatus,
 * which announces changes; refusals are remembered and cleared once their cause is gone, even
 * while blocking is paused.
 */
#include "web/WebsiteBlocker.h"

#include "platform/BrowserProfiles.h"
#include "platform/BrowserRefusalWording.h"
#include "platform/DebugLog.h"
#include "platform/OwnIdentity.h"
#include "platform/PlatformWording.h"
#include "platform/Workspace.h"
#include "web/DomainNormalizer.h"
#include "web/ExtensionAutomation.h"
#include "web/LiveBrowserAutomation.h"
#include "web/PermissionsManager.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const QString kDebugPrefix = QStringLiteral("[WebsiteBlocker] ");

// These two codes mean consent is missing. startReadTask does not repeat such a read, and
// failureStatus makes the browser unavailable instead of giving a warning.
bool isRefusedPermission(const BrowserAutomationExecution& execution) {
  return execution.errorNumber == AutomationStatusCode::denied ||
         execution.errorNumber == AutomationStatusCode::userConsentRequired;
}

QString turnOnMessage(const QString& name) {
  return PlatformWording::adapt(QStringLiteral("Turn on Kelvo for ") + name +
                                QStringLiteral(" in Privacy & Security \u203a Automation to keep blocking websites."));
}

QString mayNotBeBlockedMessage(const QString& name) {
  return QStringLiteral("Websites may not be blocked in ") + name + QStringLiteral(" right now.");
}

// leaveUnsupportedBrowserWarning recognises this warning by building the text again and comparing,
// so a status that uses it must carry it unchanged.
QString switchBrowserMessage(const QString& name) {
  return QStringLiteral("Websites aren't blocked in ") + name +
         QStringLiteral(". Switch to a supported browser to block them.");
}

// Diagnostic lines never carry queries, fragments or credentials of an address.
QString redacted(const QString& address) { return BrowserAutomationDiagnostics::redactURLs(address); }

}  // namespace

// ---------------------------------------------------------------- values

WebsiteProtectionStatus WebsiteProtectionStatus::unseenWindowRefused(const AutomationBrowser& browser, UnseenWindow why) {
  WebsiteProtectionStatus status =
      unavailable(browser.displayName, ExtensionAutomation::unseenWindowMessage(browser, why), browser.bundleID);
  // The refusal is what clearRefusalWhoseCauseIsGone switches on to decide when this status may
  // go; the message alone would not tell it.
  status.refusal = BrowserRefusalWording::refusalFor(why);
  return status;
}

WebsiteProtectionStatus WebsiteProtectionStatus::readsFailingRefused(const AutomationBrowser& browser) {
  WebsiteProtectionStatus status = unavailable(
      browser.displayName, BrowserRefusalWording::readsFailingMessage(browser.displayName), browser.bundleID);
  status.refusal = BrowserRefusal::readsFailing;
  return status;
}

WebsiteBlockingReadiness WebsiteBlocker::unseenWindowReadiness(const AutomationBrowser& browser, UnseenWindow why) {
  StartReadiness readiness = StartReadiness::unavailable(
      browser.displayName, ExtensionAutomation::unseenWindowMessage(browser, why), browser.bundleID);
  // startBlocking copies this value into the protection status of a refused start, so the cause
  // survives the change from readiness to status.
  readiness.refusal = BrowserRefusalWording::refusalFor(why);
  return readiness;
}

QString WebsiteProtectionStatus::toString() const {
  switch (kind) {
    case Kind::monitoring:
      return QStringLiteral("monitoring(%1)").arg(browserName);
    case Kind::protected_:
      return QStringLiteral("protected(%1)").arg(browserName);
    case Kind::warning:
      return QStringLiteral("warning(%1, \"%2\")").arg(browserName, message);
    case Kind::unavailable:
      return QStringLiteral("unavailable(%1, \"%2\", %3, refusal %4)")
          .arg(browserName, message, browserBundleID.value_or(QStringLiteral("none")))
          .arg(int(refusal));
    case Kind::inactive:
      return QStringLiteral("inactive");
  }
  return {};
}

QString WebsiteBlockingReadiness::toString() const {
  switch (kind) {
    case Kind::ready:
      return QStringLiteral("ready");
    case Kind::warning:
      return QStringLiteral("warning(%1, \"%2\")").arg(browserName, message);
    case Kind::unavailable:
      return QStringLiteral("unavailable(%1, \"%2\", %3)")
          .arg(browserName, message, browserBundleID.value_or(QStringLiteral("none")));
  }
  return {};
}

// ---------------------------------------------------------------- creation

WebsiteBlocker::WebsiteBlocker(BrowserAutomating& automation, double activePollInterval, double sessionTickInterval,
                               Collaborators collaborators)
    : isBrowserAllowedByAppPolicy([](const QString&) { return true; }),
      automation_(automation),
      collaborators_(std::move(collaborators)),
      activePollInterval_(activePollInterval),
      sessionTickInterval_(sessionTickInterval) {}

WebsiteBlocker::WebsiteBlocker(BrowserAutomating& automation, double activePollInterval, double sessionTickInterval)
    : WebsiteBlocker(automation, activePollInterval, sessionTickInterval, Collaborators{}) {}

WebsiteBlocker::~WebsiteBlocker() {
  // Answers still on their way find the lifetime expired and do nothing.
  lifetime_.reset();
  // The callback of an outstanding read or redirect tests this flag before it touches the blocker,
  // so the answer ends there.
  if (pollTask_) pollTask_->cancelled = true;
}

WebsiteBlocker& WebsiteBlocker::shared() {
  // Neither object is deleted: the blocker keeps a reference to the automation, which must live at
  // least as long. The blocker polls a supported browser in front every 0.2 and runs its session
  // tick every 1.0.
  static LiveBrowserAutomation* automation = new LiveBrowserAutomation();
  static WebsiteBlocker* blocker = new WebsiteBlocker(*automation, 0.2, 1.0);
  return *blocker;
}

Workspace& WebsiteBlocker::workspace() const {
  // A supplied collaborator wins over the process-wide object, here and in clock and center as
  // well. Other methods go through these getters, so a substitute reaches them all.
  return collaborators_.workspace ? *collaborators_.workspace : Workspace::shared();
}

Clock& WebsiteBlocker::clock() const { return collaborators_.clock ? *collaborators_.clock : Clock::shared(); }

NotificationCenter& WebsiteBlocker::center() const {
  return collaborators_.center ? *collaborators_.center : NotificationCenter::defaultCenter();
}

BrowserPermissionSnapshotState WebsiteBlocker::latestSessionSnapshot() const {
  if (collaborators_.latestSessionSnapshot) return collaborators_.latestSessionSnapshot();
  return PermissionsManager::shared().latestSessionBrowserPermissionSnapshot();
}

LockedPage& WebsiteBlocker::lockedPage() {
  // Found once and cached by the page itself.
  if (!collaborators_.lockedPage) collaborators_.lockedPage = std::make_shared<LockedPage>(LockedPage::liveLocations());
  return *collaborators_.lockedPage;
}

QString WebsiteBlocker::lockedPageURLString(const std::optional<QString>& site) {
  return lockedPage().lockedPageURLString(site);
}

// ---------------------------------------------------------------- status

void WebsiteBlocker::setProtectionStatus(const ProtectionStatus& status) {
  // The checks run several times a second and often find the same status, so an equal one is not
  // announced again.
  if (status == protectionStatus_) return;
  // Stored before the post, so an observer that asks the blocker for its status already sees the
  // new one.
  protectionStatus_ = status;
  center().post(Notifications::websiteBlockerProtectionDidChange, QVariant::fromValue(status));
}

// Picks the text for a browser without granted consent. Until the snapshot has loaded, its
// notDetermined and denied entries are not believed, and the browser gets the general warning that
// sites may not be blocked; a browser missing from the snapshot gets the same.
WebsiteBlocker::ProtectionStatus WebsiteBlocker::ungrantedBrowserStatus(
    const AutomationBrowser& browser, const std::optional<AutomationPermissionStatus>& status,
    bool snapshotHasLoaded) {
  const QString& name = browser.displayName;
  if (snapshotHasLoaded && status && status->kind == AutomationPermissionStatus::Kind::notDetermined)
    return ProtectionStatus::warning(name, QStringLiteral("Websites aren't blocked in ") + name +
                                               PlatformWording::adapt(QStringLiteral(". Allow Browser Automation for ")) +
                                               name + QStringLiteral(" in Kelvo Settings to block them."));
  if (snapshotHasLoaded && status && status->kind == AutomationPermissionStatus::Kind::denied)
    return ProtectionStatus::unavailable(name, turnOnMessage(name), browser.bundleID);
  return ProtectionStatus::warning(name, mayNotBeBlockedMessage(name));
}

// The caller's warning is used only when the failure is not about consent. A consent failure
// replaces it with the request to turn automation on.
WebsiteBlocker::ProtectionStatus WebsiteBlocker::failureStatus(const BrowserAutomationExecution& execution,
                                                               const AutomationBrowser& browser,
                                                               const QString& warning) {
  if (isRefusedPermission(execution))
    return ProtectionStatus::unavailable(browser.displayName, turnOnMessage(browser.displayName), browser.bundleID);
  return ProtectionStatus::warning(browser.displayName, warning);
}

// Refines the reason of an extensionOff refusal that names this same browser; any other status
// passes through unchanged. While developer mode is not known to be the cause, the browser stays
// in extensionOffRefused_, so reportExtensionOffReason asks again on later ticks. Once it is the
// cause, the message changes and the browser leaves the set.
WebsiteBlocker::ProtectionStatus WebsiteBlocker::withOffReason(ProtectionStatus status, const AutomationBrowser& browser) {
  if (status.kind != ProtectionStatus::Kind::unavailable || status.refusal != BrowserRefusal::extensionOff ||
      status.browserBundleID != browser.bundleID)
    return status;
  if (!automation_.extensionOffUntilDeveloperMode(browser)) {
    extensionOffRefused_.insert(browser.bundleID);
    return status;
  }
  extensionOffRefused_.remove(browser.bundleID);
  status.message = BrowserRefusalWording::developerModeMessage(browser.displayName);
  status.refusal = BrowserRefusal::extensionOffUntilDeveloperMode;
  return status;
}

// ---------------------------------------------------------------- domains

QSet<QString> WebsiteBlocker::normalized(const QSet<QString>& domains) const {
  // Entries the normalizer rejects drop out and spellings with the same normal form merge, so the
  // result can be smaller than the input, or empty when the input was not.
  QSet<QString> result;
  for (const QString& domain : domains)
    if (auto n = DomainNormalizer::normalize(domain)) result.insert(*n);
  return result;
}

bool WebsiteBlocker::isDomainBlocked(const QString& address) const {
  return DomainNormalizer::isDomainBlocked(address, blockedDomains_);
}

std::optional<QString> WebsiteBlocker::siteOf(const QString& address) {
  const QString host = DomainNormalizer::siteHost(address);
  // An address without a host gives no site, and the locked page is then built without one.
  if (host.isEmpty()) return std::nullopt;
  return host;
}

// ---------------------------------------------------------------- start, pause, resume, stop, update

bool WebsiteBlocker::startBlocking(const QSet<QString>& domains, bool refusedBrowserInFrontMayProceed) {
  const QSet<QString> set = normalized(domains);
  // Nothing blockable counts as a request to stop, and that succeeds, so the caller gets true
  // although no blocking is running.
  if (set.isEmpty()) {
    stopBlocking();
    return true;
  }
  blockedDomains_ = set;

  const StartReadiness readiness = startReadiness(set, refusedBrowserInFrontMayProceed);
  if (readiness.kind == StartReadiness::Kind::unavailable) {
    // The domains stay, so a resume can try again.
    isBlocking_ = false;
    // The blocker may have been running with other domains. Timers, generation, task and sweep all
    // go before the refusal is published, so no late answer can overwrite it.
    stopTimers();
    newGeneration();
    cancelPollTask();
    cancelSweep();
    ProtectionStatus refused =
        ProtectionStatus::unavailable(readiness.browserName, readiness.message, readiness.browserBundleID);
    // Copied separately because the call above takes no refusal. Without it the status would not
    // carry the real cause, and the later check for its end would look at the wrong thing.
    refused.refusal = readiness.refusal;
    setProtectionStatus(refused);
    // Reads the status just set, so it must come after it: a refusal that names its browser is
    // what arms the timer.
    followRefusalsWhileStopped();
    return false;
  }

  // Must be true before the calls below. The active-tab check and the fast timer do nothing while
  // it is false, and the probes leave out the browser in front only when it is true.
  isBlocking_ = true;
  // Failures from an earlier run are forgotten, so the first read goes out at once instead of
  // waiting up to four seconds.
  activeReadFailures_ = 0;
  nextActiveReadUptime_ = 0;
  failingReadsSince_.reset();
  setProtectionStatus(readiness.kind == StartReadiness::Kind::ready
                          ? ProtectionStatus::monitoring(genericBrowserName)
                          : ProtectionStatus::warning(readiness.browserName, readiness.message));
  // The session tick armed next runs the same probes and clearing, so the timer for the stopped
  // state is no longer needed.
  stoppedRefusalTimer_.reset();
  startPollTimerIfNeeded();
  probeReadsFailingRefusals();
  scheduleActiveTabCheck();
  isAllTabsSweepRequested_ = true;
  lastSweepFrontmostBundleID_ = frontmostApplication().bundleID;
  startAllTabsSweep();

  // The lambda runs only when logging is on, so the sort costs nothing otherwise. A QSet has no
  // fixed order; sorting makes the line the same for the same domains.
  debug([&] {
    QStringList sorted(blockedDomains_.begin(), blockedDomains_.end());
    std::sort(sorted.begin(), sorted.end());
    return QStringLiteral("blocking started domains=") + sorted.join(QStringLiteral(", "));
  });
  debug([&] {
    return QStringLiteral("lockedPageURL=") + lockedPage().lockedPageURLString() +
           QStringLiteral(" activePollInterval=") + QString::number(activePollInterval_);
  });
  return true;
}

// Unlike stopBlocking, this keeps the domains and the remembered refusals. resumeBlocking needs
// the domains, and the refusals are still followed while paused.
void WebsiteBlocker::pauseBlocking() {
  if (!isBlocking_) return;
  isBlocking_ = false;
  stopTimers();
  newGeneration();
  cancelPollTask();
  cancelSweep();
  setProtectionStatus(ProtectionStatus::inactive());
  followRefusalsWhileStopped();
  debug([] { return QStringLiteral("paused"); });
}

bool WebsiteBlocker::resumeBlocking() {
  // With nothing to resume or with blocking already running, the call reports success. Otherwise
  // it is a full start: readiness is judged again, and false means refused with the domains still
  // kept.
  if (blockedDomains_.isEmpty() || isBlocking_) return true;
  const bool started = startBlocking(blockedDomains_, true);
  if (started) debug([] { return QStringLiteral("resumed"); });
  return started;
}

void WebsiteBlocker::stopBlocking() {
  // After a pause or a refused start there is no blocking and no poll timer, but the domains
  // remain. Testing them too lets a stop clear that state.
  if (!isBlocking_ && !pollTimer_ && blockedDomains_.isEmpty()) return;
  isBlocking_ = false;
  stopTimers();
  blockedDomains_.clear();
  lastObservedURLByBrowser_.clear();
  redirectSkips_.clear();
  readsFailingRefused_.clear();
  extensionOffRefused_.clear();
  // Probes still in flight keep their ids in readsProbesInFlight_ until their answers come. Those
  // answers then find no refusal left to lift.
  lastReadsProbeUptime_.clear();
  newGeneration();
  cancelPollTask();
  cancelSweep();
  setProtectionStatus(ProtectionStatus::inactive());
  debug([] { return QStringLiteral("blocking stopped"); });
}

void WebsiteBlocker::updateBlockedDomains(const QSet<QString>& domains) {
  // A running read is not cancelled: its answer is compared with the domains held when it arrives,
  // so the new set already applies to it. While paused, the set is just stored for the next
  // resume.
  blockedDomains_ = normalized(domains);
  if (blockedDomains_.isEmpty()) {
    stopBlocking();
    return;
  }
  if (!isBlocking_) return;
  startPollTimerIfNeeded();
  isAllTabsSweepRequested_ = true;
}

void WebsiteBlocker::cancelPollTask() {
  // The browser call itself goes on; the flag makes its answer return without effect. Emptying the
  // slot lets a new read start before the old answer is in.
  if (pollTask_) pollTask_->cancelled = true;
  pollTask_.reset();
}

void WebsiteBlocker::dropPollTask(const Task& task) {
  // The slot may hold a newer task by now, such as a read begun after a restart. Comparing the
  // pointers keeps an old answer from freeing a slot that is not its own.
  if (pollTask_ == task) pollTask_.reset();
}

// ---------------------------------------------------------------- timers and triggers

void WebsiteBlocker::stopTimers() {
  // The arming functions test these handles and do nothing when one is set, so they must be empty
  // for a later start to arm them again.
  pollTimer_.reset();
  fastPollTimer_.reset();
  activationObserver_.reset();
  stoppedRefusalTimer_.reset();
}

// Keeps a slow timer only while blocking is off, domains are kept and some refusal could still
// end. Each tick calls this method again, so the timer ends itself once the last reason is gone.
// Call it after the status or the refusal sets change.
void WebsiteBlocker::followRefusalsWhileStopped() {
  const bool refusedText =
      protectionStatus_.kind == ProtectionStatus::Kind::unavailable && protectionStatus_.browserBundleID;
  if (isBlocking_ || blockedDomains_.isEmpty() || (!refusedText && readsFailingRefused_.isEmpty())) {
    stoppedRefusalTimer_.reset();
    return;
  }
  if (stoppedRefusalTimer_) return;
  std::weak_ptr<char> alive = lifetime_;
  stoppedRefusalTimer_ = clock().every(
      sessionTickInterval_,
      [this, alive] {
        // The work is posted instead of done in the timer's callback, since
        // followRefusalsWhileStopped may reset this very timer. Blocking can start between the
        // tick and the posted call, so that is tested again there.
        clock().post([this, alive] {
          if (alive.expired() || isBlocking_) return;
          probeReadsFailingRefusals();
          clearRefusalWhoseCauseIsGone();
          followRefusalsWhileStopped();
        });
      },
      sessionTickTolerance * sessionTickInterval_);
}

std::optional<BrowserRefusal> WebsiteBlocker::refusalHolding(const QString& bundleID) {
  // Failing reads come before a window that cannot be read when both hold. An empty result means
  // neither keeps this browser refused.
  if (readsFailingRefused_.contains(bundleID)) return BrowserRefusal::readsFailing;
  if (const auto browser = PermissionsManager::supportedAutomationBrowser(bundleID))
    if (const auto why = automation_.unseenWindowRefusal(*browser)) return BrowserRefusalWording::refusalFor(why);
  return std::nullopt;
}

void WebsiteBlocker::probeReadsFailingRefusals() {
  if (blockedDomains_.isEmpty()) return;
  const double now = clock().uptime();
  // While blocking is off no active-tab check reads the browser in front, so it is left empty here
  // and that browser is probed like the others.
  const std::optional<QString> front = isBlocking_ ? frontmostApplication().bundleID : std::nullopt;
  // Iterates over a copy because the loop, and an answer that lifts a refusal, remove ids from the
  // set itself.
  for (const QString& id : QSet<QString>(readsFailingRefused_)) {
    // The browser in front is read by the active-tab check, whose answer counts the same.
    if (readsProbesInFlight_.contains(id) || front == id) continue;
    const auto last = lastReadsProbeUptime_.constFind(id);
    // Limits each browser to one probe per sweep interval. The slack lets a tick that comes a hair
    // early still count as due, instead of putting the probe off by a whole tick.
    if (last != lastReadsProbeUptime_.cend() && now - *last + kTimeSlack < allTabsSweepInterval) continue;
    const auto browser = PermissionsManager::supportedAutomationBrowser(id);
    if (!browser) {
      readsFailingRefused_.remove(id);
      continue;
    }
    // Marked before the call, so an answer that comes at once finds the id to remove. Until then
    // further ticks leave this browser alone.
    readsProbesInFlight_.insert(id);
    lastReadsProbeUptime_.insert(id, now);
    std::weak_ptr<char> alive = lifetime_;
    automation_.activeTabURL(*browser, [this, alive, id](BrowserAutomationExecution answer) {
      if (alive.expired()) return;
      readsProbesInFlight_.remove(id);
      // An extension that says its window is not focused answered too: reading works.
      if (!answer.failed() || answer.errorNumber == AutomationStatusCode::unseenWindow) liftReadsFailingRefusal(id);
    });
  }
}

void WebsiteBlocker::liftReadsFailingRefusal(const QString& bundleID) {
  // Every good read of a browser calls this, so one that was not refused must cost nothing and
  // trigger no snapshot refresh.
  if (!readsFailingRefused_.remove(bundleID)) return;
  // With the old probe time forgotten, a new refusal of the same browser can be probed at once.
  lastReadsProbeUptime_.remove(bundleID);
  debug([&] { return QStringLiteral("reads answer again in ") + bundleID; });
  clearRefusalWhoseCauseIsGone();
  // The session lets a browser back in on a snapshot that finds nothing holding it.
  automation_.requestPermissionSnapshotRefresh();
}

// Resets the status only when it names this browser and is a refusal or a warning; news about
// another browser stays. The timer for the stopped state is judged again afterwards, since this
// may have been the last thing it followed.
void WebsiteBlocker::browserLetBackIn(const QString& bundleID) {
  if (protectionStatus_.browserBundleID != bundleID) return;
  if (protectionStatus_.kind != ProtectionStatus::Kind::unavailable && protectionStatus_.kind != ProtectionStatus::Kind::warning)
    return;
  setProtectionStatus(isBlocking_ ? ProtectionStatus::monitoring(genericBrowserName) : ProtectionStatus::inactive());
  followRefusalsWhileStopped();
}

void WebsiteBlocker::clearRefusalWhoseCauseIsGone() {
  // Only a browser's refusal, or the warning of a window nobody reads, names its browser.
  const auto kind = protectionStatus_.kind;
  if ((kind != ProtectionStatus::Kind::unavailable && kind != ProtectionStatus::Kind::warning) ||
      !protectionStatus_.browserBundleID)
    return;
  const QString id = *protectionStatus_.browserBundleID;
  const auto browser = PermissionsManager::supportedAutomationBrowser(id);
  if (!browser) return;
  // Starts as true, so a refusal the switch does not handle, or a browser the snapshot does not
  // list, keeps its text.
  bool holds = true;
  switch (protectionStatus_.refusal) {
    case BrowserRefusal::extensionOff:
    case BrowserRefusal::extensionOffUntilDeveloperMode: {
      // While blocking, a read that was refused knows better than the snapshot: the session's letting it in
      // clears it (browserLetBackIn). A refused start's text came from the snapshot, which says when it goes.
      if (isBlocking_) return;
      // The snapshot must have loaded and list the browser as granted before the text goes. An
      // entry from a snapshot still loading proves nothing.
      const BrowserPermissionSnapshotState snapshot = latestSessionSnapshot();
      for (const BrowserPermissionSnapshot& entry : snapshot.supportedBrowsers)
        if (entry.browser.bundleID == id)
          holds = !(snapshot.hasLoaded && entry.status.kind == AutomationPermissionStatus::Kind::granted);
      break;
    }
    case BrowserRefusal::readsFailing: holds = readsFailingRefused_.contains(id); break;
    case BrowserRefusal::privateWindow:
    case BrowserRefusal::otherProfile:
    case BrowserRefusal::privateOrOtherProfile:
    case BrowserRefusal::extensionOutdated:
      // Either is enough to keep the text: a refusal recorded for the browser, or a window of it
      // that cannot be read right now.
      holds = automation_.unseenWindowRefusal(*browser) || automation_.unseenTabWindow(*browser);
      break;
  }
  if (holds) return;
  setProtectionStatus(isBlocking_ ? ProtectionStatus::monitoring(genericBrowserName) : ProtectionStatus::inactive());
}

void WebsiteBlocker::startPollTimerIfNeeded() {
  // Makes the call repeatable: startBlocking and updateBlockedDomains both use it, and a timer
  // already running keeps its rhythm.
  if (pollTimer_) return;
  std::weak_ptr<char> alive = lifetime_;
  pollTimer_ = clock().every(
      sessionTickInterval_,
      [this, alive] {
        // A posted tick can still run after a pause or stop. The active-tab check and the two
        // reports test isBlocking_ themselves, so they do nothing then.
        clock().post([this, alive] {
          if (alive.expired()) return;
          runTriggeredChecks();
        });
      },
      sessionTickTolerance * sessionTickInterval_);
  if (!activationObserver_.isActive())
    activationObserver_ = workspace().notificationCenter().addObserver(
        WorkspaceNotifications::didActivateApplication, [this, alive](const Notification&) {
          clock().post([this, alive] {
            if (alive.expired()) return;
            onApplicationActivated();
          });
        });
  // Arms the fast timer now if a supported browser is already in front, instead of waiting for the
  // first session tick.
  updateFastPolling();
}

void WebsiteBlocker::onApplicationActivated() {
  // The notification is handled through a post, so blocking may have ended before this runs.
  if (!isBlocking_) return;
  // Whoever switched applications may have fixed what made the reads fail.
  activeReadFailures_ = 0;
  nextActiveReadUptime_ = 0;
  // Also restarts the time that leads to a readsFailing refusal: only failures after the switch
  // add up to it.
  failingReadsSince_.reset();
  runTriggeredChecks();
}

// The order matters. An outdated refusal is cleared before the reports, so they can set a current
// one; the active-tab check follows and may replace that with the status of the browser in front.
void WebsiteBlocker::runTriggeredChecks() {
  probeReadsFailingRefusals();
  clearRefusalWhoseCauseIsGone();
  reportUnseenWindowRefusal();
  reportExtensionOffReason();
  scheduleActiveTabCheck();
  scheduleAllTabsSweepIfDue();
  updateFastPolling();
}

void WebsiteBlocker::updateFastPolling() {
  const auto front = frontmostApplication().bundleID;
  // The fast timer runs only while a supported browser is in front. The session tick and the
  // activation observer stay armed and bring it back when one returns.
  if (!isBlocking_ || !front || !PermissionsManager::supportedAutomationBrowser(*front)) {
    fastPollTimer_.reset();
    return;
  }
  // Switching from one supported browser to another keeps the running timer, since each of its
  // ticks looks up the browser in front anew.
  if (fastPollTimer_) return;
  std::weak_ptr<char> alive = lifetime_;
  fastPollTimer_ = clock().every(
      activePollInterval_,
      [this, alive] {
        clock().post([this, alive] {
          if (alive.expired()) return;
          scheduleActiveTabCheck();
        });
      },
      activePollTolerance * activePollInterval_);
}

// ---------------------------------------------------------------- the frontmost application

WebsiteBlocker::Front WebsiteBlocker::frontmostApplication() {
  const auto app = workspace().frontmostApplication();
  if (!app) return {};
  Front front;
  const qint32 ownPID = collaborators_.ownProcessIdentifier.value_or(Workspace::currentProcessIdentifier());
  std::optional<QString> ownID = collaborators_.ownBundleID;
  if (!ownID) ownID = OwnIdentity::desktopEntryID();
  // The process id identifies the program even when it has no desktop id. Testing ownID first
  // matters: two missing ids would compare equal and make any application without an id look like
  // this program.
  front.isThisProgram = app->processIdentifier == ownPID || (ownID && app->bundleIdentifier == ownID);
  if (app->bundleIdentifier && !app->bundleIdentifier->isEmpty()) {
    front.workspaceID = *app->bundleIdentifier;
    // Applications are known by their desktop-entry ids here; the browser tables by their own ids.
    front.bundleID = BrowserProfiles::bundleID(*app->bundleIdentifier).value_or(*app->bundleIdentifier);
  }
  return front;
}

// Expects an id from the browser tables. Running applications report desktop ids, so each is
// translated as in frontmostApplication before the comparison.
bool WebsiteBlocker::isRunning(const QString& bundleID) {
  for (const RunningApplication& app : workspace().runningApplications()) {
    if (app.isTerminated || !app.bundleIdentifier) continue;
    if (BrowserProfiles::bundleID(*app.bundleIdentifier).value_or(*app.bundleIdentifier) == bundleID) return true;
  }
  return false;
}

// ---------------------------------------------------------------- the active-tab check

void WebsiteBlocker::scheduleActiveTabCheck() {
  // The filled slot is what limits the reads. With a tick every 0.2 seconds and a read that takes
  // one second, the ticks in between start nothing, so reads cannot pile up on a slow browser.
  if (!isBlocking_ || blockedDomains_.isEmpty() || pollTask_) return;
  const Front front = frontmostApplication();
  // The program's own window may have no desktop id here; it is still the program.
  if (!front.bundleID) return front.isThisProgram ? void() : leaveUnsupportedBrowserWarning();

  const auto browser = PermissionsManager::supportedAutomationBrowser(*front.bundleID);
  // A browser known to be unsupported gets a warning with its name. Any other application, except
  // this program, just takes such a warning away again.
  if (!browser) {
    for (const UnsupportedWebsiteBrowser& row : PermissionsManager::unsupportedWebsiteBrowsers()) {
      if (row.bundleID != *front.bundleID) continue;
      setProtectionStatus(ProtectionStatus::warning(row.displayName, switchBrowserMessage(row.displayName)));
      return;
    }
    // The user looking at the program's own window changes nothing.
    if (front.isThisProgram) return;
    return leaveUnsupportedBrowserWarning();
  }

  // The session names applications by their desktop ids and refused browsers by
  // their table ids; the browser may stay in front only when both agree.
  const bool allowed = !isBrowserAllowedByAppPolicy ||
                       (isBrowserAllowedByAppPolicy(browser->bundleID) &&
                        (!front.workspaceID || *front.workspaceID == browser->bundleID ||
                         isBrowserAllowedByAppPolicy(*front.workspaceID)));
  if (!allowed) {
    // The session steers the user away from this browser; reading it would be pointless.
    setProtectionStatus(ProtectionStatus::monitoring(genericBrowserName));
    return;
  }

  // Refused for a window of it nobody can read: that is what the user hears, whatever else the consent says.
  if (const auto why = automation_.unseenWindowRefusal(*browser))
    return setProtectionStatus(ProtectionStatus::unseenWindowRefused(*browser, *why));

  const BrowserPermissionSnapshotState snapshot = latestSessionSnapshot();
  std::optional<AutomationPermissionStatus> status;
  for (const BrowserPermissionSnapshot& entry : snapshot.supportedBrowsers) {
    if (entry.browser == *browser) {
      status = entry.status;
      break;
    }
  }

  if (status && status->kind == AutomationPermissionStatus::Kind::granted) {
    if (clock().uptime() + kTimeSlack < nextActiveReadUptime_) return;  // backing off after failed reads
    const auto kind = protectionStatus_.kind;
    // A status that already names this browser stays while the read runs. Otherwise each poll
    // would switch from protected to monitoring and back, announcing both.
    const bool namesThisBrowser = protectionStatus_.browserName == browser->displayName &&
                                  (kind == ProtectionStatus::Kind::monitoring ||
                                   kind == ProtectionStatus::Kind::protected_ || kind == ProtectionStatus::Kind::warning);
    if (!namesThisBrowser) setProtectionStatus(ProtectionStatus::monitoring(browser->displayName));
    startReadTask(*browser);
    return;
  }

  const ProtectionStatus ungranted = withOffReason(ungrantedBrowserStatus(*browser, status, snapshot.hasLoaded), *browser);
  // The test guards the refresh as well: the fast timer comes here again and again, and a new
  // snapshot is requested only when the status changes, not on every poll.
  if (ungranted != protectionStatus_) {
    setProtectionStatus(ungranted);
    if (snapshot.hasLoaded) automation_.requestPermissionSnapshotRefresh();
  }
}

void WebsiteBlocker::reportExtensionOffReason() {
  if (!isBlocking_ || extensionOffRefused_.isEmpty()) return;
  const BrowserPermissionSnapshotState snapshot = latestSessionSnapshot();
  // A copy again, since both this loop and withOffReason remove ids from the set.
  for (const QString& id : QSet<QString>(extensionOffRefused_)) {
    const auto entry = std::find_if(snapshot.supportedBrowsers.cbegin(), snapshot.supportedBrowsers.cend(),
                                    [&](const BrowserPermissionSnapshot& e) { return e.browser.bundleID == id; });
    // Back on, or no longer a browser of the tables: nothing more to tell.
    if (entry == snapshot.supportedBrowsers.cend() || entry->status.kind == AutomationPermissionStatus::Kind::granted) {
      extensionOffRefused_.remove(id);
      continue;
    }
    const ProtectionStatus told = withOffReason(
        ProtectionStatus::unavailable(entry->browser.displayName, turnOnMessage(entry->browser.displayName), id),
        entry->browser);
    // Published only once developer mode proves to be the reason. The plain text would otherwise
    // replace the current status on every tick, even when another browser is in front.
    if (told.refusal == BrowserRefusal::extensionOffUntilDeveloperMode) setProtectionStatus(told);
  }
}

void WebsiteBlocker::reportUnseenWindowRefusal() {
  if (!isBlocking_ || blockedDomains_.isEmpty()) return;
  // Looks at all supported browsers in the snapshot, not just the one in front, and stops at the
  // first with such a refusal, so the snapshot's order decides which is shown.
  for (const BrowserPermissionSnapshot& entry : latestSessionSnapshot().supportedBrowsers) {
    // One the session keeps away already has nothing new to tell.
    if (isBrowserAllowedByAppPolicy && !isBrowserAllowedByAppPolicy(entry.browser.bundleID)) continue;
    if (const auto why = automation_.unseenWindowRefusal(entry.browser))
      return setProtectionStatus(ProtectionStatus::unseenWindowRefused(entry.browser, *why));
  }
}

void WebsiteBlocker::leaveUnsupportedBrowserWarning() {
  if (protectionStatus_.kind == ProtectionStatus::Kind::warning &&
      protectionStatus_.message == switchBrowserMessage(protectionStatus_.browserName))
    setProtectionStatus(ProtectionStatus::monitoring(genericBrowserName));
}

void WebsiteBlocker::startReadTask(const AutomationBrowser& browser) {
  auto task = std::make_shared<TaskState>();
  pollTask_ = task;
  // Taken once for both attempts and handed on to a redirect, so the whole chain belongs to the
  // blocking run that began it.
  const QUuid generation = pollGeneration_;
  std::weak_ptr<char> alive = lifetime_;
  automation_.activeTabURL(browser, [this, alive, task, browser, generation](BrowserAutomationExecution first) {
    if (task->cancelled || alive.expired()) return;
    if (!first.failed() || isRefusedPermission(first)) return handleActiveURLExecution(first, browser, generation, task);
    // A read that failed for another reason is often a browser busy for a moment: once more at once.
    if (pollGeneration_ != generation || !isBlocking_) return;
    // The second attempt keeps the same task, so the slot stays taken between the two. Its answer
    // is final: two failed reads in a row count as one failure in the backoff.
    automation_.activeTabURL(browser, [this, alive, task, browser, generation](BrowserAutomationExecution second) {
      if (task->cancelled || alive.expired()) return;
      handleActiveURLExecution(second, browser, generation, task);
    });
  });
}

void WebsiteBlocker::handleActiveURLExecution(const BrowserAutomationExecution& execution,
                                              const AutomationBrowser& browser, const QUuid& generation,
                                              const Task& task) {
  if (generation != pollGeneration_ || !isBlocking_) return dropPollTask(task);

  if (execution.failed()) {
    // Freed before the status is worked out, as the branches below return early. From here on
    // nextActiveReadUptime_ holds back the next read, not the slot.
    dropPollTask(task);
    const int n = ++activeReadFailures_;
    const double now = clock().uptime();
    // The wait doubles up to a ceiling: failures 1, 2, 3 and 4 give 0.5, 1, 2 and 4 seconds, and
    // later ones stay at 4. Capping the exponent at 16 keeps the power small however long the
    // failures go on.
    const double wait = std::min(0.5 * std::pow(2.0, std::min(n - 1, 16)), 4.0);
    nextActiveReadUptime_ = now + wait;
    const bool unseen = execution.errorNumber == AutomationStatusCode::unseenWindow;
    // Only a window without tabs has the focus (picture-in-picture, a dialog of a
    // window Kelvo reads): every tab stays in reach of the sweep.
    if (unseen && !automation_.unseenTabWindow(browser)) return dropPollTask(task);
    const QString message = unseen ? execution.errorMessage.value_or(QString()) : mayNotBeBlockedMessage(browser.displayName);
    // The extension bridge judges a window nobody reads (by the tab windows on
    // screen, so a dialog or picture-in-picture in front never counts) and a
    // browser not connected yet (by its grace); the reads judge the rest.
    if (unseen) {
      // The browser did answer, if only to say that its window cannot be read, so the run of
      // failing reads ends here.
      failingReadsSince_.reset();
      // Named for its browser and why, so the session's row of a refused browser stands for it and it goes
      // once no such window is left.
      ProtectionStatus warning = ProtectionStatus::warning(browser.displayName, message);
      warning.browserBundleID = browser.bundleID;
      warning.refusal = BrowserRefusalWording::refusalFor(automation_.unseenTabWindow(browser));
      return setProtectionStatus(warning);
    } else if (execution.errorNumber != AutomationStatusCode::connectionInvalid && !isRefusedPermission(execution)) {
      if (!failingReadsSince_) failingReadsSince_ = now;
      // Judged only when a read fails. With the waits above and quick answers, failures fall at
      // about 0, 0.5, 1.5, 3.5 and 7.5 seconds, and the first one at or past the limit brings the
      // refusal. A missing connection or consent neither starts this time nor resets it.
      if (now - *failingReadsSince_ + kTimeSlack >= kFailingReadsRefuseSeconds) {
        // Held until a read of it answers again, whatever its consent says.
        readsFailingRefused_.insert(browser.bundleID);
        return setProtectionStatus(ProtectionStatus::readsFailingRefused(browser));
      }
    }
    setProtectionStatus(withOffReason(failureStatus(execution, browser, message), browser));
    return;
  }

  activeReadFailures_ = 0;
  nextActiveReadUptime_ = 0;
  failingReadsSince_.reset();
  liftReadsFailingRefusal(browser.bundleID);
  // A browser whose redirects keep being skipped shows a warning. That its address can be read
  // does not mean the page was blocked, so the warning is not replaced by protected.
  if (!keepsSkipping(browser.bundleID)) setProtectionStatus(ProtectionStatus::protectedIn(browser.displayName));

  // An address that is not blocked, or none at all, ends the run of skips. This follows the status
  // above, so a warning about skips lasts until the next good read.
  if (!execution.output || !isDomainBlocked(*execution.output)) redirectSkips_.remove(browser.bundleID);
  if (!execution.output) return dropPollTask(task);
  const QString url = *execution.output;
  // The first address seen in a browser is just recorded, as there is nothing to compare it with;
  // only a later change asks for a sweep.
  const auto earlier = lastObservedURLByBrowser_.constFind(browser.bundleID);
  if (earlier == lastObservedURLByBrowser_.cend() || *earlier != url) {
    // The user went somewhere else; other tabs may have changed too.
    if (earlier != lastObservedURLByBrowser_.cend()) isAllTabsSweepRequested_ = true;
    lastObservedURLByBrowser_.insert(browser.bundleID, url);
    debug([&] { return browser.displayName + QStringLiteral(" url=") + redacted(url); });
  }

  // Tested even when the address has not changed, so a blocked page that is still open after a
  // skipped or failed redirect is tried again on the next read.
  if (!isDomainBlocked(url)) return dropPollTask(task);
  const QString target = lockedPageURLString(siteOf(url));
  debug([&] { return QStringLiteral("blocked in ") + browser.displayName + QStringLiteral(" url=") + redacted(url); });
  // The redirect takes over the slot, so no read starts while it runs.
  startRedirectTask(browser, target, url, generation);
}

void WebsiteBlocker::startRedirectTask(const AutomationBrowser& browser, const QString& target,
                                       const QString& expectedURL, const QUuid& generation) {
  auto task = std::make_shared<TaskState>();
  pollTask_ = task;
  std::weak_ptr<char> alive = lifetime_;
  // The address just read goes along, so a tab that has moved on meanwhile can be left alone
  // instead of losing its new page.
  automation_.redirectActiveTab(
      browser, target, expectedURL, [this, alive, task, browser, generation](BrowserAutomationExecution result) {
        if (task->cancelled || alive.expired()) return;
        if (generation != pollGeneration_ || !isBlocking_) return;
        // One "skipped" (the tab moved on meanwhile) is no failure; a tab that keeps being skipped is.
        countRedirect(browser.bundleID, result);
        // Tested after the count, so the skip that reaches the limit already shows the warning. It
        // also comes before the result itself, because a skipped redirect does not count as failed
        // and would otherwise be reported as protected.
        if (keepsSkipping(browser.bundleID))
          setProtectionStatus(ProtectionStatus::warning(
              browser.displayName, QStringLiteral("Kelvo couldn't redirect the blocked page in ") +
                                       browser.displayName + QStringLiteral(".")));
        else
          setProtectionStatus(result.failed()
                                ? withOffReason(failureStatus(result, browser,
                                                              QStringLiteral("Kelvo couldn't redirect the blocked page in ") +
                                                                  browser.displayName + QStringLiteral(".")),
                                                browser)
                                : ProtectionStatus::protectedIn(browser.displayName));
        dropPollTask(task);
      });
}

bool WebsiteBlocker::keepsSkipping(const QString& bundleID) const {
  // Counts are kept under the browser's id or under that id, a slash and more. The slash keeps ids
  // with a common beginning apart: org.a matches org.a/3 but not org.ab/3.
  for (auto it = redirectSkips_.cbegin(); it != redirectSkips_.cend(); ++it)
    if (it.value() >= kRedirectSkipLimit && (it.key() == bundleID || it.key().startsWith(bundleID + u'/')))
      return true;
  return false;
}

void WebsiteBlocker::countRedirect(const QString& key, const BrowserAutomationExecution& result) {
  // A new key starts at zero, so the first skip makes it 1. Any other result, success or failure,
  // removes the count, so only skips in a row reach the limit.
  if (!result.failed() && result.output == kSkippedOutput) ++redirectSkips_[key];
  else redirectSkips_.remove(key);
}

// ---------------------------------------------------------------- diagnostics

bool WebsiteBlocker::isDebugLoggingEnabled() { return DebugLog::isEnabled(DebugLog::kWebsiteBlocker); }

void WebsiteBlocker::debug(const std::function<QString()>& message) {
  // Tested before message is called, so callers can put costly text into the lambda.
  if (!isDebugLoggingEnabled()) return;
  const QString line = kDebugPrefix + message();
  // A supplied sink takes the line instead of standard output. Otherwise the flush makes each line
  // appear at once, even when the output goes to a file or pipe.
  if (collaborators_.debugSink) return collaborators_.debugSink(line);
  std::fprintf(stdout, "%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}
