// The process-wide account service over the live Keychain, defaults, clock
// and focus-session engine. Its own file, so tests that build services of
// their own never link the engine's live wiring.
#include "account/FocusSessionActivity.h"
#include "account/KelvoSupabaseService.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "session/FocusSessionManager.h"

KelvoSupabaseService& KelvoSupabaseService::shared() {
  static KelvoSystemSessionKeychain keychain(Keychain::shared());
  static KelvoSupabaseService service(
      Dependencies{std::make_shared<KelvoSupabaseSessionStore>(keychain, UserDefaults::standard()),
                   std::make_shared<KelvoAccountFactsKeychainStore>(
                       QStringLiteral("production.") + KelvoAccessStorageScope::currentBackendIdentity(), keychain),
                   &KelvoSupabaseConfiguration::config, UserDefaults::standard(), Clock::shared(),
                   [] { return FocusSessionActivity::isRunning(FocusSessionManager::shared()); },
                   postingPresentSignIn(NotificationCenter::defaultCenter())});
  return service;
}
