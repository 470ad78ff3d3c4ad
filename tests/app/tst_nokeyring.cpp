// A desktop without a keyring: a session bus of its own on which no Secret
// Service runs, the live keychain over it, the account service over a
// loopback backend and the shell's launch. No launch opens Settings, an
// account and a sign-in work for the run, the account page says once why the
// sign-in is not remembered, and no token is written to any file.
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include "../account/LoopbackBackend.h"
#include "ShellFixture.h"
#include "account/KelvoSupabaseService.h"
#include "platform/linux/SqliteUserDefaults.h"
#include "platform/linux/freedesktop/SecretServiceKeychain.h"
#include "support/PrivateSessionBus.h"
#include "ui/settings/SettingsViewModel.h"

namespace {
QByteArray tokens(const char* access, const char* refresh, const char* user, const char* email) {
  QJsonObject u{{QStringLiteral("id"), QString::fromLatin1(user)}};
  if (email) u.insert(QStringLiteral("email"), QString::fromLatin1(email));
  return QJsonDocument(QJsonObject{{QStringLiteral("access_token"), QString::fromLatin1(access)},
                                   {QStringLiteral("refresh_token"), QString::fromLatin1(refresh)},
                                   {QStringLiteral("expires_in"), 3600},
                                   {QStringLiteral("user"), u}})
      .toJson(QJsonDocument::Compact);
}

// Every file under `root` whose bytes contain `needle`.
QStringList filesContaining(const QString& root, const QByteArray& needle) {
  QStringList found;
  QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle)) found << file.fileName();
  }
  return found;
}
}  // namespace

class TestNoKeyring : public QObject {
  Q_OBJECT

  PrivateSessionBus bus_;
  QTemporaryDir home_;

  // One launch of the program's account side: the live keychain, stored
  // settings in a file under the temporary home, the loopback backend.
  struct Launch {
    SecretServiceKeychain live{1500};
    KelvoSystemSessionKeychain keychain{live};
    std::unique_ptr<KelvoSupabaseService> service;
    Launch(UserDefaults& defaults, Clock& clock, LoopbackBackend& backend) {
      service = std::make_unique<KelvoSupabaseService>(KelvoSupabaseService::Dependencies{
          std::make_shared<KelvoSupabaseSessionStore>(keychain, defaults),
          std::make_shared<KelvoAccountFactsKeychainStore>(QStringLiteral("production.test"), keychain),
          [&backend] { return std::optional(KelvoSupabaseConfig{backend.url(), QStringLiteral("pk-test")}); },
          defaults, clock, [] { return false; }, [](const KelvoSignInPrompt&) {}});
      service->requester().setAllowsPlainHttpToLoopbackForTesting(true);
    }
  };

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    if (!PrivateSessionBus::isAvailable()) QSKIP("dbus-daemon is needed");
    QVERIFY(bus_.start());
    // Before anything in this process opens the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().toUtf8());
    qputenv("HOME", home_.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home_.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home_.filePath(QStringLiteral("data")).toLocal8Bit());
  }
  void cleanupTestCase() { bus_.stop(); }

  void threeLaunchesAndASignInWithoutAKeyring() {
    LoopbackBackend backend;
    ManualClock clock;
    ShellFixture shell;
    shell.completeOnboarding();
    const QString settingsFile = home_.filePath(QStringLiteral("data/kelvo/settings.sqlite"));
    QVERIFY(QDir().mkpath(QFileInfo(settingsFile).path()));

    for (int run = 1; run <= 3; ++run) {
      SqliteUserDefaults defaults(settingsFile, clock);
      Launch launch(defaults, clock, backend);
      KelvoSupabaseService& service = *launch.service;
      if (run == 1)
        backend.answer(QStringLiteral("POST /auth/v1/signup"), 200, tokens("anon-access", "anon-refresh", "anon", nullptr));

      auto services = shell.services();
      services.restoreAccountSession = [&service](std::function<void(bool)> done) {
        service.restoreSession(std::move(done));
      };
      services.resolveMissingAccountSession = [&service](bool completed) {
        return service.resolveMissingSessionAtLaunch(completed);
      };
      services.hasStoredSignInReadFailure = [&service] { return service.storedSignInReadFailure().has_value(); };
      auto delegate = std::make_unique<AppDelegate>(AppDelegate::Dependencies{
          shell.defaults, shell.center, shell.clock, shell.tour,
          [](const QString&) -> std::optional<QString> { return std::nullopt; }, services, QStringLiteral("Kelvo")});
      delegate->applicationDidFinishLaunching();

      // Not damage: no read failure, no Settings page, the main window as usual.
      QTRY_VERIFY_WITH_TIMEOUT(service.isKeychainMissing(), 10000);
      QVERIFY2(!service.storedSignInReadFailure(), qPrintable(QStringLiteral("launch %1").arg(run)));
      QVERIFY(delegate->mainWindowController());
      QCOMPARE(delegate->mainWindowController()->navigationModel().tab(), KelvoAppNavigationModel::focus);
      // The first-run account is made, for this run.
      QTRY_VERIFY_WITH_TIMEOUT(service.isAuthenticated(), 10000);
      QCOMPARE(backend.count(QStringLiteral("POST /auth/v1/signup")), run);
      QVERIFY(!service.accountlessSaveFailed());

      if (run == 3) {
        backend.answer(QStringLiteral("POST /auth/v1/token?grant_type=password"), 200,
                       tokens("signed-in-access", "signed-in-refresh", "user-1", "ann@example.com"));
        auto signIn = service.signIn(QStringLiteral("ann@example.com"), QStringLiteral("password"));
        QTRY_VERIFY_WITH_TIMEOUT(signIn.isFinished(), 10000);
        QVERIFY(signIn.result().ok());
        QCOMPARE(service.session()->email(), QStringLiteral("ann@example.com"));

        // The account page: signed in, and the one sentence on why it is not remembered.
        SettingsServices settings;
        settings.account = [&service] { return SettingsAccountFacts::of(service); };
        SettingsViewModel page(settings);
        QCOMPARE(page.accountStatusLine(), QStringLiteral("Signed in as ann@example.com"));
        QCOMPARE(page.accountStorageNote(), SettingsViewModel::kSignInNotRememberedNote);
        QVERIFY(!page.showsReadFailureCard());
      }
      delegate->applicationWillTerminate();
    }
    // Nothing of any token in any file under the home (settings included).
    for (const QByteArray token : {QByteArray("anon-access"), QByteArray("anon-refresh"),
                                   QByteArray("signed-in-access"), QByteArray("signed-in-refresh")})
      QCOMPARE(filesContaining(home_.path(), token), QStringList());
  }
};

QTEST_MAIN(TestNoKeyring)
#include "tst_nokeyring.moc"
