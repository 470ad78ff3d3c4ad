#pragma once
// Keeps the user off blocked applications while a session runs. It watches
// the front (workspace activations plus a 0.25 s poll); when a blocked
// application is in front it reports the block and brings an allowed one
// forward: the one used last while it still shows a window, else the
// front-most allowed one with a window, else the program itself. Each
// attempt uses one activation mechanism, is verified 0.25 s later, rotates to
// the next mechanism when it did not take, backs off after two rounds and
// tells the user once per session that the desktop refused the switch. It
// also times each allowed application in front (AppFocusTimeTracker).
//
// The session engine drives it through SessionFocusEnforcer. Platform calls
// go through FocusEnforcerRuntime, a record of closures that tests replace.
// Every delayed callback holds the enforcer weakly and re-checks a
// generation counter. Main thread only.
#include "enforcement/AccessibilityAppControl.h"
#include "enforcement/AppFocusTime.h"
#include "enforcement/BlockFeedback.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/PlatformWording.h"
#include "session/FocusAppAccessPolicy.h"
#include "session/SessionCollaborators.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class Workspace;

struct FocusEnforcementNotice {
  enum class Kind { blocked, activationRefused };
  Kind kind = Kind::blocked;
  QString bundleID;  // blocked only
  QString name;      // blocked only

  static FocusEnforcementNotice blocked(QString bundleID, QString name) {
    return {Kind::blocked, std::move(bundleID), std::move(name)};
  }
  static FocusEnforcementNotice activationRefused() { return {Kind::activationRefused, {}, {}}; }
  friend bool operator==(const FocusEnforcementNotice&, const FocusEnforcementNotice&) = default;
};

struct FocusEnforcerRuntime {
  // Cancels what schedule() scheduled; calling it after the action ran does nothing.
  using Cancel = std::function<void()>;

  std::function<std::optional<QString>()> frontmostBundleID;  // regular applications only
  std::function<std::optional<qint32>()> frontmostProcessID;  // any application, id or not
  std::function<QStringList()> runningBundleIDs;              // regular, running, in workspace order
  QList<FocusActivationMechanism> activationMechanisms;
  std::function<bool(const QString& bundleID, FocusActivationMechanism mechanism)> activateBundleID;
  std::function<void(std::function<bool()> stillWanted)> activateKelvo;
  std::function<void(const QString& body)> notifyActivationFailure;
  std::function<void(const BlockFeedbackEvent& event)> reportBlock;
  std::function<void()> enforcementDidStart;
  std::function<std::optional<QString>(const QString& bundleID)> appName;
  std::function<bool()> isAccessibilityTrusted;
  std::function<void()> accessibilityWasLost;
  std::function<Cancel(double seconds, std::function<void()> action)> schedule;
  std::function<std::optional<QStringList>()> bundleIDsWithOnScreenWindows;  // none: unreadable
  std::function<void()> cancelKelvoForeground;

  // The production record (see FocusEnforcer.cpp for each closure).
  static FocusEnforcerRuntime live();
  // Runs the action on the main thread after the delay, on the shared clock.
  static Cancel liveSchedule(double seconds, std::function<void()> action);
  // The same on a given clock. The work item keeps itself alive until it has
  // run or is cancelled, so dropping the cancel closure does not cancel it.
  static Cancel scheduleOn(Clock& clock, double seconds, std::function<void()> action);
};

class FocusEnforcer : public SessionFocusEnforcer, public std::enable_shared_from_this<FocusEnforcer> {
  struct Key {};

 public:
  struct Dependencies {
    Clock& clock;               // uptime, wall clock and the poller
    NotificationCenter& center; // where focusEnforcementStatusDidChange is posted
    Workspace* workspace = nullptr;  // its activation, sleep and wake events, when observing
    std::optional<QString> ownBundleID;  // for the empty policy
    qint32 ownProcessID = 0;
    AppFocusTimeTracker::Sink addAppFocusTime;
    std::function<Calendar()> calendar = &Calendar::current;
  };

  static constexpr double minimumActivationInterval = 0.3;
  static constexpr double maximumActivationInterval = 2.0;
  static constexpr double activationVerifyDelay = 0.25;
  static constexpr double pollInterval = 0.25;
  static constexpr double windowlessLandingWindow = 1.5;
  static inline const QString kelvoForegroundReason = QStringLiteral("focus session");
  static inline const QString activationFailureTitle = QStringLiteral("Kelvo can't switch apps");
  static inline const QString activationFailureBody = PlatformWording::adapt(QStringLiteral(
      "macOS didn't let Kelvo switch apps. Check that Accessibility is on for Kelvo in System Settings, or switch to "
      "an allowed app."));

  // Applications that can land in front without a window after a blocked
  // one is pushed away: the macOS file manager and the Linux ones.
  static const QSet<QString>& windowlessLandingBundleIDs();

  // observesWorkspace: installs the workspace observers and the poller.
  static std::shared_ptr<FocusEnforcer> create(FocusEnforcerRuntime runtime, bool observesWorkspace,
                                               Dependencies dependencies);
  FocusEnforcer(Key, FocusEnforcerRuntime runtime, bool observesWorkspace, Dependencies dependencies);
  ~FocusEnforcer() override;

  // The live instance, observing the shared workspace.
  static FocusEnforcer& shared();

  // ---- driven by the session engine
  void startEnforcing(const FocusAppAccessPolicy& policy) override;
  void pauseEnforcing() override;
  void resumeEnforcing() override;
  void stopEnforcing() override;
  void updatePolicy(const FocusAppAccessPolicy& policy) override;

  // ---- state
  bool isEnforcing() const { return isEnforcing_; }
  const std::optional<FocusEnforcementNotice>& notice() const { return notice_; }
  const FocusAppAccessPolicy& policy() const { return policy_; }
  const std::optional<QString>& lastActiveAllowedBundleID() const { return lastActiveAllowedBundleID_; }
  bool lastAllowedFocusWasKelvo() const { return lastAllowedFocusWasKelvo_; }
  std::optional<FocusActivationMechanism> preferredActivationMechanism() const { return preferredActivationMechanism_; }
  int activationAttemptStreak() const { return activationAttemptStreak_; }
  const AppFocusTimeTracker& appFocusTime() const { return appFocusTime_; }

  // ---- events (the workspace observers call these)
  void handleActivatedApp(const QString& bundleID, qint32 processID, const std::optional<QString>& name,
                          bool isOrdinaryApp);
  void pollFrontmost();
  void systemWillSleep();
  void systemDidWake();

  // The application to return the user to: the last allowed one while it is
  // a candidate, else the first allowed candidate. Candidates are the
  // on-screen applications that are running (front to back), or the running
  // list when the window list could not be read.
  static std::optional<QString> refocusDestination(const QStringList& runningBundleIDs,
                                                   const std::optional<QString>& lastActiveAllowedBundleID,
                                                   const FocusAppAccessPolicy& policy,
                                                   const std::optional<QStringList>& onScreenWindowBundleIDs);
  // The mechanisms starting at index (modulo their count), wrapping.
  static QList<FocusActivationMechanism> activationOrder(const QList<FocusActivationMechanism>& mechanisms,
                                                         int startingAt);

 private:
  struct ReportedApp {
    QString bundleID;
    QString name;
  };
  struct ActivationRequest {
    QString bundleID;
    FocusActivationMechanism mechanism;
  };

  void installObservers();
  void startPoller();
  void stopPoller();
  FocusAppAccessPolicy emptyPolicy() const;

  FocusAppAccessPolicy::Disposition disposition(const QString& bundleID) const { return policy_.disposition(bundleID); }
  bool isAcceptable(const QString& bundleID) const;
  bool isAllowed(const QString& bundleID) const;
  std::optional<QString> frontmost() const;
  double uptime() const { return deps_.clock.uptime(); }

  void cancelPendingRefocus();
  void resetAttempts();
  void recordAllowedActivation(const QString& bundleID);
  void finishActivationStreak(const QString& reached);
  void requestRefocus(const std::optional<QString>& reasonBundleID);
  void performRefocus(quint64 requestVersion);
  // Reads the front again: records an acceptable one, else shows the blocked
  // notice and brings the program forward.
  void fallBackToKelvo(quint64 requestVersion);
  void scheduleVerification();
  void verifyFrontmost();
  void rateLimitedFailureLog(double nowUptime, const std::optional<QString>& desiredID,
                             const std::optional<QString>& frontmostID);
  void reportActivationFailure(const QString& desiredID, int attempts);
  std::optional<QString> pickBundleIDToRefocus();
  bool canActivateTarget(const QString& bundleID, quint64 requestVersion);
  void focusKelvo(quint64 requestVersion);
  void showBlockedNotice();
  void setNotice(const std::optional<FocusEnforcementNotice>& notice);
  QString blockedAppName(const QString& bundleID, const std::optional<QString>& hint) const;
  void redirectWindowlessLandingIfNeeded(const QString& bundleID, const std::optional<QString>& previousAllowedBundleID);
  void reportBlocked(const QString& bundleID, const QString& name);

  // Fields in the order the enforcer's state is described.
  FocusEnforcerRuntime runtime_;
  bool observesWorkspace_;
  bool isEnforcing_ = false;
  FocusAppAccessPolicy policy_;
  std::optional<QString> lastActiveAllowedBundleID_;
  bool lastAllowedFocusWasKelvo_ = false;
  std::optional<double> enforcingStartUptime_;
  std::optional<double> lastRefocusAttemptUptime_;
  FocusEnforcerRuntime::Cancel pendingRefocusCancellation_;
  std::optional<double> pendingRefocusFireUptime_;
  quint64 refocusRequestVersion_ = 0;
  int refocusFailureCount_ = 0;
  std::optional<double> lastFailureLogUptime_;
  Timer frontmostPoller_;
  std::optional<FocusEnforcementNotice> notice_;
  std::optional<ReportedApp> reportedBlockedApp_;
  std::optional<double> lastBlockedFrontmostUptime_;
  std::optional<double> redirectedLandingForBlockUptime_;
  int activationAttemptStreak_ = 0;
  std::optional<int> nextActivationMechanismIndex_;
  std::optional<FocusActivationMechanism> preferredActivationMechanism_;
  std::optional<ActivationRequest> lastActivationRequest_;
  quint64 activationAttemptID_ = 0;
  bool hasReportedActivationFailure_ = false;

  Dependencies deps_;
  AppFocusTimeTracker appFocusTime_;
  std::vector<ObserverToken> observers_;
};
