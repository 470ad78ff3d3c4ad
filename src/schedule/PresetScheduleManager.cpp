#include "schedule/PresetScheduleManager.h"

#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "session/ScheduleStore.h"
#include "session/RecoverableDefaultsPersistence.h"
#include "session/SessionStore.h"

#include <QMap>
#include <algorithm>

namespace {
using SlotMarks = QMap<QString, QList<QString>>;
using SlotMarksPersistence = RecoverableDefaultsPersistence<SlotMarks>;

const QString kSuppressKey = QStringLiteral("suppress");
const QString kConsumedKey = QStringLiteral("consumed");
const QString kSkippedKey = QStringLiteral("skippedForManualSession");

QList<QString> sortedList(const QSet<QString>& set) {
  QList<QString> out(set.begin(), set.end());
  std::sort(out.begin(), out.end());
  return out;
}

QSet<QString> setOf(const SlotMarks& marks, const QString& key) {
  const QList<QString> list = marks.value(key);
  return QSet<QString>(list.begin(), list.end());
}

bool isRunning(ScheduledSessionEngine::State state) { return state != ScheduledSessionEngine::State::idle; }
}  // namespace

// ---------------------------------------------------------------- preset source

QList<FocusSessionPreset> SessionStorePresetSource::sessions() const { return store_().sessions(); }
bool SessionStorePresetSource::hasUnrecoverablePersistenceError() const {
  return store_().hasUnrecoverablePersistenceError();
}
std::optional<FocusSessionPreset> SessionStorePresetSource::getSession(const QUuid& id) const {
  return store_().getSession(id);
}

// ---------------------------------------------------------------- engine

PresetScheduleManager::PresetScheduleManager(Dependencies dependencies)
    : deps_(std::move(dependencies)), self_(std::make_shared<PresetScheduleManager*>(this)) {
  loadSlotMarks();
}

PresetScheduleManager::~PresetScheduleManager() {
  *self_ = nullptr;
  stop();
}

void PresetScheduleManager::start() {
  if (timer_) return;
  evaluateSchedules(deps_.clock.now());
  timer_ = deps_.clock.every(kEvaluationInterval, [this] { evaluateLater(); });
  scheduleObserver_ =
      deps_.center.addObserver(Notifications::focusScheduleRulesDidChange, [this](const Notification&) { evaluateLater(); });
  if (deps_.wakeCenter)
    wakeObserver_ =
        deps_.wakeCenter->addObserver(WorkspaceNotifications::didWake, [this](const Notification&) { evaluateLater(); });
}

void PresetScheduleManager::stop() {
  timer_.reset();
  scheduleObserver_.reset();
  wakeObserver_.reset();
}

void PresetScheduleManager::evaluateLater() {
  std::weak_ptr<PresetScheduleManager*> weak = self_;
  deps_.clock.post([weak] {
    if (auto self = weak.lock(); self && *self) (*self)->evaluateSchedules((*self)->deps_.clock.now());
  });
}

std::optional<PresetScheduleManager::StartFailure> PresetScheduleManager::recentReplacementFailure(
    const std::optional<AutomaticStartFailure>& record, const QUuid& ruleID, const QDateTime& at) {
  if (!record || record->ruleID != ruleID) return std::nullopt;
  const qint64 ms = record->attemptedAt.msecsTo(at);
  if (ms < 0 || ms >= kReplacementRetrySeconds * 1000) return std::nullopt;
  return record->failure;
}

void PresetScheduleManager::updateAutomaticStartFailure(const std::optional<AutomaticStartFailure>& failure) {
  if (failure == lastAutomaticStartFailure_) return;
  lastAutomaticStartFailure_ = failure;
  deps_.center.post(Notifications::focusScheduleRunStatusDidChange);
}

void PresetScheduleManager::setRunning(const FocusScheduleRule& rule, const QDateTime& at) {
  runningRuleID_ = rule.id;
  runningSlotID_ = scheduleSlotIdentifier(rule, at, deps_.calendar());
}

void PresetScheduleManager::clearRunning() {
  runningRuleID_.reset();
  runningSlotID_.reset();
}

void PresetScheduleManager::evaluateSchedules(const QDateTime& now) {
  ScheduleStore& store = deps_.scheduleStore;
  ScheduledSessionEngine& sessions = deps_.sessions;
  if (!store.prepare(deps_.presets.sessions(), deps_.presets.hasUnrecoverablePersistenceError())) return;

  const Calendar calendar = deps_.calendar();
  QList<DueEntry> due;
  for (const FocusScheduleRule& rule : store.rules()) {
    if (!rule.isEnabled) continue;
    const auto deadline = rule.deadline(now, calendar);
    const auto remaining = rule.remainingDurationSeconds(now, calendar);
    if (!deadline || !remaining) continue;
    due.append({rule, *remaining, *deadline});
  }
  std::stable_sort(due.begin(), due.end(), [](const DueEntry& a, const DueEntry& b) {
    return a.rule.startMinuteOfDay < b.rule.startMinuteOfDay;
  });

  pruneSlotMarks(now);

  if (lastAutomaticStartFailure_) {
    const QUuid failedRule = lastAutomaticStartFailure_->ruleID;
    if (std::none_of(due.begin(), due.end(), [&](const DueEntry& e) { return e.rule.id == failedRule; }))
      updateAutomaticStartFailure(std::nullopt);
  }

  std::optional<DueEntry> selected;
  for (const DueEntry& entry : due) {
    const QString slot = scheduleSlotIdentifier(entry.rule, now, calendar);
    if (consumedSlots_.contains(slot) || suppressedSlots_.contains(slot) || skippedForManualSessionSlots_.contains(slot))
      continue;
    selected = entry;
    break;
  }

  auto state = sessions.currentState();
  auto origin = sessions.activeSessionOrigin();
  const auto scheduledRule = [&]() -> std::optional<QUuid> {
    if (!origin || origin->isManual()) return std::nullopt;
    return origin->scheduleRuleID;
  };

  if (selected && isRunning(state) && scheduledRule() == selected->rule.id) {
    setRunning(selected->rule, now);
    sessions.updateScheduledDeadline(selected->deadline);
    return;
  }

  if (!selected) {
    if (isRunning(state) && scheduledRule()) {
      markRunningSlotConsumed(now);
      if (!sessions.completeScheduledSessionAtDeadlineIfNeeded(now) && isRunning(sessions.currentState()))
        sessions.endSession(ScheduledSessionEngine::EndReason::scheduleTransition);
    }
    clearRunning();
    return;
  }

  const DueEntry& entry = *selected;
  if (sessions.completeScheduledSessionAtDeadlineIfNeeded(now)) markRunningSlotConsumed(now);
  const auto preset = deps_.presets.getSession(entry.rule.presetID);
  state = sessions.currentState();
  origin = sessions.activeSessionOrigin();

  if (isRunning(state) && !scheduledRule()) {
    markSlotSkippedForManualSession(entry.rule.id, now);
    clearRunning();
    return;
  }
  if (isRunning(state)) {
    if (!preset) return;
    if (recentReplacementFailure(lastAutomaticStartFailure_, entry.rule.id, now)) return;
    if (const auto failure = sessions.scheduledStartPreflightFailure(*preset)) {
      updateAutomaticStartFailure(AutomaticStartFailure{entry.rule.id, *failure, now});
      return;
    }
    markRunningSlotConsumed(now);
    if (isRunning(sessions.currentState())) sessions.endSession(ScheduledSessionEngine::EndReason::scheduleTransition);
  } else if (!preset) {
    clearRunning();
    return;
  }

  const bool started = sessions.startSessionFromPreset(*preset, entry.remainingSeconds, false,
                                                       ScheduledSessionEngine::Origin::schedule(entry.rule.id));
  if (started) {
    setRunning(entry.rule, now);
    sessions.updateScheduledDeadline(entry.deadline);
    updateAutomaticStartFailure(std::nullopt);
  } else {
    clearRunning();
    updateAutomaticStartFailure(
        AutomaticStartFailure{entry.rule.id, sessions.lastStartFailure().value_or(StartFailure::didNotStart), now});
  }
}

// ---------------------------------------------------------------- slot marks

QString PresetScheduleManager::slotDayKey(const QDateTime& at, const Calendar& calendar) {
  const QDate day = calendar.date(at);
  if (!day.isValid()) return QStringLiteral("0-0-0");
  return QStringLiteral("%1-%2-%3").arg(day.year()).arg(day.month()).arg(day.day());
}

QString PresetScheduleManager::scheduleSlotIdentifier(const FocusScheduleRule& rule, const QDateTime& at,
                                                      const Calendar& calendar) {
  return slotDayKey(at, calendar) + QLatin1Char('|') + rule.id.toString(QUuid::WithoutBraces).toUpper() +
         QLatin1Char('|') + QString::number(rule.normalized().startMinuteOfDay);
}

QSet<QString> PresetScheduleManager::pruneSlots(const QSet<QString>& marks, const QString& dayKey) {
  const QString prefix = dayKey + QLatin1Char('|');
  QSet<QString> kept;
  for (const QString& slot : marks)
    if (slot.startsWith(prefix)) kept.insert(slot);
  return kept;
}

std::optional<FocusScheduleRule> PresetScheduleManager::storedRule(const std::optional<QUuid>& ruleID) const {
  if (!ruleID) return std::nullopt;
  for (const FocusScheduleRule& rule : deps_.scheduleStore.rules())
    if (rule.id == *ruleID) return rule;
  return std::nullopt;
}

void PresetScheduleManager::loadSlotMarks() {
  const auto result = SlotMarksPersistence::load(deps_.defaults, deps_.slotMarksStorageKey);
  if (result.isUnrecoverable()) {
    slotMarksAllowWrites_ = false;
    SystemLog::write(kSlotMarksUnrecoverableSentence);
    return;
  }
  if (!result.isLoaded()) return;
  suppressedSlots_ = setOf(*result.value, kSuppressKey);
  consumedSlots_ = setOf(*result.value, kConsumedKey);
  skippedForManualSessionSlots_ = setOf(*result.value, kSkippedKey);
  pruneSlotMarks(deps_.clock.now());
}

void PresetScheduleManager::saveSlotMarks() {
  SlotMarks marks;
  if (!suppressedSlots_.isEmpty()) marks.insert(kSuppressKey, sortedList(suppressedSlots_));
  if (!consumedSlots_.isEmpty()) marks.insert(kConsumedKey, sortedList(consumedSlots_));
  if (!skippedForManualSessionSlots_.isEmpty()) marks.insert(kSkippedKey, sortedList(skippedForManualSessionSlots_));
  if (!SlotMarksPersistence::save(marks, deps_.defaults, deps_.slotMarksStorageKey, slotMarksAllowWrites_))
    SystemLog::write(kSlotMarksSaveFailedSentence);
}

void PresetScheduleManager::pruneSlotMarks(const QDateTime& keepingDayOf) {
  const QString day = slotDayKey(keepingDayOf, deps_.calendar());
  QSet<QString> suppressed = pruneSlots(suppressedSlots_, day);
  QSet<QString> consumed = pruneSlots(consumedSlots_, day);
  QSet<QString> skipped = pruneSlots(skippedForManualSessionSlots_, day);
  if (suppressed == suppressedSlots_ && consumed == consumedSlots_ && skipped == skippedForManualSessionSlots_) return;
  suppressedSlots_ = std::move(suppressed);
  consumedSlots_ = std::move(consumed);
  skippedForManualSessionSlots_ = std::move(skipped);
  saveSlotMarks();
}

void PresetScheduleManager::markSlotConsumed(const std::optional<QUuid>& ruleID, const QDateTime& at) {
  const auto rule = storedRule(ruleID);
  if (!rule) return;
  const QString slot = scheduleSlotIdentifier(*rule, at, deps_.calendar());
  if (consumedSlots_.contains(slot)) return;
  consumedSlots_.insert(slot);
  saveSlotMarks();
}

void PresetScheduleManager::markRunningSlotConsumed(const QDateTime& at) {
  // A rule that was deleted leaves no mark.
  if (!storedRule(runningRuleID_)) return;
  if (!runningSlotID_) {
    markSlotConsumed(runningRuleID_, at);
    return;
  }
  if (consumedSlots_.contains(*runningSlotID_)) return;
  consumedSlots_.insert(*runningSlotID_);
  saveSlotMarks();
}

void PresetScheduleManager::markSlotSkippedForManualSession(const std::optional<QUuid>& ruleID, const QDateTime& at) {
  const auto rule = storedRule(ruleID);
  if (!rule) return;
  const QString slot = scheduleSlotIdentifier(*rule, at, deps_.calendar());
  if (skippedForManualSessionSlots_.contains(slot)) return;
  skippedForManualSessionSlots_.insert(slot);
  saveSlotMarks();
  deps_.center.post(Notifications::focusScheduleRunStatusDidChange);
}

bool PresetScheduleManager::isSlotSuppressed(const std::optional<QUuid>& ruleID, const QDateTime& at) const {
  const auto rule = storedRule(ruleID);
  if (!rule) return false;
  const QString slot = scheduleSlotIdentifier(*rule, at, deps_.calendar());
  return suppressedSlots_.contains(slot) || consumedSlots_.contains(slot);
}

bool PresetScheduleManager::isSlotSkippedForManualSession(const std::optional<QUuid>& ruleID,
                                                          const QDateTime& at) const {
  const auto rule = storedRule(ruleID);
  if (!rule) return false;
  return skippedForManualSessionSlots_.contains(scheduleSlotIdentifier(*rule, at, deps_.calendar()));
}

void PresetScheduleManager::suppressCurrentSlot(const QUuid& ruleID, const QDateTime& at) {
  const auto rule = storedRule(ruleID);
  if (!rule) return;
  const Calendar calendar = deps_.calendar();
  if (!rule->remainingDurationSeconds(at, calendar)) return;
  const QString slot = scheduleSlotIdentifier(*rule, at, calendar);
  if (!suppressedSlots_.contains(slot)) {
    suppressedSlots_.insert(slot);
    saveSlotMarks();
  }
  if (runningRuleID_ == ruleID) clearRunning();
}
