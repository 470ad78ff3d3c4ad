#pragma once
// The real focus and launch enforcers over one live desktop, with the
// program's own surroundings (feedback centre, notifications, the program's
// own window) replaced by a report hook. Header-only: only the desktop test
// and benchmark, which link the enforcers, include it.
#include "enforcement/AccessibilityAppControl.h"
#include "enforcement/FocusEnforcer.h"
#include "enforcement/LaunchEnforcer.h"
#include "platform/linux/x11/X11Platform.h"

#include <functional>
#include <memory>

// Which process is the program, and how it comes forward: by default this
// one, which never does.
struct DesktopProgram {
  qint32 processID = Workspace::currentProcessIdentifier();
  std::function<void()> bringForward;
};

struct DesktopEnforcers {
  std::shared_ptr<FocusEnforcer> focus;
  std::unique_ptr<LaunchEnforcer> launch;

  // `policy` is read at every use and must outlive the enforcers.
  DesktopEnforcers(const std::shared_ptr<X11Workspace>& workspace, const std::shared_ptr<X11Accessibility>& accessibility,
                   const FocusAppAccessPolicy& policy, std::function<void(const BlockFeedbackEvent&)> report,
                   DesktopProgram program = {}) {
    FocusEnforcerRuntime runtime = FocusEnforcerRuntime::live();
    runtime.reportBlock = report;
    runtime.enforcementDidStart = [] {};
    runtime.notifyActivationFailure = [](const QString&) {};
    runtime.activateKelvo = [bring = program.bringForward](std::function<bool()> stillWanted) {
      if (bring && stillWanted()) bring();
    };
    runtime.cancelKelvoForeground = [] {};
    runtime.accessibilityWasLost = [] {};
    runtime.appName = [](const QString&) { return std::nullopt; };
    FocusEnforcer::Dependencies deps{Clock::shared(), NotificationCenter::defaultCenter()};
    deps.workspace = workspace.get();
    deps.ownBundleID = policy.kelvoBundleID;
    deps.ownProcessID = program.processID;
    deps.addAppFocusTime = [](const QString&, qint64, const QDateTime&) {};
    focus = FocusEnforcer::create(runtime, true, std::move(deps));

    LaunchEnforcerRuntime::Platform platform;
    platform.workspace = workspace.get();
    platform.accessibility = accessibility.get();
    platform.unresponsive = &AccessibilityAppControl::unresponsiveProcesses();
    platform.clock = &Clock::shared();
    platform.reportBlock = std::move(report);
    platform.appName = [](const QString&) { return std::nullopt; };
    platform.isSessionActive = [] { return true; };
    launch = std::make_unique<LaunchEnforcer>(LaunchEnforcerRuntime::over(platform), [&policy] { return policy; }, true,
                                              workspace->notificationCenter(), Clock::shared());
  }

  void start(const FocusAppAccessPolicy& policy) {
    focus->startEnforcing(policy);
    launch->startEnforcing();
  }
  void stop() {
    focus->stopEnforcing();
    launch->stopEnforcing(false);
  }
};
