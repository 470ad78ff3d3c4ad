// The tour controller driven headless: every transition, with the stored
// keys, the analytics events, the waits on the manual clock and the keys.
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/ManualClock.h"
#include "ui/tour/FirstRunTourController.h"

using T = TourTargetID;
using Targets = QSet<TourTargetID>;

namespace {
// Logs each call as one string, so that tests can compare both the calls and their order. The
// icon's position is part of the string because the panel is placed from it.
struct RecordingPresenter : TourMenuBarPresenting {
  QStringList calls;
  void present(const TourCalloutContent& content, const QRectF& icon) override {
    calls << QStringLiteral("present %1 @%2,%3").arg(content.title).arg(icon.x()).arg(icon.y());
  }
  void dismiss() override { calls << QStringLiteral("dismiss"); }
};

// The collaborators capture this or point at members, so a Fixture has to stay where it was built.
// Tests change icon between calls, and the controller sees the new value the next time it asks.
struct Fixture {
  InMemoryUserDefaults defaults;
  ManualClock clock;
  NotificationCenter center;
  RecordingPresenter presenter;
  QList<AnalyticsEvent> events;
  QList<TourTargetID> scrolls;
  std::optional<QRectF> icon = QRectF(1200, 4, 24, 22);
  QWindow* mainWindow = reinterpret_cast<QWindow*>(0x1);  // only compared
  // Declared after the defaults, clock, center and presenter it points to, so it is destroyed
  // before them.
  std::unique_ptr<FirstRunTourController> tour;
  int finished = 0;

  Fixture() {
    FirstRunTourController::Collaborators c;
    c.steps = TourStep::firstRun();
    c.defaults = &defaults;
    c.menuBarIconFrame = [this] { return icon; };
    c.menuBarPresenter = &presenter;
    c.clock = &clock;
    c.track = [this](const AnalyticsEvent& e) { events << e; };
    c.requestScroll = [this](TourTargetID t) { scrolls << t; };
    c.center = &center;
    c.isMainWindow = [this](QWindow* w) { return w == mainWindow; };
    tour = std::make_unique<FirstRunTourController>(std::move(c));
  }

  // The first set holds the targets that are laid out, the second those that can be seen. A target
  // in the first set only makes the controller ask for a scroll.
  void report(Targets present, Targets visible) { tour->updateTargets(present, visible); }
  void shows(Targets both) { report(both, both); }
  void start(TourMode mode = TourMode::firstRun) {
    tour->start(mode, [this] { ++finished; });
  }
  // Started where step 1 has no target: its wait runs out first.
  void begin(TourMode mode = TourMode::firstRun) {
    start(mode);
    clock.advance(0.5);
  }
  // Flattens each event to its name plus the step, if it has one, so a whole run compares as one
  // list. The step must hold a QString, since std::get throws on another type.
  QStringList names() const {
    QStringList out;
    for (const auto& e : events) {
      QString line = e.name;
      if (e.properties.contains(QStringLiteral("step")))
        line += QLatin1Char(' ') + std::get<QString>(e.properties.value(QStringLiteral("step")));
      out << line;
    }
    return out;
  }
  // A null window stands for the main one here, so a test that wants a foreign window has to pass
  // a pointer of its own.
  bool key(int k, Qt::KeyboardModifiers m = Qt::NoModifier, bool repeat = false, bool editing = false,
           QWindow* w = nullptr) {
    return tour->handleKeyEvent(k, m, repeat, editing, w ? w : mainWindow);
  }
  // Both keys must be set: the flag and the version, which has to be exactly 1.
  bool seen() const {
    return defaults.boolValue(QStringLiteral("hasCompletedFirstRunTour")) &&
           defaults.integerValue(QStringLiteral("firstRunTourVersion")) == 1;
  }
};

// The index counts from 0, while the comments and row names in these tests count steps from 1:
// showing(2, ...) is step 3.
TourPhase showing(int index, TourTargetID t) { return TourPhase::showing({index, t}); }
}  // namespace

class TourControllerTest : public QObject {
  Q_OBJECT
 private slots:
  void vocabulary() {
    QCOMPARE(Tour::targetFromRaw(QStringLiteral("menuBarIcon")), std::optional(T::menuBarIcon));
    // Raw names match exactly, including case. Targets are spelled in camel case and step IDs with
    // underscores, so each spelling is rejected by the other lookup.
    for (const char* bad : {"MenuBarIcon", "", "menu_bar"})
      QCOMPARE(Tour::targetFromRaw(QString::fromLatin1(bad)), std::nullopt);
    for (TourTargetID t : Tour::allTargets()) QCOMPARE(Tour::targetFromRaw(Tour::rawValue(t)), std::optional(t));
    QCOMPARE(Tour::allTargets().size(), 9);
    QCOMPARE(Tour::scrollID(T::launchControls), QStringLiteral("tour-launchControls"));
    QCOMPARE(Tour::scrollID(T::contentModal), QStringLiteral("tour-contentModal"));
    QCOMPARE(TourStep::rawValue(TourStep::ID::menuBar), QStringLiteral("menu_bar"));
    QCOMPARE(TourStep::idFromRaw(QStringLiteral("menuBar")), std::nullopt);
    for (auto id : TourStep::allIDs()) QCOMPARE(TourStep::idFromRaw(TourStep::rawValue(id)), std::optional(id));
    QCOMPARE(Tour::modeFromRaw(QStringLiteral("first_run")), std::optional(TourMode::firstRun));
    QCOMPARE(Tour::modeFromRaw(QStringLiteral("firstRun")), std::nullopt);

    const auto& steps = TourStep::firstRun();
    QCOMPARE(steps.size(), 6);
    // Only step 1 has several targets and alternate copy. The later steps have one target each, so
    // their text never depends on what is shown.
    for (int i = 1; i < steps.size(); ++i) {
      QCOMPARE(steps[i].targets.size(), 1);
      QVERIFY(steps[i].alternateCopy.isEmpty());
    }
    QVERIFY(steps[5].copy.message.endsWith(QStringLiteral("Replay this tour from General.")));
    // Two phases are equal only if the kind, the index and the target all agree. The other tests
    // rely on this when they compare whole phases.
    QVERIFY(TourPhase::showing({2, T::launchControls}) != TourPhase::showing({2, T::menuBarIcon}));
    QVERIFY(TourPhase::showing({2, T::launchControls}) != TourPhase::resolving(2));
  }

  void calloutCopyFollowsTheShownTarget_data() {
    QTest::addColumn<TourTargetID>("target");
    QTest::addColumn<QString>("title");
    QTest::newRow("create button") << T::createPreset << "Start with a preset";
    QTest::newRow("current preset") << T::currentPreset << "This is your preset";
    QTest::newRow("saved presets") << T::savedPresets << "Your presets live here";
  }
  void calloutCopyFollowsTheShownTarget() {
    QFETCH(TourTargetID, target);
    QFETCH(QString, title);
    Fixture f;
    // The content is worked out from the index and target alone, so the tour need not be running.
    const auto c = f.tour->calloutContent({0, target});
    QCOMPARE(c.title, title);
    QCOMPARE(c.index, 0);
    QCOMPARE(c.total, 6);
    QVERIFY(!c.isLast);
    QVERIFY(f.tour->calloutContent({5, T::settingsTab}).isLast);
  }

  // A new user: the create button, its action, then the rules area.
  void newUserWalksThroughEveryStep() {
    Fixture f;
    f.shows({T::createPreset, T::launchControls, T::scheduleTab, T::settingsTab});
    bool created = false;
    const QUuid token = QUuid::createUuid();
    // The registered action is what makes next() wait for the rules area further down. Without
    // one, step 2 is passed over at once.
    f.tour->registerAction(T::createPreset, token, [&] { created = true; });
    f.start();
    QCOMPARE(f.tour->phase(), showing(0, T::createPreset));
    // The tour is stored as seen as soon as its first step shows, not when it ends. Leaving it
    // halfway therefore still counts.
    QVERIFY(f.seen());
    QVERIFY(!f.tour->canGoBack());

    f.tour->next();
    QVERIFY(created);
    QCOMPARE(f.tour->phase(), TourPhase::resolving(1));  // waits for the rules area
    f.clock.advance(0.3);
    // A report that brings the awaited target ends the wait at once, here 0.3 into the 0.5, with
    // no further move of the clock.
    f.shows({T::presetRules, T::launchControls, T::scheduleTab, T::settingsTab});
    QCOMPARE(f.tour->phase(), showing(1, T::presetRules));

    // Saving the preset takes the rules area away.
    f.shows({T::currentPreset, T::launchControls, T::scheduleTab, T::settingsTab});
    // Losing the target of the step on show moves the tour forward by itself, without a call to
    // next().
    QCOMPARE(f.tour->phase(), showing(2, T::launchControls));
    // The create button is gone by now, but currentPreset is another target of step 1, so there is
    // still a step to go back to.
    QVERIFY(f.tour->canGoBack());

    f.tour->next();
    // The menu-bar step never appears in the target reports. It shows because the icon frame
    // callback returns a rectangle.
    QCOMPARE(f.tour->phase(), showing(3, T::menuBarIcon));
    QCOMPARE(f.presenter.calls.last(), QStringLiteral("present Kelvo lives in the system tray @1200,4"));
    f.tour->next();
    QCOMPARE(f.tour->phase(), showing(4, T::scheduleTab));
    QCOMPARE(f.presenter.calls.last(), QStringLiteral("dismiss"));
    // An activated target counts only if it belongs to the step on show. Settings is refused
    // during the schedule step and accepted one step later, where it ends the tour as completed.
    QVERIFY(!f.tour->targetActivated(T::settingsTab));
    QVERIFY(f.tour->targetActivated(T::scheduleTab));
    QCOMPARE(f.tour->phase(), showing(5, T::settingsTab));
    QVERIFY(f.tour->targetActivated(T::settingsTab));
    QVERIFY(f.tour->phase().isInactive());
    QCOMPARE(f.finished, 1);
    QCOMPARE(f.names(), QStringList({"tour_started", "tour_step_shown create_preset", "tour_step_shown preset_rules",
                                     "tour_step_shown launch_controls", "tour_step_shown menu_bar",
                                     "tour_step_shown schedule", "tour_step_shown settings", "tour_completed"}));
    for (const auto& e : f.events) QCOMPARE(e.properties.value(QStringLiteral("mode")), AnalyticsValue(QStringLiteral("first_run")));
  }

  void waitsThatRunOutPassTheStepOver() {
    Fixture f;
    f.shows({T::createPreset, T::launchControls});
    f.begin();
    f.tour->next();  // no action registered: no wait for the rules area
    QCOMPARE(f.tour->phase(), showing(2, T::launchControls));

    Fixture g;
    g.shows({T::createPreset, T::launchControls});
    g.tour->registerAction(T::createPreset, QUuid::createUuid(), [] {});
    g.start();
    g.tour->next();
    QCOMPARE(g.tour->phase(), TourPhase::resolving(1));
    // The wait lasts 0.5 and ends on the mark itself: at 0.49 the tour still resolves, and another
    // 0.01 moves it on.
    g.clock.advance(0.49);
    QCOMPARE(g.tour->phase(), TourPhase::resolving(1));
    g.clock.advance(0.01);
    QCOMPARE(g.tour->phase(), showing(2, T::launchControls));
  }

  void scrollWaitShowsOrPassesOver_data() {
    QTest::addColumn<bool>("comesIntoView");
    QTest::addColumn<TourPhase>("after");
    QTest::newRow("scrolled into view") << true << showing(0, T::currentPreset);
    QTest::newRow("still out of view") << false << showing(2, T::launchControls);
  }
  void scrollWaitShowsOrPassesOver() {
    QFETCH(bool, comesIntoView);
    QFETCH(TourPhase, after);
    Fixture f;
    // Two targets of step 1 are laid out but neither can be seen. currentPreset comes before
    // savedPresets in the step's order, so the scroll is asked for it alone.
    f.report({T::currentPreset, T::savedPresets, T::launchControls}, {T::launchControls});
    f.start();
    QCOMPARE(f.tour->phase(), TourPhase::resolving(0));
    QCOMPARE(f.scrolls, QList<TourTargetID>{T::currentPreset});
    // During a scroll wait reports decide nothing; the wait's end does.
    if (comesIntoView) f.shows({T::currentPreset, T::savedPresets, T::launchControls});
    QCOMPARE(f.tour->phase(), TourPhase::resolving(0));
    // The scroll wait is 0.2, shorter than the 0.5 given to a target that is not laid out yet. If
    // the target is still out of view, step 1 is passed over, and so is step 2, which has no
    // target here.
    f.clock.advance(0.2);
    QCOMPARE(f.tour->phase(), after);
  }

  void defaultScrollRequestPostsTheScrollID() {
    InMemoryUserDefaults defaults;
    ManualClock clock;
    NotificationCenter center;
    QVariantList posted;
    auto token = center.addObserver(Notifications::kelvoTourScrollRequested,
                                    [&](const Notification& n) { posted << n.object; });
    // The collaborators are given by position. The scroll request is left empty, and the
    // controller then posts the scroll ID through the notification center instead. The tracker is
    // empty and the presenter null, and start() has to cope with both.
    FirstRunTourController tour({TourStep::firstRun(), &defaults, {}, nullptr, &clock, {}, {}, &center, {}});
    tour.updateTargets({T::savedPresets}, {});
    tour.start(TourMode::replay, {});
    QCOMPARE(posted, QVariantList{QStringLiteral("tour-savedPresets")});
  }

  void nothingLaidOutFinishesAsCompleted() {
    Fixture f;
    // With an icon frame the menu-bar step would still show, as it needs no reported target. Only
    // without one do all six steps fall away.
    f.icon.reset();
    f.start();
    QCOMPARE(f.tour->phase(), TourPhase::resolving(0));
    // One wait is enough for the whole tour: after step 1 runs out, the remaining steps are passed
    // over in the same call.
    f.clock.advance(0.5);
    QVERIFY(f.tour->phase().isInactive());
    QCOMPARE(f.names(), QStringList({"tour_started", "tour_completed"}));
    QVERIFY(f.seen());  // counted as seen although no step was shown
    QCOMPARE(f.finished, 1);
  }

  void reportsDuringTheAppearanceWait() {
    Fixture f;
    f.start();
    f.clock.advance(0.1);
    // The appearance wait turns into a scroll wait in the middle, at 0.1, because a laid-out
    // target no longer has to be waited for, only brought into view.
    f.report({T::currentPreset}, {});  // laid out but not visible: now a scroll wait
    QCOMPARE(f.scrolls, QList<TourTargetID>{T::currentPreset});
    QCOMPARE(f.tour->phase(), TourPhase::resolving(0));

    Fixture g;
    g.start();
    g.clock.advance(0.3);
    g.shows({T::savedPresets});
    QCOMPARE(g.tour->phase(), showing(0, T::savedPresets));
    // This passes the 0.5 mark of the wait begun by start(). If that wait still acted, it would
    // push the tour off a step that is showing.
    g.clock.advance(1);  // the old wait is stale
    QCOMPARE(g.tour->phase(), showing(0, T::savedPresets));
  }

  void staleWaitDoesNothing() {
    Fixture f;
    f.start();
    QCOMPARE(f.tour->phase(), TourPhase::resolving(0));
    // The wait from the first run is still pending on the clock here. The second run stands on
    // step 1 as well, so the index alone could not tell the two runs apart.
    f.tour->skip();
    f.shows({T::createPreset});
    f.start(TourMode::replay);
    QCOMPARE(f.tour->phase(), showing(0, T::createPreset));
    f.clock.advance(1);
    QCOMPARE(f.tour->phase(), showing(0, T::createPreset));
  }

  void startWhileRunningDoesNothing() {
    Fixture f;
    f.shows({T::launchControls});
    f.begin();
    // The second start asks for a replay, so the mode shows whether the call was ignored: it must
    // stay firstRun.
    f.begin(TourMode::replay);
    QCOMPARE(f.names().count(QStringLiteral("tour_started")), 1);
    QCOMPARE(f.tour->mode(), TourMode::firstRun);
  }

  void replayStoresNothingAndCallsNoCompletion() {
    Fixture f;
    f.shows({T::launchControls});
    f.begin(TourMode::replay);
    f.tour->skip();
    // A replay writes no key at all and drops the callback given to start(), yet it still sends
    // its events, marked with the replay mode.
    QVERIFY(f.defaults.keys().isEmpty());
    QCOMPARE(f.finished, 0);
    QCOMPARE(f.events.last().properties.value(QStringLiteral("mode")), AnalyticsValue(QStringLiteral("replay")));
  }

  void skipNamesTheStep_data() {
    QTest::addColumn<int>("nexts");
    QTest::addColumn<QString>("event");
    QTest::newRow("on step 3") << 0 << "tour_skipped launch_controls";
    // Three calls to next() lead from step 3 through the menu bar and the schedule to settings.
    // Skipping there counts as completing, and the event names no step.
    QTest::newRow("on the last step") << 3 << "tour_completed";
  }
  void skipNamesTheStep() {
    QFETCH(int, nexts);
    QFETCH(QString, event);
    Fixture f;
    f.shows({T::launchControls, T::scheduleTab, T::settingsTab});
    f.begin();
    for (int i = 0; i < nexts; ++i) f.tour->next();
    f.tour->skip();
    QCOMPARE(f.names().last(), event);
  }

  void closingDuringAWaitSkipsWithNoStep() {
    Fixture f;
    f.start();
    f.tour->skip();
    // No step is on show during a wait, so the event carries "none" in its place. The completion
    // callback runs for a skip as well as for a completed tour.
    QCOMPARE(f.names().last(), QStringLiteral("tour_skipped none"));
    QCOMPARE(f.finished, 1);
    f.tour->skip();  // inactive: nothing more
    QCOMPARE(f.events.size(), 2);
  }

  void sessionStartCompletesTheTour() {
    Fixture f;
    f.start();
    // The argument true makes this a completion, even during a wait, where skip() would have
    // reported a skipped tour.
    f.tour->finish(true);
    QCOMPARE(f.names().last(), QStringLiteral("tour_completed"));
  }

  void modalPausesTheTourAndTheKeys() {
    Fixture f;
    QSignalSpy paused(f.tour.get(), &FirstRunTourController::pausedChanged);
    f.shows({T::launchControls});
    f.begin();
    // The reported modal alone sets the pause. The step stays as it is underneath, and the keys
    // are not taken, so Return and Escape are left to the modal.
    f.report({T::launchControls, T::contentModal}, {T::launchControls, T::contentModal});
    QVERIFY(f.tour->isPaused());
    QCOMPARE(f.tour->phase(), showing(2, T::launchControls));
    QVERIFY(!f.key(Qt::Key_Return));
    QVERIFY(!f.key(Qt::Key_Escape));
    f.shows({T::launchControls});
    QVERIFY(!f.tour->isPaused());
    // One signal for the pause and one for its end. Starting the tour and reporting other targets
    // must not emit any.
    QCOMPARE(paused.count(), 2);
    QCOMPARE(f.tour->phase(), showing(2, T::launchControls));
  }

  void statusMenuDuringTheMenuBarStep() {
    Fixture f;
    f.shows({T::launchControls, T::scheduleTab});
    f.begin();
    f.tour->next();
    QCOMPARE(f.tour->phase(), showing(3, T::menuBarIcon));
    f.presenter.calls.clear();
    f.center.post(Notifications::kelvoStatusMenuWillOpen);
    QCOMPARE(f.presenter.calls, QStringList{"dismiss"});
    // A menu opened while this step shows has done what the step asks for, so closing it moves the
    // tour on.
    f.center.post(Notifications::kelvoStatusMenuDidClose);
    QCOMPARE(f.tour->phase(), showing(4, T::scheduleTab));
  }

  void statusMenuOpenedBeforeTheMenuBarStepOnlyRepresents() {
    Fixture f;
    f.shows({T::launchControls, T::scheduleTab});
    f.begin();
    // The controller has to remember that the menu is open although another step is showing. When
    // the menu-bar step comes, its panel is held back, and closing the menu brings the panel up
    // without leaving the step.
    f.center.post(Notifications::kelvoStatusMenuWillOpen);
    f.tour->next();
    QCOMPARE(f.tour->phase(), showing(3, T::menuBarIcon));
    QCOMPARE(f.presenter.calls.last(), QStringLiteral("dismiss"));  // menu still open
    f.center.post(Notifications::kelvoStatusMenuDidClose);
    QCOMPARE(f.tour->phase(), showing(3, T::menuBarIcon));
    QVERIFY(f.presenter.calls.last().startsWith(QStringLiteral("present")));
  }

  void menuBarStepWithoutAnIconFrame() {
    Fixture f;
    f.icon.reset();
    f.shows({T::launchControls, T::scheduleTab});
    f.begin();
    f.tour->next();
    QCOMPARE(f.tour->phase(), showing(4, T::scheduleTab));  // passed over
    // The icon is back before back() is called, so the step could be shown again. It is left out
    // only because the history never held it.
    f.icon = QRectF(10, 10, 20, 20);
    f.tour->back();
    QCOMPARE(f.tour->phase(), showing(2, T::launchControls));  // step 4 never shown: not in the history
    f.tour->next();
    QCOMPARE(f.tour->phase(), showing(3, T::menuBarIcon));
    // The frame lost while the step shows: the panel goes, the step stays.
    f.icon.reset();
    f.presenter.calls.clear();
    f.center.post(Notifications::kelvoStatusMenuWillOpen);
    QCOMPARE(f.presenter.calls, QStringList{"dismiss"});
    QCOMPARE(f.tour->phase(), showing(3, T::menuBarIcon));
  }

  void hooksGoWhenTheTourEnds() {
    Fixture f;
    f.shows({T::launchControls});
    f.begin();
    f.tour->skip();
    // Taken after skip(), since ending the tour may itself call the presenter. Only calls made by
    // the later notifications would change the list.
    const QStringList calls = f.presenter.calls;
    f.center.post(Notifications::kelvoStatusMenuWillOpen);
    f.center.post(Notifications::kelvoStatusMenuDidClose);
    QCOMPARE(f.presenter.calls, calls);
  }

  // Back from step 5 after 1, 3, 4, 5 were shown.
  void backFindsTheLatestAvailableStep_data() {
    QTest::addColumn<bool>("iconPlaced");
    QTest::addColumn<bool>("launchVisible");
    QTest::addColumn<TourPhase>("after");
    QTest::addColumn<QList<int>>("history");
    // History is cut back to the step returned to. Entries that can't be shown now are dropped on
    // the way: without the icon and the launch bar, {0, 2, 3, 4} shrinks to {0}.
    QTest::newRow("to the menu bar") << true << true << showing(3, T::menuBarIcon) << QList<int>{0, 2, 3};
    QTest::newRow("to the launch bar") << false << true << showing(2, T::launchControls) << QList<int>{0, 2};
    QTest::newRow("to step 1") << false << false << showing(0, T::currentPreset) << QList<int>{0};
  }
  void backFindsTheLatestAvailableStep() {
    QFETCH(bool, iconPlaced);
    QFETCH(bool, launchVisible);
    QFETCH(TourPhase, after);
    QFETCH(QList<int>, history);
    Fixture f;
    f.shows({T::currentPreset, T::launchControls, T::scheduleTab});
    f.start();
    f.tour->next();  // step 2 passed over
    f.tour->next();
    f.tour->next();
    QCOMPARE(f.tour->phase(), showing(4, T::scheduleTab));
    QCOMPARE(f.tour->history(), (QList<int>{0, 2, 3, 4}));
    if (!iconPlaced) f.icon.reset();
    Targets now{T::currentPreset, T::scheduleTab};
    if (launchVisible) now << T::launchControls;
    // scheduleTab stays in the report, because losing it would move the tour forward before back()
    // is tried.
    f.shows(now);
    QVERIFY(f.tour->canGoBack());
    f.tour->back();
    QCOMPARE(f.tour->phase(), after);
    QCOMPARE(f.tour->history(), history);
    // Going back sends the shown event again for the step it lands on.
    QCOMPARE(f.names().last(), QStringLiteral("tour_step_shown ") + TourStep::rawValue(TourStep::firstRun()[after.stepIndex].id));
  }

  void backWithNothingToReturnToChangesNothing() {
    Fixture f;
    f.shows({T::currentPreset, T::launchControls});
    f.start();
    f.tour->next();
    QCOMPARE(f.tour->phase(), showing(2, T::launchControls));
    // Step 1 is in the history but has none of its targets left. Going back starts no wait for
    // them: it leaves the phase, the history and the events alone.
    f.shows({T::launchControls});  // the card scrolled away
    QVERIFY(!f.tour->canGoBack());
    const int events = f.events.size();
    f.tour->back();
    QCOMPARE(f.tour->phase(), showing(2, T::launchControls));
    QCOMPARE(f.tour->history(), (QList<int>{0, 2}));
    QCOMPARE(f.events.size(), events);
  }

  void keys_data() {
    QTest::addColumn<int>("step");  // how many Nexts from step 3
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("otherWindow");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("after");  // phase as "index target" or "inactive"
    // The columns are declared as int and Qt Test checks each value against its column's type, so
    // the key and modifier enums have to be cast.
    const int none = Qt::NoModifier;
    QTest::newRow("return") << 0 << int(Qt::Key_Return) << none << false << false << false << true << "3";
    QTest::newRow("keypad enter") << 0 << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << false << false << true << "3";
    QTest::newRow("right") << 0 << int(Qt::Key_Right) << none << false << false << false << true << "3";
    QTest::newRow("left") << 1 << int(Qt::Key_Left) << none << false << false << false << true << "2";
    QTest::newRow("escape before the last") << 0 << int(Qt::Key_Escape) << none << false << false << false << true << "inactive";
    QTest::newRow("escape on the last") << 3 << int(Qt::Key_Escape) << none << false << false << false << true << "inactive";
    // While text is edited, Return belongs to the field and isn't taken, but Escape still closes
    // the tour.
    QTest::newRow("return while editing") << 0 << int(Qt::Key_Return) << none << false << true << false << false << "2";
    QTest::newRow("escape while editing") << 0 << int(Qt::Key_Escape) << none << false << true << false << true << "inactive";
    QTest::newRow("ctrl+return") << 0 << int(Qt::Key_Return) << int(Qt::ControlModifier) << false << false << false << false << "2";
    QTest::newRow("alt+left") << 1 << int(Qt::Key_Left) << int(Qt::AltModifier) << false << false << false << false << "3";
    QTest::newRow("super+escape") << 0 << int(Qt::Key_Escape) << int(Qt::MetaModifier) << false << false << false << false << "2";
    // Shift and the keypad modifier don't matter. Ctrl, Alt or Meta makes the key a shortcut that
    // the tour leaves alone.
    QTest::newRow("shift+return") << 0 << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false << false << false << true << "3";
    QTest::newRow("other key") << 0 << int(Qt::Key_Space) << none << false << false << false << false << "2";
    QTest::newRow("other window") << 0 << int(Qt::Key_Return) << none << false << false << true << false << "2";
    // A repeat of a held key is taken but does nothing, so holding Return can't run through
    // several steps. Keys the tour would not take anyway are passed on when repeated too.
    QTest::newRow("held return swallowed") << 0 << int(Qt::Key_Return) << none << true << false << false << true << "2";
    QTest::newRow("held escape swallowed") << 0 << int(Qt::Key_Escape) << none << true << false << false << true << "2";
    QTest::newRow("held return while editing") << 0 << int(Qt::Key_Return) << none << true << true << false << false << "2";
    QTest::newRow("held other key") << 0 << int(Qt::Key_A) << none << true << false << false << false << "2";
  }
  void keys() {
    QFETCH(int, step);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, repeat);
    QFETCH(bool, editing);
    QFETCH(bool, otherWindow);
    QFETCH(bool, taken);
    QFETCH(QString, after);
    Fixture f;
    f.shows({T::launchControls, T::scheduleTab, T::settingsTab});
    f.begin();
    for (int i = 0; i < step; ++i) f.tour->next();
    QWindow* other = reinterpret_cast<QWindow*>(0x2);
    QCOMPARE(f.key(key, Qt::KeyboardModifiers(modifiers), repeat, editing, otherWindow ? other : nullptr), taken);
    const TourPhase p = f.tour->phase();
    QCOMPARE(p.isInactive() ? QStringLiteral("inactive") : QString::number(p.stepIndex), after);
  }

  void keysDoNothingWhileResolving() {
    Fixture f;
    f.start();
    // With no callout on show there is nothing for the keys to act on, so even Escape is passed on
    // and the wait continues.
    QVERIFY(!f.key(Qt::Key_Escape));
    QVERIFY(!f.key(Qt::Key_Escape, Qt::NoModifier, true));
    QCOMPARE(f.tour->phase(), TourPhase::resolving(0));
  }

  void actionRegistrationKeepsTheNewest() {
    Fixture f;
    const QUuid first = QUuid::createUuid(), second = QUuid::createUuid();
    int ran = 0;
    f.tour->registerAction(T::createPreset, first, [&] { ran = 1; });
    f.tour->registerAction(T::createPreset, second, [&] { ran = 2; });
    // The token decides who may remove an action. Without that check, an older view leaving late
    // would take away the action of the view that replaced it.
    f.tour->unregisterAction(T::createPreset, first);  // the older view goes: the newer stays
    QVERIFY(f.tour->hasAction(T::createPreset));
    f.shows({T::createPreset});
    f.start();
    f.tour->next();
    QCOMPARE(ran, 2);
    f.tour->unregisterAction(T::createPreset, second);
    QVERIFY(!f.tour->hasAction(T::createPreset));
  }

  void anActionThatMovesTheTourOnIsNotFollowedByAnAdvance() {
    Fixture f;
    f.shows({T::createPreset, T::launchControls});
    // The action calls back into the controller while next() is still running. After the action,
    // next() has to see that the tour has moved, or it would go on from a step that is no longer
    // current.
    f.tour->registerAction(T::createPreset, QUuid::createUuid(), [&] { f.tour->skip(); });
    f.start();
    f.tour->next();
    QVERIFY(f.tour->phase().isInactive());
    QCOMPARE(f.names().last(), QStringLiteral("tour_skipped create_preset"));
  }

  void lateWaitAfterTheControllerIsGone() {
    // What the running wait leaves behind when it runs out, for the record.
    const auto trace = [](const Fixture& f) {
      return QStringList{f.names().join(u','), f.presenter.calls.join(u','), QString::number(f.scrolls.size()),
                         QString::number(f.finished)};
    };
    // The control case: with the controller alive, the same wait runs out and the menu-bar step
    // shows, which changes the trace. Without it, the unchanged trace below would prove nothing.
    Fixture alive;
    alive.start();
    const QStringList aliveBefore = trace(alive);
    alive.clock.advance(1);
    QVERIFY2(trace(alive) != aliveBefore, "the wait should have moved the tour on");

    Fixture f;
    f.start();
    // The clock outlives the controller and may still hold its wait, so the callback must not
    // touch the controller once it is destroyed.
    f.tour.reset();
    const QStringList gone = trace(f);
    f.clock.advance(1);  // the wait must have gone with the controller
    QCOMPARE(trace(f), gone);
  }
};

// This main creates only a QCoreApplication, so no real QWindow can be made here. The window
// pointers are made-up addresses and must never be followed.
QTEST_GUILESS_MAIN(TourControllerTest)
#include "tst_tourcontroller.moc"
