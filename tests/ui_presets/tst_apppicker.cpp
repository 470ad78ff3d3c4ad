// The app chooser's rules: the search filter and its cap, the hint towards
// System Apps, the footer texts, Apply's result, the tabs and the keyboard.
#include "support/TestSupport.h"
#include "enforcement/InstalledAppsCatalog.h"
#include "platform/fake/FakeInstalledAppsSource.h"
#include "ui/main/SessionKeyboardNavigation.h"
#include "ui/presets/KelvoAppPicker.h"

#include <QSignalSpy>
#include <QTest>

using Command = SessionKeyboardNavigation::Command;

namespace {
// Sets just the id and the name, which is what the filter and the hint are tested on; the other
// fields stay empty.
InstalledApp app(const QString& id, const QString& name) { return InstalledApp{id, name, {}, {}, {}, {}, {}}; }

// Keeps the order, so comparing the result checks the sequence of the rows as well as their
// presence.
QStringList ids(const QList<InstalledApp>& apps) {
  QStringList out;
  for (const InstalledApp& a : apps) out << a.bundleID;
  return out;
}

// A catalogue whose scans wait until the test runs them.
struct Catalog {
  // The catalogue is declared last because it uses the platform, the source and, through its
  // runner, the job list. It is therefore destroyed before them.
  TestSupport::FakePlatform platform;
  // Shared with the catalogue, so a test can edit the list or read the scan count while the
  // catalogue holds the same source.
  std::shared_ptr<FakeInstalledAppsSource> source = std::make_shared<FakeInstalledAppsSource>();
  QList<std::function<void()>> jobs;
  std::unique_ptr<InstalledAppsCatalog> catalog;

  // The entries must be in the source before refresh(). The first scan is then finished here, so a
  // test starts with a loaded catalogue that is not loading.
  Catalog(const QList<InstalledAppsSource::Entry>& entries) {
    source->list = entries;
    // Stands in for a background runner: a scan is stored instead of run, which lets a test look
    // at the loading state for as long as it likes.
    catalog = std::make_unique<InstalledAppsCatalog>(*platform.defaults, platform.center, source, QStringLiteral("apps"),
                                                     [this](std::function<void()> job) { jobs << std::move(job); });
    catalog->refresh();
    finishScan();
  }
  void finishScan() {
    // Empties the list before running anything. A job that asks for another scan then appends to a
    // fresh list, not to the one being walked, and that scan waits for the next call.
    for (auto& job : std::exchange(jobs, {})) job();
    // No event loop turns inside a test body, so events posted by the jobs are delivered by hand;
    // callers read the new list straight after this.
    QCoreApplication::sendPostedEvents();
  }
};

// The system flag becomes isDesktopTool, which decides between the Apps tab and System Apps. Both
// paths are the same, as for a file that is no link.
InstalledAppsSource::Entry entry(const QString& id, const QString& name, bool system = false) {
  InstalledAppsSource::Entry e;
  e.id = id;
  e.name = name;
  e.path = QStringLiteral("/usr/share/applications/") + id;
  e.resolvedPath = e.path;
  e.isDesktopTool = system;
  return e;
}

// Five ordinary apps, then three system ones. The order matters: tests remove Chat as index 1 and
// take Browser and Music as the first and last rows of the Apps tab.
QList<InstalledAppsSource::Entry> standardEntries() {
  return {entry("org.example.Browser.desktop", "Browser"),   entry("org.example.Chat.desktop", "Chat"),
          entry("org.example.Editor.desktop", "Editor"),    entry("org.example.Mail.desktop", "Mail"),
          entry("org.example.Music.desktop", "Music"),       entry("org.gnome.Calculator.desktop", "Calculator", true),
          entry("org.gnome.Settings.desktop", "Settings", true), entry("org.gnome.Maps.desktop", "Maps", true)};
}
}  // namespace

// The first tests call the filter, hint and summary functions on plain values. The later ones
// build a Catalog and then a model on it, in that order, so the model goes away before the
// catalogue it refers to.
class AppPickerTest : public QObject {
  Q_OBJECT

 private slots:
  void filterMatchesNameThenIdInOrder_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("excluded");
    QTest::addColumn<QStringList>("expected");
    // The same order as the apps in the test body; the expected lists follow it, since the filter
    // does not sort by quality of match.
    const QStringList all{"a.Mail", "b.Chat", "c.Editor", "d.Music"};
    QTest::newRow("empty lists all") << "" << QStringList{} << all;
    QTest::newRow("white space lists all") << "  \n\t" << QStringList{} << all;
    QTest::newRow("excluded never listed") << "" << QStringList{"b.Chat"} << QStringList{"a.Mail", "c.Editor", "d.Music"};
    // Exclusion wins over a match, so an app already in the preset cannot be found again by
    // searching for it.
    QTest::newRow("excluded even when it matches") << "chat" << QStringList{"b.Chat"} << QStringList{};
    QTest::newRow("case folded") << "MAIL" << QStringList{} << QStringList{"a.Mail"};
    // The accent is dropped as well as the case, so plain "editeur" finds "Éditeur".
    QTest::newRow("diacritics folded") << "editeur" << QStringList{} << QStringList{"c.Editor"};
    QTest::newRow("query trimmed") << "  music " << QStringList{} << QStringList{"d.Music"};
    // "c.ed" does not occur in "Éditeur", so this row can match through the id alone, again
    // without regard to case.
    QTest::newRow("bundle id fragment") << "c.ed" << QStringList{} << QStringList{"c.Editor"};
    QTest::newRow("no match") << "zzz" << QStringList{} << QStringList{};
  }
  void filterMatchesNameThenIdInOrder() {
    QFETCH(QString, query);
    QFETCH(QStringList, excluded);
    QFETCH(QStringList, expected);
    const QList<InstalledApp> apps{app("a.Mail", "Mail"), app("b.Chat", "Chat"), app("c.Editor", "Éditeur"),
                                   app("d.Music", "Music")};
    QCOMPARE(ids(KelvoAppPickerFilter::matches(apps, query, QSet<QString>(excluded.begin(), excluded.end()))), expected);
  }

  void filterAndHintStopAt120() {
    QList<InstalledApp> many;
    // Makes tool.000 to tool.120, one more than the cap. Three padded digits keep the ids equally
    // long.
    for (int i = 0; i < 121; ++i) many << app(QStringLiteral("tool.%1").arg(i, 3, 10, QLatin1Char('0')), "Tool");
    const QList<InstalledApp> shown = KelvoAppPickerFilter::matches(many, "tool", {});
    QCOMPARE(shown.size(), 120);
    // The cap keeps the first 120 in order, so tool.119 is the last one shown and tool.120 is cut.
    QCOMPARE(shown.last().bundleID, QStringLiteral("tool.119"));
    // The hint counts the capped list, so 121 real matches still read as 120.
    QCOMPARE(KelvoAppPickerFilter::systemAppsHint("tool", many), QStringLiteral("120 matches in System Apps"));
  }

  void hintNamesTheOneMatchOrCounts_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("hint");
    // Blank input lists everything in the filter but gives no hint, or the hint would show before
    // the user has searched.
    QTest::newRow("empty") << "   " << QString();
    QTest::newRow("none") << "zzz" << QString();
    // A single match is named; from two on, the hint gives a count.
    QTest::newRow("one") << "calc" << "Calculator is in System Apps";
    // Neither name contains "org.gnome", so both matches come from the ids.
    QTest::newRow("several") << "org.gnome" << "2 matches in System Apps";
  }
  void hintNamesTheOneMatchOrCounts() {
    QFETCH(QString, query);
    QFETCH(QString, hint);
    const QList<InstalledApp> system{app("org.gnome.Calculator", "Calculator"), app("org.gnome.Maps", "Maps")};
    // No hint is an empty optional; value_or() turns it into the empty string that the rows use
    // for it.
    QCOMPARE(KelvoAppPickerFilter::systemAppsHint(query, system).value_or(QString()), hint);
  }

  void systemAppSummary_data() {
    // Qt Test needs the column, the row values and QFETCH to agree on the type, hence the explicit
    // qint64 in the rows.
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "All system apps allowed";
    // One is the singular form; zero has its own sentence instead of a count.
    QTest::newRow("1") << qint64(1) << "1 system app turned off";
    QTest::newRow("3") << qint64(3) << "3 system apps turned off";
  }
  void systemAppSummary() {
    QFETCH(qint64, count);
    QFETCH(QString, text);
    QCOMPARE(SystemAppAccessSummary::text(count), text);
  }

  void installedTabLeavesOutThePresetsApps() {
    Catalog c(standardEntries());
    KelvoAddAppsModel model(*c.catalog, *c.platform.clock);
    // Chat leaves the list, and so do the three system apps, which belong to the other tab. Four
    // of the eight entries remain.
    model.setExistingBundleIDs({"org.example.Chat.desktop"});
    QCOMPARE(ids(model.visibleApps()), (QStringList{"org.example.Browser.desktop", "org.example.Editor.desktop",
                                                    "org.example.Mail.desktop", "org.example.Music.desktop"}));
    // Searching for the app by name does not bring it back, and the message speaks of the search
    // because a query is set.
    model.setQuery("chat");
    QVERIFY(model.visibleApps().isEmpty());
    QCOMPARE(model.emptyMessage(), QStringLiteral("No ordinary apps match your search."));
  }

  void applyReturnsCatalogueOrderAndTheWholeSet() {
    Catalog c(standardEntries());
    KelvoAddAppsModel model(*c.catalog, *c.platform.clock);
    // Maps is off before the user does anything, so the result can show whether apply() hands over
    // the whole set or just the change.
    model.setExcludedSystemAppBundleIDs({"org.gnome.Maps.desktop"});
    QSignalSpy applied(&model, &KelvoAddAppsModel::applied);

    // Picked as Music then Browser, but returned as Browser then Music: the result follows the
    // catalogue, not the clicks.
    model.toggleOrdinaryApp("org.example.Music.desktop");
    model.toggleOrdinaryApp("org.example.Browser.desktop");
    QCOMPARE(model.selectionSummary(), QStringLiteral("2 apps selected"));
    // The search hides both picks, yet they stay selected and are returned. The filter affects
    // what is shown, not what is chosen.
    model.setQuery("mail");  // hides both selected apps
    model.selectTab("systemApps");
    model.setSystemAppAllowed("org.gnome.Calculator.desktop", false);
    // The summary follows the open tab. Here it counts Calculator, just turned off, and Maps, off
    // from the start.
    QCOMPARE(model.selectionSummary(), QStringLiteral("2 system apps turned off"));
    model.apply();

    QCOMPARE(applied.size(), 1);
    const QVariantList apps = applied.first().at(0).toList();
    QCOMPARE(apps.size(), 2);
    QCOMPARE(apps[0].toMap().value("bundleID").toString(), QStringLiteral("org.example.Browser.desktop"));
    QCOMPARE(apps[0].toMap().value("appName").toString(), QStringLiteral("Browser"));
    QCOMPARE(apps[1].toMap().value("bundleID").toString(), QStringLiteral("org.example.Music.desktop"));
    // The second argument is the complete set of system apps turned off, so a receiver can replace
    // its own set with it.
    QCOMPARE(applied.first().at(1).toStringList(),
             (QStringList{"org.gnome.Calculator.desktop", "org.gnome.Maps.desktop"}));
  }

  void applyLeavesOutAppsGoneFromTheCatalogue() {
    Catalog c(standardEntries());
    KelvoAddAppsModel model(*c.catalog, *c.platform.clock);
    QSignalSpy applied(&model, &KelvoAddAppsModel::applied);
    model.toggleOrdinaryApp("org.example.Mail.desktop");
    model.toggleOrdinaryApp("org.example.Chat.desktop");
    c.source->list.removeAt(1);  // Chat uninstalled
    // The selection holds ids and survives the rescan, so the summary still says two. apply()
    // looks the ids up in the catalogue, no longer finds Chat and returns Mail alone.
    c.catalog->refresh();
    c.finishScan();
    QCOMPARE(model.selectionSummary(), QStringLiteral("2 apps selected"));
    model.apply();
    QCOMPARE(applied.first().at(0).toList().size(), 1);
  }

  void applyNeedsAChoiceOrAChangedSystemSet() {
    Catalog c(standardEntries());
    KelvoAddAppsModel model(*c.catalog, *c.platform.clock);
    QSignalSpy applied(&model, &KelvoAddAppsModel::applied);
    QVERIFY(!model.canApply());
    model.setSystemAppAllowed("org.gnome.Maps.desktop", false);
    QVERIFY(model.canApply());
    // Turning Maps back on restores the starting set. What counts is the difference from the
    // start, not whether something was touched, so Apply is disabled again.
    model.setSystemAppAllowed("org.gnome.Maps.desktop", true);
    QVERIFY(!model.canApply());
    // Calling apply() directly meets the same condition as the button: nothing to apply, no
    // signal.
    model.apply();
    QCOMPARE(applied.size(), 0);
    model.toggleSystemApp("org.gnome.Maps.desktop");
    model.apply();
    QCOMPARE(applied.size(), 1);
    // A change to the system set is enough on its own; the list of ordinary apps is then empty.
    QVERIFY(applied.first().at(0).toList().isEmpty());
    QCOMPARE(applied.first().at(1).toStringList(), QStringList{"org.gnome.Maps.desktop"});
  }

  void tabStripClearsTheQueryHintLinkKeepsIt() {
    Catalog c(standardEntries());
    KelvoAddAppsModel model(*c.catalog, *c.platform.clock);
    model.setQuery("calc");
    QCOMPARE(model.systemAppsHintText(), QStringLiteral("Calculator is in System Apps"));
    QCOMPARE(model.emptyMessage(), QStringLiteral("No ordinary apps match your search."));
    // Following the hint switches the tab, keeps "calc" so the promised match is on screen, and
    // puts the focus in the search field. The hint itself goes, as its tab is now open.
    model.followSystemAppsHint();
    QCOMPARE(model.selectedTab(), QStringLiteral("systemApps"));
    QCOMPARE(model.query(), QStringLiteral("calc"));
    QCOMPARE(ids(model.visibleApps()), QStringList{"org.gnome.Calculator.desktop"});
    QCOMPARE(model.focusedTarget(), QStringLiteral("search"));
    QVERIFY(model.systemAppsHintText().isEmpty());

    // Choosing a tab directly starts a new search, unlike the hint link.
    model.selectTab("apps");
    QCOMPARE(model.query(), QString());
    model.setQuery("maps");
    // Gives the tab the focus first, to show that selecting it does not move the focus to the
    // search field.
    model.setFocusedTarget("systemAppsTab");
    model.selectTab("systemApps");
    QCOMPARE(model.query(), QString());
    QCOMPARE(model.focusedTarget(), QStringLiteral("systemAppsTab"));  // a tab keeps the focus it has
  }

  void emptyMessagesWhileLoadingAndAfter() {
    Catalog c({});
    KelvoAddAppsModel model(*c.catalog, *c.platform.clock);
    // The scan has finished with nothing found and no query is set, so this is neither the loading
    // text nor the search text.
    QCOMPARE(model.emptyMessage(), QStringLiteral("All discovered ordinary apps are already selected."));
    // The scan is queued but not run, so the model stays in its loading state until finishScan().
    // That state comes first in the choice of message, with separate words for the two tabs.
    c.catalog->refresh();
    QVERIFY(model.isLoading());
    QCOMPARE(model.emptyMessage(), QStringLiteral("Loading ordinary apps..."));
    model.selectTab("systemApps");
    QCOMPARE(model.emptyMessage(), QStringLiteral("Loading system apps..."));
    c.finishScan();
    QCOMPARE(model.emptyMessage(), QStringLiteral("No user-facing system apps were found."));
  }

  void arrowsMoveThroughRowsWithoutWrapping_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QString>("to");
    // The rows of the Apps tab run from Browser to Music; system apps have no row there.
    const QString first = "row:org.example.Browser.desktop";
    const QString last = "row:org.example.Music.desktop";
    QTest::newRow("down from search") << "search" << int(Command::moveDown) << true << first;
    // From the search field the arrows enter the list at opposite ends: Down at the first row, Up
    // at the last.
    QTest::newRow("up from search") << "search" << int(Command::moveUp) << true << last;
    // At either end the focus stays where it is, but the key still counts as handled.
    QTest::newRow("up on first row") << first << int(Command::moveUp) << true << first;
    QTest::newRow("down on last row") << last << int(Command::moveDown) << true << last;
    QTest::newRow("down a row") << first << int(Command::moveDown) << true << "row:org.example.Chat.desktop";
    QTest::newRow("arrow on a tab") << "appsTab" << int(Command::moveDown) << false << "appsTab";
    QTest::newRow("arrow on cancel") << "cancel" << int(Command::moveUp) << false << "cancel";
    // Arrows need a starting point and pass through without one, whereas Tab with no focus enters
    // the ring at its first stop.
    QTest::newRow("arrow with nothing focused") << "" << int(Command::moveDown) << false << "";
    QTest::newRow("space in search") << "search" << int(Command::toggleSelection) << false << "search";
    QTest::newRow("return is the control's") << first << int(Command::submitFocusedItem) << false << first;
    // With nothing chosen Apply is not in the ring, so Cancel is the last stop and leads round to
    // the first tab.
    QTest::newRow("tab from cancel wraps") << "cancel" << int(Command::focusNext) << true << "appsTab";
    QTest::newRow("shift-tab from first tab") << "appsTab" << int(Command::focusPrevious) << true << "cancel";
    QTest::newRow("tab with nothing focused") << "" << int(Command::focusNext) << true << "appsTab";
    QTest::newRow("tab from search") << "search" << int(Command::focusNext) << true << first;
  }
  void arrowsMoveThroughRowsWithoutWrapping() {
    QFETCH(QString, from);
    QFETCH(int, command);
    QFETCH(bool, handled);
    QFETCH(QString, to);
    Catalog c(standardEntries());
    KelvoAddAppsModel model(*c.catalog, *c.platform.clock);
    // Must come before the command, since the model handles no key while the layer is off. The
    // clock is not run here, so no waiting focus change can replace the one set next.
    model.setKeyboardNavigationIsActive(true);
    model.setFocusedTarget(from);
    QCOMPARE(model.handleKeyboardCommand(command), handled);
    QCOMPARE(model.focusedTarget(), to);
  }

  void spaceTogglesTheFocusedRowOnEitherTab() {
    Catalog c(standardEntries());
    KelvoAddAppsModel model(*c.catalog, *c.platform.clock);
    model.setKeyboardNavigationIsActive(true);
    model.setFocusedTarget("row:org.example.Mail.desktop");
    QVERIFY(model.handleKeyboardCommand(int(Command::toggleSelection)));
    QCOMPARE(model.selectedBundleIDs(), QSet<QString>{"org.example.Mail.desktop"});
    // Apply is now in the ring, last.
    model.setFocusedTarget("cancel");
    QVERIFY(model.handleKeyboardCommand(int(Command::focusNext)));
    QCOMPARE(model.focusedTarget(), QStringLiteral("apply"));

    // On this tab Space turns the row's app off, so the id lands in the set of excluded system
    // apps and not among the selected ones.
    model.selectTab("systemApps");
    model.setFocusedTarget("row:org.gnome.Maps.desktop");
    QVERIFY(model.handleKeyboardCommand(int(Command::toggleSelection)));
    QCOMPARE(model.draftExcludedSystemAppBundleIDs(), QSet<QString>{"org.gnome.Maps.desktop"});
  }

  void applyCommandIsSwallowedEvenWhenNothingApplies() {
    Catalog c(standardEntries());
    KelvoAddAppsModel model(*c.catalog, *c.platform.clock);
    QSignalSpy applied(&model, &KelvoAddAppsModel::applied);
    QSignalSpy dismissed(&model, &KelvoAddAppsModel::dismissRequested);
    QVERIFY(!model.handleKeyboardCommand(int(Command::apply)));  // layer off: nothing is handled
    model.setKeyboardNavigationIsActive(true);
    // Handled although there is nothing to apply, so the key is not passed on to do something
    // else; the missing signal shows that nothing happened.
    QVERIFY(model.handleKeyboardCommand(int(Command::apply)));
    QCOMPARE(applied.size(), 0);
    QVERIFY(model.handleKeyboardCommand(int(Command::cancel)));
    QCOMPARE(dismissed.size(), 1);
  }

  // The last three columns give the state after the press: the open tab and how often each signal
  // came. Apply sends its result without a request to dismiss, and Cancel does the reverse.
  void pressingTheFocusedControl_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QString>("tab");
    QTest::addColumn<int>("applied");
    QTest::addColumn<int>("dismissed");
    QTest::newRow("system tab") << "systemAppsTab" << true << "systemApps" << 0 << 0;
    QTest::newRow("cancel") << "cancel" << true << "apps" << 0 << 1;
    QTest::newRow("apply") << "apply" << true << "apps" << 1 << 0;
    QTest::newRow("search types") << "search" << false << "apps" << 0 << 0;
    QTest::newRow("nothing") << "" << false << "apps" << 0 << 0;
  }
  void pressingTheFocusedControl() {
    QFETCH(QString, focus);
    QFETCH(bool, handled);
    QFETCH(QString, tab);
    QFETCH(int, applied);
    QFETCH(int, dismissed);
    Catalog c(standardEntries());
    KelvoAddAppsModel model(*c.catalog, *c.platform.clock);
    QSignalSpy appliedSpy(&model, &KelvoAddAppsModel::applied);
    QSignalSpy dismissedSpy(&model, &KelvoAddAppsModel::dismissRequested);
    // Something must be selected in every row, or Apply would be disabled and its row would get no
    // signal. The keyboard layer stays off: pressing a control does not depend on it.
    model.toggleOrdinaryApp("org.example.Mail.desktop");
    model.setFocusedTarget(focus);
    QCOMPARE(model.activateFocusedControl(), handled);
    QCOMPARE(model.selectedTab(), tab);
    QCOMPARE(appliedSpy.size(), applied);
    QCOMPARE(dismissedSpy.size(), dismissed);
  }

  void focusFollowsWhatDisappears() {
    Catalog c(standardEntries());
    KelvoAddAppsModel model(*c.catalog, *c.platform.clock);
    // Focuses a row whose app the next scan no longer finds. Once the row is gone, the search
    // field takes the focus.
    model.setFocusedTarget("row:org.example.Chat.desktop");
    c.source->list.removeAt(1);
    c.catalog->refresh();
    c.finishScan();
    QCOMPARE(model.focusedTarget(), QStringLiteral("search"));

    model.toggleOrdinaryApp("org.example.Mail.desktop");
    model.setFocusedTarget("apply");
    // Taking back the one choice disables Apply while it has the focus. Cancel, its neighbour in
    // the ring, takes over.
    model.toggleOrdinaryApp("org.example.Mail.desktop");
    QCOMPARE(model.focusedTarget(), QStringLiteral("cancel"));
  }

  void focusingARowAsksForItsScroll() {
    Catalog c(standardEntries());
    KelvoAddAppsModel model(*c.catalog, *c.platform.clock);
    QSignalSpy scrolls(&model, &KelvoAddAppsModel::scrollToRowRequested);
    model.setKeyboardNavigationIsActive(true);
    model.setFocusedTarget("search");
    model.handleKeyboardCommand(int(Command::moveDown));
    QCOMPARE(scrolls.size(), 1);
    // The signal carries the bare id, without the "row:" prefix of the focus target.
    QCOMPARE(scrolls.first().at(0).toString(), QStringLiteral("org.example.Browser.desktop"));
  }

  void appearingScansAndFocusesSearchOnTheNextTurn() {
    Catalog c(standardEntries());
    KelvoAddAppsModel model(*c.catalog, *c.platform.clock);
    model.setKeyboardNavigationIsActive(true);
    model.setFocusedTarget("");
    // The Catalog helper has already scanned once, so the test compares with this count and not
    // with a fixed number.
    const int scans = c.source->scanCount.loadRelaxed();
    model.appear();
    QVERIFY(c.catalog->isLoading());
    // The focus does not move within appear() itself; it comes when the clock runs, even though
    // the scan is still waiting.
    QCOMPARE(model.focusedTarget(), QString());
    c.platform.clock->runPending();
    QCOMPARE(model.focusedTarget(), QStringLiteral("search"));
    // Runs the held scan before counting, and the total must have grown by exactly one: appearing
    // asks for a single scan.
    c.finishScan();
    QCOMPARE(c.source->scanCount.loadRelaxed(), scans + 1);
  }
};

QTEST_MAIN(AppPickerTest)
#include "tst_apppicker.moc"
