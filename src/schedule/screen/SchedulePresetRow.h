#pragma once
// One row of the Schedule screen: a preset's weekly schedule with its run
// status. The row keeps no copy of the rule: it shows the stored rule (or a
// switched-off weekday default) and every edit hands a complete rule to the
// screen, so a refused edit shows the stored rule again, with a message.
#include "platform/Calendar.h"
#include "platform/SettingsPlaces.h"
#include "session/FocusScheduleRule.h"
#include "schedule/PresetScheduleManager.h"
#include "session/ScheduleStore.h"
#include "session/FocusSessionManager.h"
#include "session/FocusSessionPreset.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

#include "schedule/screen/ScheduleTimeRangeSlider.h"

struct KelvoScheduleRunStatus {
  enum class Kind { needsAttention, inactive, scheduled, running, stopped, skippedForManualSession };
  Kind kind = Kind::inactive;
  std::optional<FocusSessionManager::StartFailure> failure;  // for needsAttention

  QString label() const;
  friend bool operator==(const KelvoScheduleRunStatus&, const KelvoScheduleRunStatus&) = default;
};

// What the screen hands a row at each rebuild.
struct SchedulePresetRowInputs {
  FocusSessionPreset preset;
  std::optional<FocusScheduleRule> rule;
  QDateTime now;
  bool isSessionRunning = false;
  bool isSlotSuppressed = false;
  bool isSlotSkippedForManualSession = false;
  std::optional<PresetScheduleManager::AutomaticStartFailure> lastFailure;
  // What the Accessibility settings place means here (read with an Accessibility failure).
  SettingsPlaces::Meaning accessibilityPlace;
  bool websiteBlockingEnabled = true;
};

namespace SchedulePresetRowRules {
using StartFailure = FocusSessionManager::StartFailure;

struct DayOption {
  qint64 weekday;
  QString label;
  QString name;
};
const QList<DayOption>& dayOptions();

// The stored rule, or the switched-off Monday-to-Friday 9:00-17:00 default made afresh.
FocusScheduleRule workingRule(const FocusSessionPreset& preset, const std::optional<FocusScheduleRule>& rule,
                              const QDateTime& currentDate);
KelvoScheduleRunStatus runStatus(const SchedulePresetRowInputs& inputs, const FocusScheduleRule& working,
                                 const Calendar& calendar);
// The weekdays after a tap on a chip; the only selected day stays selected.
QList<qint64> toggledWeekdays(const QList<qint64>& weekdays, qint64 weekday);

// An Accessibility failure reads the settings place: its button only where the
// desktop has a page for it, else the place's sentence and no button.
QString explanation(StartFailure failure, const SettingsPlaces::Meaning& accessibilityPlace = {});
QString fixButtonTitle(StartFailure failure, const SettingsPlaces::Meaning& accessibilityPlace = {});
// The message of a refused edit; none for a success.
std::optional<QString> refusalMessage(const ScheduleStore::MutationResult& result);
}  // namespace SchedulePresetRowRules

class SchedulePresetRowModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the Schedule screen")
  Q_PROPERTY(QString presetID READ presetIDText NOTIFY changed)
  Q_PROPERTY(QString name READ name NOTIFY changed)
  Q_PROPERTY(int status READ statusValue NOTIFY changed)  // KelvoScheduleRunStatus::Kind
  Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
  Q_PROPERTY(bool isActive READ isActive NOTIFY changed)
  // One entry per chip: label, name, weekday, selected.
  Q_PROPERTY(QVariantList days READ days NOTIFY changed)
  Q_PROPERTY(bool hasFailure READ hasFailure NOTIFY changed)
  Q_PROPERTY(QString failureExplanation READ failureExplanation NOTIFY changed)
  Q_PROPERTY(QString failureButtonTitle READ failureButtonTitle NOTIFY changed)
  Q_PROPERTY(QString conflictMessage READ conflictMessage NOTIFY changed)
  Q_PROPERTY(ScheduleTimeRangeSliderModel* timeRange READ timeRange CONSTANT)

 public:
  enum Status { NeedsAttention, Inactive, Scheduled, Running, Stopped, SkippedForManualSession };
  Q_ENUM(Status)

  using StartFailure = FocusSessionManager::StartFailure;
  using Update = std::function<ScheduleStore::MutationResult(const FocusScheduleRule&)>;
  using FailureAction = std::function<void(StartFailure)>;
  using CalendarSource = std::function<Calendar()>;
  using DateSource = std::function<QDateTime()>;

  SchedulePresetRowModel(Update onUpdate, FailureAction onFailureAction, DateSource currentDate,
                         CalendarSource calendar = &Calendar::current, QObject* parent = nullptr);

  void setInputs(SchedulePresetRowInputs inputs);
  const SchedulePresetRowInputs& inputs() const { return inputs_; }

  FocusScheduleRule workingRule() const;
  KelvoScheduleRunStatus runStatus() const;

  QString presetIDText() const { return inputs_.preset.id.toString(QUuid::WithoutBraces); }
  QString name() const { return inputs_.preset.name; }
  int statusValue() const { return int(runStatus().kind); }
  QString statusLabel() const { return runStatus().label(); }
  bool isActive() const { return inputs_.rule && inputs_.rule->isEnabled; }
  QVariantList days() const;
  bool hasFailure() const { return runStatus().failure.has_value(); }
  QString failureExplanation() const;
  QString failureButtonTitle() const;
  QString conflictMessage() const { return conflictMessage_.value_or(QString()); }
  std::optional<QString> conflictMessageValue() const { return conflictMessage_; }
  ScheduleTimeRangeSliderModel* timeRange() const { return timeRange_; }

  Q_INVOKABLE void setActive(bool active);
  Q_INVOKABLE void toggleWeekday(int weekday);
  Q_INVOKABLE void fix();
  bool commitTimeRange(int startMinuteOfDay, int endMinuteOfDay);

 signals:
  void changed();

 private:
  bool save(const FocusScheduleRule& rule);

  Update onUpdate_;
  FailureAction onFailureAction_;
  DateSource currentDate_;
  CalendarSource calendar_;
  SchedulePresetRowInputs inputs_;
  std::optional<QString> conflictMessage_;
  ScheduleTimeRangeSliderModel* timeRange_ = nullptr;
};
