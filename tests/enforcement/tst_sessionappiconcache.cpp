// The application icon cache over a temporary desktop-entry tree: one platform
// lookup per id for the life of the process, misses included, at 40 x 40.
#include "enforcement/SessionAppIconCache.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

// The cache keeps its contents for the whole process, so the slots share it and an id asked for in
// one slot is already remembered in the next. Tests therefore compare counter differences, not
// totals. The ids in missesAreRemembered_data must not be asked for by an earlier slot, or the
// first call there would not cost the one lookup it expects.
class TestSessionAppIconCache : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void iconsAt40Points_data();
  void iconsAt40Points();
  void sameObjectAndOneLookupPerId();
  void missesAreRemembered_data();
  void missesAreRemembered();

 private:
  void write(const QString& relative, const QByteArray& content);
  QTemporaryDir dir_;
  // Raised by the callbacks that initTestCase installs, so an answer given from the cache's memory
  // leaves both counters alone.
  int urlLookups_ = 0;
  int iconLoads_ = 0;
};

// Creates the parent folders first, because QFile does not. A failed QVERIFY records the failure
// but returns only from this helper; the calling slot goes on. The content reaches the disk when f
// closes at the end.
void TestSessionAppIconCache::write(const QString& relative, const QByteArray& content) {
  const QString path = dir_.filePath(relative);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(content);
}

void TestSessionAppIconCache::initTestCase() {
  QVERIFY(dir_.isValid());
  // The desktop-entry folders of this test, in place of the machine's.
  qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.filePath("home")));
  qputenv("XDG_DATA_DIRS", QFile::encodeName(dir_.filePath("usr")));

  // A theme with one application icon and the generic one.
  const QString theme = dir_.filePath("icons/kelvotest");
  write("icons/kelvotest/index.theme",
        "[Icon Theme]\nName=kelvotest\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n");
  // QImage::save does not create folders.
  QDir().mkpath(theme + "/48x48/apps");
  QImage image(48, 48, QImage::Format_ARGB32);
  // Blue here and gray for the generic icon: sameObjectAndOneLookupPerId tells the two apart by
  // one pixel.
  image.fill(Qt::blue);
  QVERIFY(image.save(theme + "/48x48/apps/org.example.Themed.png"));
  image.fill(Qt::gray);
  QVERIFY(image.save(theme + "/48x48/apps/application-x-executable.png"));
  QIcon::setThemeSearchPaths({dir_.filePath("icons")});
  QIcon::setThemeName("kelvotest");

  // Smaller than 40 x 40 on purpose, so the test sees the image enlarged and not merely shrunk.
  QImage small(16, 16, QImage::Format_ARGB32);
  small.fill(Qt::red);
  QVERIFY(small.save(dir_.filePath("small.png")));

  const QByteArray head = "[Desktop Entry]\nType=Application\nExec=/bin/false\n";
  write("usr/applications/org.example.Themed.desktop", head + "Name=Themed\nIcon=org.example.Themed\n");
  write("usr/applications/org.example.File.desktop", head + "Name=File\nIcon=" + QFile::encodeName(dir_.filePath("small.png")) + "\n");
  write("usr/applications/org.example.NoIcon.desktop", head + "Name=No icon\n");
  write("usr/applications/org.example.Missing.desktop", head + "Name=Missing\nIcon=no-such-icon-anywhere\n");
  // A desktop-file id joins subfolders with dashes, so this entry is asked for as
  // sub-nested.desktop.
  write("usr/applications/sub/nested.desktop", head + "Name=Nested\nIcon=org.example.Themed\n");
  write("usr/applications/org.example.Deleted.desktop", head + "Name=Deleted\nIcon=org.example.Themed\n");
  // The entry under XDG_DATA_HOME takes precedence over the one of the same id in XDG_DATA_DIRS,
  // and Hidden=true means deleted. The valid copy above must therefore not be found.
  write("home/applications/org.example.Deleted.desktop", head + "Name=Deleted\nHidden=true\n");
  // Without the [Desktop Entry] group header the key belongs to no group, which makes the entry
  // malformed.
  write("usr/applications/org.example.Broken.desktop", "Icon=org.example.Themed\n");

  // Copied into both lambdas, which are called long after this function has returned; they count
  // first and then do the real lookup, so misses are counted too.
  const auto live = SessionAppIconCache::livePlatform();
  SessionAppIconCache::setPlatform({
      [this, live](const QString& id) {
        ++urlLookups_;
        return live.applicationURL(id);
      },
      [this, live](const QUrl& url) {
        ++iconLoads_;
        return live.iconForFile(url);
      },
  });
}

void TestSessionAppIconCache::iconsAt40Points_data() {
  QTest::addColumn<QString>("id");
  QTest::addColumn<QString>("file");
  QTest::newRow("theme icon") << "org.example.Themed.desktop" << "usr/applications/org.example.Themed.desktop";
  QTest::newRow("image file, scaled up") << "org.example.File.desktop" << "usr/applications/org.example.File.desktop";
  QTest::newRow("no Icon key: generic") << "org.example.NoIcon.desktop" << "usr/applications/org.example.NoIcon.desktop";
  QTest::newRow("unknown icon: generic") << "org.example.Missing.desktop" << "usr/applications/org.example.Missing.desktop";
  QTest::newRow("subfolder id") << "sub-nested.desktop" << "usr/applications/sub/nested.desktop";
}

void TestSessionAppIconCache::iconsAt40Points() {
  QFETCH(QString, id);
  QFETCH(QString, file);
  const QPixmap pixmap = SessionAppIconCache::icon(id);
  QVERIFY(!pixmap.isNull());
  // Measured in device-independent units, so the check also holds when the screen's pixel ratio is
  // not 1.
  QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(40, 40));
  QCOMPARE(SessionAppIconCache::applicationURL(id), std::optional<QUrl>(QUrl::fromLocalFile(dir_.filePath(file))));
}

void TestSessionAppIconCache::sameObjectAndOneLookupPerId() {
  const QString id = "org.example.Themed.desktop";
  const QPixmap first = SessionAppIconCache::icon(id);
  // Read after the first call, which may or may not have needed a lookup depending on the slots
  // run before.
  const int urls = urlLookups_, icons = iconLoads_;
  const QPixmap second = SessionAppIconCache::icon(id);
  // Copies of one QPixmap share a cache key; a pixmap built anew would have another, even with
  // equal pixels.
  QCOMPARE(second.cacheKey(), first.cacheKey());
  QCOMPARE(urlLookups_, urls);
  QCOMPARE(iconLoads_, icons);
  // The themed and the generic icon are not mixed up.
  QVERIFY(first.toImage().pixelColor(20, 20) != SessionAppIconCache::icon("org.example.NoIcon.desktop").toImage().pixelColor(20, 20));
}

void TestSessionAppIconCache::missesAreRemembered_data() {
  QTest::addColumn<QString>("id");
  QTest::newRow("no such application") << "org.example.Nowhere.desktop";
  QTest::newRow("deleted by the user's copy") << "org.example.Deleted.desktop";
  QTest::newRow("malformed entry") << "org.example.Broken.desktop";
  QTest::newRow("empty id") << "";
}

void TestSessionAppIconCache::missesAreRemembered() {
  QFETCH(QString, id);
  const int urls = urlLookups_;
  QVERIFY(SessionAppIconCache::icon(id).isNull());
  QCOMPARE(urlLookups_, urls + 1);
  QVERIFY(SessionAppIconCache::icon(id).isNull());
  // The URL query shares the remembered miss of the icon query, so the counter must not move here
  // either.
  QVERIFY(!SessionAppIconCache::applicationURL(id));
  QCOMPARE(urlLookups_, urls + 1);

  // Installed afterwards: still a miss for the rest of the process.
  if (id == "org.example.Nowhere.desktop") {
    write("usr/applications/org.example.Nowhere.desktop", "[Desktop Entry]\nType=Application\nName=Late\n");
    QVERIFY(SessionAppIconCache::icon(id).isNull());
    QCOMPARE(urlLookups_, urls + 1);
  }
}

QTEST_MAIN(TestSessionAppIconCache)
#include "tst_sessionappiconcache.moc"
