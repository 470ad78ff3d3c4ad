/*
 * Drives the website rows of the menu by committing text in the entry row and calling a row's
 * removal callback, then compares the rows, the messages and the state kept in MenuWorld. The
 * tests build a MenuBuilder on a world, a notification center and a manual clock, and open the
 * menu before they look up rows. Submenu pointers tell an edit made in place from a rebuild: after
 * a commit, the blocked-domains notification leaves the open submenu alone until the clock is
 * advanced.
 */
#include "MenuFixture.h"
#include "menubar/MenuRows.h"

#include <QTest>

namespace {
// Gives the first match in menu order, or a null pointer when there is none. The callers
// dereference the result directly, so the row has to be present.
MenuModelItemPtr rowOfKind(const MenuModel& menu, const QString& kind) {
  for (const auto& item : menu.items()) {
    if (item->customRow == kind) return item;
  }
  return {};
}

// The websites part of a submenu: from the "Block Websites" header (Quick
// Focus) or the top (Block Website) to the entry row.
QStringList websiteRows(const MenuModel& menu) {
  QStringList rows;
  // The Block Website submenu has no such header, so its rows count from the first one.
  bool in = menu.title() == "Block Website";
  for (const auto& item : menu.items()) {
    if (item->title == "Block Websites") {
      in = true;
      continue;
    }
    if (!in) continue;
    rows << (item->customRow == MenuRows::kTextInput ? QStringLiteral("<entry>") : item->title);
    // Stops at the entry row, so rows further down the submenu cannot affect the comparison.
    if (item->customRow == MenuRows::kTextInput) break;
  }
  return rows;
}
}  // namespace

class TestMenuWebsites : public QObject {
  Q_OBJECT
 private slots:
  // The same edits run against both places that hold website rows; only the menu title and the
  // session services differ.
  void addAndRemoveInPlace_data() {
    QTest::addColumn<bool>("inSession");
    QTest::newRow("idle: Quick Focus") << false;
    QTest::newRow("session: Block Website") << true;
  }
  void addAndRemoveInPlace() {
    QFETCH(bool, inSession);
    MenuWorld world;
    // The state has to be set before menuWillOpen, because it decides which of the two submenus
    // the menu offers.
    if (inSession) {
      world.state = MenuServices::State::active;
      world.total = 60;
    }
    NotificationCenter center;
    ManualClock clock;
    MenuBuilder builder(world.services(), center, clock);
    builder.menuWillOpen();
    auto submenu = findItem(*builder.menu(), inSession ? "Block Website…" : "Quick Focus")->submenu;
    int inPlace = 0;
    submenu->onChangedInPlace = [&] { ++inPlace; };
    QCOMPARE(websiteRows(*submenu), (QStringList{"No websites blocked", "<entry>"}));
    if (!inSession) QVERIFY(!builder.quickFocusStartItem()->enabled);

    MenuRows::TextEntry entry{QStringLiteral("  https://www.News.example.org/today \n")};
    auto entryRow = rowOfKind(*submenu, MenuRows::kTextInput);
    QVERIFY(entry.commit(*entryRow, world.services().beep));
    QCOMPARE(entry.text, QString());
    QCOMPARE(entry.error, QString());
    QCOMPARE(websiteRows(*submenu), (QStringList{"news.example.org", "<entry>"}));
    QCOMPARE(inPlace, 1);
    QCOMPARE(world.domains, QStringList{"news.example.org"});
    // The engine's change notification arrives while the row is put in place: no rebuild.
    center.post(Notifications::blockedDomainsDidChange);
    // Pointer equality is the proof that the submenu was kept; equal row titles alone would also
    // pass after a rebuild.
    QCOMPARE(findItem(*builder.menu(), inSession ? "Block Website…" : "Quick Focus")->submenu, submenu);
    if (!inSession) QVERIFY(builder.quickFocusStartItem()->enabled);
    QCOMPARE(world.iconURLs.value("news.example.org"), QUrl("https://news.example.org/favicon.ico"));
    QCOMPARE(rowOfKind(*submenu, MenuRows::kBlockedDomain)->iconURL, std::optional<QUrl>(QUrl("https://news.example.org/favicon.ico")));

    // Typed again in another form: beeps twice (the command and the row) and explains.
    entry.text = "NEWS.EXAMPLE.ORG";
    // commit returns true although the website is refused: the result says that text was handed
    // over, not that it was accepted. The text stays in the field so that it can be corrected.
    QVERIFY(entry.commit(*entryRow, world.services().beep));
    QCOMPARE(entry.error, QStringLiteral("This website is already blocked."));
    QCOMPARE(entry.text, QStringLiteral("NEWS.EXAMPLE.ORG"));
    QCOMPARE(world.beeps, 2);
    entry.text = "not a site";
    entry.commit(*entryRow, world.services().beep);
    QCOMPARE(entry.error, QStringLiteral("Enter a valid website, such as example.com."));
    entry.text = "   ";
    QVERIFY(!entry.commit(*entryRow, world.services().beep));  // blank: not committed, the error stays
    QCOMPARE(entry.error, QStringLiteral("Enter a valid website, such as example.com."));
    // Two beeps come from the duplicate and one more from the invalid text; the blank text adds
    // none.
    QCOMPARE(world.beeps, 3);

    rowOfKind(*submenu, MenuRows::kBlockedDomain)->onRemove();
    QCOMPARE(websiteRows(*submenu), (QStringList{"No websites blocked", "<entry>"}));
    QVERIFY(world.domains.isEmpty());
    if (!inSession) QVERIFY(!builder.quickFocusStartItem()->enabled);
    // The recorded add call holds the trimmed text with its scheme and path, so the reduction to a
    // domain happens behind that service, whereas removal passes the stored domain.
    if (inSession) {
      QVERIFY(world.calls.contains("add site https://www.News.example.org/today"));
      QVERIFY(world.calls.contains("remove site news.example.org"));
    }

    // Once the main loop turned, the engine's notification rebuilds the open menu again.
    clock.advance(0);
    center.post(Notifications::blockedDomainsDidChange);
    // The old submenu is still held here, so a new one cannot reuse its address and the pointers
    // must differ after a rebuild.
    QVERIFY(findItem(*builder.menu(), inSession ? "Block Website…" : "Quick Focus")->submenu != submenu);
  }

  // The clock is not advanced after the commit, so the inline edit still counts as under way when
  // the session notification arrives.
  void otherChangesStillRebuildDuringAnInlineEdit() {
    MenuWorld world;
    NotificationCenter center;
    ManualClock clock;
    MenuBuilder builder(world.services(), center, clock);
    builder.menuWillOpen();
    auto submenu = findItem(*builder.menu(), "Quick Focus")->submenu;
    MenuRows::TextEntry entry{"a.com"};
    entry.commit(*rowOfKind(*submenu, MenuRows::kTextInput), {});
    world.state = MenuServices::State::active;
    center.post(Notifications::sessionStateDidChange);
    // This item belongs to the session menu, so finding it shows that the menu was rebuilt for the
    // new state.
    QVERIFY(findItem(*builder.menu(), "Block Website…"));
  }

  void rowsShowStoredDomainsAndKeepStoredIcons() {
    MenuWorld world;
    // A stored entry that is no valid domain still gets a row, in lower case, so that it can be
    // seen and removed.
    world.domains = {"b.com", "Not Valid"};
    world.iconURLs["b.com"] = QUrl("https://b.com/icon.png");
    NotificationCenter center;
    ManualClock clock;
    MenuBuilder builder(world.services(), center, clock);
    builder.menuWillOpen();
    auto submenu = findItem(*builder.menu(), "Quick Focus")->submenu;
    QCOMPARE(websiteRows(*submenu), (QStringList{"b.com", "not valid", "<entry>"}));
    auto first = rowOfKind(*submenu, MenuRows::kBlockedDomain);
    QCOMPARE(first->iconURL, std::optional<QUrl>(QUrl("https://b.com/icon.png")));
    MenuRows::TextEntry entry{"c.com"};
    entry.commit(*rowOfKind(*submenu, MenuRows::kTextInput), {});
    // Adding c.com must not replace the icon already stored for b.com with a default favicon
    // address.
    QCOMPARE(world.iconURLs.value("b.com"), QUrl("https://b.com/icon.png"));
    // Removing a domain that is no longer stored: the row goes, nothing else.
    world.domains.removeAll("b.com");
    first->onRemove();
    QCOMPARE(websiteRows(*submenu), (QStringList{"not valid", "c.com", "<entry>"}));
  }

  void engineRefusalIsShown() {
    MenuWorld world;
    // A paused session also offers the Block Website submenu.
    world.state = MenuServices::State::paused;
    NotificationCenter center;
    ManualClock clock;
    MenuBuilder builder(world.services(), center, clock);
    auto services = world.services();
    // Only this copy of the services refuses. It leaves world.domains untouched, and its message
    // has to reach the entry's error text unchanged.
    services.addBlockedWebsiteDuringSession = [](const QString&) {
      return MenuSessionWebsiteResult{MenuSessionWebsiteResult::Kind::blockingUnavailable, "Website blocking is off."};
    };
    MenuBuilder refusing(services, center, clock);
    refusing.menuWillOpen();
    MenuRows::TextEntry entry{"a.com"};
    entry.commit(*rowOfKind(*findItem(*refusing.menu(), "Block Website…")->submenu, MenuRows::kTextInput), {});
    QCOMPARE(entry.error, QStringLiteral("Website blocking is off."));
    QVERIFY(world.domains.isEmpty());
  }

  void entryOutlivingItsBuilderRefuses() {
    MenuWorld world;
    NotificationCenter center;
    ManualClock clock;
    auto builder = std::make_unique<MenuBuilder>(world.services(), center, clock);
    builder->menuWillOpen();
    auto submenu = findItem(*builder->menu(), "Quick Focus")->submenu;
    auto entryRow = rowOfKind(*submenu, MenuRows::kTextInput);
    // The submenu and its row outlive the builder through their shared pointers, so the commit has
    // to notice that the builder is gone and answer with an error.
    builder.reset();
    MenuRows::TextEntry entry{"a.com"};
    entry.commit(*entryRow, {});
    QCOMPARE(entry.error, QStringLiteral("Unable to add this website."));
    QVERIFY(world.domains.isEmpty());
  }
};

// Runs on a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestMenuWebsites)
#include "tst_menuwebsites.moc"
