// The Schedule screen and its rows: run-status precedence, the default
// working rule, day chips, refused edits, fix-it routing, the refresh
// triggers, and that the screen's prepare drops the rules of unnamed presets.
#include "platform/fake/ManualClock.h"
#include "schedule/screen/KelvoScheduleViewModel.h"
#include "schedule/screen/ScheduleNavigation.h"
#include "schedule/screen/SchedulePresetRow.h"
#include "session/ScheduleStore.h"
#include "schedule/screen/ScheduleTimeRangeSlider.h"
#include "session/SessionConfiguration.h"
#include "support/ScheduleScreenFixture.h"
#include "web/PermissionsManager.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using Failure = FocusSessionManager::StartFailure;
using Kind = KelvoScheduleRunStatus::Kind;
using Result = ScheduleStore::MutationResult;
using AutoFailure = PresetScheduleManager::AutomaticStartFailure;
using namespace ScheduleScreenTesting;

Q_DECLARE_METATYPE(KelvoScheduleRunStatus)
Q_DECLARE_METATYPE(SchedulePresetRowInputs)


class TstScheduleView : public QObject {
  Q_OBJECT

 private slots:
  // ---------------------------------------------------------------- run status

  void runStatusPrecedence_data() {
    QTest::addColumn<SchedulePresetRowInputs>("inputs");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<KelvoScheduleRunStatus>("status");

    const FocusSessionPreset apps = preset("Work");
    const FocusSessionPreset nothing = preset("Empty", {});
    const FocusSessionPreset sites = preset("Sites", {}, {"news.example.com"});
    auto in = [](const FocusSessionPreset& p, QDateTime now) {
      SchedulePresetRowInputs i;
      i.preset = p;
      i.now = now;
      return i;
    };
    const KelvoScheduleRunStatus scheduled{Kind::scheduled, {}};

    auto running = in(apps, kInSlot);
    running.isSessionRunning = true;
    running.isSlotSuppressed = true;
    QTest::newRow("disabled: inactive whatever else holds") << running << false << KelvoScheduleRunStatus{};
    QTest::newRow("blocks nothing: needs attention outside the slot")
        << in(nothing, kOutOfSlot) << true << KelvoScheduleRunStatus{Kind::needsAttention, Failure::noAppsOrSitesSelected};
    auto nothingRunning = in(nothing, kInSlot);
    nothingRunning.isSessionRunning = true;
    QTest::newRow("blocks nothing but its session runs") << nothingRunning << true
                                                         << KelvoScheduleRunStatus{Kind::running, {}};
    auto sitesOff = in(sites, kOutOfSlot);
    sitesOff.websiteBlockingEnabled = false;
    QTest::newRow("websites only while blocking is off")
        << sitesOff << true << KelvoScheduleRunStatus{Kind::needsAttention, Failure::websiteBlockingOff};
    QTest::newRow("websites only while blocking is on") << in(sites, kOutOfSlot) << true << scheduled;
    auto outside = in(apps, kOutOfSlot);
    outside.isSlotSuppressed = true;
    outside.isSlotSkippedForManualSession = true;
    QTest::newRow("outside the slot: scheduled despite marks") << outside << true << scheduled;
    QTest::newRow("in the slot and running") << running << true << KelvoScheduleRunStatus{Kind::running, {}};
    auto skippedAndStopped = in(apps, kInSlot);
    skippedAndStopped.isSlotSuppressed = true;
    skippedAndStopped.isSlotSkippedForManualSession = true;
    QTest::newRow("skipped wins over stopped")
        << skippedAndStopped << true << KelvoScheduleRunStatus{Kind::skippedForManualSession, {}};
    auto stopped = in(apps, kInSlot);
    stopped.isSlotSuppressed = true;
    QTest::newRow("stopped") << stopped << true << KelvoScheduleRunStatus{Kind::stopped, {}};
    QTest::newRow("in the slot, waiting for the engine") << in(apps, kInSlot) << true << scheduled;
    auto otherFailure = in(apps, kInSlot);
    otherFailure.lastFailure = AutoFailure{QUuid::createUuid(), Failure::accessibilityPermission, kInSlot};
    QTest::newRow("another rule's failure is ignored") << otherFailure << true << scheduled;
  }
  void runStatusPrecedence() {
    QFETCH(SchedulePresetRowInputs, inputs);
    QFETCH(bool, enabled);
    QFETCH(KelvoScheduleRunStatus, status);
    inputs.rule = rule(inputs.preset, enabled);
    QCOMPARE(SchedulePresetRowRules::runStatus(inputs, *inputs.rule, utc), status);
  }

  void ownFailureShowsOnlyInsideItsSlot() {
    SchedulePresetRowInputs in;
    in.preset = preset("Work");
    in.rule = rule(in.preset);
    in.lastFailure = AutoFailure{in.rule->id, Failure::websiteBlockingSetup, kInSlot};
    in.isSlotSuppressed = true;
    in.now = kInSlot;
    QCOMPARE(SchedulePresetRowRules::runStatus(in, *in.rule, utc),
             (KelvoScheduleRunStatus{Kind::needsAttention, Failure::websiteBlockingSetup}));
    in.now = kOutOfSlot;
    QCOMPARE(SchedulePresetRowRules::runStatus(in, *in.rule, utc).kind, Kind::scheduled);
  }

  void failureTexts_data() {
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("explanation");
    QTest::addColumn<QString>("button");
    QTest::newRow("nothing selected") << Failure::noAppsOrSitesSelected << "Choose apps or websites to block first."
                                      << "Edit preset";
    QTest::newRow("setup") << Failure::websiteBlockingSetup << "Website blocking is not ready for this preset."
                           << "Fix website blocking";
    QTest::newRow("off") << Failure::websiteBlockingOff << "Website blocking is turned off on this computer."
                         << "Edit preset";
    QTest::newRow("did not start") << Failure::didNotStart << "This session didn't start." << "Show preset";
  }
  void failureTexts() {
    QFETCH(Failure, failure);
    QFETCH(QString, explanation);
    QFETCH(QString, button);
    QCOMPARE(SchedulePresetRowRules::explanation(failure), explanation);
    QCOMPARE(SchedulePresetRowRules::fixButtonTitle(failure), button);
  }

  // No Linux desktop has a settings page that lets one program control another's
  // windows: the row says why instead of offering a button that opens nothing.
  void accessibilityFailureFollowsTheSettingsPlace_data() {
    QTest::addColumn<bool>("wayland");
    QTest::addColumn<bool>("windowManagerControlsWindows");
    QTest::addColumn<QString>("explanation");
    QTest::newRow("wayland") << true << false
                             << "Wayland doesn't let one app hide or switch another app's windows, and no setting "
                                "changes that. Focus sessions and the timer still work.";
    QTest::newRow("x11 without a window manager")
        << false << false
        << "This window manager doesn't let Kelvo hide and switch apps, and no setting changes that. Focus sessions "
           "and the timer still work.";
    QTest::newRow("x11 with a window manager")
        << false << true << "The window manager refused to hide or switch apps when this session was due.";
  }
  void accessibilityFailureFollowsTheSettingsPlace() {
    QFETCH(bool, wayland);
    QFETCH(bool, windowManagerControlsWindows);
    QFETCH(QString, explanation);
    const auto place =
        SettingsPlaces::meaning(SettingsPlaces::Place::accessibility, {wayland, windowManagerControlsWindows});
    QCOMPARE(SchedulePresetRowRules::explanation(Failure::accessibilityPermission, place), explanation);
    QCOMPARE(SchedulePresetRowRules::fixButtonTitle(Failure::accessibilityPermission, place), QString());
  }

  // ---------------------------------------------------------------- the row's edits

  void presetWithoutRuleShowsTheSwitchedOffDefault() {
    ScreenFixture f;
    f.presets.presets = {preset("Work")};
    f.open();
    SchedulePresetRowModel& row = f.row(0);
    QCOMPARE(row.statusLabel(), QStringLiteral("Inactive"));
    QVERIFY(!row.isActive());
    QStringList selected;
    for (const QVariant& day : row.days())
      if (day.toMap().value("selected").toBool()) selected << day.toMap().value("name").toString();
    QCOMPARE(selected, (QStringList{"Monday", "Tuesday", "Wednesday", "Thursday", "Friday"}));
    QCOMPARE(row.timeRange()->draftStart(), 540);
    QCOMPARE(row.timeRange()->draftEnd(), 1020);
  }

  void firstEditStoresTheDefaultWithTheEdit_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QList<qint64>>("days");
    QTest::newRow("switch") << "switch" << true << QList<qint64>{2, 3, 4, 5, 6};
    QTest::newRow("Saturday chip") << "chip" << false << QList<qint64>{2, 3, 4, 5, 6, 7};
    QTest::newRow("time range") << "range" << false << QList<qint64>{2, 3, 4, 5, 6};
  }
  void firstEditStoresTheDefaultWithTheEdit() {
    QFETCH(QString, edit);
    QFETCH(bool, enabled);
    QFETCH(QList<qint64>, days);
    ScreenFixture f;
    const FocusSessionPreset work = preset("Work");
    f.presets.presets = {work};
    f.open();
    if (edit == "switch") f.row(0).setActive(true);
    if (edit == "chip") f.row(0).toggleWeekday(7);
    if (edit == "range") QVERIFY(f.row(0).commitTimeRange(600, 1020));
    const auto stored = f.store->rule(work.id);
    QVERIFY(stored);
    QCOMPARE(stored->isEnabled, enabled);
    QCOMPARE(stored->weekdays, days);
    QCOMPARE(stored->startMinuteOfDay, edit == "range" ? 600 : 540);
    QCOMPARE(stored->endMinuteOfDay, 1020);
    QCOMPARE(stored->createdAt, kInSlot);
    QCOMPARE(f.row(0).isActive(), enabled);  // the row now shows the stored rule
  }

  void theOnlySelectedDayStays() {
    QCOMPARE(SchedulePresetRowRules::toggledWeekdays({4}, 4), QList<qint64>{4});
    QCOMPARE(SchedulePresetRowRules::toggledWeekdays({1, 4}, 2), (QList<qint64>{2, 4, 1}));
    QCOMPARE(SchedulePresetRowRules::toggledWeekdays({2, 4, 1}, 2), (QList<qint64>{4, 1}));
  }

  void refusedEditsShowTheStoredRuleAndTheReason_data() {
    QTest::addColumn<Result>("result");
    QTest::addColumn<QString>("message");
    QTest::newRow("overlap") << Result::conflict(FocusScheduleRule{})
                             << "This time overlaps another active preset. Choose a different time or disable the "
                                "other schedule first.";
    QTest::newRow("storage") << Result::storageUnavailable()
                             << "Schedules couldn't be saved because their stored data couldn't be recovered. Your "
                                "existing data was left unchanged.";
    QTest::newRow("invalid") << Result::invalid()
                             << "Choose a valid schedule with at least one day and an end time after its start.";
  }
  void refusedEditsShowTheStoredRuleAndTheReason() {
    QFETCH(Result, result);
    QFETCH(QString, message);
    Result answer = result;
    QList<FocusScheduleRule> handed;
    SchedulePresetRowModel row([&](const FocusScheduleRule& r) { handed << r; return answer; }, [](Failure) {},
                               [] { return kInSlot; }, [] { return utc; });
    SchedulePresetRowInputs in;
    in.preset = preset("Work");
    in.rule = rule(in.preset, false);
    in.now = kInSlot;
    row.setInputs(in);

    row.setActive(true);
    QCOMPARE(row.conflictMessage(), message);
    QVERIFY(!row.isActive());  // the switch flips back
    QVERIFY(handed.last().isEnabled);

    // The slider springs back after a refused release.
    ScheduleTimeRangeSliderModel& slider = *row.timeRange();
    slider.setWidth(1472);
    slider.dragChanged(slider.endX(), slider.endX() + 60);
    slider.dragEnded();
    QCOMPARE(handed.last().endMinuteOfDay, 1080);
    QCOMPARE(slider.draftEnd(), 1020);

    // The message stays across rebuilds and goes with the next accepted edit.
    row.setInputs(in);
    QCOMPARE(row.conflictMessage(), message);
    answer = Result::success();
    row.toggleWeekday(7);
    QCOMPARE(row.conflictMessage(), QString());
  }

  void editsAreNormalisedBeforeTheyAreStored() {
    QList<FocusScheduleRule> handed;
    SchedulePresetRowModel row([&](const FocusScheduleRule& r) { handed << r; return Result::success(); },
                               [](Failure) {}, [] { return kInSlot; }, [] { return utc; });
    SchedulePresetRowInputs in;
    in.preset = preset("Work");
    in.rule = rule(in.preset, true, {2});
    row.setInputs(in);
    QVERIFY(row.commitTimeRange(1435, 1440));
    QCOMPARE(handed.last().startMinuteOfDay, 1425);  // the latest start that leaves a slot
    QCOMPARE(handed.last().endMinuteOfDay, 1440);
  }

  // ---------------------------------------------------------------- the screen

  void headerCountsEnabledRules_data() {
    QTest::addColumn<int>("enabled");
    QTest::addColumn<int>("disabled");
    QTest::addColumn<QString>("status");
    QTest::newRow("none") << 0 << 1 << "No active schedules";
    QTest::newRow("one") << 1 << 1 << "1 preset active while Kelvo is open";
    QTest::newRow("two") << 2 << 1 << "2 presets active while Kelvo is open";
  }
  void headerCountsEnabledRules() {
    QFETCH(int, enabled);
    QFETCH(int, disabled);
    QFETCH(QString, status);
    ScreenFixture f;
    for (int i = 0; i < enabled + disabled; ++i) {
      const FocusSessionPreset p = preset(QStringLiteral("P%1").arg(i));
      f.presets.presets << p;
      // Separate days so enabled rules never overlap.
      f.seed(rule(p, i < enabled, {qint64(i + 1)}));
    }
    QCOMPARE(f.open().scheduleStatus(), status);
  }

  void blankNamesAreHiddenAndEmptyStateLeadsHome() {
    ScreenFixture f;
    f.presets.presets = {preset("  \n")};
    KelvoScheduleViewModel& screen = f.open();
    QVERIFY(!screen.hasPresets());
    screen.goHome();
    QCOMPARE(f.navigation.log, QStringList{"focus"});
  }

  void rowsFollowNamedPresetsInOrder() {
    ScreenFixture f;
    f.presets.presets = {preset("A"), preset(""), preset("B"), preset("C")};
    KelvoScheduleViewModel& screen = f.open();
    QStringList names;
    for (SchedulePresetRowModel* row : screen.rows()) names << row->name();
    QCOMPARE(names, (QStringList{"A", "B", "C"}));
  }

  // The screen's prepare knows the named presets only: a preset without a
  // name (no row, so no switch to turn its schedule off) loses its rule on the
  // next visit or the next change of the list of presets, and the store keeps
  // the removal. Clearing a name alone changes no identifier, so the rule
  // stays until then.
  void prepareRemovesTheRulesOfUnnamedPresets() {
    ScreenFixture f;
    const FocusSessionPreset named = preset("Work");
    const FocusSessionPreset unnamed = preset(" ");
    FocusSessionPreset renamed = preset("Evening");
    const FocusSessionPreset gone = preset("Gone");
    f.presets.presets = {named, unnamed, renamed, gone};
    f.seed(rule(named, true, {2}));
    f.seed(rule(unnamed, true, {3}));
    f.seed(rule(renamed, true, {4}));
    f.seed(rule(gone, true, {5}));
    f.open();
    QVERIFY(!f.store->rule(unnamed.id));
    QVERIFY(f.store->rule(renamed.id));
    QCOMPARE(f.screen->rows().size(), 3);

    // Its name cleared, the preset leaves the list at once; its rule waits for the next prepare.
    renamed.name = QStringLiteral("\n ");
    f.presets.presets[2] = renamed;
    f.platform.center.post(Notifications::sessionsDidChange);
    QCOMPARE(f.screen->rows().size(), 2);
    QVERIFY(f.store->rule(renamed.id));

    // A deleted preset changes the identifiers: that prepare takes both rules.
    f.presets.presets.removeLast();
    f.platform.center.post(Notifications::sessionsDidChange);
    QVERIFY(!f.store->rule(gone.id));
    QVERIFY(!f.store->rule(renamed.id));
    QVERIFY(f.store->rule(named.id));
    QCOMPARE(f.screen->rows().size(), 1);

    // Stored so: a store read again from the same defaults has the named preset's rule alone.
    ScheduleStore reread(*f.platform.defaults, f.platform.center, *f.platform.clock, ScheduleStore::kDefaultStorageKey,
                         ScheduleStore::PresetNameLookup{}, [] { return utc; });
    QCOMPARE(reread.rules().size(), 1);
    QCOMPARE(reread.rules().first().presetID, named.id);
  }

  void unreadablePresetsRefuseEveryEdit() {
    ScreenFixture f;
    const FocusSessionPreset work = preset("Work");
    f.presets.presets = {work};
    f.seed(rule(work, false));
    f.presets.unrecoverable = true;
    f.open();
    f.row(0).setActive(true);
    QVERIFY(!f.store->rule(work.id)->isEnabled);
    QVERIFY(f.row(0).conflictMessage().startsWith("Schedules couldn't be saved"));
  }

  void runStatusFollowsTheEngineAndTheClock() {
    ScreenFixture f;
    const FocusSessionPreset work = preset("Work");
    f.presets.presets = {work};
    const FocusScheduleRule r = rule(work);
    f.seed(r);
    f.platform.clock->setNow(kInSlot.addSecs(-60 * 61));  // 8:59, before the slot
    KelvoScheduleViewModel& screen = f.open();
    QCOMPARE(f.row(0).statusLabel(), QStringLiteral("Scheduled"));

    // A failed automatic start is seen at once, without waiting for the clock.
    f.platform.clock->setNow(kInSlot);
    f.engineFailure = AutoFailure{r.id, Failure::didNotStart, kInSlot};
    f.platform.center.post(Notifications::focusScheduleRunStatusDidChange);
    QCOMPARE(screen.lastAutomaticStartFailure(), f.engineFailure);
    QCOMPARE(f.row(0).statusLabel(), QStringLiteral("Needs attention"));
    QCOMPARE(f.row(0).failureButtonTitle(), QStringLiteral("Show preset"));

    // The session runs: the next 30-second tick shows it.
    f.sessions.state = FocusSessionManager::State::paused;
    f.sessions.origin = FocusSessionManager::SessionStartOrigin::schedule(r.id);
    f.platform.clock->advance(29);
    QCOMPARE(f.row(0).statusLabel(), QStringLiteral("Needs attention"));
    f.platform.clock->advance(1);
    QCOMPARE(f.row(0).statusLabel(), QStringLiteral("Running now"));

    // The user stopped it.
    f.sessions.state = FocusSessionManager::State::idle;
    f.sessions.origin.reset();
    f.engineFailure.reset();
    f.suppressed << r.id;
    f.platform.center.post(Notifications::focusScheduleRunStatusDidChange);
    QCOMPARE(f.row(0).statusLabel(), QStringLiteral("Stopped"));
  }

  void websiteBlockingSettingIsRead() {
    ScreenFixture f;
    const FocusSessionPreset sites = preset("Sites", {}, {"news.example.com"});
    f.presets.presets = {sites};
    f.seed(rule(sites));
    f.platform.defaults->set(SessionConfiguration::kWebsiteBlockingEnabledKey, false);
    f.open();
    QCOMPARE(f.row(0).failureExplanation(), QStringLiteral("Website blocking is turned off on this computer."));
  }

  void fixItsGoWhereTheFailureIsMended_data() {
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QStringList>("navigation");
    QTest::addColumn<bool>("opensSettings");
    QTest::newRow("nothing selected") << Failure::noAppsOrSitesSelected << QStringList{"presets"} << false;
    QTest::newRow("accessibility, no place here") << Failure::accessibilityPermission << QStringList{} << false;
    QTest::newRow("setup") << Failure::websiteBlockingSetup << QStringList{"settings access"} << false;
    QTest::newRow("off") << Failure::websiteBlockingOff << QStringList{"presets"} << false;
    QTest::newRow("did not start") << Failure::didNotStart << QStringList{"presets"} << false;
  }
  void fixItsGoWhereTheFailureIsMended() {
    QFETCH(Failure, failure);
    QFETCH(QStringList, navigation);
    QFETCH(bool, opensSettings);
    ScreenFixture f;
    const FocusSessionPreset work = preset("Work");
    f.presets.presets = {work};
    const FocusScheduleRule r = rule(work);
    f.seed(r);
    f.engineFailure = AutoFailure{r.id, failure, kInSlot};
    f.open();
    QVERIFY(f.row(0).hasFailure());
    f.row(0).fix();
    QCOMPARE(f.navigation.log, navigation);
    QCOMPARE(f.opened.size(), opensSettings ? 1 : 0);
  }

  void rowsKeepTheirIdentityAcrossRebuilds() {
    ScreenFixture f;
    const FocusSessionPreset a = preset("A"), b = preset("B");
    f.presets.presets = {a, b};
    f.seed(rule(a, true, {2}));
    f.seed(rule(b, true, {2}, 1080, 1200));
    KelvoScheduleViewModel& screen = f.open();
    SchedulePresetRowModel* rowB = screen.rows().at(1);
    QVERIFY(!rowB->commitTimeRange(900, 1200));  // overlaps A
    const QString message = rowB->conflictMessage();
    QVERIFY(!message.isEmpty());
    QSignalSpy rowsChanged(&screen, &KelvoScheduleViewModel::rowsChanged);
    f.platform.clock->advance(30);
    f.row(0).toggleWeekday(3);  // another row's edit
    QCOMPARE(screen.rows().at(1), rowB);
    QCOMPARE(rowB->conflictMessage(), message);
    QCOMPARE(rowsChanged.count(), 0);
  }
};

QTEST_GUILESS_MAIN(TstScheduleView)
#include "tst_scheduleview.moc"
