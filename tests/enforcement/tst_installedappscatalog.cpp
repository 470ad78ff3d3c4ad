// The installed-applications catalogue: classification and order of a scan over
// a real desktop-entry tree, the cache round trip and its decoding, and the
// background and synchronous scans.
#include "enforcement/InstalledAppsCatalog.h"
#include "platform/InstalledAppsSource.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeInstalledAppsSource.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/NotificationRecorder.h"
#include "platform/linux/DesktopEntryAppsSource.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// Builds the smallest application entry the scan lists. The extra keys are appended after the Exec
// line and so land in the same group; each must bring its own newline, as in entry("Gone",
// "Hidden=true\n").
QByteArray entry(const QByteArray& name, const QByteArray& extra = {}) {
  return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/usr/bin/true %U\n" + extra;
}

// A temporary desktop with a user folder before a system folder.
struct DesktopTree {
  // Deletes the whole tree when the struct goes out of scope, so a test must keep the DesktopTree
  // alive for as long as it reads files through source().
  QTemporaryDir dir;
  QString user() const { return dir.filePath("home/applications"); }
  QString system() const { return dir.filePath("usr/applications"); }

  // The relative name may contain folders, such as "kde/konsole.desktop". They are created first
  // because QFile::open does not make missing directories. Truncate lets a second write to the
  // same path replace the first.
  void write(const QString& folder, const QString& relative, const QByteArray& content) const {
    const QString path = folder + u'/' + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(content);
  }

  // The folder order is the precedence for duplicate ids: user before system. The language list
  // makes Name[de] win over Name, and the set holds the ids treated as desktop tools. Each call
  // makes a new source over the same folders, so it sees whatever the tree holds at scan time.
  std::shared_ptr<DesktopEntryAppsSource> source() const {
    return std::make_shared<DesktopEntryAppsSource>(QStringList{user(), system()}, QStringList{"de_DE", "de"},
                                                    QSet<QString>{"org.gnome.Nautilus.desktop", "org.gnome.Console.desktop"});
  }

  // One of each kind the catalogue must tell apart.
  void fill() const {
    // A real image named by absolute path gives the Editor entry an icon that can load without any
    // icon theme.
    const QString png = dir.filePath("icons/editor.png");
    QDir().mkpath(QFileInfo(png).absolutePath());
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    image.save(png);

    write(system(), "org.example.Editor.desktop", entry("Editor", "Name[de]=Bearbeiter\nIcon=" + png.toUtf8() + "\n"));
    write(system(), "zeta.desktop", entry("zeta"));
    write(system(), "org.gnome.Nautilus.desktop", entry("Files", "Icon=org.gnome.Nautilus\n"));
    // This id is in the desktop-tool set as well, so its absence from the scan shows that being
    // kept out of menus outweighs being a tool.
    write(system(), "org.gnome.Console.desktop", entry("Console", "NoDisplay=true\n"));
    write(system(), "nodisplay.desktop", entry("Not in menus", "NoDisplay=true\n"));
    write(system(), "hidden.desktop", entry("Deleted", "Hidden=true\n"));
    write(system(), "link.desktop", "[Desktop Entry]\nType=Link\nName=A link\nURL=https://example.com\n");
    // Fails on two counts: there is no Type key, and the last line is not a key=value pair.
    write(system(), "broken.desktop", "[Desktop Entry]\nName=Broken\nthis line is no entry\n");
    // The subfolder becomes part of the id: kde/konsole.desktop is listed as kde-konsole.desktop.
    write(system(), "kde/konsole.desktop", entry("Konsole"));
    // Duplicates: the user's folder comes first.
    write(system(), "dup.desktop", entry("Dup (system)"));
    // Both copies share the id dup.desktop, so the scan must give one row, with this name and the
    // user's folder.
    write(user(), "dup.desktop", entry("Dup (mine)"));
    write(system(), "gone.desktop", entry("Gone"));
    // A Hidden copy in the user's folder removes the application altogether; the system copy must
    // not show through.
    write(user(), "gone.desktop", entry("Gone", "Hidden=true\n"));
    write(system(), "kept.desktop", entry("Kept"));
    // An unreadable user copy, unlike a Hidden one, does not mask the system file: "Kept" is still
    // listed, with the system path.
    write(user(), "kept.desktop", "garbage\n");
  }
};

// An expected scan result. The folder is the directory that directly holds the file, so Konsole's
// ends in /kde.
struct Row {
  QString id, name, folder;
  InstalledAppClassification classification;
};

// Runs background jobs only when the test says so.
struct ManualExecutor {
  // Held by shared pointer so that the function handed to the catalogue and the test look at one
  // queue. A plain list would be copied into the function, and the test would see no jobs.
  std::shared_ptr<QList<std::function<void()>>> jobs = std::make_shared<QList<std::function<void()>>>();
  InstalledAppsCatalog::Executor executor() const {
    return [jobs = jobs](std::function<void()> job) { jobs->append(std::move(job)); };
  }
  void runAll() const {
    // The queue is emptied before the jobs run. A job that queued another would then not alter the
    // list being walked, and the new one would wait for the next runAll().
    const auto pending = std::exchange(*jobs, {});
    for (const auto& job : pending) job();
    QCoreApplication::sendPostedEvents();  // the results come back through the event loop
  }
};

// The resolved path equals the path, as for a file that is no symbolic link. With tool set the
// scan classifies the entry as system, otherwise as ordinary. Nothing creates /apps on disk, so
// these tests do not depend on entry files.
InstalledAppsSource::Entry fakeEntry(const QString& id, const QString& name, bool tool = false) {
  InstalledAppsSource::Entry e;
  e.id = id;
  e.name = name;
  e.path = "/apps/" + id;
  e.resolvedPath = e.path;
  e.iconName = "icon-" + id;
  e.isDesktopTool = tool;
  return e;
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the members.
QStringList idsOf(const QList<InstalledApp>& apps) {
  QStringList out;
  for (const auto& a : apps) out << a.bundleID;
  return out;
}

// An icon theme of our own, so that the generic application icon exists whatever the machine has.
void installTestIconTheme(const QTemporaryDir& dir) {
  // Qt looks for a theme at <search path>/<theme name>/index.theme, so this folder's name has to
  // match the name set at the end.
  const QString theme = dir.filePath("icons/kelvotest");
  QDir().mkpath(theme + "/16x16/apps");
  QFile index(theme + "/index.theme");
  if (index.open(QIODevice::WriteOnly))
    index.write("[Icon Theme]\nName=kelvotest\nDirectories=16x16/apps\n\n[16x16/apps]\nSize=16\nType=Fixed\n");
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::gray);
  image.save(theme + "/16x16/apps/application-x-executable.png");
  // Replaces the search paths instead of adding to them, which keeps the machine's own themes out
  // of the results. The setting holds for the whole process, so installing it once covers all the
  // tests.
  QIcon::setThemeSearchPaths({dir.filePath("icons")});
  QIcon::setThemeName("kelvotest");
}

const auto O = InstalledAppClassification::ordinary;
const auto S = InstalledAppClassification::system;
const auto H = InstalledAppClassification::hidden;

}  // namespace

// Registers both types with Qt's meta-type system, so that addColumn and QFETCH can carry them in
// the classifier test's table.
Q_DECLARE_METATYPE(InstalledAppCatalogCandidate)
Q_DECLARE_METATYPE(InstalledAppClassification)

class TestInstalledAppsCatalog : public QObject {
  Q_OBJECT

 private slots:
  // QTest runs this slot once, before the first test, so the theme is in place before any
  // catalogue makes an icon.
  void initTestCase() { installTestIconTheme(themeDir_); }
  void scanOfDesktopTree();
  void factsOfOneEntry_data();
  void factsOfOneEntry();
  void classifier_data();
  void classifier();
  void sortsByNameThenId();
  void cacheRoundTrip();
  void cacheRecordFormat();
  void cacheDecoding_data();
  void cacheDecoding();
  void cachedIconFollowsTheFile_data();
  void cachedIconFollowsTheFile();
  void backgroundScanInstallsAndAnnounces();
  void refreshAndLoadIfNeededWhileLoading();
  void synchronousScanOverlapsBackgroundScan();
  void scanRunsOffTheMainThread();
  void lateResultAfterCatalogueIsGone();
  void ordinaryAndSystemPartitionTheList();

 private:
  // A member and not a local, because the theme's files must stay on disk until the last test has
  // run; the directory is deleted with the test object.
  QTemporaryDir themeDir_;
};

// The tree has 15 files with 12 different ids. Six ids drop out: Console, nodisplay, hidden, link,
// broken and gone. The other six must come back in exactly this order.
void TestInstalledAppsCatalog::scanOfDesktopTree() {
  DesktopTree tree;
  tree.fill();
  const auto apps = InstalledAppsCatalog::scanInstalledApps(*tree.source());
  // Sorted by displayed name without regard to case. Editor comes first because its German name,
  // Bearbeiter, is the one compared, and "zeta" follows the capitalised names.
  const QList<Row> expected{
      {"org.example.Editor.desktop", "Bearbeiter", tree.system(), O},
      {"dup.desktop", "Dup (mine)", tree.user(), O},
      {"org.gnome.Nautilus.desktop", "Files", tree.system(), S},
      {"kept.desktop", "Kept", tree.system(), O},
      {"kde-konsole.desktop", "Konsole", tree.system() + "/kde", O},
      {"zeta.desktop", "zeta", tree.system(), O},
  };
  // QCOMPARE leaves the test on a mismatch, so this also guards the indexing in the loop below.
  QCOMPARE(idsOf(apps).size(), expected.size());
  for (int i = 0; i < expected.size(); ++i) {
    const auto& a = apps[i];
    const auto& e = expected[i];
    QCOMPARE(a.bundleID, e.id);
    QCOMPARE(a.name, e.name);
    // For most rows the id is the file name. Konsole's id carries the folder prefix, so its file
    // name is spelled out here.
    QCOMPARE(a.url(), QUrl::fromLocalFile(e.folder + u'/' + (e.id == "kde-konsole.desktop" ? "konsole.desktop" : e.id)));
    QCOMPARE(a.classification, e.classification);
    QCOMPARE(a.isSafariExtensionContainer, false);
    QVERIFY(a.icon.isNull());  // made on the main thread at install, not by the scan
  }
  QCOMPARE(apps[0].iconName, tree.dir.filePath("icons/editor.png"));
}

// The head has no Name, so that rows can add one, leave it empty or omit it. The NoDisplay rows
// fix which spellings count as true: YES, True and 1 hide the entry, while false, no and 2 leave
// it listed.
void TestInstalledAppsCatalog::factsOfOneEntry_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<bool>("listed");
  QTest::addColumn<QString>("name");
  const QByteArray head = "[Desktop Entry]\nType=Application\nExec=/usr/bin/true\n";
  QTest::newRow("NoDisplay=YES") << head + "Name=A\nNoDisplay=YES\n" << false << "";
  QTest::newRow("NoDisplay=True") << head + "Name=A\nNoDisplay=True\n" << false << "";
  QTest::newRow("NoDisplay=1") << head + "Name=A\nNoDisplay=1\n" << false << "";
  QTest::newRow("NoDisplay=false") << head + "Name=A\nNoDisplay=false\n" << true << "A";
  QTest::newRow("NoDisplay=no") << head + "Name=A\nNoDisplay=no\n" << true << "A";
  QTest::newRow("NoDisplay=2") << head + "Name=A\nNoDisplay=2\n" << true << "A";
  QTest::newRow("Hidden=true deletes it") << head + "Name=A\nHidden=true\n" << false << "";
  QTest::newRow("not an application") << QByteArray("[Desktop Entry]\nType=Link\nName=A\nURL=x\n") << false << "";
  // The fallback is the file name without its suffix: org.example.Nameless.desktop gives
  // org.example.Nameless.
  QTest::newRow("no Name: the file's name") << head << true << "org.example.Nameless";
  QTest::newRow("empty Name stays empty") << head + "Name=\n" << true << "";
  QTest::newRow("name untrimmed") << head + "Name=A  \n" << true << "A  ";
}

// Each row gets a fresh tree with a single file, so the scan can return one application at most
// and the size alone tells whether it was listed.
void TestInstalledAppsCatalog::factsOfOneEntry() {
  QFETCH(QByteArray, content);
  QFETCH(bool, listed);
  QFETCH(QString, name);
  DesktopTree tree;
  tree.write(tree.system(), "org.example.Nameless.desktop", content);
  const auto apps = InstalledAppsCatalog::scanInstalledApps(*tree.source());
  QCOMPARE(apps.size(), listed ? 1 : 0);
  if (!listed) return;
  QCOMPARE(apps[0].bundleID, QStringLiteral("org.example.Nameless.desktop"));
  QCOMPARE(apps[0].name, name);
  // QString compares a null string equal to an empty one, so the QCOMPARE above would accept
  // either. This check pins the "empty Name" row to an empty but non-null string.
  QVERIFY(!apps[0].name.isNull());
}

void TestInstalledAppsCatalog::classifier_data() {
  QTest::addColumn<InstalledAppCatalogCandidate>("candidate");
  QTest::addColumn<InstalledAppClassification>("expected");
  auto c = [](QString id, QString path, bool ui, bool bg, bool tool, std::optional<QString> resolved = QString()) {
    // The last argument has three cases. Left out, it arrives as an empty string and becomes the
    // path itself; a given string is used as it stands; std::nullopt passes through, for a
    // candidate with no resolved path.
    if (resolved && resolved->isEmpty()) resolved = path;
    return InstalledAppCatalogCandidate{id, "Name", path, resolved, ui, bg, tool};
  };
  QTest::newRow("ordinary") << c("a.desktop", "/usr/share/applications/a.desktop", false, false, false) << O;
  QTest::newRow("desktop tool") << c("org.gnome.Nautilus.desktop", "/usr/share/applications/x", false, false, true) << S;
  // With both the menu flag and the tool flag set the answer is hidden, so the hidden test has to
  // come before the tool test.
  QTest::newRow("desktop tool kept out of menus") << c("t.desktop", "/usr/share/applications/t", true, false, true) << H;
  QTest::newRow("not in menus") << c("n.desktop", "/usr/share/applications/n", true, false, false) << H;
  QTest::newRow("deleted or no application") << c("h.desktop", "/usr/share/applications/h", false, true, false) << H;
  // Both hiding flags are set and the tool flag is not, yet the result is system. The id must
  // therefore be checked before any flag.
  QTest::newRow("Finder first, whatever its flags") << c("com.apple.finder", "/x/Finder.app", true, true, false) << S;
  // The plain path lies under /Applications and would not match; the resolved one lies under
  // /System/Applications and does.
  QTest::newRow("system folder through the resolved path")
      << c("s", "/Applications/Link.app", false, false, false, QString("/System/Applications/Real.app")) << S;
  QTest::newRow("prefix test is case-sensitive")
      << c("s", "/system/Applications/X.app", false, false, false) << O;
  QTest::newRow("no resolved path given") << c("p", "/nonexistent/place/p.desktop", false, false, false, std::nullopt) << O;
}

// Classification depends on the candidate's fields alone, so the paths in the table need not
// exist.
void TestInstalledAppsCatalog::classifier() {
  QFETCH(InstalledAppCatalogCandidate, candidate);
  QFETCH(InstalledAppClassification, expected);
  QCOMPARE(SystemAppCatalogClassifier::classification(candidate), expected);
}

void TestInstalledAppsCatalog::sortsByNameThenId() {
  FakeInstalledAppsSource source;
  // The three alphas are given in the order b, 3, a. A sort that merely kept input order for equal
  // names would return that, where the id comparison returns 3, a, b. The empty name sorts before
  // all others.
  source.list = {fakeEntry("4", "beta"), fakeEntry("b", "alpha"), fakeEntry("3", "Alpha"), fakeEntry("a", "alpha"),
                 fakeEntry("1", "Zulu"), fakeEntry("2", "")};
  // Equal names up to case compare by id, ordinally.
  QCOMPARE(idsOf(InstalledAppsCatalog::scanInstalledApps(source)), (QStringList{"2", "3", "a", "b", "4", "1"}));
}

void TestInstalledAppsCatalog::cacheRoundTrip() {
  DesktopTree tree;
  tree.fill();
  InMemoryUserDefaults defaults;
  NotificationCenter center;
  QList<InstalledApp> scanned;
  {
    // The inner scope ends the first catalogue before the second is built, as quitting the
    // application would. The defaults and the tree outlive it and carry over what a new launch
    // would find.
    InstalledAppsCatalog first(defaults, center, tree.source());
    QVERIFY(first.apps().isEmpty());
    // With no scan done yet this call runs one on the spot, and it fills both the list and the
    // cache that the rest of the test relies on.
    QCOMPARE(first.systemAppBundleIDsEnsuringLoaded(), QSet<QString>{"org.gnome.Nautilus.desktop"});
    scanned = first.apps();
  }
  QVERIFY(defaults.data(InstalledAppsCatalog::kCacheKey));
  QVERIFY(!scanned[0].icon.isNull());  // an image file named by absolute path

  // A new launch: the list is there at once, before any scan.
  QFile::remove(tree.system() + "/zeta.desktop");
  // zeta.desktop has just been deleted, so a list that still has it must come from the cache and
  // not from a fresh scan.
  InstalledAppsCatalog second(defaults, center, tree.source());
  QVERIFY(!second.hasScannedThisLaunch());
  QCOMPARE(second.apps().size(), scanned.size());
  for (int i = 0; i < scanned.size(); ++i) {
    const auto& a = second.apps()[i];
    QCOMPARE(a.bundleID, scanned[i].bundleID);
    QCOMPARE(a.name, scanned[i].name);
    QCOMPARE(a.path, scanned[i].path);
    QCOMPARE(a.classification, scanned[i].classification);
    QCOMPARE(a.isSafariExtensionContainer, false);
    // An entry whose file is gone stays, without an icon, until the next scan.
    QCOMPARE(a.icon.isNull(), a.bundleID == "zeta.desktop");
  }
  // The set follows from the classifications stored in the cache; no scan is needed to answer it.
  QCOMPARE(second.currentSystemAppBundleIDs(), QSet<QString>{"org.gnome.Nautilus.desktop"});
}

void TestInstalledAppsCatalog::cacheRecordFormat() {
  auto source = std::make_shared<FakeInstalledAppsSource>();
  auto safari = fakeEntry("ext.desktop", "Has extension");
  // The flag is set by hand, as fakeEntry leaves it at its default.
  safari.isSafariExtensionContainer = true;
  source->list = {fakeEntry("plain.desktop", "Plain"), safari, fakeEntry("tool.desktop", "Tool", true)};
  InMemoryUserDefaults defaults;
  NotificationCenter center;
  InstalledAppsCatalog catalog(defaults, center, source, "custom.key");
  catalog.systemAppBundleIDsEnsuringLoaded();

  // A catalogue given its own key must leave the default key alone.
  QVERIFY(!defaults.contains(InstalledAppsCatalog::kCacheKey));
  const QByteArray data = defaults.object("custom.key").toByteArray();
  // The type matters as well as the content: the value is stored as bytes, not as a string.
  QCOMPARE(defaults.object("custom.key").typeId(), QMetaType::QByteArray);
  QVERIFY(!data.contains('\n'));  // compact
  const QJsonArray records = QJsonDocument::fromJson(data).array();
  // Records are written in list order, by name: Has extension, Plain, Tool. The indexes below
  // depend on that.
  QCOMPARE(records.size(), 3);
  const QJsonObject ext = records[0].toObject();
  QCOMPARE(ext.value("bundleID").toString(), "ext.desktop");
  QCOMPARE(ext.value("name").toString(), "Has extension");
  QCOMPARE(ext.value("path").toString(), "/apps/ext.desktop");
  QCOMPARE(ext.value("classification").toString(), "ordinary");
  QCOMPARE(ext.value("isSafariExtensionContainer"), QJsonValue(true));
  QCOMPARE(ext.size(), 5);
  QCOMPARE(records[1].toObject().size(), 4);  // the member is left out when false
  QCOMPARE(records[2].toObject().value("classification").toString(), "system");
}

// The stored column is a QVariant so that rows can also hold a string or nothing at all. An empty
// id list means the cache was rejected as a whole.
void TestInstalledAppsCatalog::cacheDecoding_data() {
  QTest::addColumn<QVariant>("stored");
  QTest::addColumn<QStringList>("ids");
  auto json = [](const char* text) { return QVariant(QByteArray(text)); };
  // A valid record to place before a faulty one. Since the expected list is empty, one bad record
  // must discard the good one too.
  const char* good = R"({"bundleID":"a","name":"A","path":"/a","classification":"ordinary"})";
  QTest::newRow("valid") << json(R"([{"bundleID":"a","name":"A","path":"/a","classification":"ordinary"}])")
                         << QStringList{"a"};
  // Hidden is a known classification, so such a record is skipped and its neighbours survive, in
  // contrast to an unknown one below.
  QTest::newRow("hidden record dropped")
      << json(R"([{"bundleID":"h","name":"H","path":"/h","classification":"hidden"},)"
              R"({"bundleID":"s","name":"S","path":"/s","classification":"system","isSafariExtensionContainer":false}])")
      << QStringList{"s"};
  QTest::newRow("unknown members ignored")
      << json(R"([{"bundleID":"a","name":"A","path":"/a","classification":"ordinary","extra":1}])") << QStringList{"a"};
  // The stored order is B, a; the loaded order is a, b. The catalogue sorts again and does not
  // rely on the order in the cache.
  QTest::newRow("sorted on load")
      << json(R"([{"bundleID":"b","name":"B","path":"/b","classification":"ordinary"},)"
              R"({"bundleID":"a","name":"a","path":"/a","classification":"ordinary"}])")
      << QStringList{"a", "b"};
  QTest::newRow("unknown classification fails the whole read")
      << QVariant(QByteArray("[") + good + R"(,{"bundleID":"x","name":"X","path":"/x","classification":"weird"}])")
      << QStringList{};
  QTest::newRow("missing member") << QVariant(QByteArray("[") + good + R"(,{"bundleID":"x","path":"/x","classification":"ordinary"}])")
                                  << QStringList{};
  QTest::newRow("member of the wrong type")
      << json(R"([{"bundleID":1,"name":"A","path":"/a","classification":"ordinary"}])") << QStringList{};
  QTest::newRow("flag of the wrong type")
      << json(R"([{"bundleID":"a","name":"A","path":"/a","classification":"ordinary","isSafariExtensionContainer":"yes"}])")
      << QStringList{};
  QTest::newRow("not an array") << json(R"({"bundleID":"a"})") << QStringList{};
  QTest::newRow("array of non-objects") << json(R"(["a"])") << QStringList{};
  QTest::newRow("not JSON") << json("[{") << QStringList{};
  QTest::newRow("not data") << QVariant(QString(R"([])")) << QStringList{};
  QTest::newRow("absent") << QVariant() << QStringList{};
}

// Covers what construction alone may do: read the cache, and neither scan, announce nor write. The
// value is set first because the list is checked straight after the constructor, with no load call
// between.
void TestInstalledAppsCatalog::cacheDecoding() {
  QFETCH(QVariant, stored);
  QFETCH(QStringList, ids);
  InMemoryUserDefaults defaults;
  defaults.set(InstalledAppsCatalog::kCacheKey, stored);
  NotificationCenter center;
  NotificationRecorder recorder(center, {Notifications::installedAppsCatalogDidChange});
  auto source = std::make_shared<FakeInstalledAppsSource>();
  InstalledAppsCatalog catalog(defaults, center, source);
  QCOMPARE(idsOf(catalog.apps()), ids);
  QCOMPARE(defaults.object(InstalledAppsCatalog::kCacheKey), stored);  // left untouched
  QCOMPARE(source->scanCount.loadRelaxed(), 0);
  QCOMPARE(recorder.received.size(), 0);
  for (const auto& a : catalog.apps()) QVERIFY(a.icon.isNull());  // no entry file there
}

void TestInstalledAppsCatalog::cachedIconFollowsTheFile_data() {
  QTest::addColumn<QByteArray>("content");  // null: no file there
  QTest::addColumn<bool>("hasIcon");
  // The test theme has no icon of this name, so a non-null icon here has to come from a fallback.
  QTest::newRow("entry still there") << entry("A", "Icon=no-such-icon\n") << true;
  QTest::newRow("no longer an entry: the generic icon") << QByteArray("garbage\n") << true;
  QTest::newRow("file gone") << QByteArray() << false;
}

// The record is written by hand instead of by a scan, so that the cache can name a file that is
// missing or no longer parses. The application is listed in every row; only its icon depends on
// the file.
void TestInstalledAppsCatalog::cachedIconFollowsTheFile() {
  QFETCH(QByteArray, content);
  QFETCH(bool, hasIcon);
  DesktopTree tree;
  const QString path = tree.system() + "/a.desktop";
  // Null and empty differ here: a null array means that no file is written, while an empty one
  // would create an empty file.
  if (!content.isNull()) tree.write(tree.system(), "a.desktop", content);
  InMemoryUserDefaults defaults;
  QJsonObject record{{"bundleID", "a.desktop"}, {"name", "A"}, {"path", path}, {"classification", "ordinary"}};
  defaults.set(InstalledAppsCatalog::kCacheKey, QJsonDocument(QJsonArray{record}).toJson(QJsonDocument::Compact));
  NotificationCenter center;
  InstalledAppsCatalog catalog(defaults, center, tree.source());
  QCOMPARE(catalog.apps().size(), 1);
  QCOMPARE(catalog.apps()[0].path, path);
  QCOMPARE(!catalog.apps()[0].icon.isNull(), hasIcon);
}

void TestInstalledAppsCatalog::backgroundScanInstallsAndAnnounces() {
  auto source = std::make_shared<FakeInstalledAppsSource>();
  source->list = {fakeEntry("b", "Beta"), fakeEntry("a", "Alpha", true)};
  InMemoryUserDefaults defaults;
  NotificationCenter center;
  NotificationRecorder recorder(center, {Notifications::installedAppsCatalogDidChange});
  ManualExecutor executor;
  InstalledAppsCatalog catalog(defaults, center, source, InstalledAppsCatalog::kCacheKey, executor.executor());
  QSignalSpy loading(&catalog, &InstalledAppsCatalog::isLoadingChanged);

  catalog.loadIfNeeded();
  // Loading is reported as soon as the job is queued. Nothing has run yet, so the list and the
  // cache are still empty.
  QVERIFY(catalog.isLoading());
  QCOMPARE(executor.jobs->size(), 1);
  QVERIFY(catalog.apps().isEmpty());
  QVERIFY(!defaults.contains(InstalledAppsCatalog::kCacheKey));

  executor.runAll();
  QVERIFY(!catalog.isLoading());
  // One signal when loading starts and one when it ends.
  QCOMPARE(loading.size(), 2);
  QVERIFY(catalog.hasScannedThisLaunch());
  QCOMPARE(idsOf(catalog.apps()), (QStringList{"a", "b"}));
  QVERIFY(!catalog.apps()[0].icon.isNull());  // made at install
  QVERIFY(defaults.contains(InstalledAppsCatalog::kCacheKey));
  QCOMPARE(recorder.received.size(), 1);
  // The notification names the catalogue that changed as its object.
  QCOMPARE(recorder.received[0].object.value<InstalledAppsCatalog*>(), &catalog);

  // After a result this launch only refresh() scans again.
  catalog.loadIfNeeded();
  QCOMPARE(executor.jobs->size(), 0);
  catalog.refresh();
  QCOMPARE(executor.jobs->size(), 1);
  // Takes out "b", which is first in the source's own order though second in the sorted list.
  // refresh() was called before this change and the result still reflects it, so the source is
  // read when the job runs, not when it is queued.
  source->list.removeFirst();
  executor.runAll();
  QCOMPARE(idsOf(catalog.apps()), QStringList{"a"});
  QCOMPARE(recorder.received.size(), 2);
  QCOMPARE(source->scanCount.loadRelaxed(), 2);
}

// While a scan is pending, both calls are ignored: three requests leave one job. The source's list
// is empty, so this also shows that an empty result ends the loading state and lets refresh()
// queue again.
void TestInstalledAppsCatalog::refreshAndLoadIfNeededWhileLoading() {
  auto source = std::make_shared<FakeInstalledAppsSource>();
  InMemoryUserDefaults defaults;
  NotificationCenter center;
  ManualExecutor executor;
  InstalledAppsCatalog catalog(defaults, center, source, InstalledAppsCatalog::kCacheKey, executor.executor());
  catalog.refresh();
  catalog.refresh();
  catalog.loadIfNeeded();
  QCOMPARE(executor.jobs->size(), 1);
  executor.runAll();
  QVERIFY(!catalog.isLoading());
  catalog.refresh();
  QCOMPARE(executor.jobs->size(), 1);
}

void TestInstalledAppsCatalog::synchronousScanOverlapsBackgroundScan() {
  auto source = std::make_shared<FakeInstalledAppsSource>();
  source->list = {fakeEntry("tool", "Tool", true)};
  InMemoryUserDefaults defaults;
  NotificationCenter center;
  NotificationRecorder recorder(center, {Notifications::installedAppsCatalogDidChange});
  ManualExecutor executor;
  InstalledAppsCatalog catalog(defaults, center, source, InstalledAppsCatalog::kCacheKey, executor.executor());

  catalog.loadIfNeeded();
  QVERIFY(catalog.isLoading());
  // Scans on the calling thread without waiting for the queued job, which stays in the executor.
  // That is why the scan count below is 1.
  QCOMPARE(catalog.systemAppBundleIDsEnsuringLoaded(), QSet<QString>{"tool"});
  QVERIFY(!catalog.isLoading());  // the synchronous install clears it
  QCOMPARE(recorder.received.size(), 1);
  QCOMPARE(source->scanCount.loadRelaxed(), 1);

  // Only the first call of a launch scans.
  QCOMPARE(catalog.systemAppBundleIDsEnsuringLoaded(), QSet<QString>{"tool"});
  QCOMPARE(source->scanCount.loadRelaxed(), 1);

  // The background result still lands, replacing the list and announcing again.
  source->list.append(fakeEntry("second", "Second", true));
  executor.runAll();
  QCOMPARE(catalog.currentSystemAppBundleIDs(), (QSet<QString>{"tool", "second"}));
  QCOMPARE(recorder.received.size(), 2);
}

void TestInstalledAppsCatalog::scanRunsOffTheMainThread() {
  struct ThreadRecordingSource : FakeInstalledAppsSource {
    // Mutable because entries() is const. It is written on the scanning thread before the result
    // is sent back, and the test reads it after that result has arrived.
    mutable QThread* scannedOn = nullptr;
    QList<Entry> entries() const override {
      scannedOn = QThread::currentThread();
      return FakeInstalledAppsSource::entries();
    }
  };
  auto source = std::make_shared<ThreadRecordingSource>();
  source->list = {fakeEntry("a", "A")};
  InMemoryUserDefaults defaults;
  NotificationCenter center;
  InstalledAppsCatalog catalog(defaults, center, source);  // the default executor: the global thread pool
  QSignalSpy changed(&catalog, &InstalledAppsCatalog::appsChanged);
  catalog.loadIfNeeded();
  // wait() runs the event loop, which the result needs to get back to this thread. It returns as
  // soon as the signal comes, or fails after 10 seconds.
  QVERIFY(changed.wait(10000));
  // Checked before the comparison below, which a null pointer would also pass.
  QVERIFY(source->scannedOn);
  QVERIFY(source->scannedOn != QThread::currentThread());
  QCOMPARE(idsOf(catalog.apps()), QStringList{"a"});
}

void TestInstalledAppsCatalog::lateResultAfterCatalogueIsGone() {
  auto source = std::make_shared<FakeInstalledAppsSource>();
  source->list = {fakeEntry("a", "A")};
  InMemoryUserDefaults defaults;
  NotificationCenter center;
  NotificationRecorder recorder(center, {Notifications::installedAppsCatalogDidChange});
  ManualExecutor executor;
  {
    InstalledAppsCatalog catalog(defaults, center, source, InstalledAppsCatalog::kCacheKey, executor.executor());
    catalog.loadIfNeeded();
    // Takes the jobs out by hand instead of calling runAll(), which would deliver the result while
    // the catalogue still exists.
    const auto jobs = std::exchange(*executor.jobs, {});
    for (const auto& job : jobs) job();  // the result is queued, the catalogue goes away
  }
  // Delivers whatever is still queued now that the catalogue has been destroyed. The result must
  // be dropped: no announcement and nothing written to the cache.
  QCoreApplication::sendPostedEvents();
  QCOMPARE(recorder.received.size(), 0);
  QVERIFY(!defaults.contains(InstalledAppsCatalog::kCacheKey));
}

void TestInstalledAppsCatalog::ordinaryAndSystemPartitionTheList() {
  DesktopTree tree;
  tree.fill();
  InMemoryUserDefaults defaults;
  NotificationCenter center;
  InstalledAppsCatalog catalog(defaults, center, tree.source());
  catalog.systemAppBundleIDsEnsuringLoaded();
  const auto ordinary = idsOf(catalog.ordinaryApps());
  const auto system = idsOf(catalog.systemApps());
  QCOMPARE(system, QStringList{"org.gnome.Nautilus.desktop"});
  // Comparing the joined and sorted ids with the full list checks both halves of a partition: a
  // missing id would make the lists differ, and so would one that appears in both parts.
  QStringList both = ordinary + system;
  QStringList all = idsOf(catalog.apps());
  both.sort();
  all.sort();
  QCOMPARE(both, all);
}

QTEST_MAIN(TestInstalledAppsCatalog)
#include "tst_installedappscatalog.moc"
