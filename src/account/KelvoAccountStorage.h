#pragma once
// The account's Keychain items: the signed-in session (with the migration of
// a session an earlier version kept in the user defaults) and the facts about
// the account last used on this computer. No cache: every load reads the
// Keychain, every save writes it. Nothing is logged.
#include <optional>
#include <variant>

#include "account/AccountErrors.h"
#include "account/AccountRecords.h"
#include "platform/Keychain.h"

class UserDefaults;

// One generic-password item: where it lives and how a new one is labelled.
struct KelvoKeychainItem {
  QString service;
  QString account;
  QString label;
  QString description;
};

// The Keychain operations the stores need. An update changes only the data of
// an existing item in one step (itemNotFound when there is none); a failed
// update leaves the item as it was.
class KelvoSessionKeychainOperating {
 public:
  virtual ~KelvoSessionKeychainOperating() = default;
  virtual KeychainReadResult copyData(const KelvoKeychainItem& item) = 0;
  virtual OSStatus update(const KelvoKeychainItem& item, const QByteArray& data) = 0;
  virtual OSStatus add(const KelvoKeychainItem& item, const QByteArray& data) = 0;
  virtual OSStatus remove(const KelvoKeychainItem& item) = 0;
};

// Over the program's keychain seam (this device only, never a prompt).
class KelvoSystemSessionKeychain : public KelvoSessionKeychainOperating {
 public:
  explicit KelvoSystemSessionKeychain(Keychain& keychain) : keychain_(keychain) {}
  KeychainReadResult copyData(const KelvoKeychainItem& item) override;
  OSStatus update(const KelvoKeychainItem& item, const QByteArray& data) override;
  OSStatus add(const KelvoKeychainItem& item, const QByteArray& data) override;
  OSStatus remove(const KelvoKeychainItem& item) override;

 private:
  Keychain& keychain_;
};

namespace KelvoSessionKeychainPolicy {
KelvoKeychainItem item();
}
namespace KelvoAccountFactsKeychainPolicy {
KelvoKeychainItem item(const QString& scope);
}

struct KelvoStoredSessionReadFailure {
  OSStatus status = KeychainStatus::decode;
  friend bool operator==(const KelvoStoredSessionReadFailure&, const KelvoStoredSessionReadFailure&) = default;
};

struct KelvoStoredSessionLoadResult {
  enum class Kind { session, unreadable, missing };
  Kind kind = Kind::missing;
  std::optional<KelvoSupabaseSession> session;
  KelvoStoredSessionReadFailure failure;

  static KelvoStoredSessionLoadResult of(KelvoSupabaseSession s) { return {Kind::session, std::move(s), {}}; }
  static KelvoStoredSessionLoadResult unreadable(OSStatus status) { return {Kind::unreadable, std::nullopt, {status}}; }
  static KelvoStoredSessionLoadResult missing() { return {}; }
  friend bool operator==(const KelvoStoredSessionLoadResult&, const KelvoStoredSessionLoadResult&) = default;
};

// The service's view of the session store. A failed save or clear answers the error.
class KelvoSupabaseSessionPersisting {
 public:
  virtual ~KelvoSupabaseSessionPersisting() = default;
  virtual std::optional<AccountError> save(const KelvoSupabaseSession& session) = 0;
  virtual KelvoStoredSessionLoadResult load() = 0;
  virtual std::optional<AccountError> clear() = 0;
  virtual bool hasSignedOutMarker() const = 0;
};

class KelvoSupabaseSessionStore : public KelvoSupabaseSessionPersisting {
 public:
  KelvoSupabaseSessionStore(KelvoSessionKeychainOperating& keychain, UserDefaults& defaults);

  std::optional<AccountError> save(const KelvoSupabaseSession& session) override;
  KelvoStoredSessionLoadResult load() override;
  std::optional<AccountError> clear() override;
  bool hasSignedOutMarker() const override;
  // A save refused because no keyring answers (none running, or none in time):
  // not damage, the session just cannot be kept on this computer.
  static bool isKeychainMissing(const AccountError& error);

  const QString legacyStorageKey = QStringLiteral("kelvo.supabase.session.v2");
  const QString signedOutStorageKey = QStringLiteral("kelvo.supabase.signed-out.v1");

 private:
  std::optional<KelvoSupabaseSession> migrateLegacySessionIfNeeded();

  KelvoSessionKeychainOperating& keychain_;
  UserDefaults& defaults_;
};

class KelvoAccountFactsStoring {
 public:
  virtual ~KelvoAccountFactsStoring() = default;
  // The stored facts, none when there are none, or the error.
  virtual std::variant<std::optional<KelvoAccountFacts>, AccountError> load() = 0;
  virtual std::optional<AccountError> save(const KelvoAccountFacts& facts) = 0;
};

class KelvoAccountFactsKeychainStore : public KelvoAccountFactsStoring {
 public:
  KelvoAccountFactsKeychainStore(QString scope, KelvoSessionKeychainOperating& keychain)
      : scope(std::move(scope)), keychain_(keychain) {}
  std::variant<std::optional<KelvoAccountFacts>, AccountError> load() override;
  std::optional<AccountError> save(const KelvoAccountFacts& facts) override;

  const QString scope;

 private:
  KelvoSessionKeychainOperating& keychain_;
};

class KelvoAccountFactsMemoryStore : public KelvoAccountFactsStoring {
 public:
  std::variant<std::optional<KelvoAccountFacts>, AccountError> load() override { return facts; }
  std::optional<AccountError> save(const KelvoAccountFacts& f) override {
    facts = f;
    return std::nullopt;
  }
  std::optional<KelvoAccountFacts> facts;
};
