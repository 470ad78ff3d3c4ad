// The live keychain on a Plasma 5 session where both keyrings answer at once:
// kwalletd with its wallet open, and beside it a Secret Service with no
// default collection (GNOME Keyring as it starts on a KDE desktop). kwalletd
// answers the keychain's first questions at once and is slow (700 ms) with
// any asked after it said the wallet was open. The wallet the keychain found
// open is where the secret goes and where every later call reads it: the
// Secret Service is asked nothing (no collection made, no prompt), however
// kwalletd answers by then.
#include "platform/Keychain.h"
#include "support/KeychainCalls.h"
#include "support/StandInKWallet.h"

#include <QTest>

namespace {
const QString kService = QStringLiteral("com.kelvo.test");
const QString kAccount = QStringLiteral("stored");
}  // namespace

class KWalletOneStoreTest : public QObject {
  Q_OBJECT

  StandInKWalletSession session_;

 private slots:
  void initTestCase() {
    if (!PrivateSessionBus::isAvailable()) QSKIP("dbus-daemon is needed");
    // Before anything in this process opens the session bus or asks the keyring.
    QVERIFY(session_.start());
    session_.wallet->walletOpen = true;
    session_.wallet->laterNetworkWalletDelayMs = 700;
  }
  void cleanupTestCase() { session_.stop(); }

  // Every kind of call, in the order an account keeps its secret; the first
  // is the process's first keychain call.
  void theWalletFoundOpenIsTheOneStore_data() {
    QTest::addColumn<bool>("async");
    QTest::newRow("sync") << false;
    QTest::newRow("async") << true;
  }
  void theWalletFoundOpenIsTheOneStore() {
    QFETCH(bool, async);
    Keychain& live = Keychain::shared();
    const auto call = [&](const char* name, const QByteArray& secret) {
      return callKeychain(live, QString::fromLatin1(name), async, kService, kAccount, secret);
    };
    const auto added = call("add", "first");
    QVERIFY(added.has_value());
    QCOMPARE(added->status, KeychainStatus::success);
    QVERIFY(session_.wallet->holds(kService, kAccount));
    auto read = call("read", {});
    QVERIFY(read.has_value());
    QCOMPARE(read->status, KeychainStatus::success);
    QCOMPARE(read->data, QByteArray("first"));
    const auto replaced = call("replace", "second");
    QVERIFY(replaced.has_value());
    QCOMPARE(replaced->status, KeychainStatus::success);
    read = call("read", {});
    QVERIFY(read.has_value());
    QCOMPARE(read->status, KeychainStatus::success);
    QCOMPARE(read->data, QByteArray("second"));
    const auto removed = call("remove", {});
    QVERIFY(removed.has_value());
    QCOMPARE(removed->status, KeychainStatus::success);
    QVERIFY(!session_.wallet->holds(kService, kAccount));
    read = call("read", {});
    QVERIFY(read.has_value());
    QCOMPARE(read->status, KeychainStatus::itemNotFound);
    QVERIFY2(session_.secretServiceCalls().isEmpty(), qPrintable(session_.secretServiceCalls().join(u' ')));
  }
};

QTEST_GUILESS_MAIN(KWalletOneStoreTest)
#include "tst_kwalletonestore.moc"
