// Earlier versions kept secrets through QtKeychain; the live keychain now
// speaks to the keyring itself. GNOME Keyring on a session bus of the test's
// own, on a desktop where QtKeychain chose the Secret Service: what QtKeychain
// wrote is read, written over in place and removed, and what the live keychain
// writes QtKeychain reads back, one item throughout. The secret crosses the
// bus only encrypted for the keyring, as it did through QtKeychain.
#include "platform/Keychain.h"
#include "support/KeychainCalls.h"
#include "support/PrivateSessionBus.h"
#include "support/TestKeyring.h"

#include <QTest>
#include <qt6keychain/keychain.h>

namespace {
const QString kService = QStringLiteral("com.kelvo.test");
const QByteArray kSecret("kept\0secret\xff", 12);

// A QtKeychain job, run to its end: its error, and what a read gave.
std::pair<QKeychain::Error, QByteArray> run(QKeychain::Job* job) {
  std::optional<QKeychain::Error> error;
  QByteArray data;
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  QObject::connect(job, &QKeychain::Job::finished, [&](QKeychain::Job* finished) {
    error = finished->error();
    if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished)) data = read->binaryData();
  });
  job->start();
  if (!QTest::qWaitFor([&] { return error.has_value(); }, TestKeyring::kTimeoutMs))
    return {QKeychain::OtherError, {}};
  return {*error, data};
}

QKeychain::Error writeWithQtKeychain(const QString& account, const QByteArray& secret) {
  auto* job = new QKeychain::WritePasswordJob(kService);
  job->setKey(account);
  job->setBinaryData(secret);
  return run(job).first;
}

std::pair<QKeychain::Error, QByteArray> readWithQtKeychain(const QString& account) {
  auto* job = new QKeychain::ReadPasswordJob(kService);
  job->setKey(account);
  return run(job);
}
}  // namespace

class KeyringFromQtKeychainTest : public QObject {
  Q_OBJECT

  PrivateSessionBus bus_;
  TestKeyring keyring_;

 private slots:
  void initTestCase() {
    if (!PrivateSessionBus::isAvailable()) QSKIP("dbus-daemon is needed");
    if (!TestKeyring::isAvailable()) QSKIP("gnome-keyring is needed");
    QVERIFY(bus_.start());
    // Before anything in this process opens the session bus or asks a keyring.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().toUtf8());
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    QVERIFY(keyring_.start());
  }
  void cleanupTestCase() { keyring_.stop(); }

  void whatQtKeychainWroteIsKeptInPlace_data() {
    QTest::addColumn<bool>("async");
    QTest::newRow("sync") << false;
    QTest::newRow("async") << true;
  }
  void whatQtKeychainWroteIsKeptInPlace() {
    QFETCH(bool, async);
    const QString account = async ? QStringLiteral("async") : QStringLiteral("sync");
    QCOMPARE(writeWithQtKeychain(account, kSecret), QKeychain::NoError);
    Keychain& live = Keychain::shared();
    auto read = callKeychain(live, QStringLiteral("read"), async, kService, account, {});
    QVERIFY(read.has_value());
    QCOMPARE(read->status, KeychainStatus::success);
    QCOMPARE(read->data, kSecret);
    const auto added = callKeychain(live, QStringLiteral("add"), async, kService, account, "other");
    QVERIFY(added.has_value());
    QCOMPARE(added->status, KeychainStatus::duplicateItem);

    const auto replaced = callKeychain(live, QStringLiteral("replace"), async, kService, account, "replaced");
    QVERIFY(replaced.has_value());
    QCOMPARE(replaced->status, KeychainStatus::success);
    QCOMPARE(keyring_.countItems(kService, account), std::make_optional(std::pair{1, 0}));
    QCOMPARE(readWithQtKeychain(account), std::pair(QKeychain::NoError, QByteArray("replaced")));

    const auto removed = callKeychain(live, QStringLiteral("remove"), async, kService, account, {});
    QVERIFY(removed.has_value());
    QCOMPARE(removed->status, KeychainStatus::success);
    QCOMPARE(keyring_.countItems(kService, account), std::make_optional(std::pair{0, 0}));
    QCOMPARE(readWithQtKeychain(account).first, QKeychain::EntryNotFound);
  }

  void theSecretCrossesTheBusOnlyEncrypted() {
    SecretServiceMonitor monitor(bus_.address());
    QVERIFY(monitor.start());
    const QString account = QStringLiteral("encrypted");
    const QByteArray secret("a secret seen on the bus");
    Keychain& live = Keychain::shared();
    QCOMPARE(live.add(kService, account, secret), KeychainStatus::success);
    QCOMPARE(live.copyMatching(kService, account).data, secret);
    QVERIFY(monitor.settle());
    QVERIFY2(monitor.seen().contains(u"member=CreateItem") && monitor.seen().contains(u"member=GetSecret"),
             qPrintable(monitor.seen()));
    QVERIFY2(!monitor.seen().contains(QString::fromLatin1(secret.toBase64())), qPrintable(monitor.seen()));
    QVERIFY2(!monitor.seen().contains(QString::fromLatin1(secret)), qPrintable(monitor.seen()));
    QCOMPARE(live.remove(kService, account), KeychainStatus::success);
  }

  void whatTheLiveKeychainWritesQtKeychainReads() {
    const QString account = QStringLiteral("new");
    QCOMPARE(Keychain::shared().add(kService, account, kSecret), KeychainStatus::success);
    QCOMPARE(keyring_.countItems(kService, account), std::make_optional(std::pair{1, 0}));
    QCOMPARE(readWithQtKeychain(account), std::pair(QKeychain::NoError, kSecret));
  }
};

QTEST_GUILESS_MAIN(KeyringFromQtKeychainTest)
#include "tst_keyringfromqtkeychain.moc"
