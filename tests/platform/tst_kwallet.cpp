// The live keychain on a Plasma 5 session, where QtKeychain keeps secrets in
// KWallet: a stand-in kwalletd on a session bus of the test's own, and beside
// it a Secret Service with no default collection (GNOME Keyring as it starts
// on a KDE desktop), which is never asked. A closed wallet is never opened
// (kwalletd would ask for its password): every call fails as a locked
// keyring's does, and so does every odd answer of kwalletd's. An open one
// keeps and gives back what is written, as ever.
#include "platform/Keychain.h"
#include "support/KeychainCalls.h"
#include "support/PrivateSessionBus.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>
#include <atomic>

namespace {
const QString kService = QStringLiteral("com.kelvo.test");
const QString kAccount = QStringLiteral("stored");
const QString kWallet = QStringLiteral("kdewallet");

// kwalletd's calls as QtKeychain makes them; what it is asked is noted by name.
class StandInKWallet : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.KWallet")

 public:
  enum class Name { wallet, empty, error };
  std::atomic<bool> walletOpen{false};
  std::atomic<bool> enabled{true};
  std::atomic<Name> name{Name::wallet};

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
    if (name == Name::error) sendErrorReply(QStringLiteral("org.kde.KWallet.Error.Failed"), QStringLiteral("failed"));
    return name == Name::wallet ? kWallet : QString();
  }
  bool isEnabled() {
    note(QStringLiteral("isEnabled"));
    return enabled;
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

// A Secret Service as GNOME Keyring starts where it has never been used: no
// default collection, no items. Notes every call made to it.
class StandInSecretService : public QDBusVirtualObject {
 public:
  QStringList calls() const {
    QMutexLocker hold(&lock_);
    return calls_;
  }
  void forgetCalls() {
    QMutexLocker hold(&lock_);
    calls_.clear();
  }
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    {
      QMutexLocker hold(&lock_);
      calls_ << message.member();
    }
    if (message.member() == u"ReadAlias")
      connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))));
    else if (message.member() == u"SearchItems")
      connection.send(message.createReply(
          {QVariant::fromValue(QList<QDBusObjectPath>()), QVariant::fromValue(QList<QDBusObjectPath>())}));
    else
      connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
    return true;
  }

 private:
  mutable QMutex lock_;
  QStringList calls_;
};

QString kwalletrc() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kwalletrc");
}
}  // namespace

class KWalletTest : public QObject {
  Q_OBJECT

  PrivateSessionBus bus_;
  QThread walletThread_;
  StandInKWallet* wallet_ = nullptr;
  StandInSecretService* secretService_ = nullptr;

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
    secretService_ = new StandInSecretService;
    QDBusConnection secrets = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("secrets"));
    QVERIFY(secrets.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), secretService_,
                                          QDBusConnection::SubPath));
    // Moved once registered (with what the bus made for it): it answers on the wallet's thread.
    secretService_->moveToThread(&walletThread_);
    QVERIFY(secrets.registerService(QStringLiteral("org.freedesktop.secrets")));
  }
  void cleanupTestCase() {
    QDBusConnection::disconnectFromBus(QStringLiteral("kwalletd"));
    QDBusConnection::disconnectFromBus(QStringLiteral("secrets"));
    walletThread_.quit();
    walletThread_.wait();
    delete wallet_;
    delete secretService_;
    bus_.stop();
  }
  void init() {
    wallet_->forgetCalls();
    secretService_->forgetCalls();
    wallet_->name = StandInKWallet::Name::wallet;
    wallet_->enabled = true;
    QFile::remove(kwalletrc());
  }
  // Whatever the wallet said, the Secret Service beside it is not asked.
  void cleanup() { QVERIFY2(secretService_->calls().isEmpty(), qPrintable(secretService_->calls().join(u' '))); }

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

  // Where kwalletd owns its name, only a named, enabled wallet that is open
  // and lets this application in without asking is used; anything else fails
  // the call, and open (which would ask for a password, or to let Kelvo in)
  // is never called.
  void onlyAnOpenWalletThatAsksNothingIsUsed_data() {
    QTest::addColumn<int>("name");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<OSStatus>("status");
    const int wallet = int(StandInKWallet::Name::wallet);
    const QByteArray prompts = "[Wallet]\nEnabled=true\nPrompt on Open=true\n";
    QTest::newRow("no wallet name") << int(StandInKWallet::Name::empty) << true << true << QByteArray()
                                    << KeychainStatus::ioError;
    QTest::newRow("error reply") << int(StandInKWallet::Name::error) << true << true << QByteArray()
                                 << KeychainStatus::ioError;
    QTest::newRow("turned off") << wallet << false << false << QByteArray() << KeychainStatus::notAvailable;
    QTest::newRow("closed") << wallet << true << false << QByteArray() << KeychainStatus::interactionNotAllowed;
    QTest::newRow("prompt on open") << wallet << true << true << prompts << KeychainStatus::interactionNotAllowed;
    QTest::newRow("prompt on open, another application allowed")
        << wallet << true << true << QByteArray(prompts + "[Auto Allow]\nkdewallet=Other App\n")
        << KeychainStatus::interactionNotAllowed;
    QTest::newRow("prompt on open, allowed")
        << wallet << true << true << QByteArray(prompts + "[Auto Allow]\nkdewallet=Other App,com.kelvo.test\n")
        << KeychainStatus::itemNotFound;
    QTest::newRow("open") << wallet << true << true << QByteArray() << KeychainStatus::itemNotFound;
    QTest::newRow("open, prompt on open off")
        << wallet << true << true << QByteArray("[Wallet]\nPrompt on Open=false\n") << KeychainStatus::itemNotFound;
  }
  void onlyAnOpenWalletThatAsksNothingIsUsed() {
    QFETCH(int, name);
    QFETCH(bool, enabled);
    QFETCH(bool, open);
    QFETCH(QByteArray, settings);
    QFETCH(OSStatus, status);
    wallet_->name = StandInKWallet::Name(name);
    wallet_->enabled = enabled;
    wallet_->walletOpen = open;
    if (!settings.isEmpty()) {
      QVERIFY(QDir().mkpath(QFileInfo(kwalletrc()).path()));
      QFile file(kwalletrc());
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(settings);
    }
    const KeychainReadResult read = Keychain::shared().copyMatching(kService, QStringLiteral("absent"));
    QCOMPARE(read.status, status);
    const bool goesThrough = status == KeychainStatus::itemNotFound;
    QVERIFY2(wallet_->calls().contains(u"open") == goesThrough, qPrintable(wallet_->calls().join(u' ')));
  }
};

QTEST_GUILESS_MAIN(KWalletTest)
#include "tst_kwallet.moc"
