// PermissionsManager: collaborators and the browser permission state.
#include "web/PermissionsManager.h"

#include "platform/KelvoForegroundActivator.h"
#include "platform/Accessibility.h"
#include "platform/KelvoRuntime.h"
#include "platform/PropertyList.h"
#include "platform/SettingsPlaces.h"
#include "platform/UserDefaults.h"

#include <QPointer>

PermissionsManager::PermissionsManager(Collaborators collaborators, QObject* parent)
    : QObject(parent),
      installations_(collaborators.installations ? *collaborators.installations : BrowserInstallations::shared()),
      collaborators_(std::move(collaborators)) {
  // From here on a notification can start a refresh, so this stays last, after the members that a
  // refresh uses are set.
  observeExtensionChanges();
}

PermissionsManager::~PermissionsManager() = default;

// The callback holds a plain this, so the observation kept in extensionsObserver_ must not outlive
// the manager. A change of the extensions replaces a check already running, whose answers may
// predate it.
void PermissionsManager::observeExtensionChanges() {
  NotificationCenter& center = collaborators_.center ? *collaborators_.center : NotificationCenter::defaultCenter();
  extensionsObserver_ = center.addObserver(Notifications::browserExtensionsDidChange,
                                           [this](const Notification&) { requestBrowserPermissionSnapshotRefresh(0); });
}

// Like the three accessors after it, chooses at each call between the given collaborator and the
// shared object, so nothing shared is touched before it is needed.
Clock& PermissionsManager::clock() const {
  return collaborators_.clock ? *collaborators_.clock : Clock::shared();
}

UserDefaults& PermissionsManager::defaults() const {
  return collaborators_.defaults ? *collaborators_.defaults : UserDefaults::standard();
}

Workspace& PermissionsManager::workspace() const {
  return collaborators_.workspace ? *collaborators_.workspace : Workspace::shared();
}

Accessibility& PermissionsManager::accessibility() const {
  return collaborators_.accessibility ? *collaborators_.accessibility : Accessibility::shared();
}

// Built on first use and then kept, so the check function, clock and consent queue are those in
// place at the first refresh.
BrowserPermissionSnapshotProbe& PermissionsManager::browserPermissionProbe() {
  if (!probe_) {
    auto determine = collaborators_.determine ? collaborators_.determine
                                              : BrowserPermissionSnapshotProbe::Determine(
                                                    &BrowserPermissionSnapshotProbe::determineWithAppleEvents);
    probe_ = std::make_unique<BrowserPermissionSnapshotProbe>(std::move(determine), installations_, clock(),
                                                              collaborators_.consentQueue);
  }
  return *probe_;
}

void PermissionsManager::bringForward(const QString& reason) {
  if (collaborators_.bringForward)
    collaborators_.bringForward(false, reason);
  else
    KelvoForegroundActivator::bringForward(false, reason);
}

// ---------------------------------------------------------------- publication

void PermissionsManager::setRefreshing(bool refreshing) {
  // An unchanged value emits nothing. The field is set before the signal, so an observer that
  // reads it back sees the new value.
  if (isRefreshing_ == refreshing) return;
  isRefreshing_ = refreshing;
  emit isBrowserPermissionSnapshotRefreshingChanged();
}

void PermissionsManager::setRefreshState(BrowserPermissionRefreshState state) {
  if (refreshState_ == state) return;
  refreshState_ = state;
  emit browserPermissionRefreshStateChanged();
}

// ---------------------------------------------------------------- refresh

void PermissionsManager::stopRefreshTasks() {
  // Cancelling reaches the check already running, which dropping the timers alone would not stop.
  // The generation stays as it is, so a caller must also set a new refreshID_, or a late answer
  // would still count as current.
  refreshCancellation_.cancel();
  refreshTask_.reset();
  refreshTimeoutTask_.reset();
}

// Replaces any refresh in progress. Two timers are started: one begins the check after the delay,
// the other gives up if no end was published in time. Both carry the generation of this request,
// and whichever comes first makes the other one void.
void PermissionsManager::requestBrowserPermissionSnapshotRefresh(quint64 afterNanoseconds) {
  stopRefreshTasks();
  refreshID_ = QUuid::createUuid();
  // The callbacks need this copy: refreshID_ changes with the next request, and the difference is
  // how they find out that they are outdated.
  const QUuid generation = refreshID_;
  setRefreshing(true);
  setRefreshState(BrowserPermissionRefreshState::checking);

  Cancellation cancellation;
  // The member and the callbacks must share one cancellation, so that cancelling the member is
  // seen by a check already on its way.
  refreshCancellation_ = cancellation;
  QPointer<PermissionsManager> weak(this);
  // The clock takes seconds: 500000000 nanoseconds become 0.5. The weak pointer covers a manager
  // destroyed before the timer or the probe answers.
  refreshTask_ = clock().after(double(afterNanoseconds) / 1e9, [weak, generation, cancellation] {
    if (!weak) return;
    if (cancellation.isCancelled()) {
      weak->refreshEnded(generation, true);
      return;
    }
    weak->browserPermissionProbe().loadSnapshot(
        supportedAutomationBrowsers(), unsupportedWebsiteBrowsers(), userConsentRequiredStatus,
        processNotFoundStatus, kSnapshotCheckTimeout, cancellation,
        [weak, generation, cancellation](std::optional<BrowserPermissionSnapshotState> state) {
          if (!weak) return;
          // A missing state is treated as a cancelled check, not as a failed one: the earlier
          // snapshot stays, and the refresh state returns to ready or idle.
          if (!state || cancellation.isCancelled())
            weak->refreshEnded(generation, true);
          else
            weak->refreshLoaded(generation, *state);
        });
  });

  // Counted from the request: a requested delay runs inside these seconds.
  refreshTimeoutTask_ = clock().after(kRefreshWatchdogSeconds, [weak, generation] {
    // A newer request or a cancellation has its own generation, which this timer must not end.
    if (!weak || weak->refreshID_ != generation) return;
    weak->refreshCancellation_.cancel();
    weak->refreshTask_.reset();
    // Keeps the running timer alive until this callback returns. An observer may start a refresh
    // from inside the publication below and assign a new timer to the member, which would
    // otherwise destroy this one in mid-call.
    Timer self = std::move(weak->refreshTimeoutTask_);
    weak->refreshID_ = QUuid::createUuid();  // a late answer is dropped
    // Publishes under the new generation, since the old one no longer passes the check. If the
    // request was A and the new ID is B, the end of B is published, and an answer for A is dropped
    // on arrival.
    weak->publishRefreshEnd(weak->refreshID_, BrowserPermissionRefreshState::failed);
  });
}

// The tasks are forgotten before anything is published, and every publication
// checks that its generation is still current: an observer may start the next
// refresh from inside one, and that refresh's tasks and states must stand.
void PermissionsManager::publishRefreshEnd(QUuid generation, BrowserPermissionRefreshState state) {
  // The generation is taken by value because two callers pass refreshID_ itself; a reference would
  // follow the member and always compare equal.
  if (refreshID_ != generation) return;
  setRefreshing(false);
  // An observer of the first signal may have started a refresh, whose state is now checking; going
  // on would overwrite that with the end of the old one.
  if (refreshID_ != generation) return;
  setRefreshState(state);
}

void PermissionsManager::refreshLoaded(const QUuid& generation, const BrowserPermissionSnapshotState& state) {
  if (refreshID_ != generation) return;
  refreshTask_.reset();
  refreshTimeoutTask_.reset();
  // Grant memory is applied before the snapshot is stored and announced, so observers never see
  // the raw result of a check. The ready state follows last, when the new snapshot can already be
  // read.
  browserPermissionSnapshot_ = applyingGrantMemory(state);
  emit browserPermissionSnapshotChanged();
  publishRefreshEnd(generation, BrowserPermissionRefreshState::ready);
}

void PermissionsManager::refreshEnded(const QUuid& generation, bool cancelled) {
  if (refreshID_ != generation) return;
  refreshTask_.reset();
  refreshTimeoutTask_.reset();
  // After a cancellation the state tells whether an earlier snapshot can still be used: ready if
  // one has loaded, idle if none has.
  publishRefreshEnd(generation, !cancelled                           ? BrowserPermissionRefreshState::failed
                                : browserPermissionSnapshot_.hasLoaded ? BrowserPermissionRefreshState::ready
                                                                       : BrowserPermissionRefreshState::idle);
}

// The new generation makes answers still under way stale. With no refresh running this also turns
// an earlier failed state back into ready or idle.
void PermissionsManager::cancelBrowserPermissionSnapshotRefresh() {
  stopRefreshTasks();
  refreshID_ = QUuid::createUuid();
  publishRefreshEnd(refreshID_, browserPermissionSnapshot_.hasLoaded ? BrowserPermissionRefreshState::ready
                                                                     : BrowserPermissionRefreshState::idle);
}

// ---------------------------------------------------------------- grant memory

bool PermissionsManager::wasAutomationPreviouslyGranted(const QString& bundleID) const {
  // Only a stored Boolean counts; anything else reads as never granted.
  const QVariant value = defaults().object(BrowserPermissionMemory::grantedKey(bundleID));
  // The kind is tested first because QVariant converts freely: a stored text "true" or number 1
  // would pass toBool() alone.
  return PropertyList::kindOf(value) == PropertyList::Kind::Boolean && value.toBool();
}

qint64 PermissionsManager::automationDenialCount(const QString& bundleID) const {
  return defaults().integerValue(BrowserPermissionMemory::denialCountKey(bundleID));
}

// Works in both directions on a copy of the state: definite answers update the stored memory, and
// inconclusive ones are filled in from it. A browser granted in one check and closed at the next
// is therefore still shown as granted.
BrowserPermissionSnapshotState PermissionsManager::applyingGrantMemory(const BrowserPermissionSnapshotState& state) {
  using Kind = AutomationPermissionStatus::Kind;
  BrowserPermissionSnapshotState result = state;
  for (BrowserPermissionSnapshot& snapshot : result.supportedBrowsers) {
    const QString& id = snapshot.browser.bundleID;
    const bool remembered = wasAutomationPreviouslyGranted(id);
    switch (snapshot.status.kind) {
      case Kind::granted:
        defaults().set(BrowserPermissionMemory::grantedKey(id), true);
        defaults().remove(BrowserPermissionMemory::denialCountKey(id));
        break;
      // Forgets the grant, so that this browser is not shown as granted by memory once it is
      // closed or a check times out.
      case Kind::notDetermined:
      case Kind::denied:
        defaults().remove(BrowserPermissionMemory::grantedKey(id));
        break;
      case Kind::notRunning:
        if (remembered) snapshot.status = AutomationPermissionStatus::granted();
        break;
      // Neither the status nor the memory changes, so an earlier grant is still remembered if the
      // browser is installed again.
      case Kind::notInstalled:
        break;
      case Kind::unknown:
        // A check that did not answer in time says nothing against an earlier grant.
        if (snapshot.status.code == AutomationStatusCode::timedOut && remembered)
          snapshot.status = AutomationPermissionStatus::granted();
        break;
    }
  }
  return result;
}

BrowserPermissionSnapshotState PermissionsManager::latestSessionBrowserPermissionSnapshot() const {
  // Until a first check has loaded, the state is put together from the installed browsers and the
  // stored grants; this only reads the memory and starts no check.
  if (browserPermissionSnapshot_.hasLoaded) return browserPermissionSnapshot_;
  // Installed as the probe counts it: a supported browser this platform cannot
  // drive is listed with the unsupported ones.
  BrowserPermissionSnapshotState state = uncheckedSessionBrowserPermissionSnapshot(
      supportedAutomationBrowsers(), {},
      [this](const QString& id) {
        return installations_.canAutomate(id) && installations_.applicationLocation(id).has_value();
      },
      [this](const QString& id) { return wasAutomationPreviouslyGranted(id); });
  state.unsupportedBrowsers = installedUnsupportedWebsiteBrowsers();
  return state;
}

BrowserPermissionSnapshotState PermissionsManager::uncheckedSessionBrowserPermissionSnapshot(
    const QList<AutomationBrowser>& supportedBrowsers, const QList<UnsupportedWebsiteBrowser>& unsupportedBrowsers,
    const std::function<bool(const QString&)>& isInstalled,
    const std::function<bool(const QString&)>& wasPreviouslyGranted) {
  // Remembered browsers start as granted, the others as a check that timed out, which matches what
  // applyingGrantMemory() makes of a timeout. With two installed browsers and a grant for the
  // first, the result is granted and unknown.
  BrowserPermissionSnapshotState state;
  for (const AutomationBrowser& browser : supportedBrowsers)
    if (isInstalled(browser.bundleID))
      state.supportedBrowsers.append({browser, AutomationPermissionStatus::unknown(AutomationStatusCode::timedOut)});
  for (const UnsupportedWebsiteBrowser& browser : unsupportedBrowsers)
    if (isInstalled(browser.bundleID)) state.unsupportedBrowsers.append(browser);
  for (BrowserPermissionSnapshot& snapshot : state.supportedBrowsers)
    if (wasPreviouslyGranted(snapshot.browser.bundleID)) snapshot.status = AutomationPermissionStatus::granted();
  // Marks the state as assumed, so that nobody takes it for the result of a check.
  state.hasLoaded = false;
  return state;
}

// ---------------------------------------------------------------- system settings

void PermissionsManager::openSettingsPlace(SettingsPlaces::Place place) {
  // A given function replaces the real one. Without it, a unit test run opens nothing.
  if (collaborators_.openSettingsPlace)
    collaborators_.openSettingsPlace(place);
  else if (!KelvoRuntime::isUnitTesting())
    SettingsPlaces::open(place);
}

void PermissionsManager::openSystemPreferences() { openSettingsPlace(SettingsPlaces::Place::accessibility); }

bool PermissionsManager::openExtensionsPage(const AutomationBrowser& browser) {
  // The location is needed first, so even a substitute function is called only for a browser that
  // was found. False also comes back in a unit test run without a substitute.
  const auto location = installations_.applicationLocation(browser.bundleID);
  if (!location) return false;
  if (collaborators_.openExtensionsPage) return collaborators_.openExtensionsPage(*location);
  return !KelvoRuntime::isUnitTesting() && BrowserExtensionGuide::openExtensionsPage(*location);
}

BrowserExtensionGuidance PermissionsManager::extensionGuidance(const QString& bundleID) const {
  if (collaborators_.extensionGuidance) return collaborators_.extensionGuidance(bundleID);
  return BrowserExtensionGuide::live(bundleID);
}

// The row state comes from the snapshot passed in, but the guidance is looked up at each call, so
// the same snapshot can give a different guide later.
BrowserAccessRowGuide PermissionsManager::browserAccessRowGuide(const BrowserPermissionSnapshot& snapshot) const {
  return BrowserAccessRequest::rowGuide(browserAccessRowState(snapshot), snapshot.browser.displayName,
                                        extensionGuidance(snapshot.browser.bundleID));
}
