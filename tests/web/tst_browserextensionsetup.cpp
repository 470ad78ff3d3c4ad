// How a user adds the program's extension on this machine, read from real
// folders: the package's offer in each browser's folder, the unpacked folder
// beside the program, the browser started from its desktop entry with its
// extensions page's address copied, and a runtime folder that is not private, which the browser row and
// the start refusal both name.
#include "platform/BrowserExtensionProtocol.h"
#include "platform/linux/BrowserExtensionSetup.h"
#include "support/PermissionsFakes.h"
#include "support/WebsiteBlockerFixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kChromium = QStringLiteral("org.chromium.Chromium");
const QString kBrave = QStringLiteral("com.brave.Browser");

bool writeFile(const QString& path, const QByteArray& contents) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// A folder of the given mode inside a temporary folder.
QString folderWithMode(const QTemporaryDir& dir, const QString& name, QFile::Permissions mode) {
  const QString path = dir.filePath(name);
  QDir().mkpath(path);
  QFile::setPermissions(path, mode);
  return path;
}

constexpr QFile::Permissions kPrivate = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kOpen = kPrivate | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

// Sets XDG_RUNTIME_DIR for one test and puts the old value back.
struct RuntimeFolder {
  QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
  explicit RuntimeFolder(const QString& path) { qputenv("XDG_RUNTIME_DIR", path.toLocal8Bit()); }
  ~RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", saved); }
};

}  // namespace

class TestBrowserExtensionSetup : public QObject {
  Q_OBJECT

 private slots:
  void thePackagesOfferIsInTheBrowsersFolder_data() {
    QTest::addColumn<QString>("bundleID");
    QTest::addColumn<QString>("file");  // written below the share folder; empty: none
    QTest::addColumn<bool>("offered");
    const QString ours = BrowserExtensionProtocol::extensionID() + QStringLiteral(".json");
    // Debian's launcher loads each entry of Chromium's folder as an unpacked extension.
    QTest::newRow("chromium, unpacked folder") << kChromium << "chromium/extensions/kelvo/manifest.json" << true;
    QTest::newRow("chromium, preference file") << kChromium << "chromium/extensions/" + ours << false;
    QTest::newRow("chrome, ours") << "com.google.Chrome" << "google-chrome/extensions/" + ours << true;
    QTest::newRow("vivaldi, ours") << "com.vivaldi.Vivaldi" << "vivaldi/extensions/" + ours << true;
    QTest::newRow("chrome, unpacked folder") << "com.google.Chrome" << "google-chrome/extensions/kelvo/manifest.json"
                                             << false;
    QTest::newRow("chromium, none") << kChromium << "" << false;
    QTest::newRow("chrome, another extension") << "com.google.Chrome"
                                               << "google-chrome/extensions/abcdefghabcdefghabcdefghabcdefgh.json" << false;
    QTest::newRow("chrome, ours in chromium's folder") << "com.google.Chrome" << "chromium/extensions/" + ours << false;
    // Brave reads no such folder: its users always add the unpacked folder.
    QTest::newRow("brave") << kBrave << "brave/extensions/" + ours << false;
  }
  void thePackagesOfferIsInTheBrowsersFolder() {
    QFETCH(QString, bundleID);
    QFETCH(QString, file);
    QFETCH(bool, offered);
    QTemporaryDir share;
    if (!file.isEmpty()) QVERIFY(writeFile(share.filePath(file), "{}"));
    QCOMPARE(BrowserExtensionSetup::isOfferedByPackage(bundleID, share.path()), offered);
  }

  void theUnpackedFolderIsTheInstalledOneElseTheBuildTrees() {
    QTemporaryDir prefix;
    const QString bin = prefix.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString buildTree = BrowserExtensionSetup::unpackedFolder(bin);
    QVERIFY(buildTree.endsWith(QStringLiteral("/browser-extension")));
    QVERIFY2(QFileInfo::exists(buildTree + QStringLiteral("/manifest.json")), qPrintable(buildTree));
    QVERIFY(writeFile(prefix.filePath(QStringLiteral("share/kelvo/browser-extension/manifest.json")), "{}"));
    QCOMPARE(BrowserExtensionSetup::unpackedFolder(bin), prefix.filePath(QStringLiteral("share/kelvo/browser-extension")));
  }

  // The assembled extension carries the public key that gives the id the program and the host allow.
  void theAssembledExtensionHasTheBuildsIdentity() {
    QFile manifest(BrowserExtensionSetup::unpackedFolder(QStringLiteral("/nonexistent")) + QStringLiteral("/manifest.json"));
    QVERIFY(manifest.open(QIODevice::ReadOnly));
    const QByteArray key =
        QByteArray::fromBase64(QJsonDocument::fromJson(manifest.readAll()).object().value("key").toString().toLatin1());
    QVERIFY(!key.isEmpty());
    QString id;
    for (const char digit : QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32))
      id += QChar(u'a' + QByteArray(1, digit).toInt(nullptr, 16));
    QCOMPARE(id, BrowserExtensionProtocol::extensionID());
    QCOMPARE(BrowserExtensionProtocol::extensionOrigin(), "chrome-extension://" + id + "/");
  }

  // A browser given its extensions page's address on the command line opens a
  // new tab instead: the address goes to the clipboard, and the browser is
  // started plainly, its address bar ready for it.
  void theBrowserStartsFromItsDesktopEntryWithThePagesAddressCopied_data() {
    QTest::addColumn<QByteArray>("exec");
    QTest::addColumn<QStringList>("started");  // program and arguments; empty: nothing started
    QTest::newRow("field code") << QByteArray("/usr/bin/chromium %U") << QStringList{"/usr/bin/chromium"};
    QTest::newRow("own arguments kept") << QByteArray("/usr/bin/brave-browser-stable --incognito %U")
                                        << QStringList{"/usr/bin/brave-browser-stable", "--incognito"};
    QTest::newRow("no shell: a ; is an argument") << QByteArray("/usr/bin/chromium ; rm")
                                                  << QStringList{"/usr/bin/chromium", ";", "rm"};
    QTest::newRow("malformed") << QByteArray("/usr/bin/chromium \"open") << QStringList{};
    QTest::newRow("program not found") << QByteArray("no-such-browser-anywhere %U") << QStringList{};
  }
  void theBrowserStartsFromItsDesktopEntryWithThePagesAddressCopied() {
    QFETCH(QByteArray, exec);
    QFETCH(QStringList, started);
    QTemporaryDir dir;
    const QString entry = dir.filePath(QStringLiteral("browser.desktop"));
    QVERIFY(writeFile(entry, "[Desktop Entry]\nType=Application\nName=Browser\nExec=" + exec + "\n"));
    QStringList seen;
    QStringList copied;
    const bool ok = BrowserExtensionSetup::openExtensionsPage(
        entry,
        [&seen](const QString& program, const QStringList& args) {
          seen = QStringList{program} + args;
          return true;
        },
        [&copied](const QString& text) { copied << text; });
    QCOMPARE(ok, !started.isEmpty());
    QCOMPARE(seen, started);
    // Copied even where the browser cannot be started: the user may have it open.
    QCOMPARE(copied, QStringList{"chrome://extensions/"});
  }

  void aRuntimeFolderMustBePrivate_data() {
    QTest::addColumn<int>("mode");  // -1: no folder
    QTest::addColumn<QString>("problem");
    QTest::newRow("private") << int(kPrivate) << "";
    QTest::newRow("readable by all") << int(kOpen) << "0755";
    QTest::newRow("readable by the group") << int(kPrivate | QFile::ReadGroup | QFile::ExeGroup) << "0750";
    QTest::newRow("missing") << -1 << "";
  }
  void aRuntimeFolderMustBePrivate() {
    QFETCH(int, mode);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString folder = mode < 0 ? dir.filePath(QStringLiteral("gone"))
                                    : folderWithMode(dir, QStringLiteral("runtime"), QFile::Permissions(mode));
    const auto found = BrowserExtensionSetup::runtimeFolderProblem(folder);
    QCOMPARE(found.has_value(), !problem.isEmpty());
    if (found) QCOMPARE(*found, (RuntimeFolderProblem{folder, problem}));
  }

  // The live answers, as the program reads them: the browser row and the
  // start refusal both say which folder is wrong and how.
  void anOpenRuntimeFolderIsNamedOnTheRowAndInTheRefusal() {
    QTemporaryDir dir;
    const QString folder = folderWithMode(dir, QStringLiteral("runtime"), kOpen);
    RuntimeFolder runtime(folder);
    const QString named = QStringLiteral("The runtime folder ") + folder + QStringLiteral(" has mode 0755");

    PermissionsFakes fakes;
    PermissionsManager manager(fakes.collaborators({}));
    const auto chromium = *PermissionsManager::supportedAutomationBrowser(kChromium);
    for (const auto& status : {AutomationPermissionStatus::notRunning(), AutomationPermissionStatus::unknown(-1712)}) {
      const BrowserAccessRowGuide guide = manager.browserAccessRowGuide({chromium, status});
      QVERIFY2(guide.message.startsWith(named), qPrintable(guide.message));
      QVERIFY(guide.extensionFolder.isEmpty());  // no step in the browser helps now
    }

    WebsiteBlockerTest::Fixture f;
    f.runtimeFolder = &BrowserExtensionGuide::liveRuntimeFolderProblem;
    f.setPermission(WebsiteBlockerTest::kChrome, AutomationPermissionStatus::notDetermined());
    f.setPermission(WebsiteBlockerTest::kSafari, AutomationPermissionStatus::notDetermined());
    const auto refusal = f.blocker->startReadiness({"example.com"}, false);
    QCOMPARE(refusal.kind, WebsiteBlocker::StartReadiness::Kind::unavailable);
    QVERIFY2(refusal.message.contains(named), qPrintable(refusal.message));

    // Private again: the row goes back to the browser's own step.
    QFile::setPermissions(folder, kPrivate);
    const BrowserAccessRowGuide guide = manager.browserAccessRowGuide({chromium, AutomationPermissionStatus::unknown(-1712)});
    QVERIFY2(!guide.message.contains(folder), qPrintable(guide.message));
  }
};

QTEST_GUILESS_MAIN(TestBrowserExtensionSetup)
#include "tst_browserextensionsetup.moc"
