// The desktop-entry database: folders, ids, precedence, the walk's limits, and
// the table of the desktop's own tools.
#include "platform/linux/DesktopEntries.h"
#include "platform/LinuxSystemApps.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Gives the smallest entry these tests need. Lines in extra land in the same group because they
// follow directly, so each must end with its own newline.
QByteArray app(const char* name, const QByteArray& extra = {}) {
  return "[Desktop Entry]\nType=Application\nName=" + QByteArray(name) + "\nExec=/bin/false\n" + extra;
}

// A temporary set of applications folders: "user" before "system".
struct Tree {
  QTemporaryDir dir;
  QString user() const { return dir.filePath("user/applications"); }
  QString system() const { return dir.filePath("system/applications"); }
  QStringList folders() const { return {user(), system()}; }

  // Creates the missing parent folders, so relative may name subfolders, and replaces a file that
  // already exists. The file is closed when f goes out of scope, which puts the content on disk
  // before a scan. A failing QVERIFY returns from this helper only, though it still marks the test
  // as failed.
  void write(const QString& folder, const QString& relative, const QByteArray& content) const {
    const QString path = folder + u'/' + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
  }
};

// Keeps the order of the scan, so comparing the result checks order as well as content.
QStringList ids(const QList<DesktopEntries::Found>& found) {
  QStringList out;
  for (const auto& f : found) out << f.id;
  return out;
}

// The pointer leads into the list passed in, so it is good only while that list lives unchanged.
// An id that is not there gives null.
const DesktopEntries::Found* byId(const QList<DesktopEntries::Found>& found, const QString& id) {
  for (const auto& f : found)
    if (f.id == id) return &f;
  return nullptr;
}

}  // namespace

class TestDesktopEntries : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls a slot ending in _data first, then runs the slot of the same name once for each
  // row it added.
  void applicationDirectories_data();
  void applicationDirectories();
  void desktopFileId_data();
  void desktopFileId();
  void walkFindsOneEntryPerId();
  void earlierFolderWins();
  void malformedCopyDoesNotHideValidOne();
  void plainFileBeatsSubfolderWithSameId();
  void skipsWhatIsNoDesktopEntry();
  void symbolicLinksKeepTheirPathAndResolve();
  void sameFolderListedTwice();
  void findAgreesWithScan();
  void desktopTools_data();
  void desktopTools();
};

void TestDesktopEntries::applicationDirectories_data() {
  QTest::addColumn<QString>("dataHome");
  QTest::addColumn<QString>("dataDirs");
  QTest::addColumn<QStringList>("expected");
  // These folders follow the configured ones in every row, in this order, unless one of them was
  // already listed earlier.
  const QStringList tail{"/h/.local/share/flatpak/exports/share/applications", "/var/lib/flatpak/exports/share/applications",
                         "/var/lib/snapd/desktop/applications"};
  QTest::newRow("defaults") << "" << ""
                            << QStringList{"/h/.local/share/applications", "/usr/local/share/applications",
                                           "/usr/share/applications"} + tail;
  // The trailing slash of /usr/share/ must not survive as a double slash, since the results are
  // compared as text.
  QTest::newRow("set") << "/data" << "/opt/share:/usr/share/"
                       << QStringList{"/data/applications", "/opt/share/applications", "/usr/share/applications"} + tail;
  // The two settings treat a relative path differently. A relative data home counts as unset and
  // falls back to /h/.local/share, while a relative item in the list is just dropped and the rest
  // of the list is kept.
  QTest::newRow("relative entries ignored") << "rel" << "rel/share:/usr/share"
                                            << QStringList{"/h/.local/share/applications", "/usr/share/applications"} +
                                                   tail;
  // A folder appears once, at its first position. Here the system flatpak folder comes second
  // because the list names it, and it is then left out of the tail. Moving it would change which
  // copy of an entry wins.
  QTest::newRow("flatpak already listed keeps its place")
      << "" << "/var/lib/flatpak/exports/share:/usr/share"
      << QStringList{"/h/.local/share/applications", "/var/lib/flatpak/exports/share/applications",
                     "/usr/share/applications", "/h/.local/share/flatpak/exports/share/applications",
                     "/var/lib/snapd/desktop/applications"};
}

void TestDesktopEntries::applicationDirectories() {
  QFETCH(QString, dataHome);
  QFETCH(QString, dataDirs);
  QFETCH(QStringList, expected);
  QCOMPARE(DesktopEntries::applicationDirectories("/h", dataHome, dataDirs), expected);
}

void TestDesktopEntries::desktopFileId_data() {
  QTest::addColumn<QString>("relative");
  QTest::addColumn<QString>("id");
  QTest::newRow("top level") << "org.example.Editor.desktop" << "org.example.Editor.desktop";
  // Each folder separator becomes a dash, so different paths can share an id: kde/konsole.desktop
  // and a plain kde-konsole.desktop would collide.
  QTest::newRow("subfolder") << "kde/konsole.desktop" << "kde-konsole.desktop";
  QTest::newRow("two subfolders") << "a/b/c.desktop" << "a-b-c.desktop";
}

void TestDesktopEntries::desktopFileId() {
  QFETCH(QString, relative);
  QFETCH(QString, id);
  QCOMPARE(DesktopEntries::desktopFileId(relative), id);
}

void TestDesktopEntries::walkFindsOneEntryPerId() {
  Tree t;
  t.write(t.system(), "editor.desktop", app("Editor", "Name[de]=Bearbeiter\nIcon=editor\n"));
  t.write(t.system(), "kde/konsole.desktop", app("Konsole"));
  t.write(t.system(), "a/b/deep.desktop", app("Three levels"));
  // This one lies three subfolders down, one more than a/b/deep.desktop, and must be missing from
  // the result: the walk stops after two subfolders.
  t.write(t.system(), "a/b/c/deeper.desktop", app("Four levels"));
  const auto found = DesktopEntries::scan(t.folders(), {"de_DE", "de"});
  // Plain files come before the contents of subfolders, and a comes before kde. Sorting by id
  // alone would have put a-b-deep.desktop first.
  QCOMPARE(ids(found), (QStringList{"editor.desktop", "a-b-deep.desktop", "kde-konsole.desktop"}));
  const auto* editor = byId(found, "editor.desktop");
  QCOMPARE(editor->entry.name(), QStringLiteral("Bearbeiter"));
  QCOMPARE(editor->path, t.system() + "/editor.desktop");
  QCOMPARE(editor->entry.icon(), QStringLiteral("editor"));
}

void TestDesktopEntries::earlierFolderWins() {
  Tree t;
  t.write(t.system(), "dup.desktop", app("System copy"));
  t.write(t.user(), "dup.desktop", app("User copy"));
  // A user's Hidden=true copy is how an entry is deleted: it still takes the id.
  t.write(t.system(), "gone.desktop", app("Gone"));
  t.write(t.user(), "gone.desktop", app("Gone", "Hidden=true\n"));
  const auto found = DesktopEntries::scan(t.folders(), {});
  // Four files make two ids, as the user folder is listed first and takes both. Writing the system
  // copy first shows that creation time plays no part.
  QCOMPARE(found.size(), 2);
  QCOMPARE(byId(found, "dup.desktop")->entry.name(), QStringLiteral("User copy"));
  QCOMPARE(byId(found, "dup.desktop")->path, t.user() + "/dup.desktop");
  // The hidden entry is reported with its flag set, not left out, so a caller of scan() has to
  // check hidden() itself.
  QVERIFY(byId(found, "gone.desktop")->entry.hidden());
}

void TestDesktopEntries::malformedCopyDoesNotHideValidOne() {
  Tree t;
  // This text has no group header and so does not parse. An id is taken only by a copy that can be
  // read, which lets the search go on to the system folder.
  t.write(t.user(), "kept.desktop", "not a desktop file\n");
  t.write(t.system(), "kept.desktop", app("Kept"));
  const auto found = DesktopEntries::scan(t.folders(), {});
  QCOMPARE(ids(found), QStringList{"kept.desktop"});
  QCOMPARE(found[0].path, t.system() + "/kept.desktop");
}

void TestDesktopEntries::plainFileBeatsSubfolderWithSameId() {
  Tree t;
  // Both files have the id a-b.desktop. The one in the subfolder is written first, yet the plain
  // file wins.
  t.write(t.system(), "a/b.desktop", app("In a folder"));
  t.write(t.system(), "a-b.desktop", app("Plain"));
  const auto found = DesktopEntries::scan(t.folders(), {});
  QCOMPARE(found.size(), 1);
  QCOMPARE(found[0].entry.name(), QStringLiteral("Plain"));
}

void TestDesktopEntries::skipsWhatIsNoDesktopEntry() {
  Tree t;
  t.write(t.system(), "ok.desktop", app("Ok"));
  t.write(t.system(), ".hidden.desktop", app("Dot file"));
  t.write(t.system(), ".dotfolder/x.desktop", app("In a dot folder"));
  t.write(t.system(), "ok.desktop~", app("Backup"));
  t.write(t.system(), "README", "text");
  t.write(t.system(), "mimeinfo.cache", "[MIME Cache]\n");
  // A folder with the right suffix shows that the name alone is not enough.
  QDir().mkpath(t.system() + "/folder.desktop");
  // Opening a pipe for reading normally blocks until a writer appears, and none ever does here. A
  // scan that opened it that way would hang the test instead of failing it.
  QCOMPARE(::mkfifo(QFile::encodeName(t.system() + "/pipe.desktop").constData(), 0600), 0);
  const auto found = DesktopEntries::scan(t.folders(), {});  // must not wait on the pipe
  QCOMPARE(ids(found), QStringList{"ok.desktop"});
}

void TestDesktopEntries::symbolicLinksKeepTheirPathAndResolve() {
  Tree t;
  t.write(t.dir.path(), "elsewhere/real.desktop", app("Linked"));
  QDir().mkpath(t.system());
  QVERIFY(QFile::link(t.dir.filePath("elsewhere/real.desktop"), t.system() + "/linked.desktop"));
  QVERIFY(QFile::link(t.dir.filePath("elsewhere"), t.system() + "/sub"));
  const auto found = DesktopEntries::scan(t.folders(), {});
  // Ids come from the names of the links, not from their targets. Both links lead to one file and
  // both are still reported, because duplicates are judged by id.
  QCOMPARE(ids(found), (QStringList{"linked.desktop", "sub-real.desktop"}));
  // The expected path is made canonical as well, since the temporary folder may itself sit behind
  // a link.
  const QString real = QFileInfo(t.dir.filePath("elsewhere/real.desktop")).canonicalFilePath();
  QCOMPARE(found[0].path, t.system() + "/linked.desktop");
  QCOMPARE(found[0].resolvedPath, real);
  QCOMPARE(found[1].path, t.system() + "/sub/real.desktop");
  QCOMPARE(found[1].resolvedPath, real);
}

void TestDesktopEntries::sameFolderListedTwice() {
  Tree t;
  t.write(t.system(), "one.desktop", app("One"));
  // The link points at the parent, so alias/applications is the system folder under a second
  // spelling. Its entry must not appear twice, and the missing third folder must be passed over
  // without an error.
  QVERIFY(QFile::link(t.dir.filePath("system"), t.dir.filePath("alias")));
  const auto found =
      DesktopEntries::scan({t.system(), t.dir.filePath("alias/applications"), t.dir.filePath("missing")}, {});
  QCOMPARE(ids(found), QStringList{"one.desktop"});
}

void TestDesktopEntries::findAgreesWithScan() {
  Tree t;
  t.write(t.user(), "dup.desktop", app("User"));
  t.write(t.system(), "dup.desktop", app("System"));
  t.write(t.user(), "kept.desktop", "broken\n");
  t.write(t.system(), "kept.desktop", app("Kept"));
  t.write(t.system(), "a/b.desktop", app("Folder"));
  t.write(t.system(), "a-b.desktop", app("Plain"));
  // An id does not tell which of its dashes stand for folders. x-y-z.desktop is x/y-z.desktop
  // here, while x-y-z2.desktop is x/y/z2.desktop, so a lookup has to consider both readings.
  t.write(t.system(), "x/y-z.desktop", app("Folder then dash"));
  t.write(t.system(), "x/y/z2.desktop", app("Two folders"));
  t.write(t.system(), "p/q/r/s.desktop", app("Too deep"));
  const auto found = DesktopEntries::scan(t.folders(), {});
  // Nine files leave five ids: dup, kept, a-b, x-y-z and x-y-z2. The second copies of dup, kept
  // and a-b fall away, and p/q/r/s.desktop is too deep.
  QCOMPARE(found.size(), 5);
  for (const auto& f : found) {
    // Looking up each id on its own must pick the same file as the full scan, so precedence,
    // malformed copies and plain files before subfolders have to work alike in both.
    const auto one = DesktopEntries::find(t.folders(), f.id, {});
    QVERIFY2(one, qPrintable(f.id));
    QCOMPARE(one->path, f.path);
    QCOMPARE(one->entry.name(), f.entry.name());
  }
  // The lookup keeps the depth limit of the scan, although the file exists. The checks after it
  // refuse an unknown id, a path in place of an id, an id without its suffix and an empty one.
  QVERIFY(!DesktopEntries::find(t.folders(), "p-q-r-s.desktop", {}));
  QVERIFY(!DesktopEntries::find(t.folders(), "missing.desktop", {}));
  QVERIFY(!DesktopEntries::find(t.folders(), "a/b.desktop", {}));
  QVERIFY(!DesktopEntries::find(t.folders(), "dup", {}));
  QVERIFY(!DesktopEntries::find(t.folders(), "", {}));
}

void TestDesktopEntries::desktopTools_data() {
  QTest::addColumn<QString>("desktop");
  QTest::addColumn<QStringList>("included");
  QTest::addColumn<QStringList>("excluded");
  // The desktop is a colon-separated list, and GNOME is matched here as its second item. Tools of
  // other desktops stay out.
  QTest::newRow("GNOME on Ubuntu") << "ubuntu:GNOME"
                                   << QStringList{"org.gnome.Nautilus.desktop", "org.gnome.Settings.desktop"}
                                   << QStringList{"org.kde.dolphin.desktop"};
  QTest::newRow("case-insensitive") << "kde" << QStringList{"org.kde.dolphin.desktop", "org.kde.konsole.desktop"}
                                    << QStringList{"org.gnome.Nautilus.desktop"};
  // With no matching profile the tools of all profiles are taken together, but an ordinary
  // application such as Firefox is still not among them.
  QTest::newRow("unknown desktop: every profile")
      << "Sway" << QStringList{"org.gnome.Nautilus.desktop", "org.kde.dolphin.desktop"} << QStringList{"firefox.desktop"};
  QTest::newRow("unset") << "" << QStringList{"thunar.desktop"} << QStringList{};
}

void TestDesktopEntries::desktopTools() {
  QFETCH(QString, desktop);
  QFETCH(QStringList, included);
  QFETCH(QStringList, excluded);
  const QSet<QString> ids = LinuxSystemApps::appIDs(desktop);
  for (const auto& id : included) QVERIFY2(ids.contains(id), qPrintable(id));
  for (const auto& id : excluded) QVERIFY2(!ids.contains(id), qPrintable(id));
}

QTEST_GUILESS_MAIN(TestDesktopEntries)
#include "tst_desktopentries.moc"
