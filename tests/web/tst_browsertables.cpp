/*
 * Checks the fixed browser tables that website blocking relies on, and the answers worked out from
 * them: row contents and order, lookup by bundle ID, which rows count as installed, and how Linux
 * desktop entries lead to a row. Qt Test calls a function ending in _data first and then runs its
 * partner once per row, handing values over through QFETCH. The installation tests put an
 * installation source, either a fake or one reading real files in a temporary directory, behind a
 * PermissionsManager and compare what comes out. Tests that need a source or manager build their
 * own, so no test depends on another having run.
 */
#include "platform/BrowserProfiles.h"
#include "web/PermissionsManager.h"
#include "platform/fake/FakeBrowserInstallations.h"
#include "platform/linux/DesktopEntryBrowserInstallations.h"

#include <QTemporaryDir>
#include <QTest>

using AutomationBrowser = PermissionsManager::AutomationBrowser;
using UnsupportedWebsiteBrowser = PermissionsManager::UnsupportedWebsiteBrowser;
using Family = AutomationBrowser::Family;

namespace {

// Keeps the order of the rows, so comparing the result with an expected list checks order as well
// as content.
QStringList bundleIDs(const QList<AutomationBrowser>& rows) {
  QStringList ids;
  for (const auto& row : rows) ids << row.bundleID;
  return ids;
}

QStringList bundleIDs(const QList<UnsupportedWebsiteBrowser>& rows) {
  QStringList ids;
  for (const auto& row : rows) ids << row.bundleID;
  return ids;
}

// Makes the parent folders first because QFile does not create them; a folder that could not be
// made shows up as a failed open. A short write also gives false. The file is flushed and closed
// when the QFile goes out of scope, so its contents are in place by the time the caller goes on.
bool writeFile(const QString& path, const QByteArray& contents) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// The extra text lands after the Exec line and so in the same group. It has to bring its own line
// end, as in "Hidden=true\n".
QByteArray desktopEntry(const char* name, const char* extra = "") {
  return QByteArray("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=/usr/bin/true\n" + extra;
}

}  // namespace

class TestBrowserTables : public QObject {
  Q_OBJECT
 private slots:
  void supportedTable_data() {
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("bundleID");
    QTest::addColumn<QString>("applicationName");
    QTest::addColumn<bool>("isSafariFamily");
    // Tags are 1-based positions in the table, and the test computes an index from them. A browser
    // inserted in the middle therefore means renumbering the rows after it and raising the
    // expected size.
    QTest::newRow("1") << "Safari" << "com.apple.Safari" << "Safari" << true;
    QTest::newRow("2") << "Chrome" << "com.google.Chrome" << "Google Chrome" << false;
    QTest::newRow("3") << "Chrome Canary" << "com.google.Chrome.canary" << "Google Chrome Canary" << false;
    QTest::newRow("4") << "Chromium" << "org.chromium.Chromium" << "Chromium" << false;
    QTest::newRow("5") << "Arc" << "company.thebrowser.Browser" << "Arc" << false;
    QTest::newRow("6") << "Dia" << "company.thebrowser.dia" << "Dia" << false;
    QTest::newRow("7") << "ChatGPT Atlas" << "com.openai.atlas" << "ChatGPT Atlas" << false;
    QTest::newRow("8") << "Brave" << "com.brave.Browser" << "Brave Browser" << false;
    QTest::newRow("9") << "Edge" << "com.microsoft.edgemac" << "Microsoft Edge" << false;
    QTest::newRow("10") << "Vivaldi" << "com.vivaldi.Vivaldi" << "Vivaldi" << false;
    QTest::newRow("11") << "Opera" << "com.operasoftware.Opera" << "Opera" << false;
    QTest::newRow("12") << "Opera GX" << "com.operasoftware.OperaGX" << "Opera GX" << false;
    QTest::newRow("13") << "Comet" << "ai.perplexity.comet" << "Comet" << false;
  }
  void supportedTable() {
    QFETCH(QString, displayName);
    QFETCH(QString, bundleID);
    QFETCH(QString, applicationName);
    QFETCH(bool, isSafariFamily);
    const auto& table = PermissionsManager::supportedAutomationBrowsers();
    // Each data row looks at one position, so an extra browser at the end would go unnoticed
    // without this count. A failing QCOMPARE also leaves the function, which keeps a table that is
    // too short from being indexed past its end.
    QCOMPARE(table.size(), 13);
    // Tag "5" gives index 4, the Arc row. A tag that is not a number would become 0 and then index
    // -1.
    const int index = QString::fromLatin1(QTest::currentDataTag()).toInt() - 1;
    const AutomationBrowser expected{displayName, bundleID, applicationName,
                                     isSafariFamily ? Family::safari : Family::chromium};
    QCOMPARE(table.at(index), expected);
    // The lookup by ID must give the same row as the position does, so a wrong or repeated ID in
    // the table fails here.
    QCOMPARE(PermissionsManager::supportedAutomationBrowser(bundleID), expected);
  }

  void unsupportedTable_data() {
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("bundleID");
    QTest::addColumn<QString>("requirement");
    // The requirement is the full sentence, with the display name inside it, so renaming a browser
    // means changing both columns.
    QTest::newRow("1") << "Firefox" << "org.mozilla.firefox" << "Website blocking is not supported in Firefox yet.";
    QTest::newRow("2") << "Firefox Developer Edition" << "org.mozilla.firefoxdeveloperedition"
                       << "Website blocking is not supported in Firefox Developer Edition yet.";
    QTest::newRow("3") << "Zen" << "app.zen-browser.zen" << "Website blocking is not supported in Zen yet.";
    QTest::newRow("4") << "LibreWolf" << "io.gitlab.librewolf-community"
                       << "Website blocking is not supported in LibreWolf yet.";
    QTest::newRow("5") << "DuckDuckGo Browser" << "com.duckduckgo.macos.browser"
                       << "Website blocking is not supported in DuckDuckGo Browser yet.";
    QTest::newRow("6") << "Tor Browser" << "org.torproject.torbrowser"
                       << "Website blocking is not supported in Tor Browser yet.";
  }
  void unsupportedTable() {
    QFETCH(QString, displayName);
    QFETCH(QString, bundleID);
    QFETCH(QString, requirement);
    const auto& table = PermissionsManager::unsupportedWebsiteBrowsers();
    QCOMPARE(table.size(), 6);
    const int index = QString::fromLatin1(QTest::currentDataTag()).toInt() - 1;
    // The extra parentheses keep the preprocessor from taking the commas between the braces as
    // separators of macro arguments.
    QCOMPARE(table.at(index), (UnsupportedWebsiteBrowser{displayName, bundleID, requirement}));
  }

  // An ID in both tables would put one browser among the supported and the unsupported at once.
  // The message prints the ID that clashes.
  void tablesShareNoBundleID() {
    const QStringList supported = bundleIDs(PermissionsManager::supportedAutomationBrowsers());
    for (const QString& id : bundleIDs(PermissionsManager::unsupportedWebsiteBrowsers()))
      QVERIFY2(!supported.contains(id), qPrintable(id));
  }

  // Near misses that must find nothing: the lookup neither folds case nor trims, so
  // "com.apple.safari" is not "com.apple.Safari".
  void lookupIsExact_data() {
    QTest::addColumn<QString>("bundleID");
    QTest::newRow("lower-case s") << "com.apple.safari";
    QTest::newRow("surrounding space") << " com.apple.Safari";
    // This ID does exist, but in the other table, which this lookup does not search.
    QTest::newRow("unsupported browser") << "org.mozilla.firefox";
    // Desktop entry names are translated by BrowserProfiles::bundleID; the lookup here takes
    // bundle IDs alone.
    QTest::newRow("Linux desktop entry") << "google-chrome.desktop";
    QTest::newRow("empty") << "";
  }
  void lookupIsExact() {
    QFETCH(QString, bundleID);
    QCOMPARE(PermissionsManager::supportedAutomationBrowser(bundleID), std::nullopt);
  }

  void rowsCompareEveryField() {
    // Index 1 is Chrome, a Chromium-family row, so switching the copy to the Safari family makes a
    // real difference.
    AutomationBrowser chrome = PermissionsManager::supportedAutomationBrowsers().at(1);
    AutomationBrowser sameButSafariFamily = chrome;
    sameButSafariFamily.family = Family::safari;
    QVERIFY(chrome != sameButSafariFamily);
    // Three values go in and two stay: the repeated chrome collapses, while the copy that differs
    // just in family is kept. This needs the hash to agree with equality.
    QSet<AutomationBrowser> rows{chrome, sameButSafariFamily, chrome};
    QCOMPARE(rows.size(), 2);
  }

  void installedLists_data() {
    QTest::addColumn<QStringList>("automatable");
    QTest::addColumn<QStringList>("notAutomatable");
    QTest::addColumn<QStringList>("expectedSupported");
    QTest::addColumn<QStringList>("expectedUnsupported");
    QTest::newRow("nothing installed") << QStringList{} << QStringList{} << QStringList{} << QStringList{};
    // Chrome is installed before Safari, yet Safari is expected first because it stands first in
    // the table.
    QTest::newRow("table order, not install order")
        << QStringList{"com.google.Chrome", "com.apple.Safari"} << QStringList{}
        << QStringList{"com.apple.Safari", "com.google.Chrome"} << QStringList{};
    QTest::newRow("Firefox") << QStringList{} << QStringList{"org.mozilla.firefox"} << QStringList{}
                             << QStringList{"org.mozilla.firefox"};
    // The ID is in neither table, so it turns up in neither list, even though the source says it
    // can be automated.
    QTest::newRow("unknown browser ignored") << QStringList{"org.example.browser"} << QStringList{} << QStringList{}
                                             << QStringList{};
    // No scripting host for a browser: it is listed with the browsers blocking does not reach.
    QTest::newRow("browser that cannot be driven here")
        << QStringList{"com.apple.Safari"} << QStringList{"com.brave.Browser", "org.torproject.torbrowser", "com.google.Chrome"}
        << QStringList{"com.apple.Safari"}
        << QStringList{"org.torproject.torbrowser", "com.google.Chrome", "com.brave.Browser"};
  }
  void installedLists() {
    QFETCH(QStringList, automatable);
    QFETCH(QStringList, notAutomatable);
    QFETCH(QStringList, expectedSupported);
    QFETCH(QStringList, expectedUnsupported);
    FakeBrowserInstallations installations;
    // The second argument is what the fake answers when asked whether the browser can be
    // automated. It decides which of the two lists a supported browser ends up in.
    for (const QString& id : automatable) installations.install(id, true);
    for (const QString& id : notAutomatable) installations.install(id, false);
    PermissionsManager manager(installations);
    QCOMPARE(bundleIDs(manager.installedAutomationBrowsers()), expectedSupported);
    // Rows from the unsupported table come first, then supported browsers that cannot be driven,
    // both in table order. In the last data row Brave is installed first, but the result is Tor
    // Browser, Chrome (row 2), Brave (row 8).
    QCOMPARE(bundleIDs(manager.installedUnsupportedWebsiteBrowsers()), expectedUnsupported);
  }

  // Compares the whole row, where installedLists looks at bundle IDs alone, so the name and the
  // sentence are covered too.
  void firefoxYieldsExactlyItsRow() {
    FakeBrowserInstallations installations;
    installations.install(QStringLiteral("org.mozilla.firefox"));
    PermissionsManager manager(installations);
    QCOMPARE(manager.installedUnsupportedWebsiteBrowsers(),
             (QList<UnsupportedWebsiteBrowser>{{"Firefox", "org.mozilla.firefox",
                                                "Website blocking is not supported in Firefox yet."}}));
  }

  // Edge has no row in the unsupported table, so its entry has to be made from the supported one:
  // the display name "Edge" is carried over and placed in the sentence.
  void browserThatCannotBeDrivenKeepsItsNameInTheSentence() {
    FakeBrowserInstallations installations;
    installations.install(QStringLiteral("com.microsoft.edgemac"), false);
    PermissionsManager manager(installations);
    // Being installed and being drivable are separate questions: the flag was false, and the
    // browser still counts as installed. Dereferencing the lookup relies on Edge having a row in
    // the supported table.
    QVERIFY(manager.isBrowserInstalled(*PermissionsManager::supportedAutomationBrowser("com.microsoft.edgemac")));
    QCOMPARE(manager.installedUnsupportedWebsiteBrowsers(),
             (QList<UnsupportedWebsiteBrowser>{{"Edge", "com.microsoft.edgemac",
                                                "Website blocking is not supported in Edge yet."}}));
  }

  void installationIsAskedAfreshEveryCall() {
    FakeBrowserInstallations installations;
    // The manager is created before anything is installed and kept throughout, so an answer
    // remembered from an earlier call would fail the checks below.
    PermissionsManager manager(installations);
    const AutomationBrowser chrome = *PermissionsManager::supportedAutomationBrowser("com.google.Chrome");
    QVERIFY(!manager.isBrowserInstalled(chrome));
    QVERIFY(manager.installedAutomationBrowsers().isEmpty());
    installations.install(chrome.bundleID);
    QVERIFY(manager.isBrowserInstalled(chrome));
    QCOMPARE(manager.installedAutomationBrowsers(), QList<AutomationBrowser>{chrome});
    installations.uninstall(chrome.bundleID);
    QVERIFY(manager.installedAutomationBrowsers().isEmpty());
  }

  // The Linux profile covers exactly the rows of both tables, in table order, and
  // no desktop entry names two browsers.
  void linuxProfileCoversTheTables() {
    // Supported rows first, then unsupported ones. The profile table must follow this same order,
    // so a browser added to either table needs a profile at the matching place.
    QStringList tableIDs = bundleIDs(PermissionsManager::supportedAutomationBrowsers());
    tableIDs += bundleIDs(PermissionsManager::unsupportedWebsiteBrowsers());
    QStringList profileIDs;
    QSet<QString> desktopIDs;
    for (const BrowserProfile& profile : BrowserProfiles::table()) {
      profileIDs << profile.bundleID;
      for (const QString& desktopID : profile.desktopEntryIDs) {
        QVERIFY2(desktopID.endsWith(".desktop"), qPrintable(desktopID));
        // A desktop entry listed twice would leave it unclear which browser it stands for. The set
        // spans all profiles, so a repeat within one profile is caught as well.
        QVERIFY2(!desktopIDs.contains(desktopID), qPrintable(desktopID));
        desktopIDs.insert(desktopID);
      }
    }
    // Comparing the lists in one go catches a missing profile, an extra one and a wrong order.
    QCOMPARE(profileIDs, tableIDs);
  }

  void desktopEntryToTableRow_data() {
    QTest::addColumn<QString>("desktopEntryID");
    QTest::addColumn<QString>("bundleID");
    QTest::newRow("Chromium, Debian") << "chromium.desktop" << "org.chromium.Chromium";
    QTest::newRow("Chromium, Flatpak") << "org.chromium.Chromium.desktop" << "org.chromium.Chromium";
    QTest::newRow("Chrome") << "google-chrome.desktop" << "com.google.Chrome";
    QTest::newRow("Brave") << "brave-browser.desktop" << "com.brave.Browser";
    QTest::newRow("Edge") << "microsoft-edge.desktop" << "com.microsoft.edgemac";
    QTest::newRow("Vivaldi") << "vivaldi-stable.desktop" << "com.vivaldi.Vivaldi";
    QTest::newRow("Opera") << "opera.desktop" << "com.operasoftware.Opera";
    // Several desktop entries may lead to one browser: this one and the Snap name below both give
    // org.mozilla.firefox.
    QTest::newRow("Firefox ESR") << "firefox-esr.desktop" << "org.mozilla.firefox";
    QTest::newRow("Firefox, Snap") << "firefox_firefox.desktop" << "org.mozilla.firefox";
    QTest::newRow("LibreWolf") << "librewolf.desktop" << "io.gitlab.librewolf-community";
    QTest::newRow("Tor Browser") << "torbrowser.desktop" << "org.torproject.torbrowser";
    // The profiles store names with ".desktop", but the lookup also accepts a name without it.
    // Case still has to match, as a later row shows.
    QTest::newRow("without the suffix") << "google-chrome" << "com.google.Chrome";
    QTest::newRow("not a browser") << "org.gnome.Nautilus.desktop" << "";
    QTest::newRow("case differs") << "Google-Chrome.desktop" << "";
    QTest::newRow("empty") << "" << "";
  }
  void desktopEntryToTableRow() {
    QFETCH(QString, desktopEntryID);
    QFETCH(QString, bundleID);
    // No match is turned into an empty string, which lets the data rows write "not a browser" as
    // an empty bundle ID.
    QCOMPARE(BrowserProfiles::bundleID(desktopEntryID).value_or(QString()), bundleID);
  }

  // The live answer reads desktop entries: the first copy by folder precedence
  // counts, and a user's Hidden copy uninstalls the system's.
  void liveInstallationsFromDesktopEntries() {
    // The directory and everything in it are deleted when this object is destroyed, so it has to
    // outlive the installations that read from it.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString user = root.filePath("home/applications");
    const QString system = root.filePath("usr/applications");
    QVERIFY(writeFile(system + "/google-chrome.desktop", desktopEntry("Google Chrome")));
    QVERIFY(writeFile(system + "/firefox.desktop", desktopEntry("Firefox")));
    QVERIFY(writeFile(user + "/firefox.desktop", desktopEntry("Firefox", "Hidden=true\n")));
    // Well formed, but of type Link and not Application, so Brave must not count as installed.
    QVERIFY(writeFile(system + "/brave-browser.desktop", "[Desktop Entry]\nType=Link\nName=Brave\nURL=https://x\n"));
    // Has the right file name but no [Desktop Entry] group, so the name alone is not enough.
    QVERIFY(writeFile(system + "/torbrowser.desktop", "not a desktop entry"));
    QVERIFY(writeFile(system + "/org.chromium.Chromium.desktop", desktopEntry("Chromium")));

    // The order of the folders is their precedence: the user's folder comes before the system's.
    DesktopEntryBrowserInstallations installations(QStringList{user, system});
    QCOMPARE(installations.applicationLocation("com.google.Chrome"), system + "/google-chrome.desktop");
    QCOMPARE(installations.applicationLocation("org.chromium.Chromium"), system + "/org.chromium.Chromium.desktop");
    // Both folders hold firefox.desktop. The user's copy is met first and is hidden, and the
    // search must not fall through to the valid system copy.
    QCOMPARE(installations.applicationLocation("org.mozilla.firefox"), std::nullopt);
    QCOMPARE(installations.applicationLocation("com.brave.Browser"), std::nullopt);
    QCOMPARE(installations.applicationLocation("org.torproject.torbrowser"), std::nullopt);
    QCOMPARE(installations.applicationLocation("com.apple.Safari"), std::nullopt);

    // Packaged Chromium-family browsers are driven through the extension; a
    // Flatpak's sandbox keeps it from starting the host, so it counts as not reached.
    PermissionsManager manager(installations);
    // Chrome and Chromium are both installed, but one is expected here: Chromium was found through
    // its Flatpak entry and belongs in the other list.
    QCOMPARE(manager.installedAutomationBrowsers().size(), 1);
    QCOMPARE(manager.installedAutomationBrowsers().first().bundleID, QStringLiteral("com.google.Chrome"));
    QCOMPARE(bundleIDs(manager.installedUnsupportedWebsiteBrowsers()), (QStringList{"org.chromium.Chromium"}));
    // A row in the supported table does not mean the browser can be driven on this platform:
    // Safari and Arc both have one and are refused.
    QVERIFY(!installations.canAutomate("com.apple.Safari"));
    QVERIFY(!installations.canAutomate("company.thebrowser.Browser"));
    QVERIFY(installations.canAutomate("com.brave.Browser"));  // not installed here, but reachable when it is
  }
};

// Runs without an application object, which is enough because nothing here needs an event loop.
// The moc file is included below since the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestBrowserTables)
#include "tst_browsertables.moc"
