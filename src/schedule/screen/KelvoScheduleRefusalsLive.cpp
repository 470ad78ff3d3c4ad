// The refusals of the program's own schedule engine; in its own file so that
// tests which hand in their own do not link the live ones.
#include "schedule/screen/KelvoScheduleRefusals.h"
#include "session/ScheduleStore.h"
#include "session/SessionStore.h"

KelvoScheduleRefusals::Services KelvoScheduleRefusals::liveServices() {
  return Services{
      NotificationCenter::defaultCenter(),
      Clock::shared(),
      [] { return PresetScheduleManager::shared().lastAutomaticStartFailure(); },
      [](const std::optional<QUuid>& id, const QDateTime& at) {
        return PresetScheduleManager::shared().isSlotSkippedForManualSession(id, at);
      },
      [] { return ScheduleStore::shared().rules(); },
      [](const QUuid& id) -> std::optional<QString> {
        if (const auto preset = SessionStore::shared().getSession(id)) return preset->name.trimmed();
        return std::nullopt;
      },
      [] { return SettingsPlaces::meaning(SettingsPlaces::Place::accessibility); },
      &Calendar::current,
  };
}
