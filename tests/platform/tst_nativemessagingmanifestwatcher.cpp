// The host manifests written while the program runs: a browser whose folder is
// made after the start (its first run, or one installed since) gets its
// manifest once the folder's changes settle, or at once when a session's start
// asks whether websites can be blocked. Under a temporary configuration home;
// the watch is real, its settling time is the test's clock.
#include "platform/fake/FakeBrowserInstallations.h"
#include "platform/linux/NativeMessagingManifestWatcher.h"
#include "platform/linux/NativeMessagingManifests.h"
#include "support/WebsiteBlockerFixture.h"
#include "wiring/WebsiteBlockerSessionAdapter.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kHost = QStringLiteral("/usr/lib/kelvo/kelvo-browser-host");

struct Home {
  QTemporaryDir dir;
  FakeBrowserInstallations installations;
  ManualClock clock;
  std::unique_ptr<NativeMessagingManifestWatcher> watcher;

  QString configHome() const { return dir.filePath(QStringLiteral(".config")); }

  void start() {
    installations.install(QStringLiteral("org.chromium.Chromium"));
    installations.install(QStringLiteral("com.brave.Browser"));
    installations.install(QStringLiteral("com.google.Chrome"));
    watcher = std::make_unique<NativeMessagingManifestWatcher>(
        configHome(),
        [this] {
          NativeMessagingManifests::installForInstalledBrowsers(installations, kHost, configHome(), true);
        },
        clock);
  }

  QString manifest(const QString& bundleID) const {
    return QDir(*NativeMessagingManifests::folder(bundleID, configHome()))
        .filePath(NativeMessagingManifests::manifestFileName());
  }
  QString hostIn(const QString& bundleID) const {
    QFile file(manifest(bundleID));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("path")).toString();
  }
};

}  // namespace

class TestNativeMessagingManifestWatcher : public QObject {
  Q_OBJECT

 private slots:
  // Each step makes folders below the home while the watch runs (the first
  // with the configuration home there or not); the manifest of the browser
  // named is there once the changes settled, and not before.
  void aBrowserFolderMadeAfterTheStartGetsItsManifest_data() {
    QTest::addColumn<bool>("configHomeAtStart");
    QTest::addColumn<QStringList>("steps");  // folders made, one step each, below the configuration home
    QTest::addColumn<QString>("bundleID");
    QTest::newRow("a fresh home: Chromium's first run makes the configuration home too")
        << false << QStringList{"chromium/Default"} << "org.chromium.Chromium";
    QTest::newRow("Chromium's first run") << true << QStringList{"chromium"} << "org.chromium.Chromium";
    QTest::newRow("Brave: the maker's folder, then the browser's")
        << true << QStringList{"BraveSoftware", "BraveSoftware/Brave-Browser"} << "com.brave.Browser";
    QTest::newRow("Chrome after Chromium had its manifest")
        << true << QStringList{"chromium", "google-chrome"} << "com.google.Chrome";
  }
  void aBrowserFolderMadeAfterTheStartGetsItsManifest() {
    QFETCH(bool, configHomeAtStart);
    QFETCH(QStringList, steps);
    QFETCH(QString, bundleID);
    Home home;
    if (configHomeAtStart) QVERIFY(QDir().mkpath(home.configHome()));
    home.start();
    QVERIFY(!home.watcher->isPending());
    for (const QString& step : steps) {
      QVERIFY(QDir().mkpath(QDir(home.configHome()).filePath(step)));
      QTRY_VERIFY_WITH_TIMEOUT(home.watcher->isPending(), 5000);
      home.clock.advance(NativeMessagingManifestWatcher::kSettleSeconds - 0.1);
      QVERIFY(home.watcher->isPending());
      home.clock.advance(0.1);
      QVERIFY(!home.watcher->isPending());
    }
    QCOMPARE(home.hostIn(bundleID), kHost);
    // Brave's folder was never made but in its own row.
    if (bundleID != QLatin1String("com.brave.Browser")) QVERIFY(!QFileInfo::exists(home.dir.filePath(".config/BraveSoftware")));
  }

  // A manifest removed while the program runs is written again.
  void aRemovedManifestIsWrittenAgain() {
    Home home;
    QVERIFY(QDir().mkpath(home.configHome() + "/chromium"));
    home.start();
    home.watcher->installNow();
    QCOMPARE(home.hostIn("org.chromium.Chromium"), kHost);
    QVERIFY(home.watcher->watchedFolders().contains(
        *NativeMessagingManifests::folder("org.chromium.Chromium", home.configHome())));
    QVERIFY(QFile::remove(home.manifest("org.chromium.Chromium")));
    QTRY_VERIFY_WITH_TIMEOUT(home.watcher->isPending(), 5000);
    home.clock.advance(NativeMessagingManifestWatcher::kSettleSeconds);
    QCOMPARE(home.hostIn("org.chromium.Chromium"), kHost);
  }

  // A session's start asks the blocker whether websites can be blocked; the
  // program's watcher writes the manifests first, without waiting for the
  // folder's changes to settle.
  void aSessionsReadinessCheckWritesTheManifestFirst() {
    Home home;
    QVERIFY(QDir().mkpath(home.configHome()));
    home.start();
    NativeMessagingManifestWatcher::setRunning(home.watcher.get());
    QVERIFY(QDir().mkpath(home.configHome() + "/chromium"));
    WebsiteBlockerTest::Fixture blocker;
    WebsiteBlockerSessionAdapter adapter(*blocker.blocker);
    (void)adapter.startReadiness({QStringLiteral("news.example")}, false);
    QCOMPARE(home.hostIn("org.chromium.Chromium"), kHost);
    QVERIFY(!home.watcher->isPending());
    home.watcher.reset();
    QCOMPARE(NativeMessagingManifestWatcher::running(), nullptr);
  }
};

QTEST_GUILESS_MAIN(TestNativeMessagingManifestWatcher)
#include "tst_nativemessagingmanifestwatcher.moc"
