// The live keychain on a Plasma 5 session, where secrets are kept in
// KWallet: a stand-in kwalletd on a session bus of the test's own, and beside
// it a Secret Service with no default collection (GNOME Keyring as it starts
// on a KDE desktop), which is never asked. A closed wallet is never opened
// (kwalletd would ask for its password): every call fails as a locked
// keyring's does, and so does every odd answer of kwalletd's. An open one
// keeps and gives back what is written, as ever.
#include "platform/Keychain.h"
#include "support/KeychainCalls.h"
#include "support/StandInKWallet.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kService = QStringLiteral("com.kelvo.test");
const QString kAccount = QStringLiteral("stored");

QString kwalletrc() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kwalletrc");
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  if (!QDir().mkpath(QFileInfo(path).path())) return false;
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
}  // namespace

class KWalletTest : public QObject {
  Q_OBJECT

  StandInKWalletSession session_;
  StandInKWallet* wallet_ = nullptr;
  StandInSecretService* secretService_ = nullptr;
  // The system's configuration folders, the first above the second.
  QTemporaryDir systemConfig_;

  QString systemKWalletrc(int folder) const {
    return systemConfig_.filePath(QStringLiteral("xdg%1/kwalletrc").arg(folder));
  }

 private slots:
  void initTestCase() {
    if (!PrivateSessionBus::isAvailable()) QSKIP("dbus-daemon is needed");
    QVERIFY(systemConfig_.isValid());
    // Before anything in this process opens the session bus or asks a keyring.
    QVERIFY(session_.start());
    wallet_ = session_.wallet;
    secretService_ = session_.secretService;
    qputenv("XDG_CONFIG_DIRS",
            (systemConfig_.filePath(QStringLiteral("xdg1")) + u':' + systemConfig_.filePath(QStringLiteral("xdg2")))
                .toLocal8Bit());
  }
  void cleanupTestCase() { session_.stop(); }
  void init() {
    wallet_->forgetCalls();
    secretService_->forgetCalls();
    wallet_->name = StandInKWallet::Name::wallet;
    wallet_->enabled = true;
    for (const QString& file : {kwalletrc(), systemKWalletrc(1), systemKWalletrc(2)}) QFile::remove(file);
  }
  // Whatever the wallet said, the Secret Service beside it is not asked.
  void cleanup() {
    if (!secretService_) return;
    QVERIFY(StandInSecretService::flush());
    QVERIFY2(secretService_->calls().isEmpty(), qPrintable(secretService_->calls().join(u' ')));
  }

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
    QTest::addColumn<QByteArray>("settings");  // the user's kwalletrc
    QTest::addColumn<QByteArray>("system");    // the one in the first system folder
    QTest::addColumn<QByteArray>("lower");     // the one in the second
    QTest::addColumn<OSStatus>("status");
    const int wallet = int(StandInKWallet::Name::wallet);
    const QByteArray prompts = "[Wallet]\nEnabled=true\nPrompt on Open=true\n";
    const QByteArray doesNotPrompt = "[Wallet]\nPrompt on Open=false\n";
    const QByteArray allowed = "[Auto Allow]\nkdewallet=Other App,com.kelvo.test\n";
    const auto row = [&](const char* name, int walletName, bool enabled, bool open, const QByteArray& settings,
                         OSStatus status, const QByteArray& system = {}, const QByteArray& lower = {}) {
      QTest::newRow(name) << walletName << enabled << open << settings << system << lower << status;
    };
    row("no wallet name", int(StandInKWallet::Name::empty), true, true, {}, KeychainStatus::ioError);
    row("error reply", int(StandInKWallet::Name::error), true, true, {}, KeychainStatus::ioError);
    row("turned off", wallet, false, false, {}, KeychainStatus::notAvailable);
    row("closed", wallet, true, false, {}, KeychainStatus::interactionNotAllowed);
    row("prompt on open", wallet, true, true, prompts, KeychainStatus::interactionNotAllowed);
    row("prompt on open, another application allowed", wallet, true, true,
        prompts + "[Auto Allow]\nkdewallet=Other App\n", KeychainStatus::interactionNotAllowed);
    row("prompt on open, allowed", wallet, true, true, prompts + allowed, KeychainStatus::itemNotFound);
    row("open", wallet, true, true, {}, KeychainStatus::itemNotFound);
    row("open, prompt on open off", wallet, true, true, doesNotPrompt, KeychainStatus::itemNotFound);
    // kwalletd reads the system's files too, the user's over them unless they lock a setting.
    row("prompt on open system-wide", wallet, true, true, {}, KeychainStatus::interactionNotAllowed, prompts);
    row("prompt on open system-wide, allowed by the user", wallet, true, true, allowed, KeychainStatus::itemNotFound,
        prompts);
    row("prompt on open system-wide, off for the user", wallet, true, true, doesNotPrompt,
        KeychainStatus::itemNotFound, prompts);
    row("prompt on open system-wide, undone by the user", wallet, true, true, "[Wallet]\nPrompt on Open[$d]\n",
        KeychainStatus::itemNotFound, prompts);
    row("prompt on open locked system-wide, off for the user", wallet, true, true, doesNotPrompt,
        KeychainStatus::interactionNotAllowed, "[Wallet]\nPrompt on Open[$i]=true\n");
    row("wallet settings locked system-wide, off for the user", wallet, true, true, doesNotPrompt,
        KeychainStatus::interactionNotAllowed, "[Wallet][$i]\nPrompt on Open=true\n");
    row("system file locked, off for the user", wallet, true, true, doesNotPrompt,
        KeychainStatus::interactionNotAllowed, "[$i]\n" + prompts);
    row("a locked group of the system's leaves the rest to the user", wallet, true, true, prompts + allowed,
        KeychainStatus::itemNotFound, "[Wallet][$i]\nPrompt on Open=true\n");
    row("first system folder over the second", wallet, true, true, {}, KeychainStatus::interactionNotAllowed, prompts,
        doesNotPrompt);
    row("first system folder over the second, which prompts", wallet, true, true, {}, KeychainStatus::itemNotFound,
        doesNotPrompt, prompts);
    row("locked in the second system folder", wallet, true, true, doesNotPrompt,
        KeychainStatus::interactionNotAllowed, doesNotPrompt, "[Wallet]\nPrompt on Open[$i]=true\n");
  }
  void onlyAnOpenWalletThatAsksNothingIsUsed() {
    QFETCH(int, name);
    QFETCH(bool, enabled);
    QFETCH(bool, open);
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, system);
    QFETCH(QByteArray, lower);
    QFETCH(OSStatus, status);
    wallet_->name = StandInKWallet::Name(name);
    wallet_->enabled = enabled;
    wallet_->walletOpen = open;
    if (!settings.isEmpty()) QVERIFY(writeFile(kwalletrc(), settings));
    if (!system.isEmpty()) QVERIFY(writeFile(systemKWalletrc(1), system));
    if (!lower.isEmpty()) QVERIFY(writeFile(systemKWalletrc(2), lower));
    const KeychainReadResult read = Keychain::shared().copyMatching(kService, QStringLiteral("absent"));
    QCOMPARE(read.status, status);
    const bool goesThrough = status == KeychainStatus::itemNotFound;
    QVERIFY2(wallet_->calls().contains(u"open") == goesThrough, qPrintable(wallet_->calls().join(u' ')));
  }

  // A label is the Secret Service's: a write into the wallet leaves it alone.
  void labelledWriteAsksNothingOfTheSecretService_data() {
    QTest::addColumn<bool>("async");
    QTest::newRow("sync") << false;
    QTest::newRow("async") << true;
  }
  void labelledWriteAsksNothingOfTheSecretService() {
    QFETCH(bool, async);
    wallet_->walletOpen = true;
    Keychain& live = Keychain::shared();
    const QString account = QStringLiteral("labelled");
    const KeychainItemText text{QStringLiteral("Kelvo test item"), QStringLiteral("What the item is for")};
    std::optional<OSStatus> added;
    if (async) live.addAsync(kService, account, "secret", [&](OSStatus status) { added = status; }, text);
    else added = live.add(kService, account, "secret", text);
    QTRY_VERIFY(added.has_value());
    QCOMPARE(*added, KeychainStatus::success);
    QVERIFY(wallet_->holds(kService, account));
    // Whatever the write set going runs on the keychain's thread before this call.
    QCOMPARE(live.remove(kService, account), KeychainStatus::success);
    // cleanup() checks the Secret Service.
  }
};

QTEST_GUILESS_MAIN(KWalletTest)
#include "tst_kwallet.moc"
