// The live keychain against a real keyring whose collection is locked: GNOME
// Keyring on a session bus of the test's own, its items stored while it was
// open. Every call that would need an unlock fails with interactionNotAllowed,
// and no unlock is asked for and no prompt made on the bus; the recovery key
// and the stored sign-in, as the program wires them, fail the same way.
#include "account/KelvoAccountStorage.h"
#include "platform/Keychain.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/ManualClock.h"
#include "platform/linux/FileFallbackKeychain.h"
#include "session/FocusSessionRecovery.h"
#include "support/KeychainCalls.h"
#include "support/PrivateSessionBus.h"
#include "support/TestKeyring.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kService = QStringLiteral("com.kelvo.test");
const QString kAccount = QStringLiteral("stored");
const QString kNewAccount = QStringLiteral("new");
const QByteArray kSecret("stored secret\0\x01", 15);

KelvoSupabaseSession storedSession() {
  KelvoSupabaseSession session;
  session.accessToken = QStringLiteral("access");
  session.refreshToken = QStringLiteral("refresh");
  return session;
}
}  // namespace

class LockedKeyringTest : public QObject {
  Q_OBJECT

  PrivateSessionBus bus_;
  TestKeyring keyring_;
  QTemporaryDir fallbackFolder_;
  std::unique_ptr<SecretServiceMonitor> monitor_;

  void verifyNothingAskedForAnUnlock() {
    QVERIFY(monitor_->settle());
    QVERIFY2(!monitor_->sawPrompting(), qPrintable(monitor_->seen()));
  }

 private slots:
  void initTestCase() {
    if (!PrivateSessionBus::isAvailable()) QSKIP("dbus-daemon is needed");
    if (!TestKeyring::isAvailable()) QSKIP("gnome-keyring is needed");
    QVERIFY(fallbackFolder_.isValid());
    QVERIFY(bus_.start());
    // Before anything in this process opens the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().toUtf8());
    QVERIFY(keyring_.start());

    // Stored through the live keychain while the keyring is open, and read back
    // through both kinds of call, each more than once: every call is a job of its own.
    Keychain& live = Keychain::shared();
    std::optional<OSStatus> added;
    live.addAsync(kService, kAccount, kSecret, [&](OSStatus status) { added = status; });
    QTRY_VERIFY_WITH_TIMEOUT(added.has_value(), 10000);
    QCOMPARE(*added, KeychainStatus::success);
    for (int round = 0; round < 2; ++round) {
      const KeychainReadResult read = live.copyMatching(kService, kAccount);
      QCOMPARE(read.status, KeychainStatus::success);
      QCOMPARE(read.data, kSecret);
      std::optional<KeychainReadResult> readLater;
      live.copyMatchingAsync(kService, kAccount, [&](KeychainReadResult r) { readLater = r; });
      QTRY_VERIFY_WITH_TIMEOUT(readLater.has_value(), 10000);
      QCOMPARE(readLater->status, KeychainStatus::success);
      QCOMPARE(readLater->data, kSecret);
    }
    ManualClock clock;
    FileFallbackKeychain recoveryKeychain(live, fallbackFolder_.path());
    FocusSessionRecoveryMACKeyStore keys(recoveryKeychain, clock);
    std::optional<RecoveryResult<QByteArray>> key;
    keys.requestKey([&](const RecoveryResult<QByteArray>& result) { key = result; });
    QTRY_VERIFY_WITH_TIMEOUT(key.has_value(), 10000);
    QVERIFY(key->value);
    FocusSessionRecoveryMACKeyStore nextLaunchKeys(recoveryKeychain, clock);
    QCOMPARE(nextLaunchKeys.loadOrCreate().value, key->value);
    // Named as a keyring manager shows it.
    QTRY_COMPARE_WITH_TIMEOUT(keyring_.itemText(FocusSessionRecoveryKeychainPolicy::kService,
                                                FocusSessionRecoveryKeychainPolicy::kAccount),
                              std::optional(std::pair(QStringLiteral("Kelvo session recovery key"),
                                                      QStringLiteral("Authenticates crash recovery state for this computer"))),
                              10000);
    KelvoSystemSessionKeychain accountKeychain(live);
    InMemoryUserDefaults defaults;
    KelvoSupabaseSessionStore sessions(accountKeychain, defaults);
    std::optional<std::optional<AccountError>> saved;
    sessions.saveAsync(storedSession(), [&](std::optional<AccountError> error) { saved = error; });
    QTRY_VERIFY_WITH_TIMEOUT(saved.has_value(), 10000);
    QVERIFY(!saved->has_value());
    // All of it in the keyring, nothing in a file.
    QCOMPARE(QDir(fallbackFolder_.path()).entryList(QDir::Files), QStringList());

    QVERIFY(keyring_.lockLogin());
  }
  void init() {
    monitor_ = std::make_unique<SecretServiceMonitor>(bus_.address());
    QVERIFY(monitor_->start());
  }
  void cleanup() { monitor_.reset(); }
  void cleanupTestCase() {
    keyring_.stop();
    bus_.stop();
  }

  void callsThatNeedAnUnlockFail_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("async");
    // "add new": no item yet, and the collection it would go into is locked.
    for (const char* call : {"read", "add", "add new", "replace", "remove"}) {
      QTest::addRow("%s", call) << QString::fromLatin1(call) << false;
      QTest::addRow("%s, async", call) << QString::fromLatin1(call) << true;
    }
  }
  void callsThatNeedAnUnlockFail() {
    QFETCH(QString, call);
    QFETCH(bool, async);
    const QString account = call == u"add new" ? kNewAccount : kAccount;
    const auto answer =
        callKeychain(Keychain::shared(), call.startsWith(u"add") ? QStringLiteral("add") : call, async, kService,
                     account, "other");
    QVERIFY(answer.has_value());
    QVERIFY(answer->data.isEmpty());
    QCOMPARE(answer->status, KeychainStatus::interactionNotAllowed);
    verifyNothingAskedForAnUnlock();
    // The keyring as it was: the item there and locked, no new one.
    QCOMPARE(keyring_.countItems(kService, kAccount), std::optional(std::pair(0, 1)));
    QCOMPARE(keyring_.countItems(kService, kNewAccount), std::optional(std::pair(0, 0)));
    QCOMPARE(keyring_.isLoginLocked(), std::optional(true));
  }

  // As FocusSessionManager::shared() and KelvoSupabaseService::shared() wire them.
  void theRecoveryKeyAndTheStoredSignInFail() {
    ManualClock clock;
    FileFallbackKeychain recoveryKeychain(Keychain::shared(), fallbackFolder_.path());
    FocusSessionRecoveryMACKeyStore keys(recoveryKeychain, clock);
    // Unavailable for now, not a bad key: the stored snapshot is kept for a later try.
    const auto key = keys.loadOrCreate();
    QVERIFY(!key);
    QVERIFY(key.error == FocusSessionRecoveryEnvelopeError::keyUnavailable);
    FocusSessionRecoveryMACKeyStore laterKeys(recoveryKeychain, clock);
    std::optional<RecoveryResult<QByteArray>> requested;
    laterKeys.requestKey([&](const RecoveryResult<QByteArray>& result) { requested = result; });
    QTRY_VERIFY_WITH_TIMEOUT(requested.has_value(), 10000);
    QVERIFY(requested->error == FocusSessionRecoveryEnvelopeError::keyUnavailable);
    // A locked keyring is its answer: no new key in a file beside it.
    QCOMPARE(QDir(fallbackFolder_.path()).entryList(QDir::Files), QStringList());

    KelvoSystemSessionKeychain accountKeychain(Keychain::shared());
    InMemoryUserDefaults defaults;
    KelvoSupabaseSessionStore sessions(accountKeychain, defaults);
    std::optional<KelvoStoredSessionLoadResult> loaded;
    sessions.loadAsync([&](const KelvoStoredSessionLoadResult& result) { loaded = result; });
    QTRY_VERIFY_WITH_TIMEOUT(loaded.has_value(), 10000);
    QCOMPARE(*loaded, KelvoStoredSessionLoadResult::unreadable(KeychainStatus::interactionNotAllowed));
    verifyNothingAskedForAnUnlock();
    QCOMPARE(keyring_.countItems(FocusSessionRecoveryKeychainPolicy::kService,
                                 FocusSessionRecoveryKeychainPolicy::kAccount),
             std::optional(std::pair(0, 1)));
  }
};

QTEST_GUILESS_MAIN(LockedKeyringTest)
#include "tst_lockedkeyring.moc"
