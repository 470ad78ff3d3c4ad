#include "schedule/screen/SchedulePresetRow.h"

#include "platform/PlatformWording.h"
#include "schedule/screen/ScheduleTimeRangeSlider.h"

#include <QSet>
#include <QVariantMap>

using Kind = KelvoScheduleRunStatus::Kind;
using StartFailure = FocusSessionManager::StartFailure;

QString KelvoScheduleRunStatus::label() const {
  switch (kind) {
    case Kind::needsAttention: return QStringLiteral("Needs attention");
    case Kind::inactive: return QStringLiteral("Inactive");
    case Kind::scheduled: return QStringLiteral("Scheduled");
    case Kind::running: return QStringLiteral("Running now");
    case Kind::stopped: return QStringLiteral("Stopped");
    case Kind::skippedForManualSession: return QStringLiteral("Skipped — a manual session was running");
  }
  return {};
}

namespace SchedulePresetRowRules {

const QList<DayOption>& dayOptions() {
  static const QList<DayOption> options = {
      {2, QStringLiteral("M"), QStringLiteral("Monday")},   {3, QStringLiteral("T"), QStringLiteral("Tuesday")},
      {4, QStringLiteral("W"), QStringLiteral("Wednesday")}, {5, QStringLiteral("T"), QStringLiteral("Thursday")},
      {6, QStringLiteral("F"), QStringLiteral("Friday")},   {7, QStringLiteral("S"), QStringLiteral("Saturday")},
      {1, QStringLiteral("S"), QStringLiteral("Sunday")},
  };
  return options;
}

FocusScheduleRule workingRule(const FocusSessionPreset& preset, const std::optional<FocusScheduleRule>& rule,
                              const QDateTime& currentDate) {
  if (rule) return *rule;
  FocusScheduleRule fresh;
  fresh.id = QUuid::createUuid();
  fresh.presetID = preset.id;
  fresh.weekdays = FocusScheduleRule::defaultWeekdays();
  fresh.startMinuteOfDay = 540;
  fresh.endMinuteOfDay = 1020;
  fresh.isEnabled = false;
  fresh.createdAt = currentDate;
  return fresh;
}

KelvoScheduleRunStatus runStatus(const SchedulePresetRowInputs& in, const FocusScheduleRule& w,
                                 const Calendar& calendar) {
  const std::optional<StartFailure> selectionFailure =
      FocusSessionManager::presetSelectionFailure(in.preset, in.websiteBlockingEnabled);
  if (!w.isEnabled) return {Kind::inactive, std::nullopt};
  // A preset that cannot block anything needs attention at any hour, not just in its slot.
  if (selectionFailure && !in.isSessionRunning) return {Kind::needsAttention, selectionFailure};
  if (!w.deadline(in.now, calendar)) return {Kind::scheduled, std::nullopt};
  if (in.isSessionRunning) return {Kind::running, std::nullopt};
  if (in.lastFailure && in.lastFailure->ruleID == w.id) return {Kind::needsAttention, in.lastFailure->failure};
  if (in.isSlotSkippedForManualSession) return {Kind::skippedForManualSession, std::nullopt};
  if (in.isSlotSuppressed) return {Kind::stopped, std::nullopt};
  return {Kind::scheduled, std::nullopt};
}

QList<qint64> toggledWeekdays(const QList<qint64>& weekdays, qint64 weekday) {
  QSet<qint64> set(weekdays.begin(), weekdays.end());
  if (set.contains(weekday) && set.size() > 1)
    set.remove(weekday);
  else
    set.insert(weekday);
  QList<qint64> ordered;
  for (qint64 day : FocusScheduleRule::weekdayOrder())
    if (set.contains(day)) ordered << day;
  return ordered;
}

QString explanation(StartFailure failure, const SettingsPlaces::Meaning& accessibilityPlace) {
  switch (failure) {
    case StartFailure::noAppsOrSitesSelected: return QStringLiteral("Choose apps or websites to block first.");
    case StartFailure::accessibilityPermission:
      switch (accessibilityPlace.kind) {
        case SettingsPlaces::Kind::noPlaceHere:
          if (!accessibilityPlace.sentence.isEmpty()) return accessibilityPlace.sentence;
          break;
        case SettingsPlaces::Kind::alwaysGranted:
          return QStringLiteral("The window manager refused to hide or switch apps when this session was due.");
        default: break;
      }
      return QStringLiteral("Kelvo needs Accessibility permission to keep you focused.");
    case StartFailure::websiteBlockingSetup: return QStringLiteral("Website blocking is not ready for this preset.");
    case StartFailure::websiteBlockingOff:
      return PlatformWording::adapt(QStringLiteral("Website blocking is turned off on this Mac."));
    case StartFailure::didNotStart: return QStringLiteral("This session didn't start.");
  }
  return {};
}

QString fixButtonTitle(StartFailure failure, const SettingsPlaces::Meaning& accessibilityPlace) {
  switch (failure) {
    case StartFailure::noAppsOrSitesSelected: return QStringLiteral("Edit preset");
    case StartFailure::accessibilityPermission:
      return SettingsPlaces::hasButton(accessibilityPlace) ? PlatformWording::adapt(QStringLiteral("Open System Settings"))
                                                            : QString();
    case StartFailure::websiteBlockingSetup: return QStringLiteral("Fix website blocking");
    case StartFailure::websiteBlockingOff: return QStringLiteral("Edit preset");
    case StartFailure::didNotStart: return QStringLiteral("Show preset");
  }
  return {};
}

std::optional<QString> refusalMessage(const ScheduleStore::MutationResult& result) {
  using K = ScheduleStore::MutationResult::Kind;
  switch (result.kind) {
    case K::success: return std::nullopt;
    case K::conflict:
      return QStringLiteral(
          "This time overlaps another active preset. Choose a different time or disable the other schedule first.");
    case K::storageUnavailable:
      return QStringLiteral(
          "Schedules couldn't be saved because their stored data couldn't be recovered. Your existing data was left "
          "unchanged.");
    case K::invalid:
      return QStringLiteral("Choose a valid schedule with at least one day and an end time after its start.");
  }
  return std::nullopt;
}

}  // namespace SchedulePresetRowRules

using namespace SchedulePresetRowRules;

SchedulePresetRowModel::SchedulePresetRowModel(Update onUpdate, FailureAction onFailureAction, DateSource currentDate,
                                               CalendarSource calendar, QObject* parent)
    : QObject(parent),
      onUpdate_(std::move(onUpdate)),
      onFailureAction_(std::move(onFailureAction)),
      currentDate_(std::move(currentDate)),
      calendar_(std::move(calendar)) {
  timeRange_ = new ScheduleTimeRangeSliderModel(
      [this](int start, int end) { return commitTimeRange(start, end); }, calendar_, this);
}

void SchedulePresetRowModel::setInputs(SchedulePresetRowInputs inputs) {
  inputs_ = std::move(inputs);
  const FocusScheduleRule w = workingRule();
  timeRange_->setCommitted(int(w.startMinuteOfDay), int(w.endMinuteOfDay));
  emit changed();
}

FocusScheduleRule SchedulePresetRowModel::workingRule() const {
  return SchedulePresetRowRules::workingRule(inputs_.preset, inputs_.rule, currentDate_());
}

KelvoScheduleRunStatus SchedulePresetRowModel::runStatus() const {
  return SchedulePresetRowRules::runStatus(inputs_, workingRule(), calendar_());
}

QVariantList SchedulePresetRowModel::days() const {
  const FocusScheduleRule w = workingRule();
  QVariantList list;
  for (const DayOption& option : dayOptions()) {
    const bool selected = w.weekdays.contains(option.weekday);
    list << QVariantMap{{QStringLiteral("weekday"), option.weekday},
                        {QStringLiteral("label"), option.label},
                        {QStringLiteral("name"), option.name},
                        {QStringLiteral("selected"), selected}};
  }
  return list;
}

QString SchedulePresetRowModel::failureExplanation() const {
  const auto failure = runStatus().failure;
  return failure ? explanation(*failure, inputs_.accessibilityPlace) : QString();
}

QString SchedulePresetRowModel::failureButtonTitle() const {
  const auto failure = runStatus().failure;
  return failure ? fixButtonTitle(*failure, inputs_.accessibilityPlace) : QString();
}

void SchedulePresetRowModel::setActive(bool active) {
  FocusScheduleRule rule = workingRule();
  rule.isEnabled = active;
  save(rule);
}

void SchedulePresetRowModel::toggleWeekday(int weekday) {
  FocusScheduleRule rule = workingRule();
  rule.weekdays = toggledWeekdays(rule.weekdays, weekday);
  save(rule);
}

bool SchedulePresetRowModel::commitTimeRange(int startMinuteOfDay, int endMinuteOfDay) {
  FocusScheduleRule rule = workingRule();
  rule.startMinuteOfDay = startMinuteOfDay;
  rule.endMinuteOfDay = endMinuteOfDay;
  return save(rule);
}

void SchedulePresetRowModel::fix() {
  const auto failure = runStatus().failure;
  if (failure && onFailureAction_) onFailureAction_(*failure);
}

bool SchedulePresetRowModel::save(const FocusScheduleRule& rule) {
  const ScheduleStore::MutationResult result =
      onUpdate_ ? onUpdate_(rule.normalized()) : ScheduleStore::MutationResult::storageUnavailable();
  const std::optional<QString> message = refusalMessage(result);
  conflictMessage_ = message;
  // A refused switch or chip flips back: the view re-reads the stored rule.
  emit changed();
  return !message.has_value();
}
