// The extension as the package installs it: the browser component installed
// into a temporary root names the packed extension in Chromium's folder for
// extensions of installed software; that root laid over /usr/share in a
// throw-away mount namespace, a real headless Chromium with a fresh profile
// and no --load-extension adds the extension and it connects to the real host.
// Needs root (for the namespace), unshare and Debian's chromium.
#include "platform/BrowserExtensionProtocol.h"
#include "support/ChromiumExtensionRig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <unistd.h>

using namespace ChromiumExtensionRig;

class TestExtensionPackage : public QObject {
  Q_OBJECT

  QTemporaryDir root_;

  QString installed(const QString& path) const { return root_.path() + path; }

 private slots:
  void initTestCase() {
    if (Browser::chromium().isEmpty()) QSKIP("chromium is not installed (scripts/deps.sh installs it)");
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
      QSKIP("laying the package over /usr/share needs root and unshare");
    QVERIFY(root_.isValid());
    // What the package holds of the browser part, put where dpkg would, below a temporary root.
    QProcess install;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DESTDIR"), root_.path());
    install.setProcessEnvironment(environment);
    install.start(QStringLiteral(KELVO_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(KELVO_BUILD_DIR), QStringLiteral("--prefix"),
                   QStringLiteral("/usr"), QStringLiteral("--component"), QStringLiteral("browser")});
    QVERIFY(install.waitForFinished(60000));
    QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
  }

  void thePackageNamesThePackedExtensionToEachBrowser() {
    const QString id = BrowserExtensionProtocol::extensionID();
    for (const char* browser : {"chromium", "google-chrome", "microsoft-edge", "vivaldi"}) {
      QFile file(installed(QStringLiteral("/usr/share/%1/extensions/%2.json").arg(QLatin1String(browser), id)));
      QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
      const QJsonObject preference = QJsonDocument::fromJson(file.readAll()).object();
      QCOMPARE(preference.value("external_crx").toString(), QStringLiteral("/usr/share/kelvo/kelvo.crx"));
      QCOMPARE(preference.value("external_version").toString(), QStringLiteral(KELVO_EXTENSION_VERSION));
    }
    QFile crx(installed(QStringLiteral("/usr/share/kelvo/kelvo.crx")));
    QVERIFY(crx.open(QIODevice::ReadOnly));
    QCOMPARE(crx.read(8), QByteArray("Cr24\x03\x00\x00\x00", 8));
    QVERIFY(QFileInfo::exists(installed(QStringLiteral("/usr/share/kelvo/browser-extension/manifest.json"))));
    QVERIFY(QFileInfo(installed(QStringLiteral("/usr/bin/kelvo-browser-host"))).isExecutable());
  }

  void chromiumAddsTheInstalledExtensionAndItConnects() {
    Browser browser;
    QVERIFY(browser.prepare());
    browser.loadUnpacked = false;
    browser.hostPath = installed(QStringLiteral("/usr/bin/kelvo-browser-host"));
    // The browser sees the root's /usr/share over the system's, in a mount namespace of its own.
    browser.launcher = {QStringLiteral("unshare"), QStringLiteral("--mount"), QStringLiteral("--propagation"),
                        QStringLiteral("private"), QStringLiteral("--"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                        QStringLiteral("mount -t overlay overlay -o \"lowerdir=$0/usr/share:/usr/share\" /usr/share "
                                       "&& exec \"$@\""),
                        root_.path()};
    const QString tab = browser.pages.url(QStringLiteral("allowed.test"), QStringLiteral("/package"));
    QVERIFY(browser.start({tab}));
    QElapsedTimer waited;
    waited.start();
    while (!browser.bridge->isConnected(kChromium) && waited.elapsed() < 40000 &&
           browser.process->state() != QProcess::NotRunning)
      QTest::qWait(50);
    QFile log(browser.dir.filePath(QStringLiteral("chromium.log")));
    log.open(QIODevice::ReadOnly);
    QVERIFY2(browser.bridge->isConnected(kChromium), log.readAll().right(3000).constData());
    // Added from the package (a packed copy in the profile), and it answers through the host.
    QVERIFY(QFileInfo(browser.dir.filePath(QStringLiteral("profile/Default/Extensions/") +
                                           BrowserExtensionProtocol::extensionID()))
                .isDir());
    QElapsedTimer listed;
    listed.start();
    while (!browser.urlContaining(QStringLiteral("/package")) && listed.elapsed() < 20000) QTest::qWait(50);
    QVERIFY(browser.urlContaining(QStringLiteral("/package")));
    browser.stop();
  }
};

QTEST_MAIN(TestExtensionPackage)
#include "tst_extensionpackage.moc"
