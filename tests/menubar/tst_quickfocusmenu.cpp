/*
 * Tests how the menu picks and orders applications, keeps a Quick Focus selection, and stores and
 * formats its duration. Each menu test fills MenuWorld, makes a builder through Harness and opens
 * the menu, then ticks rows or runs item actions and reads what the world recorded. State set
 * before opening shapes the rows, while some checks, such as those on starting, read the world
 * when the action runs. The last tests call the duration entry's parsing functions directly,
 * without a menu.
 */
#include "MenuFixture.h"
#include "menubar/MenuRows.h"

#include <QTest>

namespace {
const MenuApp kEditor{"editor.desktop", "Editor"};
const MenuApp kMail{"mail.desktop", "Mail"};
// This program's own entry, which has to stay out of both the open and the installed application
// lists.
const MenuApp kOwn{"com.kelvo.app.desktop", "Kelvo"};

// The open-application rows of the Quick Focus submenu (between its first header and "Other installed apps…").
QStringList quickFocusAppRows(const MenuBuilder& builder) {
  QStringList names;
  auto quick = findItem(*builder.menu(), "Quick Focus")->submenu;
  // Index 0 is the header, so the walk starts behind it.
  for (std::size_t i = 1; i < quick->items().size(); ++i) {
    const auto& item = quick->items()[i];
    if (item->title == "Other installed apps…") break;
    names << item->title + (item->checked ? " [x]" : "");
  }
  return names;
}

// Looks the submenu up afresh from the current menu, since a rebuild may have replaced an earlier
// one.
std::shared_ptr<MenuModel> quickFocus(const MenuBuilder& builder) { return findItem(*builder.menu(), "Quick Focus")->submenu; }

// Returns the first match or a null pointer; the callers dereference it without a test, so the row
// has to exist.
MenuModelItemPtr rowOfKind(const MenuModel& menu, const QString& kind) {
  for (const auto& item : menu.items()) {
    if (item->customRow == kind) return item;
  }
  return {};
}

struct Harness {
  MenuWorld world;
  NotificationCenter center;
  ManualClock clock;
  std::unique_ptr<MenuBuilder> builder;
  int changes = 0;
  void make() {
    builder = std::make_unique<MenuBuilder>(world.services(), center, clock);
    // Connected after construction, so only later changes are counted. The callback keeps this
    // pointer, so a Harness must stay where it is while its builder lives.
    builder->onMenuChanged = [this] { ++changes; };
  }
};
}  // namespace

class TestQuickFocusMenu : public QObject {
  Q_OBJECT
 private slots:
  // Names sort without regard to case: "alpha" comes before "Beta", where a plain comparison would
  // put capitals first. Mail is expected only in rows that activated it beforehand, because the
  // running list set up by the test does not contain it.
  void openAppsOrder_data() {
    QTest::addColumn<QString>("front");  // "app", "own", "accessory", "nameless", "none"
    QTest::addColumn<bool>("activatedMailBefore");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("currentAppTitle");  // in a session
    QTest::newRow("front app first, then by name")
        << "app" << false << QStringList{"Zed", "alpha", "Beta"} << "Block Current App: Zed";
    QTest::newRow("own program in front: the last activated app")
        << "own" << true << QStringList{"Mail", "alpha", "Beta", "Zed"} << "Block Current App: Mail";
    QTest::newRow("own program in front, nothing activated")
        << "own" << false << QStringList{"alpha", "Beta", "Zed"} << "Block Current App";
    // Mail was activated earlier but is not moved to the top: that fallback applies only when this
    // program itself is in front.
    QTest::newRow("accessory in front: nothing first")
        << "accessory" << true << QStringList{"alpha", "Beta", "Mail", "Zed"} << "Block Current App";
    QTest::newRow("nameless front: nothing first")
        << "nameless" << true << QStringList{"alpha", "Beta", "Mail", "Zed"} << "Block Current App";
  }
  void openAppsOrder() {
    QFETCH(QString, front);
    QFETCH(bool, activatedMailBefore);
    QFETCH(QString, currentAppTitle);
    // Each data row runs in both states, since the same choice of application shows as the row
    // order when idle and as the item's title in a session.
    for (bool inSession : {false, true}) {
      Harness h;
      // Beta runs twice but is listed once. Files, marked by its third field, and this program
      // itself are left out.
      h.world.running = {MenuApp{"zed.desktop", "Zed"}, MenuApp{"beta.desktop", "Beta"}, MenuApp{"files.desktop", "Files", true},
                         MenuApp{"alpha.desktop", "alpha"}, MenuApp{"beta.desktop", "Beta"}, kOwn};
      h.make();
      if (activatedMailBefore) h.world.activate(kMail);
      h.world.activate(kOwn);  // this program coming to the front is never the last activated app
      if (front == "app") h.world.front = RunningApplication{1, QString("zed.desktop"), QString("Zed")};
      if (front == "own") h.world.front = RunningApplication{1, kOwn.bundleID, kOwn.name};
      // Zed is running and has a name, so only the accessory policy can keep it from being chosen.
      if (front == "accessory")
        h.world.front = RunningApplication{1, QString("zed.desktop"), QString("Zed"), ActivationPolicy::accessory};
      // Here the identifier is known but the name is missing, which also rules the application
      // out.
      if (front == "nameless") h.world.front = RunningApplication{1, QString("zed.desktop"), std::nullopt};
      if (inSession) h.world.state = MenuServices::State::active;
      h.builder->menuWillOpen();
      if (inSession) {
        QVERIFY2(findItem(*h.builder->menu(), currentAppTitle), qPrintable(currentAppTitle));
      } else {
        QTEST(quickFocusAppRows(*h.builder), "rows");
      }
    }
  }

  void currentAppMustStillRun() {
    Harness h;
    h.world.state = MenuServices::State::active;
    h.make();
    h.world.activate(kMail);
    h.world.front = RunningApplication{1, kOwn.bundleID, kOwn.name};
    // Without this, Mail would be offered as the last activated application, because this program
    // is in front.
    h.world.running.clear();  // Mail quit since
    h.builder->menuWillOpen();
    QVERIFY(findItem(*h.builder->menu(), "Block Current App"));
    h.builder->menuDidClose();
    h.world.running = {kMail};
    h.world.front = RunningApplication{1, kEditor.bundleID, kEditor.name};  // not running: gone by the rebuild
    h.builder->menuWillOpen();
    // Mail is running and was activated last, yet it does not stand in for the missing Editor, as
    // the front application is not this program.
    QVERIFY(findItem(*h.builder->menu(), "Block Current App"));
  }

  void tickingEnablesStartInPlaceAndStartsWithTheSelection() {
    Harness h;
    h.world.running = {kMail, kEditor, MenuApp{"files.desktop", "Files", true}};
    // Mail is both running and installed, to show that it is listed only among the open
    // applications.
    h.world.installed = {MenuApp{"notes.desktop", "Notes"}, kMail};
    h.world.storedDuration = 2700;
    h.make();
    h.builder->menuWillOpen();
    auto start = h.builder->quickFocusStartItem();
    QVERIFY(!start->enabled);
    // Runs the action although the item is disabled: the action must check the selection itself
    // and not rely on the enabled flag.
    start->action();
    QVERIFY(h.world.quickStarts.isEmpty());  // nothing chosen: nothing starts

    // Opening the menu may already have reported changes, so the test compares with the count at
    // this point.
    const int changesBefore = h.changes;
    MenuRows::toggle(*findItem(*quickFocus(*h.builder), "Mail"));
    QVERIFY(start->enabled);
    QCOMPARE(h.builder->quickFocusStartItem(), start);  // no rebuild
    QVERIFY(h.changes > changesBefore);                 // the live menu is told
    auto other = findItem(*quickFocus(*h.builder), "Other installed apps…")->submenu;
    // The rows of this submenu are brought up to date when it is about to be shown, so the call
    // has to come before its contents are read.
    other->aboutToShow();
    QCOMPARE(other->dump(), QStringList{"Notes"});  // open apps are not listed again
    MenuRows::toggle(*findItem(*other, "Notes"));
    MenuRows::toggle(*findItem(*quickFocus(*h.builder), "Editor"));
    // The second toggle takes Editor out again, so it must be missing from the started session.
    MenuRows::toggle(*findItem(*quickFocus(*h.builder), "Editor"));
    start->action();
    QCOMPARE(h.world.quickStarts.size(), 1);
    using Pairs = QList<QPair<QString, QString>>;
    // Applications from both lists arrive as pairs of identifier and name.
    QCOMPARE(h.world.quickStarts[0].first, (Pairs{{"mail.desktop", "Mail"}, {"notes.desktop", "Notes"}}));
    QCOMPARE(h.world.quickStarts[0].second, qint64(2700));

    // The selection outlives the menu; an app that quit and is not installed is dropped at the next opening.
    h.builder->menuDidClose();
    h.builder->menuWillOpen();
    QCOMPARE(quickFocusAppRows(*h.builder), (QStringList{"Editor", "Mail [x]"}));
    // Notes stays selected although it is not running, because it is still installed.
    QCOMPARE(h.builder->quickFocusSelectedBundleIDs(), (QSet<QString>{"mail.desktop", "notes.desktop"}));
    h.builder->menuDidClose();
    h.world.running = {kEditor};
    // Mail and Notes are now neither running nor installed, so both leave the selection and Start
    // is disabled again.
    h.world.installed = {};
    h.builder->menuWillOpen();
    QVERIFY(h.builder->quickFocusSelectedBundleIDs().isEmpty());
    QVERIFY(!h.builder->quickFocusStartItem()->enabled);
  }

  void startRefusals() {
    Harness h;
    h.world.domains = {"a.com"};
    h.make();
    h.builder->menuWillOpen();
    auto start = h.builder->quickFocusStartItem();
    QVERIFY(start->enabled);  // a website alone is enough
    // Set after the menu opened, so the reason has to be asked for when the action runs, not when
    // the menu is built.
    h.world.blockReason = QStringLiteral("A scheduled session is running.");
    start->action();
    QCOMPARE(h.world.startErrors, QStringList{"A scheduled session is running."});
    QVERIFY(h.world.quickStarts.isEmpty());
    // Cleared first, so that the active session alone is what stops the second attempt.
    h.world.blockReason.reset();
    h.world.state = MenuServices::State::active;
    start->action();
    QVERIFY(h.world.quickStarts.isEmpty());
  }

  void otherInstalledEmptyTitle() {
    Harness h;
    h.world.catalogLoading = true;
    h.make();
    h.builder->menuWillOpen();
    auto other = findItem(*quickFocus(*h.builder), "Other installed apps…")->submenu;
    other->aboutToShow();
    QCOMPARE(other->dump(), QStringList{"Loading installed apps… [off]"});
    // The catalog is still marked as loading here, but it is no longer empty. Both entries are
    // filtered out, so the text changes from loading to none.
    h.world.installed = {kOwn, MenuApp{"sys.desktop", "Settings", true}};
    other->aboutToShow();
    QCOMPARE(other->dump(), QStringList{"No other installed apps [off]"});
  }

  // A stored value that matches no listed choice gets a disabled "Custom" row and a separator on
  // top, and then nothing is ticked. 5400 seconds is 90 minutes, which is listed, so it needs no
  // such row; with nothing stored, 25 minutes is ticked.
  void durationSubmenu_data() {
    QTest::addColumn<std::optional<qint64>>("stored");
    QTest::addColumn<QStringList>("head");  // rows above "15 minutes"
    QTest::addColumn<QString>("checked");
    QTest::newRow("absent") << std::optional<qint64>() << QStringList{} << "25 minutes";
    QTest::newRow("ten minutes") << std::optional<qint64>(600) << QStringList{"Custom: 10 min [off]", "-"} << "";
    QTest::newRow("ninety seconds") << std::optional<qint64>(90) << QStringList{"Custom: 01:30 [off]", "-"} << "";
    QTest::newRow("thirty seconds") << std::optional<qint64>(30) << QStringList{"Custom: 30s [off]", "-"} << "";
    QTest::newRow("an hour") << std::optional<qint64>(3600) << QStringList{"Custom: 1 hour [off]", "-"} << "";
    QTest::newRow("listed") << std::optional<qint64>(5400) << QStringList{} << "90 minutes";
    QTest::newRow("no limit") << std::optional<qint64>(0) << QStringList{} << "No limit";
    QTest::newRow("negative reads as none") << std::optional<qint64>(-60) << QStringList{} << "No limit";
  }
  void durationSubmenu() {
    QFETCH(std::optional<qint64>, stored);
    QFETCH(QStringList, head);
    QFETCH(QString, checked);
    Harness h;
    h.world.storedDuration = stored;
    h.make();
    h.builder->menuWillOpen();
    auto duration = findItem(*quickFocus(*h.builder), "Duration")->submenu;
    const QStringList dump = duration->dump();
    // Compares only the leading rows, as many as the data row names.
    QCOMPARE(dump.mid(0, head.size()), head);
    QStringList ticked;
    for (const auto& line : dump) {
      // Cuts off the four characters of " [x]". Collecting all ticked lines also catches a second
      // tick.
      if (line.endsWith(" [x]")) ticked << line.chopped(4);
    }
    QCOMPARE(ticked, checked.isEmpty() ? QStringList{} : QStringList{checked});
    // The entry row must carry the same duration that the builder uses, including the default and
    // the corrected negative value.
    QCOMPARE(rowOfKind(*duration, MenuRows::kDuration)->seconds, h.builder->quickFocusDurationSeconds());
  }

  void durationChoicesStoreAndRebuild() {
    Harness h;
    h.make();
    h.builder->menuWillOpen();
    auto duration = findItem(*quickFocus(*h.builder), "Duration")->submenu;
    findItem(*duration, "45 minutes")->action();
    QCOMPARE(h.world.storedDuration, std::optional<qint64>(2700));
    // The choice rebuilds the menu, so the submenu is looked up again instead of reading the old
    // one.
    QVERIFY(findItem(*findItem(*quickFocus(*h.builder), "Duration")->submenu, "45 minutes")->checked);

    // The typed entry: bad input changes nothing and beeps; good input is stored.
    auto entry = rowOfKind(*findItem(*quickFocus(*h.builder), "Duration")->submenu, MenuRows::kDuration);
    // Empty text and text without digits both return false, with one beep for each.
    QVERIFY(!MenuRows::Duration::commit(*entry, QString(), h.world.services().beep));
    QVERIFY(!MenuRows::Duration::commit(*entry, "abc", h.world.services().beep));
    QCOMPARE(h.world.beeps, 2);
    QCOMPARE(h.world.storedDuration, std::optional<qint64>(2700));
    // Ten minutes become 600 seconds. No listed choice matches, so the rebuilt submenu starts with
    // the custom row.
    QVERIFY(MenuRows::Duration::commit(*entry, "10", h.world.services().beep));
    QCOMPARE(h.world.storedDuration, std::optional<qint64>(600));
    QCOMPARE(findItem(*quickFocus(*h.builder), "Duration")->submenu->dump().first(), "Custom: 10 min [off]");
  }

  // The filter decides which characters stay in the field; the conversion then turns minutes into
  // seconds. " -4 5 " is filtered to "45", which gives 45 * 60 = 2700.
  void durationEntry_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filtered");
    QTest::addColumn<qint64>("seconds");  // -1: no change
    QTest::newRow("minutes") << "25" << "25" << qint64(1500);
    QTest::newRow("empty") << "" << "" << qint64(-1);
    QTest::newRow("letters") << "abc" << "" << qint64(-1);
    QTest::newRow("zero is not a duration") << "000" << "000" << qint64(-1);
    QTest::newRow("signs and spaces dropped") << " -4 5 " << "45" << qint64(2700);
    // These are the Arabic-Indic digits three and zero, which are converted to "30" and so give
    // 1800 seconds.
    QTest::newRow("other scripts by value") << QStringLiteral("\u0663\u0660") << "30" << qint64(1800);
    // A vulgar fraction and a Roman numeral are number characters but not decimal digits, so
    // nothing is left.
    QTest::newRow("fractions and numerals dropped") << QStringLiteral("\u00BD\u2167") << "" << qint64(-1);
    // 1441 minutes would be 86460 seconds; the result is held at 86400, while the typed text stays
    // as it is.
    QTest::newRow("capped at a day") << "1441" << "1441" << qint64(86400);
    // Too large for a 64-bit integer, so the cap has to hold before an overflow can produce a
    // small or negative number.
    QTest::newRow("never wraps") << "99999999999999999999999" << "99999999999999999999999" << qint64(86400);
  }
  void durationEntry() {
    QFETCH(QString, typed);
    QFETCH(qint64, seconds);
    QTEST(MenuRows::Duration::filtered(typed), "filtered");
    // Missing results are mapped to -1, which no accepted entry can produce.
    QCOMPARE(MenuRows::Duration::seconds(typed).value_or(-1), seconds);
  }

  void durationFieldText_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << qint64(0) << "";
    // Part of a minute counts as a whole one: 61 seconds shows as 2, so the field does not
    // understate the duration.
    QTest::newRow("rounded up") << qint64(61) << "2";
    QTest::newRow("whole") << qint64(1500) << "25";
  }
  void durationFieldText() {
    QFETCH(qint64, seconds);
    // Zero seconds, meaning no limit, gives an empty field rather than "0", which the entry would
    // refuse as a duration.
    QTEST(MenuRows::Duration::initialText(seconds), "text");
  }
};

// The test slots run on a QCoreApplication, without a window system.
QTEST_GUILESS_MAIN(TestQuickFocusMenu)
#include "tst_quickfocusmenu.moc"
