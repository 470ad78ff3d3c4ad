#pragma once
// The schedule engine: evaluates the weekly rules every 15 seconds, when they
// change and when the machine wakes, and through the session engine starts a
// rule's preset in its slot, keeps the running session's deadline at the
// slot's end, replaces one rule's session by another's, ends it when no slot
// is open, and leaves manual sessions alone. Which slots were already dealt
// with today is kept as slot marks. Main thread only.
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "session/FocusScheduleRule.h"
#include "session/FocusSessionManager.h"
#include "session/FocusSessionPreset.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class ScheduleStore;
class SessionStore;
class UserDefaults;

// What the schedule engine asks of the session engine.
class ScheduledSessionEngine {
 public:
  using State = FocusSessionManager::State;
  using Origin = FocusSessionManager::SessionStartOrigin;
  using StartFailure = FocusSessionManager::StartFailure;
  using EndReason = FocusSessionManager::SessionEndReason;

  virtual ~ScheduledSessionEngine() = default;
  virtual State currentState() const = 0;
  virtual std::optional<Origin> activeSessionOrigin() const = 0;
  virtual std::optional<StartFailure> lastStartFailure() const = 0;
  virtual bool startSessionFromPreset(const FocusSessionPreset& preset, qint64 durationSeconds, bool presentsErrors,
                                      Origin origin) = 0;
  virtual std::optional<StartFailure> scheduledStartPreflightFailure(const FocusSessionPreset& preset) = 0;
  virtual void updateScheduledDeadline(const QDateTime& deadline) = 0;
  virtual bool completeScheduledSessionAtDeadlineIfNeeded(const QDateTime& at) = 0;
  virtual void endSession(EndReason reason) = 0;
};

// The session engine itself behind that interface.
class FocusSessionManagerScheduledEngine : public ScheduledSessionEngine {
 public:
  explicit FocusSessionManagerScheduledEngine(std::function<FocusSessionManager&()> manager)
      : manager_(std::move(manager)) {}
  State currentState() const override { return manager_().currentState(); }
  std::optional<Origin> activeSessionOrigin() const override { return manager_().activeSessionOrigin(); }
  std::optional<StartFailure> lastStartFailure() const override { return manager_().lastStartFailure(); }
  bool startSessionFromPreset(const FocusSessionPreset& preset, qint64 durationSeconds, bool presentsErrors,
                              Origin origin) override {
    return manager_().startSessionFromPreset(preset, durationSeconds, presentsErrors, origin);
  }
  std::optional<StartFailure> scheduledStartPreflightFailure(const FocusSessionPreset& preset) override {
    return manager_().scheduledStartPreflightFailure(preset);
  }
  void updateScheduledDeadline(const QDateTime& deadline) override { manager_().updateScheduledDeadline(deadline); }
  bool completeScheduledSessionAtDeadlineIfNeeded(const QDateTime& at) override {
    return manager_().completeScheduledSessionAtDeadlineIfNeeded(at);
  }
  void endSession(EndReason reason) override { manager_().endSession(reason); }

 private:
  std::function<FocusSessionManager&()> manager_;
};

// What the schedule engine reads of the preset store.
class SchedulePresetSource {
 public:
  virtual ~SchedulePresetSource() = default;
  virtual QList<FocusSessionPreset> sessions() const = 0;
  virtual bool hasUnrecoverablePersistenceError() const = 0;
  virtual std::optional<FocusSessionPreset> getSession(const QUuid& id) const = 0;
};

class SessionStorePresetSource : public SchedulePresetSource {
 public:
  explicit SessionStorePresetSource(std::function<SessionStore&()> store) : store_(std::move(store)) {}
  QList<FocusSessionPreset> sessions() const override;
  bool hasUnrecoverablePersistenceError() const override;
  std::optional<FocusSessionPreset> getSession(const QUuid& id) const override;

 private:
  std::function<SessionStore&()> store_;
};

class PresetScheduleManager {
 public:
  using StartFailure = FocusSessionManager::StartFailure;

  struct AutomaticStartFailure {
    QUuid ruleID;
    StartFailure failure = StartFailure::didNotStart;
    QDateTime attemptedAt;
    friend bool operator==(const AutomaticStartFailure&, const AutomaticStartFailure&) = default;
  };

  static inline const QString kDefaultSlotMarksStorageKey = QStringLiteral("focusScheduleSlotMarks.v1");
  static inline const QString kSlotMarksUnrecoverableSentence =
      QStringLiteral("Kelvo could not recover schedule slot marks; writes are disabled for this store.");
  static inline const QString kSlotMarksSaveFailedSentence =
      QStringLiteral("Kelvo could not save schedule slot marks; they hold only until Kelvo quits.");
  static constexpr double kEvaluationInterval = 15.0;
  // How long a failed replacement keeps the running session from being replaced again.
  static constexpr qint64 kReplacementRetrySeconds = 60;

  using CalendarSource = std::function<Calendar()>;

  struct Dependencies {
    UserDefaults& defaults;
    QString slotMarksStorageKey;
    ScheduleStore& scheduleStore;
    ScheduledSessionEngine& sessions;
    SchedulePresetSource& presets;
    Clock& clock;
    // Where the rules-change and run-status notifications are posted.
    NotificationCenter& center;
    // Where the machine's wake is posted; none: no wake trigger.
    NotificationCenter* wakeCenter = nullptr;
    CalendarSource calendar = &Calendar::current;
  };

  explicit PresetScheduleManager(Dependencies dependencies);
  ~PresetScheduleManager();
  PresetScheduleManager(const PresetScheduleManager&) = delete;
  PresetScheduleManager& operator=(const PresetScheduleManager&) = delete;
  static PresetScheduleManager& shared();
  // Puts another engine in the shared one's place (a test's over its own
  // session engine); none gives the live one back.
  static void setShared(PresetScheduleManager* engine);

  void start();
  void stop();
  bool isStarted() const { return timer_ != nullptr; }

  const std::optional<AutomaticStartFailure>& lastAutomaticStartFailure() const { return lastAutomaticStartFailure_; }
  const std::optional<QUuid>& runningRuleID() const { return runningRuleID_; }

  // Slot marks.
  static QString slotDayKey(const QDateTime& at, const Calendar& calendar);
  static QString scheduleSlotIdentifier(const FocusScheduleRule& rule, const QDateTime& at, const Calendar& calendar);
  static QSet<QString> pruneSlots(const QSet<QString>& marks, const QString& dayKey);
  void markSlotConsumed(const std::optional<QUuid>& ruleID, const QDateTime& at);
  void markSlotSkippedForManualSession(const std::optional<QUuid>& ruleID, const QDateTime& at);
  bool isSlotSuppressed(const std::optional<QUuid>& ruleID, const QDateTime& at) const;
  bool isSlotSkippedForManualSession(const std::optional<QUuid>& ruleID, const QDateTime& at) const;
  // The user ended the rule's session by hand: its slot is not started again today.
  void suppressCurrentSlot(const QUuid& ruleID, const QDateTime& at);

  const QSet<QString>& suppressedSlots() const { return suppressedSlots_; }
  const QSet<QString>& consumedSlots() const { return consumedSlots_; }
  const QSet<QString>& skippedForManualSessionSlots() const { return skippedForManualSessionSlots_; }
  bool slotMarksAllowWrites() const { return slotMarksAllowWrites_; }

  static std::optional<StartFailure> recentReplacementFailure(const std::optional<AutomaticStartFailure>& record,
                                                              const QUuid& ruleID, const QDateTime& at);

 private:
  struct DueEntry {
    FocusScheduleRule rule;
    qint64 remainingSeconds = 0;
    QDateTime deadline;
  };

  // One evaluation at the given time (the triggers pass the clock's now).
  void evaluateSchedules(const QDateTime& now);
  // Drops every mark of another day than the moment's; writes only when one went.
  void pruneSlotMarks(const QDateTime& keepingDayOf);
  std::optional<FocusScheduleRule> storedRule(const std::optional<QUuid>& ruleID) const;
  void loadSlotMarks();
  void saveSlotMarks();
  // Marks the slot of the session the engine last started or found running:
  // its own day, even when the session outlived it.
  void markRunningSlotConsumed(const QDateTime& at);
  void setRunning(const FocusScheduleRule& rule, const QDateTime& at);
  void clearRunning();
  void updateAutomaticStartFailure(const std::optional<AutomaticStartFailure>& failure);
  void evaluateLater();

  Dependencies deps_;
  Timer timer_;
  ObserverToken scheduleObserver_;
  ObserverToken wakeObserver_;
  std::optional<QUuid> runningRuleID_;
  std::optional<QString> runningSlotID_;
  QSet<QString> suppressedSlots_;
  QSet<QString> consumedSlots_;
  QSet<QString> skippedForManualSessionSlots_;
  std::optional<AutomaticStartFailure> lastAutomaticStartFailure_;
  bool slotMarksAllowWrites_ = true;
  // Queued evaluations hold this weakly: they do nothing once the engine is gone.
  std::shared_ptr<PresetScheduleManager*> self_;
};
