#include "account/KelvoAccountStorage.h"

#include "platform/UserDefaults.h"

using namespace KeychainStatus;

// ---------------------------------------------------------------- keychain

KeychainReadResult KelvoSystemSessionKeychain::copyData(const KelvoKeychainItem& item) {
  return keychain_.copyMatching(item.service, item.account);
}

OSStatus KelvoSystemSessionKeychain::update(const KelvoKeychainItem& item, const QByteArray& data) {
  return keychain_.replace(item.service, item.account, data);
}

OSStatus KelvoSystemSessionKeychain::add(const KelvoKeychainItem& item, const QByteArray& data) {
  return keychain_.add(item.service, item.account, data);
}

OSStatus KelvoSystemSessionKeychain::remove(const KelvoKeychainItem& item) {
  return keychain_.remove(item.service, item.account);
}

KelvoKeychainItem KelvoSessionKeychainPolicy::item() {
  return {QStringLiteral("com.kelvo.app.account"), QStringLiteral("session.v3"),
          QStringLiteral("Kelvo account session"), QStringLiteral("Keeps you signed in to Kelvo")};
}

KelvoKeychainItem KelvoAccountFactsKeychainPolicy::item(const QString& scope) {
  return {QStringLiteral("com.kelvo.app.account-facts"), QStringLiteral("facts.v1.") + scope,
          QStringLiteral("Kelvo account on this Mac"),
          QStringLiteral("Remembers whether the Kelvo account on this Mac has an email address.")};
}

// ---------------------------------------------------------------- session

KelvoSupabaseSessionStore::KelvoSupabaseSessionStore(KelvoSessionKeychainOperating& keychain, UserDefaults& defaults)
    : keychain_(keychain), defaults_(defaults) {}

std::optional<AccountError> KelvoSupabaseSessionStore::save(const KelvoSupabaseSession& session) {
  const QByteArray data = session.encoded();
  const auto item = KelvoSessionKeychainPolicy::item();
  // The update writes over the stored item in one step; it is never removed
  // first, so a failed write leaves the previous session readable.
  const OSStatus updated = keychain_.update(item, data);
  if (updated == itemNotFound) {
    const OSStatus added = keychain_.add(item, data);
    if (added == notAvailable) return AccountError(KelvoSupabaseError::sessionStorageUnrecoverable(added));
    if (added != success) return AccountError(KelvoSupabaseError::Case::sessionStorage);
  } else if (updated != success) {
    return AccountError(KelvoSupabaseError::sessionStorageUnrecoverable(updated));
  }
  defaults_.remove(signedOutStorageKey);
  defaults_.remove(legacyStorageKey);
  return std::nullopt;
}

bool KelvoSupabaseSessionStore::isKeychainMissing(const AccountError& error) {
  return error.is(KelvoSupabaseError::Case::sessionStorageUnrecoverable) && error.service() &&
         error.service()->status == notAvailable;
}

KelvoStoredSessionLoadResult KelvoSupabaseSessionStore::load() {
  const auto read = keychain_.copyData(KelvoSessionKeychainPolicy::item());
  if (read.status == success) {
    if (auto s = KelvoSupabaseSession::decode(read.data)) return KelvoStoredSessionLoadResult::of(*s);
    return KelvoStoredSessionLoadResult::unreadable(decode);
  }
  if (read.status == itemNotFound) {
    if (auto s = migrateLegacySessionIfNeeded()) return KelvoStoredSessionLoadResult::of(*s);
    return KelvoStoredSessionLoadResult::missing();
  }
  return KelvoStoredSessionLoadResult::unreadable(read.status);
}

std::optional<KelvoSupabaseSession> KelvoSupabaseSessionStore::migrateLegacySessionIfNeeded() {
  if (!defaults_.contains(legacyStorageKey)) return std::nullopt;
  // A legacy session holds tokens in a plain file: whatever happens here, it
  // does not stay there.
  const auto data = defaults_.data(legacyStorageKey);
  const auto session = data ? KelvoSupabaseSession::decode(*data) : std::nullopt;
  if (!session) {
    defaults_.remove(legacyStorageKey);
    return std::nullopt;
  }
  if (save(*session)) {
    defaults_.remove(legacyStorageKey);
    return std::nullopt;
  }
  return session;
}

std::optional<AccountError> KelvoSupabaseSessionStore::clear() {
  const OSStatus removed = keychain_.remove(KelvoSessionKeychainPolicy::item());
  defaults_.remove(legacyStorageKey);
  if (removed != success && removed != itemNotFound) return AccountError(KelvoSupabaseError::Case::sessionStorage);
  return std::nullopt;
}

bool KelvoSupabaseSessionStore::hasSignedOutMarker() const { return defaults_.boolValue(signedOutStorageKey); }

// ---------------------------------------------------------------- facts

std::variant<std::optional<KelvoAccountFacts>, AccountError> KelvoAccountFactsKeychainStore::load() {
  const auto read = keychain_.copyData(KelvoAccountFactsKeychainPolicy::item(scope));
  if (read.status == itemNotFound) return std::optional<KelvoAccountFacts>();
  if (read.status != success || read.data.isEmpty()) return AccountError(KelvoSupabaseError::Case::sessionStorage);
  auto facts = KelvoAccountFacts::decode(read.data);
  if (!facts) return AccountError::decoding(QStringLiteral("The stored account facts could not be read."));
  return facts;
}

std::optional<AccountError> KelvoAccountFactsKeychainStore::save(const KelvoAccountFacts& facts) {
  const QByteArray data = facts.encoded();
  const auto item = KelvoAccountFactsKeychainPolicy::item(scope);
  const OSStatus updated = keychain_.update(item, data);
  if (updated == success) return std::nullopt;
  if (updated != itemNotFound) return AccountError(KelvoSupabaseError::Case::sessionStorage);
  if (keychain_.add(item, data) != success) return AccountError(KelvoSupabaseError::Case::sessionStorage);
  return std::nullopt;
}
