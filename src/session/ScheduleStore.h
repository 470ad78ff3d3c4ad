#pragma once
// The schedule rules: loaded and repaired through the recoverable store, at
// most one per preset, never two enabled rules that overlap; answers which
// rule is active and whether a manual start must be refused.
#include "session/FocusScheduleRule.h"
#include "session/FocusSessionPreset.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <functional>
#include <optional>

class Clock;
class NotificationCenter;
class UserDefaults;

// Which words refuse a manual start.
namespace ScheduleManualStartPolicy {
std::optional<QString> blockReason(const std::optional<QString>& activePresetName, bool selectedPresetIsScheduled);
}

class ScheduleStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool hasUnrecoverablePersistenceError READ hasUnrecoverablePersistenceError NOTIFY
                 hasUnrecoverablePersistenceErrorChanged)

 public:
  static inline const QString kDefaultStorageKey = QStringLiteral("focusScheduleRules.v1");
  static inline const QString kMigrationKey = QStringLiteral("focusScheduleRulesMigratedFromPresets.v1");
  static inline const QString kUnrecoverableSentence =
      QStringLiteral("Kelvo could not recover focus schedules; writes are disabled for this store.");
  static inline const QString kSaveFailedSentence =
      QStringLiteral("Kelvo could not save focus schedules; the last change was not kept.");

  // What became of a rule handed to upsertRuleResult.
  struct MutationResult {
    enum class Kind { conflict, success, storageUnavailable, invalid };
    Kind kind = Kind::success;
    std::optional<FocusScheduleRule> existingRule;  // the stored rule in the way, for a conflict

    static MutationResult conflict(FocusScheduleRule existing) { return {Kind::conflict, std::move(existing)}; }
    static MutationResult success() { return {Kind::success, std::nullopt}; }
    static MutationResult storageUnavailable() { return {Kind::storageUnavailable, std::nullopt}; }
    static MutationResult invalid() { return {Kind::invalid, std::nullopt}; }
    friend bool operator==(const MutationResult&, const MutationResult&) = default;
  };

  using Rules = QList<FocusScheduleRule>;
  // Writes the whole list; answers whether it was written. Replaceable so tests
  // can make a save fail.
  using SaveFunction = std::function<bool(const Rules&, UserDefaults&, const QString& key, bool allowsWrites)>;

  // The name of the stored preset with an identifier, when it exists.
  using PresetNameLookup = std::function<std::optional<QString>(const QUuid&)>;
  // The user's current calendar, taken afresh at each use.
  using CalendarSource = std::function<Calendar()>;

  ScheduleStore(UserDefaults& defaults, NotificationCenter& center, Clock& clock,
                QString storageKey = kDefaultStorageKey, PresetNameLookup presetName = {},
                CalendarSource calendar = {}, SaveFunction save = {}, QObject* parent = nullptr);
  static ScheduleStore& shared();

  const QList<FocusScheduleRule>& rules() const { return rules_; }
  bool hasUnrecoverablePersistenceError() const { return hasUnrecoverablePersistenceError_; }
  UserDefaults& defaults() const { return defaults_; }
  const QString& storageKey() const { return storageKey_; }
  const QString& migrationKey() const { return kMigrationKey; }

  std::optional<FocusScheduleRule> conflict(const FocusScheduleRule& candidate,
                                            const std::optional<QUuid>& excluding = std::nullopt) const;
  bool hasConflict(const FocusScheduleRule& candidate, const std::optional<QUuid>& excluding = std::nullopt) const {
    return conflict(candidate, excluding).has_value();
  }

  // Saves a preset's rule, keeping the identity and creation of the rule the
  // preset already has.
  MutationResult upsertRuleResult(const FocusScheduleRule& rule);
  void deleteRules(const QUuid& presetID);

  // Brings the rules in line with the preset store's list: the one-time
  // migration, then the rules of presets that are gone are dropped. False
  // (and nothing done) while the preset store cannot be read.
  bool prepare(const QList<FocusSessionPreset>& presets, bool sourceHasUnrecoverablePersistenceError);

  // Turns the schedules that older editions kept inside each stored preset into
  // rules, once. storedPresetData is the raw object under the presets key.
  void migrateLegacySchedulesIfNeeded(const QVariant& storedPresetData,
                                      const std::optional<QSet<QUuid>>& validPresetIDs = std::nullopt);

  std::optional<FocusScheduleRule> rule(const QUuid& presetID) const;
  std::optional<FocusScheduleRule> activeRule(const QDateTime& at) const;
  std::optional<QString> manualStartBlockReason(const std::optional<QUuid>& presetID, const QDateTime& at) const;

  // Sort order: first weekday (Monday first), then start minute, then creation.
  static bool sortRules(const FocusScheduleRule& a, const FocusScheduleRule& b);

 signals:
  void rulesChanged();
  void hasUnrecoverablePersistenceErrorChanged();

 private:
  void load();
  // Sorts and saves the list and only then makes it the rules and posts; a
  // failed save keeps the rules as they were.
  bool persistChanges(Rules next);
  bool save(const Rules& rules);
  void removeOrphanedRules(const QSet<QUuid>& validPresetIDs);
  static std::optional<FocusScheduleRule> conflictIn(const Rules& rules, const FocusScheduleRule& candidate,
                                                     const std::optional<QUuid>& excluding);
  Calendar calendar() const;

  UserDefaults& defaults_;
  NotificationCenter& center_;
  Clock& clock_;
  const QString storageKey_;
  PresetNameLookup presetName_;
  CalendarSource calendar_;
  SaveFunction save_;
  QList<FocusScheduleRule> rules_;
  bool hasUnrecoverablePersistenceError_ = false;
  bool persistenceAllowsWrites_ = true;
};
