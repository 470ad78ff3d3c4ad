#include "web/LockedPage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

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

// A resource folder, a current folder and a private folder below one temporary folder.
struct Folders {
  QTemporaryDir root;
  QString resources = root.filePath("share/kelvo");
  QString current = root.filePath("cwd");
  QString privateDir = root.filePath("run/kelvo");
  LockedPage::Locations locations() const { return {resources, current, privateDir}; }
  QString written() const { return privateDir + "/" + LockedPage::kWrittenFileName; }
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

  // The first page file that exists, in this order, or else the built-in page written out.
  void searchOrder_data() {
    QTest::addColumn<QStringList>("present");  // relative to the temporary root
    QTest::addColumn<QString>("expected");
    const QStringList all{"share/kelvo/locked.html", "share/kelvo/Resources/locked.html", "cwd/Resources/locked.html",
                          "cwd/Kelvo/Resources/locked.html"};
    for (int i = 0; i < all.size(); ++i) QTest::addRow("%s", qPrintable(all.at(i))) << all.mid(i) << all.at(i);
    QTest::newRow("none") << QStringList{} << "run/kelvo/kelvo_locked.html";
    QTest::newRow("a folder named like the page") << QStringList{"cwd/Resources/locked.html/"}
                                                  << "run/kelvo/kelvo_locked.html";
  }
  void searchOrder() {
    QFETCH(QStringList, present);
    QFETCH(QString, expected);
    Folders folders;
    for (const QString& relative : present) {
      if (relative.endsWith('/'))
        QVERIFY(QDir().mkpath(folders.root.filePath(relative)));
      else
        QVERIFY(writeFile(folders.root.filePath(relative), "<p>page</p>"));
    }
    LockedPage page(folders.locations());
    QCOMPARE(page.lockedPageURLString(), fileAddress(folders.root.filePath(expected)));
    QCOMPARE(page.cachedLockedPageURL(), fileAddress(folders.root.filePath(expected)));
  }

  // A page file that anyone may change must not decide what a blocked tab shows.
  void worldWritablePageIsPassedOver() {
    Folders folders;
    const QString shared = folders.current + "/Resources/locked.html";
    QVERIFY(writeFile(shared, "<p>someone else's page</p>"));
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 0666) == 0);
    LockedPage page(folders.locations());
    QCOMPARE(page.lockedPageURLString(), fileAddress(folders.written()));
  }

  void builtInPageIsWrittenPrivatelyAndAtomically() {
    Folders folders;
    QVERIFY(writeFile(folders.written(), "an earlier copy"));
    QVERIFY(::chmod(QFile::encodeName(folders.privateDir).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(folders.written()).constData(), 0644) == 0);

    LockedPage page(folders.locations());
    const auto url = page.makeTemporaryLockedPageURL();
    QVERIFY(url);
    QCOMPARE(url->toLocalFile(), folders.written());
    QVERIFY(!LockedPage::builtInPage().isEmpty());
    QCOMPARE(readFile(folders.written()), LockedPage::builtInPage());
    QCOMPARE(modeOf(folders.written()), mode_t(0600));
    QCOMPARE(modeOf(folders.privateDir), mode_t(0700));
    // Only the page itself is left behind: the write went through a temporary file renamed into place.
    QCOMPARE(QDir(folders.privateDir).entryList(QDir::Files | QDir::Hidden), QStringList{LockedPage::kWrittenFileName});
  }

  void newPrivateFolderIsForTheUserOnly() {
    Folders folders;
    LockedPage page(folders.locations());
    QVERIFY(page.makeTemporaryLockedPageURL());
    QCOMPARE(modeOf(folders.privateDir), mode_t(0700));
  }

  // A private folder that is really a link elsewhere is refused: the tab gets "about:blank",
  // nothing is cached, and the next call tries again.
  void unusablePrivateFolderGivesAboutBlankUntilItWorks() {
    Folders folders;
    QVERIFY(QDir().mkpath(folders.root.filePath("elsewhere")));
    QVERIFY(QDir().mkpath(folders.root.filePath("run")));
    QVERIFY(QFile::link(folders.root.filePath("elsewhere"), folders.privateDir));

    LockedPage page(folders.locations());
    QCOMPARE(page.lockedPageURLString(), LockedPage::kAboutBlank);
    QCOMPARE(page.lockedPageURLString(QStringLiteral("example.com")), LockedPage::kAboutBlank);
    QCOMPARE(page.cachedLockedPageURL(), std::nullopt);
    QVERIFY(!QFile::exists(folders.root.filePath("elsewhere/") + LockedPage::kWrittenFileName));

    QVERIFY(QFile::remove(folders.privateDir));
    QCOMPARE(page.lockedPageURLString(), fileAddress(folders.written()));
  }

  // Found once, then reused for every redirect: the built-in copy is not written again.
  void addressIsCachedAcrossRedirects() {
    Folders folders;
    LockedPage page(folders.locations());
    const QString base = fileAddress(folders.written());
    QCOMPARE(page.lockedPageURLString(QStringLiteral("a.com")), base + "?site=a.com");
    QVERIFY(writeFile(folders.written(), "changed since"));
    QVERIFY(writeFile(folders.resources + "/locked.html", "<p>installed later</p>"));
    QCOMPARE(page.lockedPageURLString(QStringLiteral("b.org")), base + "?site=b.org");
    QCOMPARE(readFile(folders.written()), QByteArray("changed since"));
  }

  // A "?" in a folder name is part of the path, not a query: the site still starts the query.
  void pageInAFolderWithQueryCharacters() {
    QTemporaryDir root;
    const QString resources = root.filePath("odd ?#% name");
    QVERIFY(writeFile(resources + "/locked.html", "<p>page</p>"));
    LockedPage page({resources, QString(), root.filePath("private")});
    const QString address = page.lockedPageURLString(QStringLiteral("example.com"));
    QVERIFY2(address.endsWith("/odd%20%3F%23%25%20name/locked.html?site=example.com"), qPrintable(address));
    QCOMPARE(QUrl(address).toLocalFile(), resources + "/locked.html");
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
