#include "session/ScheduleStore.h"

#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "session/RecoverableDefaultsPersistence.h"
#include "session/SessionStore.h"

#include <algorithm>
#include <limits>

namespace {

using RulePersistence = RecoverableDefaultsPersistence<QList<FocusScheduleRule>>;

// The per-preset schedule of older editions, read only to migrate it.
struct LegacySchedule {
  QList<qint64> weekdays;
  qint64 startMinuteOfDay = 540;
  std::optional<qint64> endMinuteOfDay;  // none when start plus duration does not fit
};

struct LegacyScheduledPreset {
  QUuid id;
  std::optional<LegacySchedule> schedule;
};

}  // namespace

template <>
struct JsonCoding<LegacySchedule> {
  static QJsonValue encode(const LegacySchedule&) { return QJsonValue(); }  // never written
  static std::optional<LegacySchedule> decode(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    std::optional<QList<qint64>> weekdays;
    std::optional<qint64> start;
    std::optional<qint64> end;
    if (!decodeOptionalMember(o, QStringLiteral("weekdays"), weekdays)) return std::nullopt;
    if (!decodeOptionalMember(o, QStringLiteral("startMinuteOfDay"), start)) return std::nullopt;
    if (!decodeOptionalMember(o, QStringLiteral("endMinuteOfDay"), end)) return std::nullopt;
    LegacySchedule s;
    s.weekdays = weekdays.value_or(FocusScheduleRule::defaultWeekdays());
    s.startMinuteOfDay = start.value_or(540);
    if (end) {
      s.endMinuteOfDay = end;
    } else {
      // Old schedules kept a length instead of an end.
      std::optional<qint64> duration;
      if (!decodeOptionalMember(o, QStringLiteral("durationSeconds"), duration)) return std::nullopt;
      if (!duration) {
        s.endMinuteOfDay = 1020;
      } else {
        const qint64 minutes = *duration < 900 ? 15 : *duration / 60;
        qint64 sum = 0;
        if (!__builtin_add_overflow(s.startMinuteOfDay, minutes, &sum)) s.endMinuteOfDay = sum;
      }
    }
    return s;
  }
};

template <>
struct JsonCoding<LegacyScheduledPreset> {
  static QJsonValue encode(const LegacyScheduledPreset&) { return QJsonValue(); }  // never written
  static std::optional<LegacyScheduledPreset> decode(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto id = JsonCoding<QUuid>::decode(o.value(QStringLiteral("id")));
    if (!id) return std::nullopt;
    LegacyScheduledPreset p{*id, std::nullopt};
    if (!decodeOptionalMember(o, QStringLiteral("schedule"), p.schedule)) return std::nullopt;
    return p;
  }
};

// ---------------------------------------------------------------- policy

std::optional<QString> ScheduleManualStartPolicy::blockReason(const std::optional<QString>& activePresetName,
                                                              bool selectedPresetIsScheduled) {
  if (activePresetName)
    return QStringLiteral("Schedule is active for ") + *activePresetName +
           QStringLiteral(". Manual focus is unavailable until this time slot ends.");
  if (selectedPresetIsScheduled)
    return QStringLiteral("This preset is controlled by Schedule. Disable its schedule before starting it manually.");
  return std::nullopt;
}

// ---------------------------------------------------------------- store

ScheduleStore::ScheduleStore(UserDefaults& defaults, NotificationCenter& center, Clock& clock, QString storageKey,
                             PresetNameLookup presetName, CalendarSource calendar, SaveFunction save,
                             QObject* parent)
    : QObject(parent),
      defaults_(defaults),
      center_(center),
      clock_(clock),
      storageKey_(std::move(storageKey)),
      presetName_(std::move(presetName)),
      calendar_(std::move(calendar)),
      save_(save ? std::move(save) : SaveFunction(&RulePersistence::save)) {
  load();
}

ScheduleStore& ScheduleStore::shared() {
  static ScheduleStore store(UserDefaults::standard(), NotificationCenter::defaultCenter(), Clock::shared(),
                             kDefaultStorageKey, [](const QUuid& id) -> std::optional<QString> {
                               if (const auto preset = SessionStore::shared().getSession(id)) return preset->name;
                               return std::nullopt;
                             });
  return store;
}

Calendar ScheduleStore::calendar() const { return calendar_ ? calendar_() : Calendar::current(); }

bool ScheduleStore::sortRules(const FocusScheduleRule& a, const FocusScheduleRule& b) {
  const auto firstDay = [](const FocusScheduleRule& r) {
    qint64 best = std::numeric_limits<qint64>::max();
    for (qint64 day : r.weekdays)
      if (const qsizetype index = FocusScheduleRule::weekdayOrder().indexOf(day); index >= 0) best = std::min<qint64>(best, index);
    return best;
  };
  const qint64 da = firstDay(a), db = firstDay(b);
  if (da != db) return da < db;
  if (a.startMinuteOfDay != b.startMinuteOfDay) return a.startMinuteOfDay < b.startMinuteOfDay;
  return a.createdAt < b.createdAt;
}

void ScheduleStore::load() {
  const auto result = RulePersistence::load(defaults_, storageKey_);
  persistenceAllowsWrites_ = !result.isUnrecoverable();
  if (result.isUnrecoverable()) {
    hasUnrecoverablePersistenceError_ = true;
    SystemLog::write(kUnrecoverableSentence);
    return;
  }
  if (!result.isLoaded()) return;

  const QList<FocusScheduleRule>& loaded = *result.value;
  QList<FocusScheduleRule> repaired;
  for (const auto& rule : loaded) {
    const FocusScheduleRule normalized = rule.normalized();
    if (normalized.isValid()) repaired.append(normalized);
  }
  std::stable_sort(repaired.begin(), repaired.end(), sortRules);
  // Of two enabled rules that overlap, the earlier in sort order stays enabled.
  QList<FocusScheduleRule> kept;
  for (auto rule : repaired) {
    if (rule.isEnabled) {
      const bool clashes = std::any_of(kept.begin(), kept.end(),
                                       [&](const FocusScheduleRule& k) { return k.isEnabled && k.overlaps(rule); });
      if (clashes) rule.isEnabled = false;
    }
    kept.append(rule);
  }
  rules_ = kept;
  // The repaired list holds in memory either way; the next launch repairs again.
  if (rules_ != loaded && !save(rules_)) SystemLog::write(kSaveFailedSentence);
}

bool ScheduleStore::save(const Rules& rules) { return save_(rules, defaults_, storageKey_, persistenceAllowsWrites_); }

bool ScheduleStore::persistChanges(Rules next) {
  std::stable_sort(next.begin(), next.end(), sortRules);
  if (!save(next)) {
    SystemLog::write(kSaveFailedSentence);
    return false;
  }
  rules_ = std::move(next);
  emit rulesChanged();
  center_.post(Notifications::focusScheduleRulesDidChange);
  return true;
}

std::optional<FocusScheduleRule> ScheduleStore::conflictIn(const Rules& rules, const FocusScheduleRule& candidate,
                                                           const std::optional<QUuid>& excluding) {
  if (!candidate.isEnabled) return std::nullopt;
  for (const auto& rule : rules) {
    if ((excluding && rule.id == *excluding) || !rule.isEnabled) continue;
    if (rule.overlaps(candidate)) return rule;
  }
  return std::nullopt;
}

std::optional<FocusScheduleRule> ScheduleStore::conflict(const FocusScheduleRule& candidate,
                                                         const std::optional<QUuid>& excluding) const {
  return conflictIn(rules_, candidate, excluding);
}

ScheduleStore::MutationResult ScheduleStore::upsertRuleResult(const FocusScheduleRule& rule) {
  if (!persistenceAllowsWrites_) return MutationResult::storageUnavailable();
  FocusScheduleRule toSave = rule.normalized();
  if (!toSave.isValid()) return MutationResult::invalid();
  if (const auto existing = this->rule(toSave.presetID)) {
    toSave.id = existing->id;
    toSave.createdAt = existing->createdAt;
  }
  if (const auto clash = conflict(toSave, toSave.id)) return MutationResult::conflict(*clash);
  Rules next = rules_;
  next.removeIf([&](const FocusScheduleRule& r) { return r.presetID == toSave.presetID; });
  next.append(toSave);
  return persistChanges(std::move(next)) ? MutationResult::success() : MutationResult::storageUnavailable();
}

void ScheduleStore::deleteRules(const QUuid& presetID) {
  if (!persistenceAllowsWrites_) return;
  Rules next = rules_;
  if (next.removeIf([&](const FocusScheduleRule& r) { return r.presetID == presetID; }) > 0)
    persistChanges(std::move(next));
}

void ScheduleStore::removeOrphanedRules(const QSet<QUuid>& validPresetIDs) {
  if (!persistenceAllowsWrites_) return;
  Rules next = rules_;
  if (next.removeIf([&](const FocusScheduleRule& r) { return !validPresetIDs.contains(r.presetID); }) > 0)
    persistChanges(std::move(next));
}

bool ScheduleStore::prepare(const QList<FocusSessionPreset>& presets, bool sourceHasUnrecoverablePersistenceError) {
  if (sourceHasUnrecoverablePersistenceError) return false;
  QSet<QUuid> ids;
  for (const auto& preset : presets) ids.insert(preset.id);
  migrateLegacySchedulesIfNeeded(defaults_.object(SessionStore::kDefaultStorageKey), ids);
  removeOrphanedRules(ids);
  return true;
}

void ScheduleStore::migrateLegacySchedulesIfNeeded(const QVariant& storedPresetData,
                                                   const std::optional<QSet<QUuid>>& validPresetIDs) {
  if (!persistenceAllowsWrites_) return;
  if (defaults_.boolValue(kMigrationKey)) return;

  QList<LegacyScheduledPreset> legacy;
  if (storedPresetData.isValid()) {
    if (storedPresetData.typeId() != QMetaType::QByteArray) return;
    // Undecodable presets leave the flag unset, so the next call tries again.
    const auto decoded = RecoverableDefaultsPersistence<QList<LegacyScheduledPreset>>::decode(storedPresetData);
    if (!decoded) return;
    legacy = *decoded;
  }

  // Built aside and taken only once saved: a failed save leaves nothing behind
  // for the next attempt to add a second time.
  Rules next = rules_;
  for (const auto& preset : legacy) {
    if (validPresetIDs && !validPresetIDs->contains(preset.id)) continue;
    if (!preset.schedule || !preset.schedule->endMinuteOfDay) continue;
    const bool hasRule = std::any_of(next.begin(), next.end(), [&](const FocusScheduleRule& r) { return r.presetID == preset.id; });
    if (hasRule) continue;
    FocusScheduleRule rule{QUuid::createUuid(),
                           preset.id,
                           preset.schedule->weekdays,
                           preset.schedule->startMinuteOfDay,
                           *preset.schedule->endMinuteOfDay,
                           true,
                           clock_.now()};
    rule = rule.normalized();
    if (!rule.isValid()) continue;
    if (conflictIn(next, rule, std::nullopt)) rule.isEnabled = false;
    next.append(rule);
  }
  if (!save(next)) return;
  const bool changed = next != rules_;
  rules_ = std::move(next);
  if (changed) emit rulesChanged();
  defaults_.set(kMigrationKey, true);
  center_.post(Notifications::focusScheduleRulesDidChange);
}

std::optional<FocusScheduleRule> ScheduleStore::rule(const QUuid& presetID) const {
  for (const auto& r : rules_)
    if (r.presetID == presetID) return r;
  return std::nullopt;
}

std::optional<FocusScheduleRule> ScheduleStore::activeRule(const QDateTime& at) const {
  const Calendar current = calendar();
  QList<FocusScheduleRule> active;
  for (const auto& r : rules_)
    if (r.isEnabled && r.deadline(at, current)) active.append(r);
  if (active.isEmpty()) return std::nullopt;
  std::stable_sort(active.begin(), active.end(), sortRules);
  return active.first();
}

std::optional<QString> ScheduleStore::manualStartBlockReason(const std::optional<QUuid>& presetID,
                                                             const QDateTime& at) const {
  std::optional<QString> activePresetName;
  if (const auto active = activeRule(at); active && presetName_) activePresetName = presetName_(active->presetID);
  bool selectedPresetIsScheduled = false;
  if (presetID)
    if (const auto r = rule(*presetID)) selectedPresetIsScheduled = r->isEnabled;
  return ScheduleManualStartPolicy::blockReason(activePresetName, selectedPresetIsScheduled);
}
