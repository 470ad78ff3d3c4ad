// The live keychain on a Plasma 5 session, where QtKeychain keeps secrets in
// KWallet: a stand-in kwalletd on a session bus of the test's own, no Secret
// Service beside it. A closed wallet is never opened (kwalletd would ask for
// its password): every call fails as a locked keyring's does. An open one
// keeps and gives back what is written, as ever.
#include "platform/Keychain.h"
#include "support/KeychainCalls.h"
#include "support/PrivateSessionBus.h"

#include <QDBusConnection>
#include <QMutex>
#include <QThread>
#include <QtTest>
#include <atomic>

namespace {
const QString kService = QStringLiteral("com.kelvo.test");
const QString kAccount = QStringLiteral("stored");
const QString kWallet = QStringLiteral("kdewallet");

// kwalletd's calls as QtKeychain makes them; what it is asked is noted by name.
class StandInKWallet : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.KWallet")

 public:
  std::atomic<bool> walletOpen{false};

  QStringList calls() const {
    QMutexLocker hold(&lock_);
    return calls_;
  }
  void forgetCalls() {
    QMutexLocker hold(&lock_);
    calls_.clear();
  }
  bool holds(const QString& folder, const QString& key) const {
    QMutexLocker hold(&lock_);
    return entries_.contains(folder + u'/' + key);
  }

 public slots:
  QString networkWallet() {
    note(QStringLiteral("networkWallet"));
    return kWallet;
  }
  bool isOpen(const QString& wallet) {
    note(QStringLiteral("isOpen"));
    return walletOpen && wallet == kWallet;
  }
  // The call on which the real kwalletd asks for the password of a closed wallet.
  int open(const QString& wallet, qlonglong, const QString&) {
    note(QStringLiteral("open"));
    return walletOpen && wallet == kWallet ? 7 : -1;
  }
  int entryType(int, const QString& folder, const QString& key, const QString&) {
    note(QStringLiteral("entryType"));
    QMutexLocker hold(&lock_);
    return entries_.contains(folder + u'/' + key) ? 2 : 0;  // a stream, or unknown
  }
  QByteArray readEntry(int, const QString& folder, const QString& key, const QString&) {
    note(QStringLiteral("readEntry"));
    QMutexLocker hold(&lock_);
    return entries_.value(folder + u'/' + key);
  }
  int writeEntry(int, const QString& folder, const QString& key, const QByteArray& value, const QString&) {
    note(QStringLiteral("writeEntry"));
    QMutexLocker hold(&lock_);
    entries_.insert(folder + u'/' + key, value);
    return 0;
  }
  int removeEntry(int, const QString& folder, const QString& key, const QString&) {
    note(QStringLiteral("removeEntry"));
    QMutexLocker hold(&lock_);
    return entries_.remove(folder + u'/' + key) ? 0 : -1;
  }

 private:
  void note(const QString& call) {
    QMutexLocker hold(&lock_);
    calls_ << call;
  }
  mutable QMutex lock_;
  QStringList calls_;
  QHash<QString, QByteArray> entries_;
};
}  // namespace

class KWalletTest : public QObject {
  Q_OBJECT

  PrivateSessionBus bus_;
  QThread walletThread_;
  StandInKWallet* wallet_ = nullptr;

 private slots:
  void initTestCase() {
    if (!PrivateSessionBus::isAvailable()) QSKIP("dbus-daemon is needed");
    QVERIFY(bus_.start());
    // Before anything in this process opens the session bus or asks QtKeychain.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().toUtf8());
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    qputenv("KDE_SESSION_VERSION", "5");
    // Its own connection and thread: it answers while a synchronous call blocks this one.
    wallet_ = new StandInKWallet;
    wallet_->moveToThread(&walletThread_);
    walletThread_.start();
    QDBusConnection connection = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("kwalletd"));
    QVERIFY(connection.registerObject(QStringLiteral("/modules/kwalletd5"), wallet_, QDBusConnection::ExportAllSlots));
    QVERIFY(connection.registerService(QStringLiteral("org.kde.kwalletd5")));
  }
  void cleanupTestCase() {
    QDBusConnection::disconnectFromBus(QStringLiteral("kwalletd"));
    walletThread_.quit();
    walletThread_.wait();
    delete wallet_;
    bus_.stop();
  }
  void init() { wallet_->forgetCalls(); }

  void closedWalletIsNeverOpened_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("async");
    for (const char* call : {"read", "add", "replace", "remove"}) {
      QTest::addRow("%s", call) << QString::fromLatin1(call) << false;
      QTest::addRow("%s, async", call) << QString::fromLatin1(call) << true;
    }
  }
  void closedWalletIsNeverOpened() {
    QFETCH(QString, call);
    QFETCH(bool, async);
    wallet_->walletOpen = false;
    const auto answer = callKeychain(Keychain::shared(), call, async, kService, kAccount, "secret");
    QVERIFY(answer.has_value());
    QCOMPARE(answer->status, KeychainStatus::interactionNotAllowed);
    QVERIFY(answer->data.isEmpty());
    QVERIFY2(!wallet_->calls().contains(u"open"), qPrintable(wallet_->calls().join(u' ')));
    QVERIFY(wallet_->calls().contains(u"isOpen"));
    QVERIFY(!wallet_->holds(kService, kAccount));
  }

  void openWalletReadsAndWrites() {
    wallet_->walletOpen = true;
    Keychain& live = Keychain::shared();
    const QByteArray secret("kept\0secret", 11);
    QCOMPARE(live.add(kService, kAccount, secret), KeychainStatus::success);
    QVERIFY(wallet_->holds(kService, kAccount));
    QCOMPARE(live.copyMatching(kService, kAccount).data, secret);
    const auto readLater = callKeychain(live, QStringLiteral("read"), true, kService, kAccount, {});
    QVERIFY(readLater.has_value());
    QCOMPARE(readLater->status, KeychainStatus::success);
    QCOMPARE(readLater->data, secret);
    QCOMPARE(live.replace(kService, kAccount, "other"), KeychainStatus::success);
    QCOMPARE(live.copyMatching(kService, kAccount).data, QByteArray("other"));
    QCOMPARE(live.remove(kService, kAccount), KeychainStatus::success);
    QCOMPARE(live.copyMatching(kService, kAccount).status, KeychainStatus::itemNotFound);
    // Through the wallet, not some other store.
    QVERIFY(wallet_->calls().contains(u"open"));
  }
};

QTEST_GUILESS_MAIN(KWalletTest)
#include "tst_kwallet.moc"
