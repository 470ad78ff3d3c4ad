#include "web/LockedPage.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using OptionalSite = std::optional<QString>;
Q_DECLARE_METATYPE(OptionalSite)

namespace {

bool writeFile(const QString& path, const QByteArray& contents) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t modeOf(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

QString fileAddress(const QString& path) { return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded); }

// An installed data folder and two private folders below one temporary folder.
struct Folders {
  QTemporaryDir root;
  QString installed = root.filePath("share/kelvo");
  QString privateDir = root.filePath("run/kelvo");
  QString fallbackDir = root.filePath("data/kelvo");
  LockedPage::Locations locations() const { return {installed, {privateDir, fallbackDir}}; }
  QString written(const QString& dir) const { return dir + "/" + LockedPage::kWrittenFileName; }
  QString written() const { return written(privateDir); }
  QString image(const QString& dir) const { return dir + "/" + LockedPage::kImageFileName; }
};

}  // namespace

class TestLockedPage : public QObject {
  Q_OBJECT
 private slots:
  void redirectAddress_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<OptionalSite>("site");
    QTest::addColumn<QString>("expected");
    const QString page = "file:///usr/share/kelvo/locked.html";
    QTest::newRow("site") << page << OptionalSite("example.com") << page + "?site=example.com";
    QTest::newRow("page with a query") << page + "?theme=light" << OptionalSite("example.com")
                                       << page + "?theme=light&site=example.com";
    QTest::newRow("no site") << page << OptionalSite() << page;
    QTest::newRow("empty site") << page << OptionalSite("") << page;
    QTest::newRow("no page") << "about:blank" << OptionalSite("example.com") << "about:blank";
    // Everything outside the unreserved set is encoded, so no site can add or end a query item.
    QTest::newRow("query characters") << page << OptionalSite("a&b=c#d+e f/g?h") << page + "?site=a%26b%3Dc%23d%2Be%20f%2Fg%3Fh";
    QTest::newRow("unreserved kept") << page << OptionalSite("sub-1.example_2.com~") << page + "?site=sub-1.example_2.com~";
    QTest::newRow("non-ASCII") << page << OptionalSite(QStringLiteral("bücher.de")) << page + "?site=b%C3%BCcher.de";
  }
  void redirectAddress() {
    QFETCH(QString, page);
    QFETCH(OptionalSite, site);
    QFETCH(QString, expected);
    QCOMPARE(LockedPage::redirectAddress(page, site), expected);
  }

  // The page and its image are written into the private folder, and the
  // tab loads the page from there only: never from the installed folder or
  // any other place a file might be found.
  void pageAndImageAreWrittenPrivately() {
    Folders folders;
    QVERIFY(writeFile(folders.written(), "an earlier copy"));
    QVERIFY(::chmod(QFile::encodeName(folders.privateDir).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(folders.written()).constData(), 0644) == 0);

    LockedPage page(folders.locations());
    QCOMPARE(page.lockedPageURLString(), fileAddress(folders.written()));
    QCOMPARE(page.cachedLockedPageURL(), fileAddress(folders.written()));
    QVERIFY(!LockedPage::builtInPage().isEmpty());
    QCOMPARE(readFile(folders.written()), LockedPage::builtInPage());
    QCOMPARE(modeOf(folders.written()), mode_t(0600));
    QCOMPARE(modeOf(folders.image(folders.privateDir)), mode_t(0600));
    QCOMPARE(modeOf(folders.privateDir), mode_t(0700));
    // Nothing else is left behind: each write went through a temporary file renamed into place.
    QCOMPARE(QDir(folders.privateDir).entryList(QDir::Files | QDir::Hidden),
             (QStringList{LockedPage::kWrittenFileName, LockedPage::kImageFileName}));
  }

  // The image the page shows is the program's own icon, a real PNG.
  void imageIsTheProgramsIcon() {
    const QByteArray png = LockedPage::builtInImage();
    QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
    QImage image;
    QVERIFY(image.loadFromData(png, "PNG"));
    QVERIFY(image.width() >= 192 && image.width() == image.height());
    Folders folders;
    LockedPage page(folders.locations());
    QVERIFY(page.writePrivateCopy());
    QCOMPARE(readFile(folders.image(folders.privateDir)), png);
  }

  // The installed copies give the text when they are the system's or the
  // user's and nobody else can change them; otherwise the built-in ones do.
  void installedTextIsUsedWhenTrusted_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("used");
    QTest::newRow("the user's, 0644") << 0644 << true;
    QTest::newRow("writable by the group") << 0664 << false;
    QTest::newRow("writable by everyone") << 0666 << false;
  }
  void installedTextIsUsedWhenTrusted() {
    QFETCH(int, mode);
    QFETCH(bool, used);
    Folders folders;
    const QString installedPage = folders.installed + "/" + LockedPage::kPageFileName;
    const QString installedImage = folders.installed + "/" + LockedPage::kImageFileName;
    QVERIFY(writeFile(installedPage, "<p>installed page</p>"));
    QVERIFY(writeFile(installedImage, "installed image"));
    QVERIFY(::chmod(QFile::encodeName(installedPage).constData(), mode_t(mode)) == 0);
    QVERIFY(::chmod(QFile::encodeName(installedImage).constData(), mode_t(mode)) == 0);
    LockedPage page(folders.locations());
    QCOMPARE(page.lockedPageURLString(), fileAddress(folders.written()));
    QCOMPARE(readFile(folders.written()), used ? QByteArray("<p>installed page</p>") : LockedPage::builtInPage());
    QCOMPARE(readFile(folders.image(folders.privateDir)),
             used ? QByteArray("installed image") : LockedPage::builtInImage());
  }

  // An installed page reached through a link is not read.
  void installedPageThroughALinkIsPassedOver() {
    Folders folders;
    QVERIFY(writeFile(folders.root.filePath("elsewhere/locked.html"), "<p>someone else's page</p>"));
    QVERIFY(QDir().mkpath(folders.installed));
    QVERIFY(QFile::link(folders.root.filePath("elsewhere/locked.html"), folders.installed + "/locked.html"));
    LockedPage page(folders.locations());
    QCOMPARE(page.lockedPageURLString(), fileAddress(folders.written()));
    QCOMPARE(readFile(folders.written()), LockedPage::builtInPage());
  }

  // A private folder that others could change, or that a link leads to, is
  // not used; the next candidate is.
  void unsafePrivateFolderIsPassedOver_data() {
    QTest::addColumn<QString>("setup");
    QTest::newRow("the folder is a link") << "link";
    QTest::newRow("a link on the path") << "link above";
    QTest::newRow("a folder above others can write to") << "open above";
    QTest::newRow("a file in its place") << "file";
  }
  void unsafePrivateFolderIsPassedOver() {
    QFETCH(QString, setup);
    Folders folders;
    const QString elsewhere = folders.root.filePath("elsewhere");
    QVERIFY(QDir().mkpath(elsewhere + "/kelvo"));
    QVERIFY(QDir().mkpath(folders.root.filePath("run")));
    const QByteArray run = QFile::encodeName(folders.root.filePath("run"));
    if (setup == "link") {
      QVERIFY(QFile::link(elsewhere + "/kelvo", folders.privateDir));
    } else if (setup == "link above") {
      QVERIFY(QDir(folders.root.path()).rmdir("run"));
      QVERIFY(QFile::link(elsewhere, folders.root.filePath("run")));
    } else if (setup == "open above") {
      QVERIFY(::chmod(run.constData(), 0777) == 0);
    } else {
      QVERIFY(writeFile(folders.privateDir, "not a folder"));
    }
    LockedPage page(folders.locations());
    QCOMPARE(page.lockedPageURLString(), fileAddress(folders.written(folders.fallbackDir)));
    QVERIFY(!QFile::exists(elsewhere + "/kelvo/" + LockedPage::kWrittenFileName));
    QVERIFY(!QFile::exists(folders.root.filePath("run/kelvo/") + LockedPage::kWrittenFileName));
    ::chmod(run.constData(), 0700);
  }

  // A folder above that only the user's own group may change is the user's
  // (private user groups); the page is written below it.
  void folderOfTheUsersOwnGroupAbove() {
    Folders folders;
    QVERIFY(QDir().mkpath(folders.root.filePath("run")));
    const QByteArray run = QFile::encodeName(folders.root.filePath("run"));
    QVERIFY(::chown(run.constData(), ::geteuid(), ::getegid()) == 0);
    QVERIFY(::chmod(run.constData(), 0775) == 0);
    LockedPage page(folders.locations());
    QCOMPARE(page.lockedPageURLString(), fileAddress(folders.written()));
  }

  // With no usable folder at all the tab gets "about:blank", nothing is
  // cached, and the next call tries again.
  void noUsableFolderGivesAboutBlankUntilOneIs() {
    Folders folders;
    QVERIFY(QDir().mkpath(folders.root.filePath("elsewhere")));
    QVERIFY(QDir().mkpath(folders.root.filePath("run")));
    QVERIFY(QFile::link(folders.root.filePath("elsewhere"), folders.privateDir));
    LockedPage page({folders.installed, {folders.privateDir}});
    QCOMPARE(page.lockedPageURLString(), LockedPage::kAboutBlank);
    QCOMPARE(page.lockedPageURLString(QStringLiteral("example.com")), LockedPage::kAboutBlank);
    QCOMPARE(page.cachedLockedPageURL(), std::nullopt);
    QVERIFY(!QFile::exists(folders.root.filePath("elsewhere/") + LockedPage::kWrittenFileName));

    QVERIFY(QFile::remove(folders.privateDir));
    QCOMPARE(page.lockedPageURLString(), fileAddress(folders.written()));
    QCOMPARE(modeOf(folders.privateDir), mode_t(0700));
  }

  // Found once, then reused for every redirect: the built-in copy is not written again.
  void addressIsCachedAcrossRedirects() {
    Folders folders;
    LockedPage page(folders.locations());
    const QString base = fileAddress(folders.written());
    QCOMPARE(page.lockedPageURLString(QStringLiteral("a.com")), base + "?site=a.com");
    QVERIFY(writeFile(folders.written(), "changed since"));
    QVERIFY(writeFile(folders.installed + "/locked.html", "<p>installed later</p>"));
    QCOMPARE(page.lockedPageURLString(QStringLiteral("b.org")), base + "?site=b.org");
    QCOMPARE(readFile(folders.written()), QByteArray("changed since"));
  }

  // A "?" in a folder name is part of the path, not a query: the site still starts the query.
  void pageInAFolderWithQueryCharacters() {
    QTemporaryDir root;
    const QString privateDir = root.filePath("odd ?#% name");
    LockedPage page({QString(), {privateDir}});
    const QString address = page.lockedPageURLString(QStringLiteral("example.com"));
    QVERIFY2(address.endsWith("/odd%20%3F%23%25%20name/kelvo_locked.html?site=example.com"), qPrintable(address));
    QCOMPARE(QUrl(address).toLocalFile(), privateDir + "/kelvo_locked.html");
  }

  void builtInPageShowsTheSiteAsText() {
    const QByteArray html = LockedPage::builtInPage();
    QVERIFY(html.contains("<title>Kelvo</title>"));
    QVERIFY(html.contains(">This site</strong> is blocked by Kelvo until your session ends."));
    QVERIFY(html.contains("src=\"locked-icon.png\" alt=\"Kelvo\""));
    // The site is placed with textContent only; no markup is ever built from it.
    QVERIFY(!html.contains("innerHTML"));
    QVERIFY(!html.contains("document.write"));
    QVERIFY(!html.contains("insertAdjacentHTML"));
  }
};

QTEST_GUILESS_MAIN(TestLockedPage)
#include "tst_lockedpage.moc"
