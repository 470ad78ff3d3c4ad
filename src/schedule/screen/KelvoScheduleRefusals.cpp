/*
 * Turns schedule starts that failed or were skipped into sentences and emits them as one signal
 * when the run status changes. What was already said is remembered, so that repeated notifications
 * do not repeat a sentence.
 */
#include "schedule/screen/KelvoScheduleRefusals.h"

#include "schedule/screen/SchedulePresetRow.h"

KelvoScheduleRefusals::KelvoScheduleRefusals(QObject* parent) : KelvoScheduleRefusals(liveServices(), parent) {}

KelvoScheduleRefusals::KelvoScheduleRefusals(Services services, QObject* parent)
    : QObject(parent), s_(std::move(services)) {
  // Records what already holds without announcing it; only later changes are spoken.
  look(false);
  observer_ = s_.center.addObserver(Notifications::focusScheduleRunStatusDidChange,
                                    [this](const Notification&) { look(true); });
}

void KelvoScheduleRefusals::look(bool say) {
  QStringList said;
  const auto nameOf = [this](const QUuid& ruleID) -> std::optional<QString> {
    for (const FocusScheduleRule& rule : s_.rules())
      if (rule.id == ruleID) return s_.presetName(rule.presetID);
    return std::nullopt;
  };

  const auto failure = s_.lastAutomaticStartFailure();
  std::optional<FailureKey> key;
  // The attempt time is left out of the key, so retries failing for the same reason stay quiet.
  if (failure) key = FailureKey{failure->ruleID, int(failure->failure)};
  if (key && key != failureSaid_)
    if (const auto name = nameOf(failure->ruleID))
      said << *name + QStringLiteral(" schedule didn't start. ") +
                  SchedulePresetRowRules::explanation(failure->failure, s_.accessibilityPlace());
  // Also clears when the failure is gone, so the same one is announced if it returns.
  failureSaid_ = key;

  const QDateTime now = s_.clock.now();
  const Calendar calendar = s_.calendar();
  for (const FocusScheduleRule& rule : s_.rules()) {
    if (!rule.isEnabled || !rule.deadline(now, calendar) || !s_.isSlotSkippedForManualSession(rule.id, now)) continue;
    const QString slot = PresetScheduleManager::scheduleSlotIdentifier(rule, now, calendar);
    if (skipsSaid_.contains(slot)) continue;
    // Remembered even when silent or when the preset has no name.
    skipsSaid_.insert(slot);
    if (const auto name = s_.presetName(rule.presetID))
      said << *name + QStringLiteral(" schedule skipped \u2014 a manual session was running.");
  }
  if (say && !said.isEmpty()) emit refused(said.join(u' '));
}
