#pragma once
// An account service over a loopback backend, the in-memory keychain and
// defaults, a manual clock, a switch for a running focus session and a record
// of the sign-in prompts.
#include <QTest>

#include "LoopbackBackend.h"
#include "account/KelvoSupabaseService.h"
#include "platform/fake/InMemoryKeychain.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/ManualClock.h"

struct CountingFacts : KelvoAccountFactsStoring {
  std::variant<std::optional<KelvoAccountFacts>, AccountError> load() override { return facts; }
  std::optional<AccountError> save(const KelvoAccountFacts& f) override {
    ++saves;
    facts = f;
    return std::nullopt;
  }
  std::optional<KelvoAccountFacts> facts;
  int saves = 0;
};

struct AccountFixture {
  static inline const QString keychainService = QStringLiteral("com.kelvo.app.account");
  static inline const QString keychainAccount = QStringLiteral("session.v3");
  static inline const QString markerKey = QStringLiteral("kelvo.accountless.first-run-pending.v1");
  static inline const QString refreshRoute = QStringLiteral("POST /auth/v1/token?grant_type=refresh_token");
  static inline const QString passwordRoute = QStringLiteral("POST /auth/v1/token?grant_type=password");
  static inline const QString signUpRoute = QStringLiteral("POST /auth/v1/signup");
  static inline const QString verifyRoute = QStringLiteral("POST /auth/v1/verify");

  LoopbackBackend backend;
  InMemoryKeychain memory;
  KelvoSystemSessionKeychain keychain{memory};
  InMemoryUserDefaults defaults;
  ManualClock clock;
  std::shared_ptr<KelvoSupabaseSessionStore> store = std::make_shared<KelvoSupabaseSessionStore>(keychain, defaults);
  std::shared_ptr<KelvoAccountFactsMemoryStore> facts = std::make_shared<KelvoAccountFactsMemoryStore>();
  bool focusRunning = false;
  bool configured = true;  // false: a build without the account service's key
  std::optional<QUrl> address;  // the backend's address, when not the loopback backend's
  QList<KelvoSignInPrompt> prompts;
  std::unique_ptr<KelvoSupabaseService> service;

  AccountFixture() { rebuild(facts); }

  void rebuild(std::shared_ptr<KelvoAccountFactsStoring> factsStore) {
    service.reset();
    service = std::make_unique<KelvoSupabaseService>(KelvoSupabaseService::Dependencies{
        store, std::move(factsStore),
        [this]() -> std::optional<KelvoSupabaseConfig> {
          if (!configured) return std::nullopt;
          return KelvoSupabaseConfig{address.value_or(backend.url()), QStringLiteral("pk-test")};
        },
        defaults, clock, [this] { return focusRunning; }, [this](const KelvoSignInPrompt& p) { prompts.append(p); }});
    service->requester().setAllowsPlainHttpToLoopbackForTesting(true);
  }

  // A session of user-1 expiring `secondsLeft` from the manual clock's now.
  KelvoSupabaseSession session(const QString& access, const QString& refresh, int secondsLeft,
                               const QString& email = QString()) const {
    KelvoSupabaseUser user{QStringLiteral("user-1"), std::nullopt, std::nullopt};
    if (!email.isNull()) user.email = email;
    return {access, refresh, clock.now().toUTC().addSecs(secondsLeft), user};
  }

  void storeSession(const KelvoSupabaseSession& s) { QVERIFY(!store->save(s)); }
  // The launch restore; the in-memory keychain answers before it returns.
  bool restore() {
    auto restored = std::make_shared<std::optional<bool>>();
    service->restoreSession([restored](bool r) { *restored = r; });
    if (!*restored) qFatal("the in-memory keychain answers at once");
    return **restored;
  }
  void signedIn(const KelvoSupabaseSession& s) {
    storeSession(s);
    restore();
  }
  std::optional<KelvoSupabaseSession> storedSession() const {
    const auto read = memory.contains(keychainService, keychainAccount)
                          ? const_cast<InMemoryKeychain&>(memory).copyMatching(keychainService, keychainAccount)
                          : KeychainReadResult{};
    if (read.status != 0) return std::nullopt;
    return KelvoSupabaseSession::decode(read.data);
  }
  bool marker() const { return defaults.boolValue(markerKey); }

  static QByteArray tokens(const char* access, const char* refresh, qint64 expiresIn, const char* userID = "user-1",
                           const char* email = nullptr) {
    QJsonObject user{{"id", userID}};
    if (email) user.insert("email", email);
    return QJsonDocument(QJsonObject{{"access_token", access},
                                     {"refresh_token", refresh},
                                     {"expires_in", expiresIn},
                                     {"token_type", "bearer"},
                                     {"user", user}})
        .toJson(QJsonDocument::Compact);
  }
};
