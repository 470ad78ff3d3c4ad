// The Schedule screen over the program's own stores and engines; in its own
// file so that tests which hand in their own do not link the live ones.
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsPlaces.h"
#include "platform/UserDefaults.h"
#include "schedule/screen/KelvoScheduleViewModel.h"
#include "session/ScheduleStore.h"
#include "session/SessionStore.h"

KelvoScheduleViewModel::Services KelvoScheduleViewModel::liveServices(ScheduleNavigation& navigation) {
  static FocusSessionManagerScheduledEngine sessions([]() -> FocusSessionManager& { return FocusSessionManager::shared(); });
  static SessionStorePresetSource presets([]() -> SessionStore& { return SessionStore::shared(); });
  return Services{
      presets,
      ScheduleStore::shared(),
      sessions,
      navigation,
      UserDefaults::standard(),
      NotificationCenter::defaultCenter(),
      Clock::shared(),
      [] { return PresetScheduleManager::shared().lastAutomaticStartFailure(); },
      [](const std::optional<QUuid>& id, const QDateTime& at) {
        return PresetScheduleManager::shared().isSlotSuppressed(id, at);
      },
      [](const std::optional<QUuid>& id, const QDateTime& at) {
        return PresetScheduleManager::shared().isSlotSkippedForManualSession(id, at);
      },
      [] { return SettingsPlaces::meaning(SettingsPlaces::Place::accessibility); },
      [](const SettingsPlaces::Meaning& place) { SettingsPlaces::open(place); },
      &Calendar::current,
  };
}
