#pragma once
// The account's Keychain items: the signed-in session (with the migration of
// a session an earlier version kept in the user defaults) and the facts about
// the account last used on this computer. No cache: every load reads the
// Keychain, every save writes it. Nothing is logged.
//
// A keyring may take seconds to answer, so the service writes through the
// asynchronous calls: they return at once and answer later on the main thread.
// Session writes run one after another in the order asked, so a later save is
// never overtaken by an earlier one.
#include <deque>
#include <functional>
#include <memory>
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

  // The same, answering later on the main thread; these default to the calls above.
  using ReadAnswer = std::function<void(KeychainReadResult)>;
  using StatusAnswer = std::function<void(OSStatus)>;
  virtual void copyDataAsync(const KelvoKeychainItem& item, ReadAnswer answer) { answer(copyData(item)); }
  virtual void updateAsync(const KelvoKeychainItem& item, const QByteArray& data, StatusAnswer answer) {
    answer(update(item, data));
  }
  virtual void addAsync(const KelvoKeychainItem& item, const QByteArray& data, StatusAnswer answer) {
    answer(add(item, data));
  }
  virtual void removeAsync(const KelvoKeychainItem& item, StatusAnswer answer) { answer(remove(item)); }
};

// Over the program's keychain seam (this device only, never a prompt).
class KelvoSystemSessionKeychain : public KelvoSessionKeychainOperating {
 public:
  explicit KelvoSystemSessionKeychain(Keychain& keychain) : keychain_(keychain) {}
  KeychainReadResult copyData(const KelvoKeychainItem& item) override;
  OSStatus update(const KelvoKeychainItem& item, const QByteArray& data) override;
  OSStatus add(const KelvoKeychainItem& item, const QByteArray& data) override;
  OSStatus remove(const KelvoKeychainItem& item) override;
  void copyDataAsync(const KelvoKeychainItem& item, ReadAnswer answer) override;
  void updateAsync(const KelvoKeychainItem& item, const QByteArray& data, StatusAnswer answer) override;
  void addAsync(const KelvoKeychainItem& item, const QByteArray& data, StatusAnswer answer) override;
  void removeAsync(const KelvoKeychainItem& item, StatusAnswer answer) override;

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

// The service's view of the session store. A failed save or clear answers the
// error. The synchronous calls wait for the keychain; the service uses the
// asynchronous ones.
class KelvoSupabaseSessionPersisting {
 public:
  using WriteAnswer = std::function<void(std::optional<AccountError>)>;
  using LoadAnswer = std::function<void(const KelvoStoredSessionLoadResult&)>;
  virtual ~KelvoSupabaseSessionPersisting() = default;
  virtual std::optional<AccountError> save(const KelvoSupabaseSession& session) = 0;
  virtual KelvoStoredSessionLoadResult load() = 0;
  virtual std::optional<AccountError> clear() = 0;
  virtual bool hasSignedOutMarker() const = 0;
  virtual void loadAsync(LoadAnswer answer) = 0;
  // Writes that return at once, run in the order asked and answer on the main thread.
  virtual void saveAsync(const KelvoSupabaseSession& session, WriteAnswer answer) = 0;
  virtual void clearAsync(WriteAnswer answer) = 0;
  // A write asked for has not answered yet.
  virtual bool isWriting() const = 0;
  // Calls `done` once no write is left (at once when none is).
  virtual void whenWritesDone(std::function<void()> done) = 0;
};

class KelvoSupabaseSessionStore : public KelvoSupabaseSessionPersisting {
 public:
  KelvoSupabaseSessionStore(KelvoSessionKeychainOperating& keychain, UserDefaults& defaults);

  std::optional<AccountError> save(const KelvoSupabaseSession& session) override;
  KelvoStoredSessionLoadResult load() override;
  std::optional<AccountError> clear() override;
  bool hasSignedOutMarker() const override;
  void loadAsync(LoadAnswer answer) override;
  void saveAsync(const KelvoSupabaseSession& session, WriteAnswer answer) override;
  void clearAsync(WriteAnswer answer) override;
  bool isWriting() const override { return writeRunning_ || !writes_.empty(); }
  // Writes asked for that wait for the one running (only tests look).
  int writesWaiting() const { return int(writes_.size()); }
  void whenWritesDone(std::function<void()> done) override;
  // A save refused because no keyring answers (none running, or none in time):
  // not damage, the session just cannot be kept on this computer.
  static bool isKeychainMissing(const AccountError& error);

  const QString legacyStorageKey = QStringLiteral("kelvo.supabase.session.v2");
  const QString signedOutStorageKey = QStringLiteral("kelvo.supabase.signed-out.v1");

 private:
  std::optional<KelvoSupabaseSession> migrateLegacySessionIfNeeded();
  void migrateLegacySessionAsync(LoadAnswer answer);
  std::optional<KelvoSupabaseSession> legacySession();
  std::optional<AccountError> afterSave(OSStatus updated, std::optional<OSStatus> added);
  std::optional<AccountError> afterClear(OSStatus removed);
  // One write: it calls `next` when its keychain calls have answered.
  using Write = std::function<void(std::function<void()> next)>;
  void enqueue(Write write);
  void runNextWrite();

  KelvoSessionKeychainOperating& keychain_;
  UserDefaults& defaults_;
  std::deque<Write> writes_;
  bool writeRunning_ = false;
  std::vector<std::function<void()>> writesDoneWaiters_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class KelvoAccountFactsStoring {
 public:
  virtual ~KelvoAccountFactsStoring() = default;
  // The stored facts, none when there are none, or the error.
  virtual std::variant<std::optional<KelvoAccountFacts>, AccountError> load() = 0;
  virtual std::optional<AccountError> save(const KelvoAccountFacts& facts) = 0;
  // The same, answering later on the main thread; these default to the calls above.
  using LoadAnswer = std::function<void(std::variant<std::optional<KelvoAccountFacts>, AccountError>)>;
  virtual void loadAsync(LoadAnswer answer) { answer(load()); }
  virtual void saveAsync(const KelvoAccountFacts& facts, std::function<void(std::optional<AccountError>)> answer) {
    answer(save(facts));
  }
};

class KelvoAccountFactsKeychainStore : public KelvoAccountFactsStoring {
 public:
  KelvoAccountFactsKeychainStore(QString scope, KelvoSessionKeychainOperating& keychain)
      : scope(std::move(scope)), keychain_(keychain) {}
  std::variant<std::optional<KelvoAccountFacts>, AccountError> load() override;
  std::optional<AccountError> save(const KelvoAccountFacts& facts) override;
  void loadAsync(LoadAnswer answer) override;
  void saveAsync(const KelvoAccountFacts& facts, std::function<void(std::optional<AccountError>)> answer) override;

  const QString scope;

 private:
  static std::variant<std::optional<KelvoAccountFacts>, AccountError> factsFrom(const KeychainReadResult& read);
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
