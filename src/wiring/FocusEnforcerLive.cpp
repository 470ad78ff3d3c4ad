// The production runtime and the shared enforcer. Kept in their own file so
// that tests of the enforcer's logic do not link the live services.
#include "enforcement/FocusEnforcer.h"

#include "platform/KelvoForegroundActivator.h"
#include "platform/Accessibility.h"
#include "platform/KelvoRuntime.h"
#include "platform/Workspace.h"
#include "session/FocusHistoryManager.h"
#include "session/FocusSessionManager.h"
#include "session/NotificationManager.h"

FocusEnforcerRuntime FocusEnforcerRuntime::live() {
  FocusEnforcerRuntime r;
  r.frontmostBundleID = []() -> std::optional<QString> {
    const auto app = Workspace::shared().frontmostApplication();
    if (!app || !app->isRegular()) return std::nullopt;
    return app->bundleIdentifier;
  };
  r.frontmostProcessID = []() -> std::optional<qint32> {
    const auto app = Workspace::shared().frontmostApplication();
    return app ? std::optional<qint32>(app->processIdentifier) : std::nullopt;
  };
  r.runningBundleIDs = [] {
    QStringList ids;
    for (const RunningApplication& app : Workspace::shared().runningApplications())
      if (app.isRegular() && !app.isTerminated && app.bundleIdentifier) ids.append(*app.bundleIdentifier);
    return ids;
  };
  r.activationMechanisms = FocusActivationMechanisms::allCases();
  r.activateBundleID = [](const QString& id, FocusActivationMechanism m) { return FocusAppActivator::activate(id, m); };
  r.activateKelvo = [](std::function<bool()> stillWanted) {
    KelvoForegroundActivator::bringForward(true, FocusEnforcer::kelvoForegroundReason, std::move(stillWanted));
  };
  r.notifyActivationFailure = [](const QString& body) {
    NotificationManager::shared().enqueueNotification(FocusEnforcer::activationFailureTitle, body, false);
  };
  r.reportBlock = [](const BlockFeedbackEvent& event) { BlockFeedbackCenter::shared().post(event); };
  r.enforcementDidStart = [] { BlockFeedbackCenter::shared().beginSession(); };
  r.appName = [](const QString& id) -> std::optional<QString> { return BlockFeedbackAppName::resolve(id); };
  r.isAccessibilityTrusted = [] { return Accessibility::shared().isProcessTrusted(); };
  r.accessibilityWasLost = [] { FocusSessionManager::shared().pauseForLostAccessibility(); };
  r.schedule = &FocusEnforcerRuntime::liveSchedule;
  r.bundleIDsWithOnScreenWindows = [] { return OnScreenWindowList::bundleIDsFrontToBack(); };
  r.cancelKelvoForeground = [] {
    if (!KelvoRuntime::isUnitTesting()) KelvoForegroundActivator::fallback().cancel(FocusEnforcer::kelvoForegroundReason);
  };
  return r;
}

FocusEnforcer& FocusEnforcer::shared() {
  static const std::shared_ptr<FocusEnforcer> instance = [] {
    Dependencies deps{Clock::shared(), NotificationCenter::defaultCenter()};
    deps.workspace = &Workspace::shared();
    deps.ownBundleID = SessionServices::live().ownBundleID;
    deps.ownProcessID = Workspace::currentProcessIdentifier();
    deps.addAppFocusTime = [](const QString& id, qint64 seconds, const QDateTime& day) {
      FocusHistoryManager::shared().addAppFocusTime(id, seconds, day);
    };
    return create(FocusEnforcerRuntime::live(), true, std::move(deps));
  }();
  return *instance;
}
