// The process-wide engine, wired to the live services. Its own file, so tests
// that build engines of their own never link the desktop.
#include "session/BlockedAppsManager.h"
#include "platform/Clock.h"
#include "platform/linux/FileFallbackKeychain.h"
#include "platform/Keychain.h"
#include "platform/linux/PrivateFolder.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "session/FocusSessionManager.h"
#include "session/NotificationManager.h"
#include "session/RecoverySnapshotStore.h"
#include "session/SessionFeedbackRouter.h"
#include "session/TimerManager.h"
#include "stats/AnalyticsManager.h"

FocusSessionManager& FocusSessionManager::shared() {
  static TimerManager timer(Clock::shared(), &Workspace::shared().notificationCenter());
  static SessionCuePlayer cues(UserDefaults::standard(), []() -> SessionSounds& { return SessionSounds::live(); });
  static FileRecoverySnapshotStore recoveryStore = [] {
    FileRecoverySnapshotStore store(FileRecoverySnapshotStore::defaultPath());
    store.adoptLegacySnapshot(UserDefaults::standard());
    return store;
  }();
  // Without a Secret Service the recovery key lives in the private data folder,
  // so that crash recovery works on any desktop.
  static FileFallbackKeychain recoveryKeychain(Keychain::shared(), PrivateFolder::dataPath());
  static FocusSessionManager manager(timer, State::idle, std::nullopt, recoveryStore,
                                     SessionFeedbackRouter::shared(),
                                     Dependencies{UserDefaults::standard(), NotificationCenter::defaultCenter(),
                                                  Clock::shared(), FocusHistoryManager::shared(),
                                                  AnalyticsManager::shared(), NotificationManager::shared(), cues,
                                                  BlockedAppsManager::shared(), SessionServices::live(),
                                                  &Calendar::current, &recoveryKeychain});
  return manager;
}
