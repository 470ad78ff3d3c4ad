// The shared schedule engine over the program's own stores and session engine.
// Kept in its own file so that tests which build their own engine do not link
// the live session engine.
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "schedule/PresetScheduleManager.h"
#include "session/ScheduleStore.h"
#include "session/SessionStore.h"

namespace {
PresetScheduleManager* replacement = nullptr;
}

void PresetScheduleManager::setShared(PresetScheduleManager* engine) { replacement = engine; }

PresetScheduleManager& PresetScheduleManager::shared() {
  if (replacement) return *replacement;
  // The session engine and the preset store are reached on first use, so
  // making the engine does not make them.
  static FocusSessionManagerScheduledEngine sessions([]() -> FocusSessionManager& { return FocusSessionManager::shared(); });
  static SessionStorePresetSource presets([]() -> SessionStore& { return SessionStore::shared(); });
  static PresetScheduleManager engine(Dependencies{UserDefaults::standard(), kDefaultSlotMarksStorageKey,
                                                   ScheduleStore::shared(), sessions, presets, Clock::shared(),
                                                   NotificationCenter::defaultCenter(),
                                                   &Workspace::shared().notificationCenter(), &Calendar::current});
  return engine;
}
