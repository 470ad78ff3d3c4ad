#pragma once
// The one session engine of the process: the state machine idle, active and
// paused; the idle configuration the next quick session would block and the
// running session's own block sets; the start checks in their fixed order;
// pause, resume and the four ways a session ends; the counters every screen
// shows. Every operation is a no-op (false where it answers) in a state where
// it does not apply. Main thread only.
#include "platform/Calendar.h"
#include "session/FocusAppAccessPolicy.h"
#include "session/FocusHistoryManager.h"
#include "session/FocusSessionPreset.h"
#include "session/FocusSessionQuit.h"
#include "session/FocusSessionRecovery.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "session/SessionCollaborators.h"
#include "session/SessionSounds.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class AnalyticsManager;
struct AnalyticsEvent;
class BlockedAppsManager;
class Keychain;
class RecoverySnapshotStore;
class Clock;
class NotificationCenter;
class NotificationManager;
class SessionConfiguration;
class SessionCuePlayer;
class SessionFeedbackRouter;
class TimerManager;
class UserDefaults;

class FocusSessionManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(State currentState READ currentState NOTIFY currentStateChanged)
  Q_PROPERTY(qint64 totalDurationSeconds READ totalDurationSeconds NOTIFY timesChanged)
  Q_PROPERTY(qint64 remainingTimeSeconds READ remainingTimeSeconds NOTIFY timesChanged)
  Q_PROPERTY(qint64 elapsedTimeSeconds READ elapsedTimeSeconds NOTIFY timesChanged)
  Q_PROPERTY(qint64 pauseCountThisSession READ pauseCountThisSession NOTIFY timesChanged)
  Q_PROPERTY(qint64 totalFocusedSecondsToday READ totalFocusedSecondsToday NOTIFY totalsChanged)
  Q_PROPERTY(qint64 totalFocusedSecondsAllTime READ totalFocusedSecondsAllTime NOTIFY totalsChanged)

 public:
  enum class State { idle, active, paused };
  Q_ENUM(State)

  struct SessionStartOrigin {
    std::optional<QUuid> scheduleRuleID;  // none: a manual start
    static SessionStartOrigin manual() { return {}; }
    static SessionStartOrigin schedule(const QUuid& ruleID) { return {ruleID}; }
    bool isManual() const { return !scheduleRuleID; }
    friend bool operator==(const SessionStartOrigin&, const SessionStartOrigin&) = default;
  };

  enum class StartFailure { noAppsOrSitesSelected, accessibilityPermission, websiteBlockingSetup, websiteBlockingOff, didNotStart };
  static QString message(StartFailure failure);
  // Every refusal for missing Accessibility says this; the main window knows it.
  // Only sessions that block apps need it: the desktop gives the control (an
  // X11 session with a window manager that allows it) or does not.
  static inline const QString kGrantAccessibilityMessage = QStringLiteral(
      "This preset blocks apps, and hiding and switching apps needs an X11 session with a window manager that "
      "allows it.");

  using AppPair = FocusSessionPreset::AppPair;
  using SessionEndReason = FocusHistoryManager::SessionEndReason;
  using CompletedSession = FocusHistoryManager::CompletedSession;

  // Closures that stand in for the live side effects (see each operation).
  // With a record given, the start-up work of the constructor is skipped.
  struct SessionEffects {
    std::function<void()> pause;
    std::function<bool()> resumeWebsites;
    std::function<void()> resumeApps;
    std::function<void()> stop;
    std::function<void(SessionCue)> playCue;
    std::function<void(const CompletedSession&)> recordSession;
    std::function<bool()> isAccessibilityGranted;
    std::function<bool(const QSet<QString>&)> startWebsites;
    std::function<void()> startApps;
    std::function<QByteArray()> recoveryKey;  // optional
    std::function<void(const QSet<QString>&)> applyWebsites;
    std::function<void()> applyAppPolicy;
    // The browser-automation-off toast of a refusing browser, by id and name.
    std::function<void(const QString& bundleID, const QString& name)> postBlockFeedback;
    std::function<void()> refreshBrowserPermissions;
    std::function<std::optional<QString>(const QSet<QString>&)> websiteBlockingFailure;
  };

  // The program-wide services the engine works with.
  struct Dependencies {
    UserDefaults& defaults;
    NotificationCenter& center;
    Clock& clock;
    FocusHistoryManager& history;
    AnalyticsManager& analytics;
    NotificationManager& notifications;
    SessionCuePlayer& cues;
    BlockedAppsManager& blockedAppsList;
    SessionServices services;
    std::function<Calendar()> calendar = &Calendar::current;
    // Holds the recovery key; without one no snapshot can be sealed or opened.
    Keychain* keychain = nullptr;
  };

  FocusSessionManager(TimerManager& timerManager, State initialState, std::optional<SessionEffects> sessionEffects,
                      RecoverySnapshotStore& recoveryStore, SessionFeedbackRouter& feedbackRouter, Dependencies dependencies,
                      QObject* parent = nullptr);
  ~FocusSessionManager() override;
  static FocusSessionManager& shared();

  // ---- starting
  bool startSession(qint64 durationSeconds, bool presentsErrors, SessionStartOrigin origin);
  bool startSessionFromPreset(const FocusSessionPreset& preset, qint64 durationSeconds, bool presentsErrors,
                              SessionStartOrigin origin);
  std::optional<StartFailure> scheduledStartPreflightFailure(const FocusSessionPreset& preset);
  static std::optional<StartFailure> presetSelectionFailure(const FocusSessionPreset& preset,
                                                            bool websiteBlockingEnabled);

  // ---- pause, resume, end
  void pauseSession();
  void pauseForLostAccessibility();
  // The staged or running session blocks apps or turns system apps off.
  bool sessionNeedsAppControl() const { return !blockedApps_.isEmpty() || !excludedSystemAppBundleIDs_.isEmpty(); }
  void resumeSession();
  void stopSession();
  void endSession(SessionEndReason reason);
  void onSessionComplete();
  void updateScheduledDeadline(const QDateTime& date);
  bool completeScheduledSessionAtDeadlineIfNeeded(const QDateTime& at);

  // ---- changes to a running session
  struct SessionWebsiteAddResult {
    enum class Kind { added, alreadyBlocked, invalid, blockingUnavailable, noRunningSession };
    Kind kind = Kind::noRunningSession;
    QString value;  // the domain for added / alreadyBlocked, else the message
    bool operator==(const SessionWebsiteAddResult&) const = default;
  };
  bool addBlockedAppDuringSession(const QString& bundleID, const QString& appName);
  bool removeBlockedAppDuringSession(const QString& bundleID);
  SessionWebsiteAddResult addBlockedWebsiteDuringSession(const QString& text);
  // The refusal of an addition while website blocking is switched off.
  static QString websiteBlockingOffMessage(const QString& domain);
  bool removeBlockedWebsiteDuringSession(const QString& text);

  // ---- browsers that refuse Automation
  void handleWebsiteProtectionStatus(const SessionWebsiteProtection& status);
  void recheckRefusedBrowserAutomation();
  void applyBrowserPermissionSnapshot(const SessionPermissions::BrowserGrants& snapshot);
  bool isAutomationRefusalRecheckRunning() const { return automationRefusalRecheckTimer_ != nullptr; }
  // The system settings application, whose closing prompts a re-check.
  static const QSet<QString>& systemSettingsBundleIDs();

  // ---- crash recovery and quitting
  // Seals the running or paused session into the recovery store; removes the
  // stored snapshot when no session runs. True exactly when one was written.
  bool saveActiveSessionSnapshotIfNeeded();
  // The launch step: once, opens the snapshot read at construction and resumes its session.
  void completeLaunchRecovery(const QDateTime& at);
  void recoverInterruptedSessionIfNeeded(const FocusSessionRecoverySnapshot& snapshot, const QDateTime& now);
  bool hasCompletedLaunchRecovery() const { return hasCompletedLaunchRecovery_; }
  // Other subsystems treat a pending recovery like a running session.
  bool isLaunchRecoveryPending() const {
    return (!hasCompletedLaunchRecovery_ && pendingSessionRecoveryEnvelope_.has_value()) || awaitingRecoveryKey_;
  }
  void handleApplicationWillTerminate(bool isRelaunchingForUpdate);

  using QuitSource = FocusSessionQuit::QuitSource;
  using QuitConfirmation = FocusSessionQuit::QuitConfirmation;
  static QuitSource quitSource(std::optional<quint32> appleEventQuitReason, bool isRelaunchingForUpdate) {
    return FocusSessionQuit::quitSource(appleEventQuitReason, isRelaunchingForUpdate);
  }
  static QuitConfirmation quitConfirmation(qint64 totalDurationSeconds, qint64 remainingSeconds, const QString& appName) {
    return FocusSessionQuit::quitConfirmation(totalDurationSeconds, remainingSeconds, appName);
  }

  // ---- configuration while idle
  void setBlockedApps(const QList<AppPair>& apps);
  void setExcludedSystemAppBundleIDs(const QSet<QString>& ids);
  QStringList getBlockedDomains() const;
  void saveBlockedDomains(const QSet<QString>& domains);
  void loadPersistedData();
  void saveToUserDefaults();
  void resetDailyStatsIfNeeded();

  // ---- state
  State currentState() const { return currentState_; }
  const std::optional<QUuid>& activeSessionPresetID() const { return activeSessionPresetID_; }
  const std::optional<SessionStartOrigin>& activeSessionOrigin() const { return activeSessionOrigin_; }
  const QList<AppPair>& blockedApps() const { return blockedApps_; }
  const QSet<QString>& excludedSystemAppBundleIDs() const { return excludedSystemAppBundleIDs_; }
  const FocusAppAccessPolicy& appAccessPolicy() const { return appAccessPolicy_; }
  const QSet<QString>& automationRefusedBrowserBundleIDs() const { return automationRefusedBrowserBundleIDs_; }
  // Why a refused browser is kept away (which names its fix); none for a browser not refused.
  std::optional<BrowserRefusal> automationRefusal(const QString& bundleID) const {
    if (!automationRefusedBrowserBundleIDs_.contains(bundleID)) return std::nullopt;
    return automationRefusals_.value(bundleID, BrowserRefusal::extensionOff);
  }
  // Each refused browser's reason, by its table id.
  const QHash<QString, BrowserRefusal>& automationRefusals() const { return automationRefusals_; }
  qint64 totalDurationSeconds() const { return totalDurationSeconds_; }
  qint64 remainingTimeSeconds() const { return remainingTimeSeconds_; }
  qint64 elapsedTimeSeconds() const { return elapsedTimeSeconds_; }
  const std::optional<QDateTime>& sessionStartTime() const { return sessionStartTime_; }
  const std::optional<QDateTime>& scheduledDeadline() const { return scheduledDeadline_; }
  qint64 pauseCountThisSession() const { return pauseCountThisSession_; }
  qint64 totalFocusedSecondsToday() const;
  qint64 totalFocusedSecondsAllTime() const;
  std::optional<QDateTime> lastResetDate() const;
  const std::optional<StartFailure>& lastStartFailure() const { return lastStartFailure_; }
  const std::optional<SessionEndReason>& lastSessionEndReason() const { return lastSessionEndReason_; }
  const std::optional<QSet<QString>>& sessionBlockedDomains() const { return sessionBlockedDomains_; }
  const std::optional<QSet<QString>>& sessionBlockedApps() const { return sessionBlockedApps_; }
  const std::optional<QByteArray>& pendingSessionRecoveryEnvelope() const { return pendingSessionRecoveryEnvelope_; }
  bool isWebsiteBlockingEnabled() const;
  bool isAnyAllowedAppFrontmost();
  SessionConfiguration& configuration() { return *configuration_; }

  // Hours and minutes ("25m", "1h 2m"); left-over seconds are dropped and
  // negative values read as zero.
  static QString formatSeconds(qint64 seconds);

 signals:
  void currentStateChanged();
  void timesChanged();
  void totalsChanged();
  void configurationChanged();

 private:
  struct IdleConfiguration {
    QList<AppPair> blockedApps;
    QSet<QString> excludedSystemAppBundleIDs;
    std::optional<QUuid> activeSessionPresetID;
  };

  void onTimerTick(qint64 remaining, qint64 elapsed, qint64 observedActiveSeconds);
  void addFocusedTime(qint64 seconds);
  void prepareSessionConfiguration(const QList<AppPair>& blockedApps, const QSet<QString>& excludedSystemAppBundleIDs,
                                   const QSet<QString>& blockedDomains, const std::optional<QUuid>& presetID);
  void restoreIdleConfiguration();
  std::optional<StartFailure> currentAppSelectionFailure() const;
  QString activePresetNameForAnalytics() const;
  void refreshAppAccessPolicy(bool ensuringCatalogLoaded);
  QSet<QString> blockedAppBundleIDsForCurrentSession() const;
  QSet<QString> loadBlockedDomains() const;
  std::optional<QString> websiteBlockingFailureMessage(const QSet<QString>& domains,
                                                       bool refusedBrowserInFrontMayProceed);
  bool isAccessibilityGranted();
  void present(bool presentsErrors, const QString& message);
  void playCue(SessionCue cue);
  void postCompletionNotification(qint64 elapsedSeconds);
  CompletedSession completedSessionRecord(SessionEndReason reason) const;
  void trackSessionEnded(bool wasCompleted);
  void track(const AnalyticsEvent& event);
  void clearAutomationRefusedBrowsers();
  void postNotification(const QString& name);
  void setState(State state);
  void setTimes(qint64 total, qint64 remaining, qint64 elapsed);
  // The recovery key when it can be had at once; otherwise nothing, and `later`
  // gets the answer on a later turn of the main loop.
  std::optional<RecoveryResult<QByteArray>> recoveryKeyNowOrLater(
      std::function<void(const RecoveryResult<QByteArray>&)> later);
  void finishLaunchRecovery(const QByteArray& envelope, const QDateTime& at, const RecoveryResult<QByteArray>& key);
  // The applications a crashed run hid: kept or shown again, by the launch enforcer.
  void settleHiddenAppsOfInterruptedRun();
  void applyAppPolicyDuringSession();
  // After the session's blocked apps changed: policy, enforcers, snapshot, observers.
  void blockedAppsChangedDuringSession();
  void applyWebsitesDuringSession(const QSet<QString>& domains);
  void blockBrowserRefusingAutomation(const QString& bundleID, const QString& name, const QString& message,
                                      BrowserRefusal why);
  void startAutomationRefusalRechecksIfNeeded();
  void installProductionObservers();
  void publishPlannedLengthFromClock();

  TimerManager& timerManager_;
  std::optional<SessionEffects> sessionEffects_;
  RecoverySnapshotStore& recoveryStore_;
  std::unique_ptr<FocusSessionRecoveryMACKeyStore> recoveryMACKeyStore_;
  bool hasCompletedLaunchRecovery_ = false;
  // A snapshot that could not be opened because the keychain was unavailable at
  // launch; it stays stored for the next launch while no new session replaces it.
  bool keepsUnopenedSnapshot_ = false;
  bool sealAwaitsKey_ = false;
  // Snapshots written so far: whether a resumed session sealed its own is
  // told by this, not by the stored bytes, which a seal can repeat exactly.
  quint64 snapshotsWritten_ = 0;
  bool awaitingRecoveryKey_ = false;
  Timer automationRefusalRecheckTimer_;
  std::shared_ptr<void> browserPermissionSnapshotObservation_;
  ObserverToken systemSettingsDeactivationObserver_;
  ObserverToken installedAppsCatalogObserver_;
  ObserverToken websiteProtectionObserver_;
  std::optional<QString> lastActivatedBundleID_;
  SessionFeedbackRouter& feedbackRouter_;
  Dependencies deps_;
  std::unique_ptr<SessionConfiguration> configuration_;

  State currentState_ = State::idle;
  std::optional<QUuid> activeSessionPresetID_;
  std::optional<SessionStartOrigin> activeSessionOrigin_;
  QList<AppPair> blockedApps_;
  QSet<QString> excludedSystemAppBundleIDs_;
  FocusAppAccessPolicy appAccessPolicy_;
  QSet<QString> automationRefusedBrowserBundleIDs_;
  QHash<QString, BrowserRefusal> automationRefusals_;  // why each refused browser is refused
  QSet<QString> automationRefusalNotifiedBundleIDs_;
  qint64 totalDurationSeconds_ = 0;
  qint64 remainingTimeSeconds_ = 0;
  qint64 elapsedTimeSeconds_ = 0;
  std::optional<QDateTime> sessionStartTime_;
  std::optional<QDateTime> scheduledDeadline_;
  qint64 pauseCountThisSession_ = 0;
  std::optional<IdleConfiguration> idleConfigurationBeforeSession_;
  std::optional<QSet<QString>> sessionBlockedDomains_;
  std::optional<QSet<QString>> sessionBlockedApps_;
  std::optional<QByteArray> pendingSessionRecoveryEnvelope_;
  std::optional<StartFailure> lastStartFailure_;
  std::optional<SessionEndReason> lastSessionEndReason_;
  // Closures handed out hold this weakly: they do nothing once the manager is gone.
  std::shared_ptr<FocusSessionManager*> self_;
};
