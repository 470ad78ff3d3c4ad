// The extension as the package installs it, and Debian's Chromium started the
// way a user starts it. The browser component installed into a temporary root
// is laid over /usr/share in a throw-away mount namespace; there Debian's
// launcher (/usr/bin/chromium, whose /etc/chromium.d/extensions hands every
// entry of /usr/share/chromium/extensions to the browser as an unpacked
// extension folder) shows the browser on a throw-away X display, with a fresh
// profile and again on that profile. Each time the extension connects to the
// real host, and no start shows an extension error.
// Needs root (for the namespace), unshare, Xvfb, openbox and Debian's chromium.
#include "platform/BrowserExtensionProtocol.h"
#include "support/BuiltPaths.h"
#include "support/ChromiumExtensionRig.h"
#include "support/X11TestDesktop.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <unistd.h>

using namespace ChromiumExtensionRig;

namespace {

const QString kLauncher = QStringLiteral("/usr/bin/chromium");
const QString kErrorWindow = QStringLiteral("Error Loading Extension");

// The id a manifest's key gives: the first 16 bytes of the key's SHA-256, written with the letters a-p.
QString idOfKey(const QString& base64Key) {
  QString id;
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromBase64(base64Key.toLatin1()), QCryptographicHash::Sha256);
  for (const char digit : digest.toHex().left(32)) id += QChar(u'a' + QByteArray(1, digit).toInt(nullptr, 16));
  return id;
}

}  // namespace

class TestExtensionPackage : public QObject {
  Q_OBJECT

  QTemporaryDir root_;

  QString installed(const QString& path) const { return root_.path() + path; }

 private slots:
  void initTestCase() {
    if (!QFileInfo(kLauncher).isExecutable()) QSKIP("Debian's chromium is not installed (scripts/deps.sh installs it)");
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
      QSKIP("laying the package over /usr/share needs root and unshare");
    if (const QString missing = X11TestDesktop::missingPrograms(); !missing.isEmpty()) QSKIP(qPrintable(missing));
    QVERIFY(root_.isValid());
    // What the package holds of the browser part, put where dpkg would, below a temporary root.
    QProcess install;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DESTDIR"), root_.path());
    install.setProcessEnvironment(environment);
    install.start(QStringLiteral(KELVO_CMAKE_COMMAND),
                  {QStringLiteral("--install"), BuiltPaths::resolve(KELVO_BUILD_DIR), QStringLiteral("--prefix"),
                   QStringLiteral("/usr"), QStringLiteral("--component"), QStringLiteral("browser")});
    QVERIFY(install.waitForFinished(60000));
    QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
  }

  void thePackageOffersTheExtensionToEachBrowser() {
    const QString id = BrowserExtensionProtocol::extensionID();
    for (const char* browser : {"google-chrome", "microsoft-edge", "vivaldi"}) {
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

    // Debian's launcher loads every entry of Chromium's folder as an unpacked
    // extension: the package's one entry is the extension, with the id its key gives.
    const QDir chromium(installed(QStringLiteral("/usr/share/chromium/extensions")));
    QCOMPARE(chromium.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden),
             QStringList{QStringLiteral("kelvo")});
    QFile manifest(chromium.filePath(QStringLiteral("kelvo/manifest.json")));
    QVERIFY(manifest.open(QIODevice::ReadOnly));
    QCOMPARE(idOfKey(QJsonDocument::fromJson(manifest.readAll()).object().value("key").toString()), id);
  }

  void chromiumAddsTheInstalledExtensionAtEveryStart() {
    X11TestDesktop desktop{QString()};
    QVERIFY(desktop.startServer());
    QVERIFY(desktop.startWindowManager());
    Browser browser;
    QVERIFY(browser.prepare());
    browser.loadUnpacked = false;
    browser.program = kLauncher;
    browser.display = desktop.display();
    browser.hostPath = installed(QStringLiteral("/usr/bin/kelvo-browser-host"));
    // The browser sees the root's /usr/share over the system's, in a mount namespace of its own.
    browser.launcher = {QStringLiteral("unshare"), QStringLiteral("--mount"), QStringLiteral("--propagation"),
                        QStringLiteral("private"), QStringLiteral("--"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                        QStringLiteral("mount -t overlay overlay -o \"lowerdir=$0/usr/share:/usr/share\" /usr/share "
                                       "&& exec \"$@\""),
                        root_.path()};
    const auto errorShown = [&] {
      return desktop.windowTitles().contains(kErrorWindow) || browser.output().contains("Failed to load extension");
    };
    for (const char* run : {"first-start", "later-start"}) {
      const QString tab = browser.pages.url(QStringLiteral("allowed.test"), QStringLiteral("/package-") + run);
      QVERIFY(browser.start({tab}));
      // Connected, or an error shown, or the browser gone: whichever comes first.
      QTRY_VERIFY_WITH_TIMEOUT(browser.bridge->isConnected(kChromium) || errorShown() ||
                                   browser.process->state() == QProcess::NotRunning,
                               40000);
      QVERIFY2(!desktop.windowTitles().contains(kErrorWindow), run);
      QVERIFY2(browser.bridge->isConnected(kChromium), browser.output().right(3000).constData());
      // The extension answers through the host; by now the browser's window shows the tab.
      QTRY_VERIFY2_WITH_TIMEOUT(browser.urlContaining(tab), run, 20000);
      QVERIFY2(!desktop.windowTitles().contains(kErrorWindow), run);
      QVERIFY2(!browser.output().contains("Failed to load extension"), browser.output().right(3000).constData());
      browser.stop();
      QTRY_VERIFY_WITH_TIMEOUT(!browser.bridge->isConnected(kChromium), 10000);
    }
  }
};

QTEST_MAIN(TestExtensionPackage)
#include "tst_extensionpackage.moc"
