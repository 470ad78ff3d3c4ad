// The process-wide launch enforcer and its place among the session engine's collaborators.
#include "enforcement/AccessibilityAppControl.h"
#include "enforcement/LaunchEnforcer.h"
#include "platform/Accessibility.h"
#include "platform/Clock.h"
#include "platform/Workspace.h"
#include "platform/linux/PrivateFolder.h"
#include "session/FocusSessionManager.h"
#include "session/SessionCollaborators.h"

LaunchEnforcerRuntime LaunchEnforcerRuntime::live() {
  Platform platform;
  platform.workspace = &Workspace::shared();
  platform.accessibility = &Accessibility::shared();
  platform.unresponsive = &AccessibilityAppControl::unresponsiveProcesses();
  platform.clock = &Clock::shared();
  platform.reportBlock = [](const BlockFeedbackEvent& event) { BlockFeedbackCenter::shared().post(event); };
  platform.appName = [](const QString& bundleID) -> std::optional<QString> {
    return BlockFeedbackAppName::resolve(bundleID);
  };
  platform.isSessionActive = [] {
    return FocusSessionManager::shared().currentState() == FocusSessionManager::State::active;
  };
  platform.hiddenAppsPath = PrivateFolder::runtimePath() + QStringLiteral("/hidden-apps.json");
  return over(platform);
}

LaunchEnforcer& LaunchEnforcer::shared() {
  static LaunchEnforcer enforcer(
      LaunchEnforcerRuntime::live(), [] { return FocusSessionManager::shared().appAccessPolicy(); }, true);
  return enforcer;
}

namespace {

// Reaches the shared enforcer only when called, so the session services can
// hold it before the session engine that the enforcer reads exists.
class SharedLaunchEnforcer : public SessionLaunchEnforcer {
 public:
  void startEnforcing() override { LaunchEnforcer::shared().startEnforcing(); }
  void stopEnforcing(bool appIsQuitting) override { LaunchEnforcer::shared().stopEnforcing(appIsQuitting); }
  void enforceCurrentPolicy() override { LaunchEnforcer::shared().enforceCurrentPolicy(); }
  void recoverHiddenApps(bool keepHidden) override { LaunchEnforcer::shared().recoverHiddenApps(keepHidden); }
};

}  // namespace

std::shared_ptr<SessionLaunchEnforcer> LaunchEnforcer::sessionCollaborator() {
  return std::make_shared<SharedLaunchEnforcer>();
}
