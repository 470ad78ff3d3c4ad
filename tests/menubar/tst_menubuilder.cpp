/*
 * Builds menus from a MenuWorld and checks them in two ways: as text dumps of the whole layout,
 * and by running rows, posting notifications and moving a manual clock. Cases that look at rows
 * call menuWillOpen first, while those about single texts ask the builder directly. World,
 * notification centre and clock are created before the builder and outlive it, because its
 * callbacks read the world. Deferred actions wait for clock.advance, so their delays are tested
 * without real waiting.
 */
#include "MenuFixture.h"

#include <QTest>

namespace {
// In a dump, two leading spaces stand for one submenu level, "-" for a separator, [off] for a
// disabled row, [x] for a checked one and a name in angle brackets for a row with its own control.
const QStringList kBottom = {"-", "Open Kelvo", "Settings…", "Support…", "Quit"};
// The world has no sounds in the layout cases, hence the single disabled row between the
// separators.
const QStringList kSounds = {"Background Sounds", "  <natureSoundVolume>", "  -",
                             "  No sounds enabled [off]", "  -", "  Background Sounds Settings…"};

// Names count from 1 but list positions from 0, so "Preset 2" is presets[1]. The ids are new on
// each call, so tests must take them from the list.
QList<MenuPreset> presetsNamed(int n) {
  QList<MenuPreset> list;
  for (int i = 0; i < n; ++i) list << MenuPreset{QUuid::createUuid(), QStringLiteral("Preset %1").arg(i + 1)};
  return list;
}
}  // namespace

class TestMenuBuilder : public QObject {
  Q_OBJECT
 private slots:
  // Ten presets check that a long list is shown in full. The slot case has presets too, because a
  // running slot must disable their rows as well as Quick Focus.
  void idleLayout_data() {
    QTest::addColumn<int>("presetCount");
    QTest::addColumn<bool>("slotRunning");
    QTest::newRow("no presets") << 0 << false;
    QTest::newRow("ten presets") << 10 << false;
    QTest::newRow("schedule slot running") << 2 << true;
  }
  void idleLayout() {
    QFETCH(int, presetCount);
    QFETCH(bool, slotRunning);
    MenuWorld world;
    world.presets = presetsNamed(presetCount);
    // 3720 seconds are 62 minutes, shown as "1h 2m" in the today line; the single completed
    // session gives the singular "1 session".
    world.focusedToday = 3720;
    world.completedToday = 1;
    if (slotRunning) world.blockReason = QStringLiteral("A scheduled session is running.");
    world.running = {MenuApp{"mail.desktop", "Mail"}};
    // Zed joins the running list after Mail, yet the expected layout puts it first.
    world.bringToFront(MenuApp{"zed.desktop", "Zed"});
    NotificationCenter center;
    ManualClock clock;
    MenuBuilder builder(world.services(), center, clock);
    builder.menuWillOpen();

    QStringList expected = {"Kelvo [off]", "No session active [off]", "-", "Start Preset"};
    if (presetCount == 0) expected << "  No presets saved [off]";
    for (const auto& p : world.presets) expected << "  " + p.name + (slotRunning ? " [off]" : "");
    expected << "  -" << "  Manage Presets…";
    expected << (slotRunning ? "Quick Focus [off]" : "Quick Focus");
    // No duration is stored, and 25 minutes carries the check mark. Nothing has been picked to
    // block, so Start Focus is disabled. The installed apps still read "Loading…" because that
    // submenu is filled when it is about to show, which a dump does not trigger.
    expected << "  Block Apps [off]" << "  Zed" << "  Mail" << "  Other installed apps…" << "    Loading… [off]" << "  -"
             << "  Block Websites [off]" << "  No websites blocked [off]" << "  <textInput>" << "  -" << "  Duration"
             << "    15 minutes" << "    25 minutes [x]" << "    45 minutes" << "    90 minutes" << "    2 hours"
             << "    No limit" << "    -" << "    <duration>" << "  -" << "  Start Focus [off]";
    expected << kSounds << "-" << QStringLiteral("Today: 1h 2m  \u00B7  1 session [off]");
    expected << kBottom;
    QCOMPARE(builder.menu()->dump(), expected);
  }

  void inSessionLayout_data() {
    QTest::addColumn<bool>("paused");
    QTest::addColumn<bool>("refusedBrowser");
    QTest::addColumn<QStringList>("expected");
    // Three blocked apps give two names and a count of the rest: 3 - 2 = "+ 1 more".
    const QString coverage = QStringLiteral("Blocked: Mail, Slack + 1 more  \u00B7  2 sites [off]");
    // Slack is running too but is already blocked, so only Editor is offered under Open Apps. The
    // removal list names all three blocked apps, including those the coverage line folds into its
    // count.
    const QStringList apps = {"Block Current App: Editor", "Block Installed App…", "  Open Apps [off]", "  Editor",
                              "  Other installed apps…", "    Loading… [off]", "Remove from Blocked Apps…", "  Mail",
                              "  Slack", "  Chat", "Block Website…", "  a.com", "  b.com", "  <textInput>", "-"};
    // The outer parentheses make the joined list one value. Without them each further << would
    // feed the test row another column instead of extending the list.
    QTest::newRow("active") << false << false
                            << (QStringList{"Deep Work [off]", QStringLiteral("Active \u00B7 24:59 remaining [off]"),
                                            coverage, "-"} << kSounds << "-"
                                << apps << "Pause" << "End Session" << kBottom);
    QTest::newRow("paused") << true << false
                            << (QStringList{"Deep Work [off]", QStringLiteral("Paused \u00B7 24:59 remaining [off]"),
                                            coverage, "-"} << kSounds << "-"
                                << apps << "Resume" << "End Session" << kBottom);
    // The warning goes between the coverage line and the first separator; the rest of the layout
    // is the same as in the active case.
    QTest::newRow("refused browser")
        << false << true
        << (QStringList{"Deep Work [off]", QStringLiteral("Active \u00B7 24:59 remaining [off]"), coverage,
                        "Websites aren't blocked in Firefox [off]", "-"} << kSounds << "-"
            << apps << "Pause" << "End Session" << kBottom);
  }
  void inSessionLayout() {
    QFETCH(bool, paused);
    QFETCH(bool, refusedBrowser);
    QFETCH(QStringList, expected);
    MenuWorld world;
    world.presets = {MenuPreset{QUuid::createUuid(), "Deep Work"}};
    // The active preset's id is what puts "Deep Work" in the first row; the name is looked up in
    // the presets.
    world.activePreset = world.presets[0].id;
    world.state = paused ? MenuServices::State::paused : MenuServices::State::active;
    world.total = 1800;
    // 1499 = 24 * 60 + 59, shown as 24:59. The total only has to be above 0 for the title to count
    // down.
    world.remaining = 1499;
    world.blockedApps = {{"mail.desktop", "Mail"}, {"slack.desktop", "Slack"}, {"chat.desktop", "Chat"}};
    world.domains = {"a.com", "b.com"};
    world.running = {MenuApp{"slack.desktop", "Slack"}, MenuApp{"editor.desktop", "Editor"}};
    world.bringToFront(MenuApp{"editor.desktop", "Editor"});
    if (refusedBrowser) {
      // This message leads to the firm wording "aren't blocked". The Safari message in
      // warningOnlyForWarningStatus_data leads to "may not be blocked" instead, so the row depends
      // on the message and not on the status kind alone.
      world.protection = WebsiteProtectionStatus::warning(
          "Firefox", "Websites aren't blocked in Firefox. Switch to a supported browser to block them.");
    }
    NotificationCenter center;
    ManualClock clock;
    MenuBuilder builder(world.services(), center, clock);
    builder.menuWillOpen();
    QCOMPARE(builder.menu()->dump(), expected);
  }

  // The total decides the direction: 0 shows the elapsed 65 seconds as 01:05, anything above 0
  // shows what remains. The hour appears only when needed, so 3723 = 3600 + 2 * 60 + 3 reads
  // 1:02:03 and 60 reads 01:00.
  void sessionTexts_data() {
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("remaining");
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<bool>("presetDeleted");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::newRow("unlimited counts up") << qint64(0) << qint64(0) << qint64(65) << false << "Deep Work"
                                         << QStringLiteral("Active \u00B7 01:05 elapsed");
    QTest::newRow("timed, over an hour") << qint64(7200) << qint64(3723) << qint64(0) << false << "Deep Work"
                                         << QStringLiteral("Active \u00B7 1:02:03 remaining");
    QTest::newRow("preset deleted") << qint64(60) << qint64(60) << qint64(0) << true << "Quick Focus"
                                    << QStringLiteral("Active \u00B7 01:00 remaining");
  }
  void sessionTexts() {
    QFETCH(qint64, total);
    QFETCH(qint64, remaining);
    QFETCH(qint64, elapsed);
    QFETCH(bool, presetDeleted);
    MenuWorld world;
    world.state = MenuServices::State::active;
    world.presets = {MenuPreset{QUuid::createUuid(), "Deep Work"}};
    // A new id matches no stored preset, which is how the world looks after the running preset was
    // deleted. The session then goes by the name "Quick Focus".
    world.activePreset = presetDeleted ? QUuid::createUuid() : world.presets[0].id;
    world.total = total;
    world.remaining = remaining;
    world.elapsed = elapsed;
    NotificationCenter center;
    ManualClock clock;
    MenuBuilder builder(world.services(), center, clock);
    QTEST(builder.activeSessionName(), "name");
    QTEST(builder.activeSessionTitle(), "title");
  }

  // Names are trimmed and blank ones dropped before counting, so two blank names read as "no
  // apps". Up to two names are written out; with five, two are shown and 5 - 2 = 3 become "+ 3
  // more". The site count has its own forms for none and one.
  void coverage_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<qint64>("sites");
    QTest::addColumn<QString>("expected");
    const QString dot = QStringLiteral("  \u00B7  ");
    QTest::newRow("nothing") << QStringList{} << qint64(0) << "Blocked: no apps" + dot + "no sites";
    QTest::newRow("blank names, one site") << QStringList{" ", "\n"} << qint64(1) << "Blocked: no apps" + dot + "1 site";
    QTest::newRow("two") << QStringList{" A ", "B"} << qint64(3) << "Blocked: A, B" + dot + "3 sites";
    QTest::newRow("five") << QStringList{"A", "B", "C", "D", "E"} << qint64(2) << "Blocked: A, B + 3 more" + dot + "2 sites";
  }
  void coverage() {
    QFETCH(QStringList, names);
    QFETCH(qint64, sites);
    // Called on the class: the text depends on its two arguments only, so no world or builder is
    // needed.
    QTEST(MenuBuilder::coverageTitle(names, sites), "expected");
  }

  // Minutes are rounded down, so 59 seconds are still 0m and 3599 are 59m. The hour part starts at
  // exactly 3600 and keeps its "0m". A negative total is shown as 0m, and only a count of one
  // takes the singular.
  void todayLine_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<int>("sessions");
    QTest::addColumn<QString>("expected");
    const QString dot = QStringLiteral("  \u00B7  ");
    QTest::newRow("fresh day") << qint64(0) << 0 << "Today: 0m" + dot + "0 sessions";
    QTest::newRow("under a minute") << qint64(59) << 1 << "Today: 0m" + dot + "1 session";
    QTest::newRow("negative") << qint64(-50) << 2 << "Today: 0m" + dot + "2 sessions";
    QTest::newRow("3599") << qint64(3599) << 2 << "Today: 59m" + dot + "2 sessions";
    QTest::newRow("3600") << qint64(3600) << 2 << "Today: 1h 0m" + dot + "2 sessions";
  }
  void todayLine() {
    QFETCH(qint64, seconds);
    QFETCH(int, sessions);
    MenuWorld world;
    world.focusedToday = seconds;
    world.completedToday = sessions;
    NotificationCenter center;
    ManualClock clock;
    MenuBuilder builder(world.services(), center, clock);
    QTEST(builder.todayStatsTitle(), "expected");
  }

  // Only the warning status yields a text. The others have none, even unavailable, which carries a
  // message of its own.
  void warningOnlyForWarningStatus_data() {
    QTest::addColumn<WebsiteProtectionStatus>("status");
    QTest::addColumn<QString>("expected");
    QTest::newRow("other message") << WebsiteProtectionStatus::warning("Safari", "Tabs could not be read")
                                   << "Websites may not be blocked in Safari right now";
    QTest::newRow("unavailable") << WebsiteProtectionStatus::unavailable("Safari", "x") << QString();
    QTest::newRow("monitoring") << WebsiteProtectionStatus::monitoring("Safari") << QString();
    QTest::newRow("protected") << WebsiteProtectionStatus::protectedIn("Safari") << QString();
    QTest::newRow("inactive") << WebsiteProtectionStatus::inactive() << QString();
  }
  void warningOnlyForWarningStatus() {
    QFETCH(WebsiteProtectionStatus, status);
    QFETCH(QString, expected);
    MenuWorld world;
    world.protection = status;
    NotificationCenter center;
    ManualClock clock;
    MenuBuilder builder(world.services(), center, clock);
    // The warning is optional; value_or maps a missing one to the QString() that the other rows
    // expect.
    QCOMPARE(builder.websiteProtectionWarning().value_or(QString()), expected);
  }

  // Follows one menu through open, tick, state change and close. A tick only retitles the live
  // row; a state change while open builds other rows; after closing, neither has an effect.
  void rebuildsOnlyWhileOpenAndTicksRetitle() {
    MenuWorld world;
    NotificationCenter center;
    ManualClock clock;
    NotificationRecorder recorder(center, {Notifications::kelvoStatusMenuWillOpen, Notifications::kelvoStatusMenuDidClose});
    MenuBuilder builder(world.services(), center, clock);
    builder.menuWillOpen();
    QCOMPARE(recorder.count(Notifications::kelvoStatusMenuWillOpen), 1);
    world.focusedToday = 120;
    // Nothing rebuilds the menu by hand here, so the new title shows that the tick alone updates
    // it: 120 seconds become 2m.
    center.post(Notifications::timerDidTick);
    QCOMPARE(builder.todayStatsItem()->title, QStringLiteral("Today: 2m  \u00B7  0 sessions"));

    world.state = MenuServices::State::active;
    world.total = 60;
    world.remaining = 60;
    // The today row and the session row exclude each other, so the switch to active must bring one
    // and drop the other.
    center.post(Notifications::sessionStateDidChange);
    QVERIFY(builder.activeSessionItem());
    QVERIFY(!builder.todayStatsItem());
    world.remaining = 59;
    center.post(Notifications::timerDidTick);
    QCOMPARE(builder.activeSessionItem()->title, QStringLiteral("Active \u00B7 00:59 remaining"));

    builder.menuDidClose();
    QCOMPARE(recorder.count(Notifications::kelvoStatusMenuDidClose), 1);
    // Held so that the same item can be compared after the later notifications. The world goes
    // idle next, and a rebuild would then leave no session row at all.
    const auto shown = builder.activeSessionItem();
    world.state = MenuServices::State::idle;
    center.post(Notifications::sessionStateDidChange);
    center.post(Notifications::timerDidTick);
    QCOMPARE(builder.activeSessionItem(), shown);  // a closed menu is left alone
    QCOMPARE(shown->title, QStringLiteral("Active \u00B7 00:59 remaining"));
  }

  // The submenu of other installed apps starts with a placeholder and is filled each time it is
  // about to show, from the world as it is at that moment. A submenu kept from an earlier build
  // must no longer be filled.
  void lazyFillRunsOncePerShowingAndDiesWithItsBuild() {
    MenuWorld world;
    world.state = MenuServices::State::active;
    world.installed = {MenuApp{"notes.desktop", "Notes"}, MenuApp{"mail.desktop", "Mail"}};
    world.blockedApps = {{"mail.desktop", "Mail"}};
    NotificationCenter center;
    ManualClock clock;
    MenuBuilder builder(world.services(), center, clock);
    builder.menuWillOpen();
    // Taken from the first build and kept past the rebuild below, to stand for a submenu still
    // held after its menu was replaced.
    auto other = findItem(*findItem(*builder.menu(), "Block Installed App…")->submenu, "Other installed apps…")->submenu;
    QCOMPARE(other->dump(), QStringList{"Loading… [off]"});
    // Mail is installed but blocked, which leaves Notes alone.
    other->aboutToShow();
    QCOMPARE(other->dump(), QStringList{"Notes"});
    // With Notes blocked as well nothing is left to offer. The second showing must replace the old
    // row with the disabled placeholder, not keep it or add to it.
    world.blockedApps << qMakePair(QStringLiteral("notes.desktop"), QStringLiteral("Notes"));
    other->aboutToShow();
    QCOMPARE(other->dump(), QStringList{"No other installed apps [off]"});

    builder.rebuildMenu();
    // With no app blocked, a filler still at work would now list Notes and Mail. The unchanged
    // placeholder is therefore proof that it did not run.
    world.blockedApps.clear();
    other->aboutToShow();  // the filler of the old build is gone
    QCOMPARE(other->dump(), QStringList{"No other installed apps [off]"});
  }

  // A name of white space only gets no row, and if none remain the "No presets saved" row appears.
  // A name that is shown keeps its own spacing, as the trailing blank in "Write " checks.
  void presetRows_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("scheduled");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("blank names skipped") << QStringList{"  ", "\n"} << QList<int>{}
                                         << QStringList{"No presets saved [off]", "-", "Manage Presets…"};
    QTest::newRow("scheduled shown disabled")
        << QStringList{"Write ", "Read"} << QList<int>{1}
        << QStringList{"Write ", QStringLiteral("Read — Scheduled [off]"), "-", "Manage Presets…"};
  }
  void presetRows() {
    QFETCH(QStringList, names);
    QFETCH(QList<int>, scheduled);
    MenuWorld world;
    for (const auto& name : names) world.presets << MenuPreset{QUuid::createUuid(), name};
    // The numbers are positions in names, so they must stay below its length; 1 marks "Read" as
    // scheduled.
    for (int i : scheduled) world.scheduled.insert(world.presets[i].id);
    NotificationCenter center;
    ManualClock clock;
    MenuBuilder builder(world.services(), center, clock);
    builder.menuWillOpen();
    QTEST(findItem(*builder.menu(), "Start Preset")->submenu->dump(), "expected");
  }

  // Choosing a preset does not start it at once. After a short delay the builder posts one request
  // with the preset's id and asks for the main window, even though the menu has closed in between.
  void presetHandOverPostsOnceAfterTheDelay() {
    MenuWorld world;
    world.presets = presetsNamed(3);
    NotificationCenter center;
    ManualClock clock;
    NotificationRecorder recorder(center, {Notifications::appStartPresetRequested});
    MenuBuilder builder(world.services(), center, clock);
    int opened = 0;
    builder.onOpenMainWindowRequested = [&] { ++opened; };
    builder.menuWillOpen();
    auto row = findItem(*findItem(*builder.menu(), "Start Preset")->submenu, "Preset 2");
    row->action();
    builder.menuDidClose();
    // 0.04 falls before the delay ends and the further 0.02, 0.06 in all, after it. The two steps
    // pin the delay between those values.
    clock.advance(0.04);
    QCOMPARE(recorder.count(Notifications::appStartPresetRequested), 0);
    clock.advance(0.02);
    QCOMPARE(recorder.count(Notifications::appStartPresetRequested), 1);
    QCOMPARE(recorder.received[0].object.toUuid(), world.presets[1].id);
    QCOMPARE(opened, 1);
    // A long wait afterwards shows that the hand-over does not repeat.
    clock.advance(1);
    QCOMPARE(recorder.count(Notifications::appStartPresetRequested), 1);
  }

  // The start is checked twice, when the row is chosen and again after the delay, since the world
  // can change in between. Only a schedule slot is reported as an error; a session already started
  // or a deleted preset drops the request silently.
  void presetHandOverRefusals_data() {
    QTest::addColumn<int>("when");  // 0: at choosing, 1: before the deferred hand-over
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("errors");
    QTest::newRow("slot at choosing") << 0 << "slot" << 1;
    QTest::newRow("slot before hand-over") << 1 << "slot" << 1;
    QTest::newRow("session started meanwhile") << 1 << "session" << 0;
    QTest::newRow("deleted before choosing") << 0 << "deleted" << 0;
  }
  void presetHandOverRefusals() {
    QFETCH(int, when);
    QFETCH(QString, change);
    QFETCH(int, errors);
    MenuWorld world;
    world.presets = presetsNamed(1);
    NotificationCenter center;
    ManualClock clock;
    NotificationRecorder recorder(center, {Notifications::appStartPresetRequested});
    MenuBuilder builder(world.services(), center, clock);
    builder.menuWillOpen();
    auto row = findItem(*findItem(*builder.menu(), "Start Preset")->submenu, "Preset 1");
    // Changes the world behind the menu already built. The row stays as it was and can still be
    // run, so the refusal has to come from the checks made at run time.
    auto apply = [&] {
      if (change == "slot") world.blockReason = QStringLiteral("Blocked by a schedule");
      if (change == "session") world.state = MenuServices::State::active;
      if (change == "deleted") world.presets.clear();
    };
    if (when == 0) apply();
    row->action();
    if (when == 1) apply();
    // Goes well past the delay, so a count of zero means refused and not merely still waiting.
    clock.advance(1);
    QCOMPARE(recorder.count(Notifications::appStartPresetRequested), 0);
    QCOMPARE(world.startErrors.size(), errors);
  }

  // The settings route is delivered on the clock, not inside the row's action, and a delivery
  // still pending when the builder is destroyed must never happen.
  void openActionsAreDeferredAndDieWithTheBuilder() {
    MenuWorld world;
    NotificationCenter center;
    ManualClock clock;
    QList<MenuBuilder::SettingsRoute> routes;
    auto builder = std::make_unique<MenuBuilder>(world.services(), center, clock);
    builder->onOpenSettingsRequested = [&](MenuBuilder::SettingsRoute r) { routes << r; };
    builder->menuWillOpen();
    findItem(*builder->menu(), "Support…")->action();
    QVERIFY(routes.isEmpty());
    clock.advance(0.05);
    QCOMPARE(routes, QList<MenuBuilder::SettingsRoute>{MenuBuilder::SettingsRoute::support});
    // Keeps hold of the menu while the builder goes away.
    auto menu = builder->menu();
    findItem(*menu, "Settings…")->action();
    // Destroyed between the choice and its delivery. The one route counted below is the earlier
    // support request; a second would mean that the delayed call outlived its builder.
    builder.reset();
    clock.advance(1);
    QCOMPARE(routes.size(), 1);
  }

  // Runs the rows of a single build one after another. The menu is not rebuilt in between, so rows
  // remain even when their action has already taken effect.
  void sessionCommands() {
    MenuWorld world;
    world.state = MenuServices::State::active;
    world.total = 60;
    world.blockedApps = {{"mail.desktop", "Mail"}};
    world.bringToFront(MenuApp{"editor.desktop", "Editor"});
    NotificationCenter center;
    ManualClock clock;
    MenuBuilder builder(world.services(), center, clock);
    builder.menuWillOpen();
    findItem(*builder.menu(), "Block Current App: Editor")->action();
    // The submenu is looked up once, so its Mail row can be run again after the app has left the
    // list. The world answers false the second time, which leads to the one beep, while both
    // attempts are logged.
    auto remove = findItem(*builder.menu(), "Remove from Blocked Apps…")->submenu;
    findItem(*remove, "Mail")->action();
    findItem(*remove, "Mail")->action();  // gone since the build: beeps
    // The world only logs pause and stop and stays active, so the rebuild below still gives the
    // session layout.
    findItem(*builder.menu(), "Pause")->action();
    findItem(*builder.menu(), "End Session")->action();
    QCOMPARE(world.calls, (QStringList{"add editor.desktop Editor", "remove mail.desktop", "remove mail.desktop",
                                       "pause", "stop"}));
    QCOMPARE(world.beeps, 1);
    // Editor joined the blocked apps through the first action, but its row shows this only after a
    // new build.
    builder.rebuildMenu();
    QVERIFY(!findItem(*builder.menu(), "Block Current App: Editor")->enabled);  // now blocked
  }

  // Without a front app the row stays but has no name and is disabled. A system app is named but
  // cannot be blocked; an ordinary one can.
  void currentAppRow_data() {
    QTest::addColumn<bool>("hasApp");
    QTest::addColumn<bool>("system");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("none") << false << false << "Block Current App" << false;
    QTest::newRow("system app") << true << true << "Block Current App: Files" << false;
    QTest::newRow("ordinary") << true << false << "Block Current App: Files" << true;
  }
  void currentAppRow() {
    QFETCH(bool, hasApp);
    QFETCH(bool, system);
    QFETCH(QString, title);
    QFETCH(bool, enabled);
    MenuWorld world;
    world.state = MenuServices::State::active;
    // The system mark is found through the running list, which bringToFront fills; setting front
    // alone would make the app count as ordinary.
    if (hasApp) world.bringToFront(MenuApp{"files.desktop", "Files", system});
    NotificationCenter center;
    ManualClock clock;
    MenuBuilder builder(world.services(), center, clock);
    builder.menuWillOpen();
    // Finding the row is already the check of its title. The null check must come before its
    // enabled state is read.
    auto row = findItem(*builder.menu(), title);
    QVERIFY(row);
    QCOMPARE(row->enabled, enabled);
  }
};

// Runs with a core application only, because menus are compared as models and text. A case that
// needs a window or a display does not belong here.
QTEST_GUILESS_MAIN(TestMenuBuilder)
#include "tst_menubuilder.moc"
