// Profile discovery over folder trees, and the Linux data-folder table.
#include "platform/LinuxBrowserDataFolders.h"
#include "suggestions/BrowserHistoryProfileDiscovery.h"
#include "support/Unprivileged.h"

#include <QTemporaryDir>
#include <QTest>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using B = BrowserHistoryBrowser;
using E = BrowserHistoryReadError;
namespace D = BrowserHistoryProfileDiscovery;

Q_DECLARE_METATYPE(BrowserHistoryReadError)

namespace {

// Makes the folders and files named, relative to root; names ending in "/" are folders.
void makeTree(const QString& root, const QStringList& items) {
  // Parent folders are made as needed, so items can come in any order. A name without the final
  // slash becomes a file, which lets a test put a file where discovery might expect a folder.
  for (const QString& item : items) {
    const QString path = QDir(root).filePath(item);
    if (item.endsWith(u'/')) {
      QDir().mkpath(path);
    } else {
      QDir().mkpath(QFileInfo(path).path());
      QFile f(path);
      // Opening for writing is what creates the file, and it stays empty. Discovery therefore has
      // to accept a history database by its presence, not by its contents.
      f.open(QIODevice::WriteOnly);
    }
  }
}

QStringList identifiers(const BrowserHistoryDiscoveryResult& r) {
  QStringList out;
  for (const auto& p : r.profiles) out.append(p.identifier);
  return out;
}

}  // namespace

// The slots share one temporary folder, removed with the test object and not emptied between them.
// Each slot therefore needs its own tree name, and slots with data rows put the row's tag in it,
// or files left by one case would show up in another.
class TestProfileDiscovery : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;

  // The root is made even for an empty item list, which the "empty folder" row relies on.
  QString tree(const QString& name, const QStringList& items) {
    const QString root = dir_.filePath(name);
    QDir().mkpath(root);
    makeTree(root, items);
    return root;
  }

 private slots:
  void chromiumDataFolder() {
    // Only three entries qualify. The System and Guest folders have names that are not accepted,
    // "Profile 3" holds no History, "Profile 4" is a file, and ".Profile 5" begins with a dot.
    const QString root = tree("Chrome", {"Default/History", "Profile 10/History", "Profile 2/History",
                                         "System Profile/History", "Guest Profile/History", "Profile 3/",
                                         "Profile 4", ".Profile 5/History", "Local State"});
    // The "/./" at the end must be cleaned away, as the profile directory below is compared with a
    // path built from the plain root.
    const auto r = D::profiles(B::chrome, root + "/./", QStringLiteral("/chosen"));
    QVERIFY(r.ok());
    // Profile numbers sort by value, so 2 comes before 10; text order would reverse them.
    QCOMPARE(identifiers(r), QStringList({"Default", "Profile 2", "Profile 10"}));
    const auto& p = r.profiles.at(1);
    QCOMPARE(p.displayName, QStringLiteral("Profile 2"));
    QCOMPARE(p.profileDirectory, root + "/Profile 2");
    QCOMPARE(p.securityScopedAccessPath, std::optional<QString>("/chosen"));
    QCOMPARE(p.browser, B::chrome);
    QVERIFY(p.id().startsWith("chrome:"));
    // Upper-casing the whole id and then putting the prefix back must change nothing, so the part
    // after "chrome:" may hold no lower-case letters.
    QCOMPARE(p.id(), p.id().toUpper().replace("CHROME:", "chrome:"));

    // A second discovery differs only in the selection ids.
    const auto again = D::profiles(B::chrome, root, QStringLiteral("/chosen"));
    QCOMPARE(identifiers(again), identifiers(r));
    // The selection id is new for each discovery and is part of id(), so an id from one scan does
    // not find the same profile in the next. Copying that one field across must make the two
    // profiles equal.
    QVERIFY(again.profiles.first().id() != r.profiles.first().id());
    auto same = again.profiles.first();
    same.selectionID = r.profiles.first().selectionID;
    QCOMPARE(same, r.profiles.first());
  }

  void chromiumChosenFolders_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<int>("error");  // -1: none
    QTest::newRow("profile folder") << "Profile 7" << QStringList{"History"} << "Profile 7" << "Profile 7" << -1;
    // The folder's own name picks the error: one named like a profile lacks its database, while
    // "Data" below is taken as a data folder in which no profiles were found.
    QTest::newRow("profile folder without History")
        << "Profile 3" << QStringList{"Cookies"} << "" << "" << int(E::missingHistoryDatabase);
    // A History file directly inside makes any folder a profile. Its name still serves as the
    // identifier, but the display name is a general one.
    QTest::newRow("other name with History") << "Work" << QStringList{"History"} << "Work" << "Selected profile"
                                             << -1;
    QTest::newRow("data folder without histories")
        << "Data" << QStringList{"Default/", "Profile 1/Cookies"} << "" << "" << int(E::noProfilesFound);
    QTest::newRow("empty folder") << "Empty" << QStringList{} << "" << "" << int(E::noProfilesFound);
  }
  void chromiumChosenFolders() {
    QFETCH(QString, folder);
    QFETCH(QStringList, items);
    QFETCH(QString, identifier);
    QFETCH(QString, displayName);
    QFETCH(int, error);
    // The row's tag goes into a parent folder, so the last path component stays exactly the name
    // that discovery judges.
    const QString root = tree(QStringLiteral("chosen-%1/").arg(QTest::currentDataTag()) + folder, items);
    const auto r = D::profiles(B::brave, root, std::nullopt);
    if (error >= 0) {
      QVERIFY(r.error);
      QCOMPARE(int(*r.error), error);
      QVERIFY(r.profiles.isEmpty());
      return;
    }
    QVERIFY(r.ok());
    QCOMPARE(identifiers(r), QStringList({identifier}));
    QCOMPARE(r.profiles.first().displayName, displayName);
    QCOMPARE(r.profiles.first().profileDirectory, root);
  }

  void folderThatIsNotAFolder() {
    const QString root = tree("files", {"a-file"});
    // A file and a missing path give the same error, so callers cannot tell the two apart by it.
    auto r = D::profiles(B::chrome, root + "/a-file", std::nullopt);
    QCOMPARE(r.error, std::optional<E>(E::profileDirectoryUnavailable));
    r = D::profiles(B::chrome, root + "/missing", std::nullopt);
    QCOMPARE(r.error, std::optional<E>(E::profileDirectoryUnavailable));
  }

  // Folders the user may not read or search: the scan stops with the
  // permission error wherever it meets one.
  void foldersWithoutPermission_data() {
    QTest::addColumn<int>("browser");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("locked");  // the folder whose mode is taken away
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("chosen");
    // On a folder, the execute bit alone lets known names be opened but not listed; the read bit
    // alone lets names be listed, but nothing inside can be reached.
    const int searchOnly = 0100, readOnly = 0400;
    // An empty locked or chosen name stands for the root itself.
    QTest::newRow("data folder that cannot be listed")
        << int(B::chrome) << QStringList{"Default/History"} << "" << searchOnly << "";
    QTest::newRow("chosen folder inside one that cannot be searched")
        << int(B::chrome) << QStringList{"Default/History"} << "" << readOnly << "Default";
    // Default is readable here, yet the scan must fail as a whole and not return a partial list.
    QTest::newRow("profile folder that cannot be searched")
        << int(B::chrome) << QStringList{"Default/History", "Profile 2/History"} << "Profile 2" << readOnly << "";
    QTest::newRow("Safari profiles folder that cannot be listed")
        << int(B::safari) << QStringList{"History.db", "Profiles/0A1B2C3D/History.db"} << "Profiles" << searchOnly
        << "";
  }
  void foldersWithoutPermission() {
    // Mode bits do not stop root, so under that user the locked folders would open and no
    // permission error would come.
    KELVO_RUN_UNPRIVILEGED_IF_ROOT();
    QFETCH(int, browser);
    QFETCH(QStringList, items);
    QFETCH(QString, locked);
    QFETCH(int, mode);
    QFETCH(QString, chosen);
    const QString root = tree(QStringLiteral("locked-%1/").arg(QTest::currentDataTag()) +
                                  (B(browser) == B::safari ? "Safari" : "Chrome"),
                              items);
    const QByteArray lockedPath = QFile::encodeName(QDir(root).filePath(locked));
    QVERIFY(::chmod(lockedPath.constData(), mode_t(mode)) == 0);
    // The mode is given back right after the scan and before the checks, because a failing
    // QCOMPARE leaves the slot at once and the temporary folder could then not be removed.
    const auto r = D::profiles(B(browser), QDir(root).filePath(chosen), std::nullopt);
    ::chmod(lockedPath.constData(), 0700);
    QCOMPARE(r.error, std::optional<E>(E::permissionRequired));
    QVERIFY(r.profiles.isEmpty());
  }

  void safariFolders_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("identifiers");
    QTest::addColumn<QStringList>("names");
    // The database directly in the data folder gives the "default" profile, listed after the one
    // from the Profiles folder. A folder profile shows only the first part of its name:
    // 0A1B2C3D-4E5F becomes "Safari Profile 0A1B2C3D".
    QTest::newRow("data folder") << "Safari" << QStringList({"0A1B2C3D-4E5F", "default"})
                                 << QStringList({"Safari Profile 0A1B2C3D", "Default"});
    QTest::newRow("profiles folder") << "Safari/Profiles" << QStringList({"0A1B2C3D-4E5F"})
                                     << QStringList({"Safari Profile 0A1B2C3D"});
    QTest::newRow("one profile") << "Safari/Profiles/0A1B2C3D-4E5F" << QStringList({"0A1B2C3D-4E5F"})
                                 << QStringList({"Safari Profile 0A1B2C3D"});
  }
  void safariFolders() {
    QFETCH(QString, chosen);
    QFETCH(QStringList, identifiers);
    QFETCH(QStringList, names);
    // All rows use the same tree and differ only in the folder chosen. EMPTY has no database and
    // stray-file is not a folder, so neither may appear.
    const QString root = tree(QStringLiteral("safari-%1").arg(QTest::currentDataTag()),
                              {"Safari/History.db", "Safari/Profiles/0A1B2C3D-4E5F/History.db",
                               "Safari/Profiles/EMPTY/", "Safari/Profiles/stray-file"});
    const auto r = D::profiles(B::safari, root + "/" + chosen, std::nullopt);
    QVERIFY(r.ok());
    // The fetched variable hides the helper of the same name, hence the leading "::".
    QCOMPARE(::identifiers(r), identifiers);
    QStringList shown;
    for (const auto& p : r.profiles) shown.append(p.displayName);
    QCOMPARE(shown, names);
  }

  void cancelledScanReturnsNothing() {
    const QString root = tree("cancel", {"Default/History"});
    // The flag is set before the scan starts, so the outcome does not depend on timing. Cancelling
    // is reported apart from errors: the error stays empty, and callers have to look at cancelled
    // too.
    auto flag = std::make_shared<std::atomic_bool>(true);
    const auto r = D::profiles(B::chrome, root, std::nullopt, flag);
    QVERIFY(r.cancelled);
    QVERIFY(!r.error);
    QVERIFY(r.profiles.isEmpty());
  }

  void discoverRunsOffTheCallingThread() {
    const QString root = tree("async", {"Default/History"});
    std::promise<std::pair<BrowserHistoryDiscoveryResult, bool>> delivered;
    const auto caller = std::this_thread::get_id();
    // The callback only records the thread comparison; the checks run after get(), on the test's
    // own thread. get() also keeps the captured locals alive until the value is set. It blocks
    // without an event loop, so a callback queued to this thread would never run.
    D::discover(B::chrome, root, std::nullopt, {}, [&](BrowserHistoryDiscoveryResult r) {
      delivered.set_value({std::move(r), std::this_thread::get_id() != caller});
    });
    const auto [result, elsewhere] = delivered.get_future().get();
    QVERIFY(elsewhere);
    QCOMPARE(identifiers(result), QStringList({"Default"}));
  }

  void profileFolderNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");
    QTest::newRow("Default") << "Default" << true;
    QTest::newRow("Profile 1") << "Profile 1" << true;
    QTest::newRow("Profile 12") << "Profile 12" << true;
    // At least one digit must follow the space, and the next row shows that nothing but digits
    // may.
    QTest::newRow("Profile and space") << "Profile " << false;
    QTest::newRow("Profile 1a") << "Profile 1a" << false;
    QTest::newRow("lower case") << "profile 1" << false;
    QTest::newRow("System Profile") << "System Profile" << false;
  }
  void profileFolderNames() {
    QFETCH(QString, name);
    QFETCH(bool, expected);
    QCOMPARE(D::isChromiumProfileFolderName(name), expected);
  }

  void linuxDataFolders() {
    const QString home = dir_.filePath("home");
    const QString config = home + "/.config";
    makeTree(home, {".config/BraveSoftware/Brave-Browser/", ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser/",
                    "snap/chromium/common/chromium/", ".config/vivaldi"});  // a file, not a folder
    // Every existing folder is returned, the one under the config folder before the one under
    // .var/app.
    QCOMPARE(BrowserHistoryLocations::userDataDirectories(B::brave, home, config),
             QStringList({config + "/BraveSoftware/Brave-Browser",
                          home + "/.var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser"}));
    // Nothing for Chromium exists under .config, so the suggestion falls to the snap folder.
    QCOMPARE(BrowserHistoryLocations::suggestedUserDataDirectory(B::chromium, home, config),
             std::optional<QString>(home + "/snap/chromium/common/chromium"));
    // The vivaldi path exists but is a file, so it does not count.
    QCOMPARE(BrowserHistoryLocations::suggestedUserDataDirectory(B::vivaldi, home, config), std::nullopt);
    QCOMPARE(BrowserHistoryLocations::suggestedUserDataDirectory(B::safari, home, config), std::nullopt);
    // Every row names a browser of the suggestions and at least one folder.
    for (const auto& row : LinuxBrowserDataFolders::table()) {
      // The table holds browsers as text, so a misspelt name shows up only when it is converted,
      // as here.
      QVERIFY2(BrowserHistoryBrowsers::fromRawValue(row.browser), qPrintable(row.browser));
      QVERIFY(!row.configFolders.isEmpty());
    }
  }

  void browserTable() {
    // A new browser needs this count raised, and its raw value must convert back to the same case.
    // The conversion respects capitals, so "Chrome" gives nothing.
    QCOMPARE(BrowserHistoryBrowsers::allCases().size(), 13);
    for (auto b : BrowserHistoryBrowsers::allCases())
      QCOMPARE(BrowserHistoryBrowsers::fromRawValue(BrowserHistoryBrowsers::rawValue(b)), std::optional(b));
    QCOMPARE(BrowserHistoryBrowsers::fromRawValue("Chrome"), std::nullopt);
    QCOMPARE(BrowserHistoryBrowsers::displayName(B::chatGPTAtlas), QStringLiteral("ChatGPT Atlas"));
    QCOMPARE(BrowserHistoryBrowsers::historyDatabaseName(B::safari), QStringLiteral("History.db"));
    QCOMPARE(BrowserHistoryBrowsers::historyDatabaseName(B::comet), QStringLiteral("History"));
  }
};

QTEST_GUILESS_MAIN(TestProfileDiscovery)
#include "tst_profilediscovery.moc"
