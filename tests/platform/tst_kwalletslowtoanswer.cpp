// The live keychain on a Plasma 5 session whose kwalletd answers slower than
// QtKeychain waits when it chooses where to keep secrets: QtKeychain then
// keeps them with the Secret Service, and that is the keyring asked before a
// call goes ahead, not the wallet (a call let through by an open wallet would
// otherwise reach a Secret Service that may need unlocking).
#include "platform/Keychain.h"
#include "support/KeychainCalls.h"
#include "support/StandInKWallet.h"

#include <QTest>

class KWalletSlowToAnswerTest : public QObject {
  Q_OBJECT

  StandInKWalletSession session_;

 private slots:
  void initTestCase() {
    if (!PrivateSessionBus::isAvailable()) QSKIP("dbus-daemon is needed");
    // Before anything in this process opens the session bus or asks QtKeychain.
    QVERIFY(session_.start());
    // Well past what QtKeychain waits, within what one call may take.
    session_.wallet->networkWalletDelayMs = 1200;
    session_.wallet->walletOpen = true;
  }
  void cleanupTestCase() { session_.stop(); }

  void theSecretServiceDecidesInstead_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("async");
    QTest::addColumn<OSStatus>("status");
    QTest::addColumn<QStringList>("asked");  // of the Secret Service
    // It has no default collection: a write would have it make one, which asks for a password.
    QTest::newRow("read") << QStringLiteral("read") << false << KeychainStatus::itemNotFound
                          << QStringList{QStringLiteral("SearchItems")};
    QTest::newRow("add") << QStringLiteral("add") << false << KeychainStatus::interactionNotAllowed
                         << QStringList{QStringLiteral("SearchItems"), QStringLiteral("ReadAlias")};
    QTest::newRow("read, async") << QStringLiteral("read") << true << KeychainStatus::itemNotFound
                                 << QStringList{QStringLiteral("SearchItems")};
    QTest::newRow("add, async") << QStringLiteral("add") << true << KeychainStatus::interactionNotAllowed
                                << QStringList{QStringLiteral("SearchItems"), QStringLiteral("ReadAlias")};
  }
  void theSecretServiceDecidesInstead() {
    QFETCH(QString, call);
    QFETCH(bool, async);
    QFETCH(OSStatus, status);
    QFETCH(QStringList, asked);
    session_.wallet->forgetCalls();
    session_.secretService->forgetCalls();
    const auto answer =
        callKeychain(Keychain::shared(), call, async, QStringLiteral("com.kelvo.test"), QStringLiteral("stored"), "s");
    QVERIFY(answer.has_value());
    QCOMPARE(answer->status, status);
    // Not the wallet's state: QtKeychain does not go there.
    const QStringList walletCalls = session_.wallet->calls();
    QVERIFY2(!walletCalls.contains(u"isOpen") && !walletCalls.contains(u"open"), qPrintable(walletCalls.join(u' ')));
    QVERIFY(StandInSecretService::flush());
    const QStringList secretCalls = session_.secretService->calls();
    for (const QString& expected : asked)
      QVERIFY2(secretCalls.contains(expected), qPrintable(secretCalls.join(u' ')));
    // Nothing that would make a collection or ask for an unlock.
    for (const char* never : {"CreateCollection", "Unlock", "CreateItem"})
      QVERIFY2(!secretCalls.contains(QString::fromLatin1(never)), qPrintable(secretCalls.join(u' ')));
  }
};

QTEST_GUILESS_MAIN(KWalletSlowToAnswerTest)
#include "tst_kwalletslowtoanswer.moc"
