// The live keychain on a Plasma 5 session whose kwalletd owns its name but
// answers slower than earlier versions (through QtKeychain) waited when they
// chose where to keep secrets, so that they may have found kwalletd quick (the
// wallet) or slow (the Secret Service): a slow answer decides
// nothing, the call fails and no job runs, neither against the Secret Service
// nor against the wallet (whose open asks for its password). Once kwalletd
// answers in time, the wallet is the keyring.
#include "platform/Keychain.h"
#include "support/KeychainCalls.h"
#include "support/StandInKWallet.h"

#include <QTest>

namespace {
const QString kService = QStringLiteral("com.kelvo.test");
const QString kAccount = QStringLiteral("stored");
}  // namespace

class KWalletSlowToAnswerTest : public QObject {
  Q_OBJECT

  StandInKWalletSession session_;

 private slots:
  void initTestCase() {
    if (!PrivateSessionBus::isAvailable()) QSKIP("dbus-daemon is needed");
    // Before anything in this process opens the session bus or asks a keyring.
    QVERIFY(session_.start());
    session_.wallet->walletOpen = false;
  }
  void cleanupTestCase() { session_.stop(); }

  // Run first, while nothing has been chosen.
  void aSlowAnswerDecidesNothingAndRunsNoJob_data() {
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("async");
    for (const int delay : {700, 1200})
      for (const char* call : {"read", "add", "remove"})
        for (const bool async : {false, true})
          QTest::addRow("%s%s, %d ms", call, async ? ", async" : "", delay) << delay << QString::fromLatin1(call) << async;
  }
  void aSlowAnswerDecidesNothingAndRunsNoJob() {
    QFETCH(int, delayMs);
    QFETCH(QString, call);
    QFETCH(bool, async);
    session_.wallet->networkWalletDelayMs = delayMs;
    session_.wallet->forgetCalls();
    session_.secretService->forgetCalls();
    const auto answer = callKeychain(Keychain::shared(), call, async, kService, kAccount, "s");
    QVERIFY(answer.has_value());
    QCOMPARE(answer->status, KeychainStatus::ioError);
    QVERIFY2(session_.secretServiceCalls().isEmpty(), qPrintable(session_.secretServiceCalls().join(u' ')));
    // The one question: nothing is opened, read or written.
    QCOMPARE(session_.wallet->calls(), QStringList{QStringLiteral("networkWallet")});
  }

  void aPromptAnswerMakesTheWalletTheKeyring() {
    session_.wallet->networkWalletDelayMs = 0;
    session_.wallet->forgetCalls();
    session_.secretService->forgetCalls();
    // Closed: refused without a word, and never opened.
    auto read = callKeychain(Keychain::shared(), QStringLiteral("read"), false, kService, kAccount, {});
    QVERIFY(read.has_value());
    QCOMPARE(read->status, KeychainStatus::interactionNotAllowed);
    QVERIFY2(!session_.wallet->calls().contains(u"open"), qPrintable(session_.wallet->calls().join(u' ')));
    session_.wallet->walletOpen = true;
    const auto added = callKeychain(Keychain::shared(), QStringLiteral("add"), true, kService, kAccount, "secret");
    QVERIFY(added.has_value());
    QCOMPARE(added->status, KeychainStatus::success);
    QVERIFY(session_.wallet->holds(kService, kAccount));
    read = callKeychain(Keychain::shared(), QStringLiteral("read"), false, kService, kAccount, {});
    QVERIFY(read.has_value());
    QCOMPARE(read->status, KeychainStatus::success);
    QCOMPARE(read->data, QByteArray("secret"));
    QVERIFY2(session_.secretServiceCalls().isEmpty(), qPrintable(session_.secretServiceCalls().join(u' ')));
  }
};

QTEST_GUILESS_MAIN(KWalletSlowToAnswerTest)
#include "tst_kwalletslowtoanswer.moc"
