// The saved-preset list over the program's preset store, following the running session.
#include "platform/Clock.h"
#include "session/FocusSessionManager.h"
#include "session/SessionStore.h"
#include "ui/presets/PresetsTabModel.h"

PresetsTabModel::PresetsTabModel(QObject* parent)
    : PresetsTabModel(SessionStore::shared(), Clock::shared(), NotificationCenter::defaultCenter(), parent) {
  FocusSessionManager& manager = FocusSessionManager::shared();
  // Seeds both flags from the manager's present state, because the connection below reports only
  // later changes; a model built while a session is running would otherwise keep whatever the
  // delegated constructor left in them.
  sessionIsIdle_ = wasSessionIdle_ = manager.currentState() == FocusSessionManager::State::idle;
  connect(&manager, &FocusSessionManager::currentStateChanged, this,
          [this, &manager] { setSessionIsIdle(manager.currentState() == FocusSessionManager::State::idle); });
}
