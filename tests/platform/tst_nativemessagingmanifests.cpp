// The host manifests the program writes into the browsers' folders under a
// temporary configuration home: a link in the manifest's place, a browser
// never started, and a build-tree run beside an installed program.
#include "platform/fake/FakeBrowserInstallations.h"
#include "platform/linux/NativeMessagingManifests.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using Outcome = NativeMessagingManifests::Outcome;
// Registers Outcome with Qt's metatype system, so that the data table below can hold it in a
// column and QFETCH can take it out again.
Q_DECLARE_METATYPE(Outcome)

namespace {

const QString kChromium = QStringLiteral("org.chromium.Chromium");
const QString kBrave = QStringLiteral("com.brave.Browser");

// Gives the host path a manifest names. A file that can't be opened, isn't valid JSON or has no
// "path" gives an empty string, so a missing manifest shows up as a failed comparison with the
// expected path.
QString hostIn(const QString& manifestPath) {
  QFile file(manifestPath);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("path")).toString();
}

// An executable file standing for a host program.
QString makeHost(const QString& path) {
  // QFile creates the file but not its parent folders, so they have to be there before open().
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write("#!/bin/sh\n");
  file.close();
  // A newly created file has no execute permission, so the owner's is set explicitly.
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

}  // namespace

// Each test works in its own QTemporaryDir, which is deleted when the test returns, so no manifest
// carries over and the tests can run in any order.
class TestNativeMessagingManifests : public QObject {
  Q_OBJECT

 private slots:
  void aLinkInTheManifestsPlaceIsReplaced() {
    QTemporaryDir home;
    const QString folder = *NativeMessagingManifests::folder(kChromium, home.path());
    QVERIFY(QDir().mkpath(folder));
    const QString elsewhere = home.filePath("precious.json");
    QFile precious(elsewhere);
    QVERIFY(precious.open(QIODevice::WriteOnly));
    precious.write("keep me");
    precious.close();
    const QString manifest = QDir(folder).filePath(NativeMessagingManifests::manifestFileName());
    // The link sits at the manifest's own path and points to the precious file. A plain
    // open-and-write there would follow it and overwrite "keep me".
    QVERIFY(QFile::link(elsewhere, manifest));

    QCOMPARE(NativeMessagingManifests::install(folder, "/opt/kelvo/kelvo-browser-host", true), Outcome::written);
    // Asked of the directory entry itself: hostIn() follows links, so the right content alone
    // would not show that the link is gone.
    QVERIFY(!QFileInfo(manifest).isSymLink());
    QCOMPARE(hostIn(manifest), QStringLiteral("/opt/kelvo/kelvo-browser-host"));
    QVERIFY(precious.open(QIODevice::ReadOnly));
    QCOMPARE(precious.readAll(), QByteArray("keep me"));
  }

  void onlyABrowserThatRanGetsAHostFolder() {
    QTemporaryDir home;
    FakeBrowserInstallations installations;
    installations.install(kChromium);
    installations.install(kBrave);
    // Chromium has run (its folder is there); Brave never has.
    QVERIFY(QDir().mkpath(home.filePath("chromium")));
    // Two browsers are installed but only Chromium's folder exists, so the count of manifests
    // written is 1.
    QCOMPARE(NativeMessagingManifests::installForInstalledBrowsers(installations, "/usr/bin/kelvo-browser-host",
                                                                   home.path(), true),
             1);
    const QString hosts = *NativeMessagingManifests::folder(kChromium, home.path());
    QCOMPARE(hostIn(QDir(hosts).filePath(NativeMessagingManifests::manifestFileName())),
             QStringLiteral("/usr/bin/kelvo-browser-host"));
    // The mask keeps just the three named bits, and none may be set. A folder with mode 0700
    // passes; 0755 would leave ReadGroup and ReadOther and fail.
    QCOMPARE(QFileInfo(hosts).permissions() & (QFile::ReadOther | QFile::ReadGroup | QFile::WriteGroup),
             QFile::Permissions());
    // Looks for the maker's folder above the browser's own, so even an empty parent left behind
    // for Brave would fail.
    QVERIFY(!QFileInfo::exists(home.filePath("BraveSoftware")));
  }

  void onlyAnInstalledProgramRepointsAnotherHost_data() {
    QTest::addColumn<bool>("installedHostExists");
    QTest::addColumn<bool>("replaceOtherHost");  // false: a build-tree run
    QTest::addColumn<Outcome>("outcome");
    // The first two rows both pass false and differ only in whether the host named by the earlier
    // manifest still exists: an existing one is kept, a vanished one is replaced.
    QTest::newRow("build tree beside an installed host") << true << false << Outcome::keptOtherHost;
    QTest::newRow("build tree, installed host gone") << false << false << Outcome::written;
    QTest::newRow("installed program") << true << true << Outcome::written;
  }
  void onlyAnInstalledProgramRepointsAnotherHost() {
    QFETCH(bool, installedHostExists);
    QFETCH(bool, replaceOtherHost);
    QFETCH(Outcome, outcome);
    QTemporaryDir home;
    const QString installed = home.filePath("usr/bin/kelvo-browser-host");
    if (installedHostExists) makeHost(installed);
    const QString folder = *NativeMessagingManifests::folder(kChromium, home.path());
    QVERIFY(QDir().mkpath(folder));
    // The manifest names the installed host in every row, even where that file was never made, so
    // the second install always finds another host's manifest.
    QCOMPARE(NativeMessagingManifests::install(folder, installed, true), Outcome::written);

    const QString built = makeHost(home.filePath("src/kelvo/build/src/kelvo-browser-host"));
    QCOMPARE(NativeMessagingManifests::install(folder, built, replaceOtherHost), outcome);
    const QString manifest = QDir(folder).filePath(NativeMessagingManifests::manifestFileName());
    // The outcome has to match the disk: after keptOtherHost the manifest still names the
    // installed path, otherwise the built one.
    QCOMPARE(hostIn(manifest), outcome == Outcome::keptOtherHost ? installed : built);
  }

  // It also hands on the host each browser starts (the program's bridge takes only those).
  void aBuildTreeRunSaysWhichHostEachBrowserStarts() {
    QTemporaryDir home;
    FakeBrowserInstallations installations;
    installations.install(kChromium);
    installations.install(QStringLiteral("com.google.Chrome"));
    QVERIFY(QDir().mkpath(home.filePath("google-chrome")));
    const QString installed = makeHost(home.filePath("usr/bin/kelvo-browser-host"));
    const QString folder = *NativeMessagingManifests::folder(kChromium, home.path());
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(NativeMessagingManifests::install(folder, installed, true), Outcome::written);
    QStringList said;
    QStringList started;
    // With replaceOtherHost false, Chrome has no manifest yet and gets one for build/host, while
    // Chromium keeps the installed host, which exists. Only the written one counts, hence 1, but
    // both browsers produce a line and a started host.
    QCOMPARE(NativeMessagingManifests::installForInstalledBrowsers(installations, home.filePath("build/host"),
                                                                   home.path(), false,
                                                                   [&](const QString& line) { said << line; }, &started),
             1);
    QCOMPARE(said.size(), 2);
    // value(0) gives an empty string when no line names Chromium, so the check below fails with a
    // message instead of reading past the list's end.
    const QString kept = said.filter(kChromium).value(0);
    QVERIFY2(kept.contains(installed), qPrintable(kept));
    // The list comparison is ordered: Chrome's host comes first, although Chromium was added to
    // the installations before it.
    QCOMPARE(started, (QStringList{home.filePath("build/host"), installed}));
  }
};

QTEST_GUILESS_MAIN(TestNativeMessagingManifests)
#include "tst_nativemessagingmanifests.moc"
