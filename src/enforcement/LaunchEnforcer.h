#pragma once
// Keeps the session's blocked ordinary applications hidden while a session
// runs: at start, as they launch, come to the front or are unhidden, and in a
// one-second sweep. Every hide and unhide is checked after a delay; hide
// mechanisms rotate on failure and the one that last worked goes first. When
// the session pauses or ends, exactly the applications this enforcer hid are
// shown again. It never activates or quits an application. Main thread only.
#include "enforcement/BlockFeedback.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "session/FocusAppAccessPolicy.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class Accessibility;
class AccessibilityUnresponsiveProcesses;
class SessionLaunchEnforcer;
class Workspace;
struct RunningApplication;

enum class AppHideMechanism { runningApplication, accessibility };

namespace AppHideMechanisms {
QString rawValue(AppHideMechanism mechanism);
// runningApplication, then accessibility.
const QList<AppHideMechanism>& allCases();
}  // namespace AppHideMechanisms

// One running application as the enforcer sees it.
struct LaunchEnforcerRunningApp {
  qint32 processID = 0;
  std::optional<QString> bundleID;
  std::optional<QString> name;
  bool isOrdinaryApp = false;
  std::optional<bool> isHidden;  // absent: unknown

  static LaunchEnforcerRunningApp from(const RunningApplication& app);
  bool operator==(const LaunchEnforcerRunningApp&) const = default;
};

// An application the enforcer hid, as kept on disk so that a run after a crash
// can show it again: the start time tells a reused process id apart.
struct HiddenAppRecord {
  qint32 processID = 0;
  quint64 startTime = 0;
  QString bundleID;
  bool operator==(const HiddenAppRecord&) const = default;
};

// The enforcer's calls to the platform, each made on the main thread.
struct LaunchEnforcerRuntime {
  using Cancel = std::function<void()>;

  std::function<std::optional<bool>(qint32 processID)> isHidden;
  QList<AppHideMechanism> hideMechanisms;
  // True when the request was sent, not that it took effect.
  std::function<bool(qint32 processID, AppHideMechanism mechanism)> hide;
  // Runs the action after the delay unless the answered action cancels it.
  // Dropping the cancel action does not cancel.
  std::function<Cancel(double seconds, std::function<void()> action)> schedule;
  std::function<void(const BlockFeedbackEvent& event)> reportBlock;
  std::function<std::optional<QString>(const QString& bundleID)> appName;
  std::function<std::optional<QString>(qint32 processID)> runningBundleID;
  std::function<bool(qint32 processID, AppHideMechanism mechanism)> unhide;
  std::function<QList<LaunchEnforcerRunningApp>()> runningApps;
  std::function<bool()> isSessionActive;
  std::function<double()> uptime = [] { return Clock::shared().uptime(); };
  // When the process started (clock ticks since boot); absent when it is gone.
  std::function<std::optional<quint64>(qint32 processID)> processStartTime;
  // The record of what the enforcer hid: written whenever that set changes
  // (an empty list drops it), read when a run after a crash recovers.
  std::function<void(const QList<HiddenAppRecord>& apps)> saveHiddenApps;
  std::function<QList<HiddenAppRecord>()> loadHiddenApps;

  // The platform pieces behind the live runtime; tests hand in fakes.
  struct Platform {
    Workspace* workspace = nullptr;
    Accessibility* accessibility = nullptr;
    AccessibilityUnresponsiveProcesses* unresponsive = nullptr;
    Clock* clock = nullptr;
    std::function<void(const BlockFeedbackEvent&)> reportBlock;
    std::function<std::optional<QString>(const QString&)> appName;
    std::function<bool()> isSessionActive;
    // Where the hidden set is kept; empty: nowhere.
    QString hiddenAppsPath;
  };
  static LaunchEnforcerRuntime over(const Platform& platform);
  // The shared workspace, Accessibility, skip list and clock; the feedback
  // centre; the session engine's state.
  static LaunchEnforcerRuntime live();
};

class LaunchEnforcer {
 public:
  using PolicyProvider = std::function<FocusAppAccessPolicy()>;

  static constexpr double kSweepInterval = 1.0;
  static constexpr double kSweepTolerance = 0.2;
  static constexpr double kGiveUpSkipSeconds = 30.0;
  static constexpr double kRestoreCheckDelay = 0.25;
  static constexpr int kHideRounds = 4;

  // `workspaceEvents` and `clock` serve the observers and the sweep timer
  // when `observesWorkspace` is true.
  LaunchEnforcer(LaunchEnforcerRuntime runtime, PolicyProvider policyProvider, bool observesWorkspace,
                 NotificationCenter& workspaceEvents, Clock& clock);
  LaunchEnforcer(LaunchEnforcerRuntime runtime, PolicyProvider policyProvider, bool observesWorkspace);
  ~LaunchEnforcer();
  LaunchEnforcer(const LaunchEnforcer&) = delete;
  LaunchEnforcer& operator=(const LaunchEnforcer&) = delete;

  // Live runtime, the session engine's policy, observing the workspace.
  static LaunchEnforcer& shared();
  // What the session engine holds: start and stop on the shared enforcer.
  static std::shared_ptr<SessionLaunchEnforcer> sessionCollaborator();

  void startEnforcing();
  void stopEnforcing(bool appIsQuitting);
  // After the session engine rebuilt the policy during a session.
  void enforceCurrentPolicy();
  // At launch recovery: the applications a crashed run hid that still run as
  // the same process. Kept as hidden by this enforcer when the recovered
  // session enforces (shown at its end), else shown now, never activated.
  void recoverHiddenApps(bool keepHidden);

  // The workspace events, also callable directly by an enforcer that does not observe.
  void appDidLaunch(const LaunchEnforcerRunningApp& app);
  void appDidActivate(const LaunchEnforcerRunningApp& app);
  void appDidUnhide(const LaunchEnforcerRunningApp& app);
  void sweep();

  bool isEnforcing() const { return isEnforcing_; }
  std::optional<AppHideMechanism> preferredHideMechanism() const { return preferredHideMechanism_; }
  const QHash<qint32, QString>& hiddenByKelvo() const { return hiddenByKelvo_; }
  const QHash<qint32, QString>& restoresInFlight() const { return restoresInFlight_; }
  const QHash<qint32, double>& sweepSkippedUntil() const { return sweepSkippedUntil_; }
  bool hasHideChain(qint32 processID) const { return hideChains_.count(processID) > 0; }
  bool hasSweepTimer() const { return static_cast<bool>(sweepTimer_); }

 private:
  struct HideChain {
    quint64 token = 0;
    QString bundleID;
    int attempt = 0;
    std::optional<AppHideMechanism> lastMechanism;
    LaunchEnforcerRuntime::Cancel cancellation;
    // The block a sweep-started chain did not announce: the event the user's
    // action queued may arrive after the sweep, and announces it then.
    std::optional<QString> unannouncedName;
  };

  bool isBlocked(const FocusAppAccessPolicy& policy, const QString& bundleID) const;
  // Whether the process is still the application with this bundle identifier.
  bool belongsTo(qint32 processID, const QString& bundleID) const;
  std::optional<QString> startHiding(const LaunchEnforcerRunningApp& app);
  void advanceHideChain(qint32 processID, quint64 token);
  void endHideChain(qint32 processID);
  void enforce(const QList<LaunchEnforcerRunningApp>& runningApps);
  void handleLaunchOrActivation(const LaunchEnforcerRunningApp& app);
  void handleUnhiddenApp(const LaunchEnforcerRunningApp& app);
  // Reports the block a running sweep-started chain of this app held back.
  bool announceHeldBackBlock(const LaunchEnforcerRunningApp& app);
  void restoreAppsNoLongerProhibited();
  void restore(qint32 processID, const QString& bundleID, bool hideInFlight, bool immediately);
  bool claimRestoreInFlight(qint32 processID, const QString& bundleID);
  void verifyRestore(qint32 processID, const QString& bundleID, AppHideMechanism mechanism);
  std::optional<bool> hiddenStateOfSameApp(qint32 processID, const QString& bundleID);
  void addObservers();
  // Writes the hidden set when it differs from what was written last.
  void saveHiddenIfChanged();
  // Runs fn with this enforcer later, unless it is gone by then.
  std::function<void()> weakly(std::function<void(LaunchEnforcer&)> fn);

  LaunchEnforcerRuntime runtime_;
  PolicyProvider policyProvider_;
  bool observesWorkspace_;
  NotificationCenter& workspaceEvents_;
  Clock& clock_;
  qint32 ownProcessID_;

  bool isEnforcing_ = false;
  std::map<qint32, HideChain> hideChains_;
  QHash<qint32, QString> hiddenByKelvo_;
  QHash<qint32, QString> restoresInFlight_;
  QHash<qint32, double> sweepSkippedUntil_;
  std::unique_ptr<TimerHandle> sweepTimer_;
  quint64 nextHideChainToken_ = 0;
  std::optional<AppHideMechanism> preferredHideMechanism_;
  // What was written last; absent until the first write, which replaces
  // whatever an earlier run left.
  std::optional<QHash<qint32, QString>> savedHidden_;

  std::vector<ObserverToken> observers_;
  std::shared_ptr<LaunchEnforcer*> self_;
};
