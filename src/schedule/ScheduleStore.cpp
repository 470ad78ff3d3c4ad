/*
 * Keeps the list of weekly focus rules in user defaults and answers which rule is open at a
 * moment, which one overlaps a candidate and whether a manual start is blocked. Loading runs in
 * the constructor and repairs what it reads, so that two enabled rules in the loaded list never
 * overlap. An unrecoverable load turns writes off, and deletion and migration then return before
 * touching the list. Schedules once embedded in presets are read by the JSON decoders here and
 * turned into rules by a migration that a stored flag keeps from repeating.
 */
#include "schedule/ScheduleStore.h"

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
    // A weekday list, start or end that is present but malformed fails the whole schedule, while a
    // missing one leaves its optional empty and falls to the defaults below.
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
        // With neither an end nor a length the slot ends at 17:00, as 1020 is 17 times 60; the
        // default start of 540 is 9:00.
        s.endMinuteOfDay = 1020;
      } else {
        // Whole minutes, never fewer than 15: 899 seconds gives 15 and 5400 gives 90, so a start
        // of 540 ends at 630. A sum that overflows leaves the end empty, and the migration skips
        // that preset.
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
    // The id is required because the migrated rule points back to its preset by it. A preset
    // without a schedule still decodes and is passed over later.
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
  // The open slot is reported first, so its message wins when the chosen preset is scheduled as
  // well.
  if (activePresetName)
    return QStringLiteral("Schedule is active for ") + *activePresetName +
           QStringLiteral(". Manual focus is unavailable until this time slot ends.");
  if (selectedPresetIsScheduled)
    return QStringLiteral("This preset is controlled by Schedule. Disable its schedule before starting it manually.");
  return std::nullopt;
}

// ---------------------------------------------------------------- store

ScheduleStore::ScheduleStore(UserDefaults& defaults, NotificationCenter& center, Clock& clock, QString storageKey,
                             PresetNameLookup presetName, CalendarSource calendar, QObject* parent)
    : QObject(parent),
      defaults_(defaults),
      center_(center),
      clock_(clock),
      storageKey_(std::move(storageKey)),
      presetName_(std::move(presetName)),
      calendar_(std::move(calendar)) {
  // Runs once the members are set, since it reads the defaults and the key and may write a
  // repaired list back.
  load();
}

ScheduleStore& ScheduleStore::shared() {
  static ScheduleStore store(UserDefaults::standard(), NotificationCenter::defaultCenter(), Clock::shared(),
                             kDefaultStorageKey, [](const QUuid& id) -> std::optional<QString> {
                               // The session store is reached only when a name is looked up, not
                               // while this store is being built.
                               if (const auto preset = SessionStore::shared().getSession(id)) return preset->name;
                               return std::nullopt;
                             });
  return store;
}

Calendar ScheduleStore::calendar() const { return calendar_ ? calendar_() : Calendar::current(); }

// Orders by earliest weekday, then start minute, then creation time. The weekday counts by its
// position in weekdayOrder(), not by its number; days absent from that order are ignored, and a
// rule with no known day sorts last.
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
  // Stays false after an unrecoverable load, so that the empty list held in memory does not
  // replace the stored data.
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
  // Sorting has to come before the overlap pass, because that pass favours whichever rule it meets
  // first.
  std::stable_sort(repaired.begin(), repaired.end(), sortRules);
  // Of two enabled rules that overlap, the earlier in sort order stays enabled.
  QList<FocusScheduleRule> kept;
  for (auto rule : repaired) {
    if (rule.isEnabled) {
      const bool clashes = std::any_of(kept.begin(), kept.end(),
                                       [&](const FocusScheduleRule& k) { return k.isEnabled && k.overlaps(rule); });
      // The losing rule is switched off rather than dropped, so it stays in the list. Disabled
      // rules are not compared, so if A overlaps B and B overlaps C but A and C are apart, B goes
      // off and C stays on.
      if (clashes) rule.isEnabled = false;
    }
    kept.append(rule);
  }
  rules_ = kept;
  // Writes only when the repair changed something, including the order alone.
  if (rules_ != loaded) save();
}

bool ScheduleStore::save() { return RulePersistence::save(rules_, defaults_, storageKey_, persistenceAllowsWrites_); }

void ScheduleStore::persistChanges() {
  // Sorted before the signal, so that listeners reading the list see its final order.
  std::stable_sort(rules_.begin(), rules_.end(), sortRules);
  emit rulesChanged();
  save();
  center_.post(Notifications::focusScheduleRulesDidChange);
}

std::optional<FocusScheduleRule> ScheduleStore::conflict(const FocusScheduleRule& candidate,
                                                         const std::optional<QUuid>& excluding) const {
  // A disabled rule conflicts with nothing, on either side of the comparison. Passing an edited
  // rule's own id as the exclusion keeps it from clashing with its stored self.
  if (!candidate.isEnabled) return std::nullopt;
  for (const auto& rule : rules_) {
    if ((excluding && rule.id == *excluding) || !rule.isEnabled) continue;
    if (rule.overlaps(candidate)) return rule;
  }
  return std::nullopt;
}

void ScheduleStore::deleteRules(const QUuid& presetID) {
  if (!persistenceAllowsWrites_) return;
  const qsizetype removed = rules_.removeIf([&](const FocusScheduleRule& r) { return r.presetID == presetID; });
  if (removed > 0) persistChanges();
}

void ScheduleStore::migrateLegacySchedulesIfNeeded(const QVariant& storedPresetData,
                                                   const std::optional<QSet<QUuid>>& validPresetIDs) {
  if (!persistenceAllowsWrites_) return;
  if (defaults_.boolValue(kMigrationKey)) return;

  QList<LegacyScheduledPreset> legacy;
  // No stored presets at all counts as an empty list: nothing is added, but the flag is still set
  // after a successful save.
  if (storedPresetData.isValid()) {
    if (storedPresetData.typeId() != QMetaType::QByteArray) return;
    // Undecodable presets leave the flag unset, so the next call tries again.
    const auto decoded = RecoverableDefaultsPersistence<QList<LegacyScheduledPreset>>::decode(storedPresetData);
    if (!decoded) return;
    legacy = *decoded;
  }

  bool appended = false;
  for (const auto& preset : legacy) {
    if (validPresetIDs && !validPresetIDs->contains(preset.id)) continue;
    if (!preset.schedule || !preset.schedule->endMinuteOfDay) continue;
    FocusScheduleRule rule{QUuid::createUuid(),
                           preset.id,
                           preset.schedule->weekdays,
                           preset.schedule->startMinuteOfDay,
                           *preset.schedule->endMinuteOfDay,
                           true,
                           clock_.now()};
    rule = rule.normalized();
    if (!rule.isValid()) continue;
    // Checked against the rules already present and those added earlier in this loop, so an
    // existing enabled rule keeps its slot and the migrated one arrives disabled.
    if (hasConflict(rule)) rule.isEnabled = false;
    rules_.append(rule);
    appended = true;
  }
  if (appended) emit rulesChanged();
  // The flag is set only after the rules are saved; the other way round, a failed save would lose
  // the old schedules for good.
  if (!save()) return;
  defaults_.set(kMigrationKey, true);
  center_.post(Notifications::focusScheduleRulesDidChange);
}

std::optional<FocusScheduleRule> ScheduleStore::rule(const QUuid& presetID) const {
  for (const auto& r : rules_)
    if (r.presetID == presetID) return r;
  return std::nullopt;
}

std::optional<FocusScheduleRule> ScheduleStore::activeRule(const QDateTime& at) const {
  // Fetched once so that one calendar judges all the rules.
  const Calendar current = calendar();
  QList<FocusScheduleRule> active;
  for (const auto& r : rules_)
    if (r.isEnabled && r.deadline(at, current)) active.append(r);
  if (active.isEmpty()) return std::nullopt;
  // Should several enabled rules be open, the first in sort order wins. The list is sorted here
  // because migration appends without sorting.
  std::stable_sort(active.begin(), active.end(), sortRules);
  return active.first();
}

std::optional<QString> ScheduleStore::manualStartBlockReason(const std::optional<QUuid>& presetID,
                                                             const QDateTime& at) const {
  std::optional<QString> activePresetName;
  // The open rule contributes only through its preset's name: when the lookup gives none, just the
  // chosen preset's own rule can block.
  if (const auto active = activeRule(at); active && presetName_) activePresetName = presetName_(active->presetID);
  bool selectedPresetIsScheduled = false;
  if (presetID)
    if (const auto r = rule(*presetID)) selectedPresetIsScheduled = r->isEnabled;
  return ScheduleManualStartPolicy::blockReason(activePresetName, selectedPresetIsScheduled);
}
