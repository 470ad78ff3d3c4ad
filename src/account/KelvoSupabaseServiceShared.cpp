// The process-wide account service over the live Keychain, defaults, clock
// and focus-session engine. Its own file, so tests that build services of
// their own never link the engine's live wiring.
#include "account/KelvoSupabaseService.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "session/FocusSessionManager.h"

namespace {
// A running focus session, or, before the launch recovery ran, one about to be resumed.
bool focusSessionRuns() {
  auto& manager = FocusSessionManager::shared();
  const auto state = manager.currentState();
  if (state == FocusSessionManager::State::active || state == FocusSessionManager::State::paused) return true;
  if (manager.hasCompletedLaunchRecovery()) return false;
  return manager.pendingSessionRecoveryEnvelope().has_value();
}
}  // namespace

KelvoSupabaseService& KelvoSupabaseService::shared() {
  static KelvoSystemSessionKeychain keychain(Keychain::shared());
  static KelvoSupabaseService service(Dependencies{
      std::make_shared<KelvoSupabaseSessionStore>(keychain, UserDefaults::standard()),
      std::make_shared<KelvoAccountFactsKeychainStore>(
          QStringLiteral("production.") + KelvoAccessStorageScope::currentBackendIdentity(), keychain),
      &KelvoSupabaseConfiguration::config, UserDefaults::standard(), Clock::shared(), &focusSessionRuns,
      postingPresentSignIn(NotificationCenter::defaultCenter())});
  return service;
}
