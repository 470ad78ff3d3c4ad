// The live keychain on a session bus of its own on which no Secret Service
// runs: calls answer "not available" in time, and none of them runs the
// caller's timers or posted work inside the call. Once one runs that offers
// only plain sessions (as a keyring may), the keychain uses such a session.
#include "platform/linux/freedesktop/SecretServiceKeychain.h"
#include "support/KeychainCalls.h"
#include "support/PrivateSessionBus.h"
#include "support/StandInKWallet.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

class SecretServiceKeychainTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    if (!PrivateSessionBus::isAvailable()) QSKIP("dbus-daemon is needed");
    QVERIFY(bus_.start());
    // Before anything in this process opens the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().toUtf8());
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
  }
  void cleanupTestCase() {
    QDBusConnection::disconnectFromBus(QStringLiteral("secrets"));
    bus_.stop();
  }

  void synchronousCallsRunNothingOfTheCallersInside() {
    SecretServiceKeychain keychain(2000);
    bool postedRan = false, timerRan = false;
    QTimer::singleShot(0, this, [&] { postedRan = true; });
    QTimer::singleShot(1, this, [&] { timerRan = true; });
    QElapsedTimer took;
    took.start();
    const auto read = keychain.copyMatching(QStringLiteral("com.kelvo.test"), QStringLiteral("nobody"));
    QVERIFY(read.status != KeychainStatus::success);
    QVERIFY(took.elapsed() < 4000);
    QVERIFY(!postedRan);
    QVERIFY(!timerRan);
    QTRY_VERIFY(postedRan && timerRan);
  }

  void asynchronousCallsAnswerLaterOnThisThread_data() {
    QTest::addColumn<QString>("call");
    for (const char* call : {"read", "add", "replace", "remove"}) QTest::newRow(call) << QString::fromLatin1(call);
  }
  void asynchronousCallsAnswerLaterOnThisThread() {
    QFETCH(QString, call);
    SecretServiceKeychain keychain(2000);
    const QString service = QStringLiteral("com.kelvo.test"), account = QStringLiteral("nobody");
    std::optional<OSStatus> answer;
    QThread* answeredOn = nullptr;
    const auto status = [&](OSStatus s) {
      answer = s;
      answeredOn = QThread::currentThread();
    };
    if (call == u"read") keychain.copyMatchingAsync(service, account, [&](KeychainReadResult r) { status(r.status); });
    if (call == u"add") keychain.addAsync(service, account, "secret", status);
    if (call == u"replace") keychain.replaceAsync(service, account, "secret", status);
    if (call == u"remove") keychain.removeAsync(service, account, status);
    QVERIFY(!answer);
    QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 5000);
    QCOMPARE(*answer, KeychainStatus::notAvailable);
    QCOMPARE(answeredOn, QThread::currentThread());
  }

  // Run last: the Secret Service stays on the bus.
  void aKeyringWithOnlyPlainSessionsIsUsed() {
    StandInSecretService secretService;
    QDBusConnection secrets = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("secrets"));
    QVERIFY(secrets.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), &secretService,
                                          QDBusConnection::SubPath));
    QVERIFY(secrets.registerService(QStringLiteral("org.freedesktop.secrets")));
    SecretServiceKeychain keychain(2000);
    const auto read = callKeychain(keychain, QStringLiteral("read"), true, QStringLiteral("com.kelvo.test"),
                                   QStringLiteral("nobody"), {});
    QVERIFY(read.has_value());
    QCOMPARE(read->status, KeychainStatus::itemNotFound);
    QCOMPARE(secretService.calls().count(u"OpenSession"_qs), 2);
    secrets.unregisterObject(QStringLiteral("/org/freedesktop/secrets"), QDBusConnection::UnregisterTree);
  }

 private:
  PrivateSessionBus bus_;
};

QTEST_GUILESS_MAIN(SecretServiceKeychainTest)
#include "tst_secretservicekeychain.moc"
