// The live keychain on a Plasma 5 session whose kwalletd the bus starts when
// it is first asked for, and which takes its name later than a running
// kwalletd is waited for when the keychain chooses where to keep secrets.
// Once started it is the wallet that keeps them, so while kwalletd starts
// nothing is chosen, kept or asked of either keyring:
// a call that runs out of time meanwhile fails, and once kwalletd has its name
// the wallet is the keyring (never the Secret Service beside it).
#include "platform/Keychain.h"
#include "support/KeychainCalls.h"
#include "support/StandInKWallet.h"

#include <QTest>

namespace {
const QString kService = QStringLiteral("com.kelvo.test");
const QString kAccount = QStringLiteral("stored");
// Well past what a running kwalletd is waited for (500 ms) when the store is chosen.
constexpr int kPastTheChoicesWaitMs = 1500;
}  // namespace

class KWalletStartsLateTest : public QObject {
  Q_OBJECT

  StandInKWalletSession session_{StandInKWalletSession::Start::late};


 private slots:
  void initTestCase() {
    if (!PrivateSessionBus::isAvailable()) QSKIP("dbus-daemon is needed");
    // Before anything in this process opens the session bus or asks a keyring.
    QVERIFY(session_.start());
    session_.wallet->walletOpen = true;
  }
  void cleanupTestCase() { session_.stop(); }

  // Run first: kwalletd is started by this call's question and has no name
  // during all of the call's time.
  void aCallWhileKWalletdStartsFailsAndDecidesNothing() {
    QElapsedTimer elapsed;
    elapsed.start();
    const auto answer = callKeychain(Keychain::shared(), QStringLiteral("read"), true, kService, kAccount, {});
    QVERIFY(answer.has_value());
    QCOMPARE(answer->status, KeychainStatus::ioError);
    QVERIFY(session_.kwalletdStarted());
    QVERIFY2(elapsed.elapsed() >= kPastTheChoicesWaitMs, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY2(session_.secretServiceCalls().isEmpty(), qPrintable(session_.secretServiceCalls().join(u' ')));
    QVERIFY(session_.wallet->calls().isEmpty());
  }

  void theWalletIsTheKeyringOnceKWalletdHasItsName() {
    std::optional<OSStatus> added;
    Keychain::shared().addAsync(kService, kAccount, "secret", [&](OSStatus status) { added = status; });
    // Past that wait, kwalletd still without its name: nothing has been asked of the Secret Service.
    const bool moved = QTest::qWaitFor(
        [&] { return added.has_value() || !session_.secretService->calls().isEmpty(); }, kPastTheChoicesWaitMs);
    QVERIFY2(!moved, added ? "answered" : qPrintable(session_.secretServiceCalls().join(u' ')));
    QVERIFY(session_.claimWalletName());
    QTRY_VERIFY(added.has_value());
    QCOMPARE(*added, KeychainStatus::success);
    QVERIFY(session_.wallet->holds(kService, kAccount));
    const auto read = callKeychain(Keychain::shared(), QStringLiteral("read"), false, kService, kAccount, {});
    QVERIFY(read.has_value());
    QCOMPARE(read->status, KeychainStatus::success);
    QCOMPARE(read->data, QByteArray("secret"));
    QVERIFY2(session_.secretServiceCalls().isEmpty(), qPrintable(session_.secretServiceCalls().join(u' ')));
  }
};

QTEST_GUILESS_MAIN(KWalletStartsLateTest)
#include "tst_kwalletstartslate.moc"
