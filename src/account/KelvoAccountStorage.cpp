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

void KelvoSystemSessionKeychain::copyDataAsync(const KelvoKeychainItem& item, ReadAnswer answer) {
  keychain_.copyMatchingAsync(item.service, item.account, std::move(answer));
}

void KelvoSystemSessionKeychain::updateAsync(const KelvoKeychainItem& item, const QByteArray& data,
                                             StatusAnswer answer) {
  keychain_.replaceAsync(item.service, item.account, data, std::move(answer));
}

void KelvoSystemSessionKeychain::addAsync(const KelvoKeychainItem& item, const QByteArray& data, StatusAnswer answer) {
  keychain_.addAsync(item.service, item.account, data, std::move(answer));
}

void KelvoSystemSessionKeychain::removeAsync(const KelvoKeychainItem& item, StatusAnswer answer) {
  keychain_.removeAsync(item.service, item.account, std::move(answer));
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
  if (updated != itemNotFound) return afterSave(updated, std::nullopt);
  return afterSave(updated, keychain_.add(item, data));
}

std::optional<AccountError> KelvoSupabaseSessionStore::afterSave(OSStatus updated, std::optional<OSStatus> added) {
  if (added) {
    if (*added == notAvailable) return AccountError(KelvoSupabaseError::sessionStorageUnrecoverable(*added));
    if (*added != success) return AccountError(KelvoSupabaseError::Case::sessionStorage);
  } else if (updated != success) {
    return AccountError(KelvoSupabaseError::sessionStorageUnrecoverable(updated));
  }
  defaults_.remove(signedOutStorageKey);
  defaults_.remove(legacyStorageKey);
  return std::nullopt;
}

void KelvoSupabaseSessionStore::saveAsync(const KelvoSupabaseSession& session, WriteAnswer answer) {
  const QByteArray data = session.encoded();
  std::weak_ptr<bool> alive = alive_;
  enqueue([this, alive, data, answer](std::function<void()> next) {
    const auto item = KelvoSessionKeychainPolicy::item();
    const auto finish = [this, alive, answer, next](OSStatus updated, std::optional<OSStatus> added) {
      if (alive.expired()) return;
      answer(afterSave(updated, added));
      next();
    };
    keychain_.updateAsync(item, data, [this, alive, item, data, finish](OSStatus updated) {
      if (alive.expired()) return;
      if (updated != itemNotFound) return finish(updated, std::nullopt);
      keychain_.addAsync(item, data, [finish, updated](OSStatus added) { finish(updated, added); });
    });
  });
}

void KelvoSupabaseSessionStore::clearAsync(WriteAnswer answer) {
  std::weak_ptr<bool> alive = alive_;
  enqueue([this, alive, answer](std::function<void()> next) {
    keychain_.removeAsync(KelvoSessionKeychainPolicy::item(), [this, alive, answer, next](OSStatus removed) {
      if (alive.expired()) return;
      answer(afterClear(removed));
      next();
    });
  });
}

void KelvoSupabaseSessionStore::enqueue(Write write) {
  writes_.push_back(std::move(write));
  if (!writeRunning_) runNextWrite();
}

void KelvoSupabaseSessionStore::runNextWrite() {
  if (writes_.empty()) {
    writeRunning_ = false;
    const auto waiters = std::exchange(writesDoneWaiters_, {});
    for (const auto& done : waiters) done();
    return;
  }
  writeRunning_ = true;
  Write write = std::move(writes_.front());
  writes_.pop_front();
  std::weak_ptr<bool> alive = alive_;
  write([this, alive] {
    if (!alive.expired()) runNextWrite();
  });
}

void KelvoSupabaseSessionStore::whenWritesDone(std::function<void()> done) {
  if (!isWriting()) return done();
  writesDoneWaiters_.push_back(std::move(done));
}

bool KelvoSupabaseSessionStore::isKeychainMissing(const AccountError& error) {
  return error.is(KelvoSupabaseError::Case::sessionStorageUnrecoverable) && error.service() &&
         error.service()->status == notAvailable;
}

namespace {
// What a read of the session item holds; not found is decided by the caller.
KelvoStoredSessionLoadResult loadResultFrom(const KeychainReadResult& read) {
  if (read.status != success) return KelvoStoredSessionLoadResult::unreadable(read.status);
  if (auto s = KelvoSupabaseSession::decode(read.data)) return KelvoStoredSessionLoadResult::of(*s);
  return KelvoStoredSessionLoadResult::unreadable(decode);
}
}  // namespace

KelvoStoredSessionLoadResult KelvoSupabaseSessionStore::load() {
  const auto read = keychain_.copyData(KelvoSessionKeychainPolicy::item());
  if (read.status == itemNotFound) {
    if (auto s = migrateLegacySessionIfNeeded()) return KelvoStoredSessionLoadResult::of(*s);
    return KelvoStoredSessionLoadResult::missing();
  }
  return loadResultFrom(read);
}

// A legacy session holds tokens in a plain file: whatever happens to it, it
// does not stay there.
std::optional<KelvoSupabaseSession> KelvoSupabaseSessionStore::legacySession() {
  if (!defaults_.contains(legacyStorageKey)) return std::nullopt;
  const auto data = defaults_.data(legacyStorageKey);
  const auto session = data ? KelvoSupabaseSession::decode(*data) : std::nullopt;
  if (!session) defaults_.remove(legacyStorageKey);
  return session;
}

std::optional<KelvoSupabaseSession> KelvoSupabaseSessionStore::migrateLegacySessionIfNeeded() {
  const auto session = legacySession();
  if (!session) return std::nullopt;
  if (save(*session)) {
    defaults_.remove(legacyStorageKey);
    return std::nullopt;
  }
  return session;
}

void KelvoSupabaseSessionStore::migrateLegacySessionAsync(LoadAnswer answer) {
  const auto session = legacySession();
  if (!session) return answer(KelvoStoredSessionLoadResult::missing());
  std::weak_ptr<bool> alive = alive_;
  saveAsync(*session, [this, alive, answer, session](const std::optional<AccountError>& error) {
    if (alive.expired()) return;
    if (!error) return answer(KelvoStoredSessionLoadResult::of(*session));
    defaults_.remove(legacyStorageKey);
    answer(KelvoStoredSessionLoadResult::missing());
  });
}

void KelvoSupabaseSessionStore::loadAsync(LoadAnswer answer) {
  std::weak_ptr<bool> alive = alive_;
  keychain_.copyDataAsync(KelvoSessionKeychainPolicy::item(), [this, alive, answer](const KeychainReadResult& read) {
    if (alive.expired()) return;
    if (read.status == itemNotFound) return migrateLegacySessionAsync(answer);
    answer(loadResultFrom(read));
  });
}

std::optional<AccountError> KelvoSupabaseSessionStore::clear() {
  return afterClear(keychain_.remove(KelvoSessionKeychainPolicy::item()));
}

std::optional<AccountError> KelvoSupabaseSessionStore::afterClear(OSStatus removed) {
  defaults_.remove(legacyStorageKey);
  if (removed != success && removed != itemNotFound) return AccountError(KelvoSupabaseError::Case::sessionStorage);
  return std::nullopt;
}

bool KelvoSupabaseSessionStore::hasSignedOutMarker() const { return defaults_.boolValue(signedOutStorageKey); }

// ---------------------------------------------------------------- facts

std::variant<std::optional<KelvoAccountFacts>, AccountError> KelvoAccountFactsKeychainStore::factsFrom(
    const KeychainReadResult& read) {
  if (read.status == itemNotFound) return std::optional<KelvoAccountFacts>();
  if (read.status != success || read.data.isEmpty()) return AccountError(KelvoSupabaseError::Case::sessionStorage);
  auto facts = KelvoAccountFacts::decode(read.data);
  if (!facts) return AccountError::decoding(QStringLiteral("The stored account facts could not be read."));
  return facts;
}

std::variant<std::optional<KelvoAccountFacts>, AccountError> KelvoAccountFactsKeychainStore::load() {
  return factsFrom(keychain_.copyData(KelvoAccountFactsKeychainPolicy::item(scope)));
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

void KelvoAccountFactsKeychainStore::loadAsync(LoadAnswer answer) {
  keychain_.copyDataAsync(KelvoAccountFactsKeychainPolicy::item(scope),
                          [answer](const KeychainReadResult& read) { answer(factsFrom(read)); });
}

void KelvoAccountFactsKeychainStore::saveAsync(const KelvoAccountFacts& facts,
                                               std::function<void(std::optional<AccountError>)> answer) {
  const QByteArray data = facts.encoded();
  const auto item = KelvoAccountFactsKeychainPolicy::item(scope);
  KelvoSessionKeychainOperating* keychain = &keychain_;
  keychain->updateAsync(item, data, [keychain, item, data, answer](OSStatus updated) {
    if (updated == success) return answer(std::nullopt);
    if (updated != itemNotFound) return answer(AccountError(KelvoSupabaseError::Case::sessionStorage));
    keychain->addAsync(item, data, [answer](OSStatus added) {
      if (added != success) return answer(AccountError(KelvoSupabaseError::Case::sessionStorage));
      answer(std::nullopt);
    });
  });
}
