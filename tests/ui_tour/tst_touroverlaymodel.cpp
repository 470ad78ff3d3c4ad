// The overlay's rules without drawing: which targets count as present and
// visible, the display for each phase, following a moving target, the
// announcements, and the event bridge's tab and session reactions.
#include <QFont>
#include <QFontMetricsF>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <cmath>

#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/ManualClock.h"
#include "ui/tour/FirstRunTourController.h"
#include "ui/tour/TourOverlayModel.h"
#include "ui/tour/TourTargets.h"

using T = TourTargetID;

namespace {
// A tour controller and an overlay model wired together on in-memory collaborators, with no
// window. Member order matters: the controller holds pointers to defaults, clock and center, so it
// is declared after them and destroyed before them, and the model goes first of all. The callbacks
// capture this, so a fixture has to stay where it was built.
struct Fixture {
  InMemoryUserDefaults defaults;
  ManualClock clock;
  NotificationCenter center;
  QList<AnalyticsEvent> events;
  // Empty means the tray icon has no frame. The controller asks through a callback, so a test may
  // set this after the tour has started.
  std::optional<QRectF> icon;
  std::unique_ptr<FirstRunTourController> tour;
  QQuickItem overlay;
  QMap<TourTargetID, QRectF> frames;
  TourOverlayModel model;

  Fixture() {
    FirstRunTourController::Collaborators c;
    c.steps = TourStep::firstRun();
    c.defaults = &defaults;
    c.menuBarIconFrame = [this] { return icon; };
    c.clock = &clock;
    c.track = [this](const AnalyticsEvent& e) { events << e; };
    c.center = &center;
    tour = std::make_unique<FirstRunTourController>(std::move(c));
    // The overlay's size is the area in which targets are judged and the card is placed; the
    // numbers in the tests below assume 900 by 600.
    overlay.setSize(QSizeF(900, 600));
    model.setController(tour.get());
    // The model pulls frames from here instead of being handed them, so changing the map alone
    // shows nothing until refresh() runs; move() does both.
    model.setFramesSource([this] { return frames; });
    model.setOverlay(&overlay);
  }
  // Replaces the whole map: a target left out of the argument no longer has a frame, so every call
  // has to list all targets that should stay.
  void move(QMap<TourTargetID, QRectF> f) {
    frames = std::move(f);
    model.refresh();
  }
};
// The height Qt gives one line of text in this font.
double lineHeight(const QFont& font) {
  // Laid out by hand because the card's expected heights are built from laid-out lines; the width
  // of 1000 only has to be large enough to keep the two letters on one line.
  QTextLayout layout(QStringLiteral("Ag"), font);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(1000);
  layout.endLayout();
  return line.height();
}
}  // namespace

class TourOverlayModelTest : public QObject {
  Q_OBJECT
 private slots:
  void presentAndVisible_data() {
    QTest::addColumn<QRectF>("frame");
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("visible");
    QTest::newRow("half a point wide") << QRectF(10, 10, 0.5, 40) << false << false;
    QTest::newRow("one by one") << QRectF(10, 10, 1, 1) << true << true;
    // From x = 800, 100 of the 200 points lie inside the 900-wide bounds: exactly half still
    // counts as visible.
    QTest::newRow("exactly half inside") << QRectF(800, 10, 200, 40) << true << true;
    // One point further right leaves 99 of 200 inside, just under half. The target stays present,
    // as being present depends on its size and not on its place.
    QTest::newRow("less than half inside") << QRectF(801, 10, 200, 40) << true << false;
    QTest::newRow("outside") << QRectF(10, 700, 200, 40) << true << false;
  }
  void presentAndVisible() {
    QFETCH(QRectF, frame);
    QFETCH(bool, present);
    QFETCH(bool, visible);
    // Both sets start empty, so a target that classify leaves out reads as false below.
    QSet<TourTargetID> p, v;
    TourOverlayModel::classify({{T::launchControls, frame}}, QRectF(0, 0, 900, 600), p, v);
    QCOMPARE(p.contains(T::launchControls), present);
    QCOMPARE(v.contains(T::launchControls), visible);
  }

  // The card is 16 + title row (at least 25) + 6 + message + 16 + footer 27 + 16;
  // message lines are 3 apart. Lines are forced with line separators, so the
  // expected height follows from the height of one laid-out line.
  void cardHeightMatchesTheCardLayout_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("lines");
    const QChar br = QChar::LineSeparator;
    QTest::newRow("one line") << QStringLiteral("One line.") << 1;
    QTest::newRow("two lines") << QStringLiteral("One") + br + QStringLiteral("two") << 2;
    QTest::newRow("three lines") << QStringLiteral("One") + br + QStringLiteral("two") + br + QStringLiteral("three")
                                 << 3;
  }
  void cardHeightMatchesTheCardLayout() {
    QFETCH(QString, message);
    QFETCH(int, lines);
    // Both fonts have to match what the model measures with; a change of size or weight there
    // needs the same change here.
    QFont titleFont;
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    QFont messageFont;
    messageFont.setPixelSize(13);
    const double titleRow = std::max(std::ceil(lineHeight(titleFont)) + 3, 25.0);
    const double messageHeight = std::ceil(lines * lineHeight(messageFont) + (lines - 1) * 3);
    QCOMPARE(TourOverlayModel::estimatedCardHeight(QStringLiteral("Title"), message),
             16 + titleRow + 6 + messageHeight + 16 + 27 + 16);
  }

  // Compares two cards with the same title, so the paddings, title row and footer cancel out and
  // only the extra message line is left.
  void aLongMessageWrapsAtTheCardsWidth() {
    QFont messageFont;
    messageFont.setPixelSize(13);
    const QFontMetricsF metrics(messageFont);
    // Words that fill a little under and a little over the 288 of the message.
    QString fits, overflows;
    while (metrics.horizontalAdvance(fits + QStringLiteral(" word")) < 280) fits += QStringLiteral(" word");
    // The second text grows from the first until it passes 296. The 8 points of slack on each side
    // of 288 leave room for the leading space that trimmed() removes.
    overflows = fits;
    while (metrics.horizontalAdvance(overflows) <= 296) overflows += QStringLiteral(" word");
    const double one = TourOverlayModel::estimatedCardHeight(QStringLiteral("Title"), fits.trimmed());
    const double two = TourOverlayModel::estimatedCardHeight(QStringLiteral("Title"), overflows.trimmed());
    const double line = lineHeight(messageFont);
    // Each message is rounded as a whole, so the difference is not simply one line plus 3. With a
    // line of 15.5 it is 34 - 16 = 18.
    QCOMPARE(two - one, std::ceil(2 * line + 3) - std::ceil(line));
  }

  void displayFollowsTheSteps() {
    Fixture f;
    // The spy is attached before start(), or the announcement of the opening step would be missed.
    QSignalSpy announced(&f.model, &TourOverlayModel::announcement);
    f.move({{T::currentPreset, QRectF(92, 92, 200, 40)}, {T::launchControls, QRectF(100, 500, 700, 60)}});
    f.tour->start(TourMode::replay, {});
    QVERIFY(f.model.hasDisplay());
    // The hole is the target grown by 8 on each side: 92 - 8 = 84, 200 + 16 = 216 and 40 + 16 =
    // 56.
    QCOMPARE(f.model.hole(), QRectF(84, 84, 216, 56));
    QVERIFY(f.model.hasCutout() && f.model.hasCard());
    QCOMPARE(f.model.cardFrame().topLeft(), QPointF(32, 154));  // below: hole bottom + 14
    QCOMPARE(f.model.cardAlignment(), 0);
    QCOMPARE(f.model.title(), QStringLiteral("This is your preset"));
    QCOMPARE(announced.count(), 1);
    QCOMPARE(f.model.announcedText(), QStringLiteral("This is your preset"));

    // A scroll of 0.4 leaves the display; of 3 moves it at once, unannounced.
    f.move({{T::currentPreset, QRectF(92, 92.4, 200, 40)}, {T::launchControls, QRectF(100, 500, 700, 60)}});
    // Following the small move would have given 84.4.
    QCOMPARE(f.model.hole().y(), 84.0);
    f.move({{T::currentPreset, QRectF(92, 95, 200, 40)}, {T::launchControls, QRectF(100, 500, 700, 60)}});
    // 95 - 8 = 87. The move is not animated, so the hole keeps to its target during a scroll.
    QCOMPARE(f.model.hole().y(), 87.0);
    QVERIFY(!f.model.animated());
    QCOMPARE(announced.count(), 1);

    f.tour->next();
    QCOMPARE(f.model.stepKey(), QStringLiteral("2:launchControls"));
    // The hole around the bar ends at 560 + 8 = 568, leaving 32 of the 600 below it, far less than
    // any card needs.
    QCOMPARE(f.model.cardAlignment(), 1);  // above the bar
    QVERIFY(f.model.animated());
    QCOMPARE(announced.count(), 2);
    QCOMPARE(announced.last().first().toString(), QStringLiteral("Pick a length and start"));

    // The menu-bar step: the whole window dimmed, no cut-out, no card.
    f.icon = QRectF(1000, 0, 24, 24);
    // Taken before the step changes, because the next display's empty hole sits at the centre of
    // this one.
    const QPointF centre = f.model.hole().center();
    f.tour->next();
    QCOMPARE(f.model.stepKey(), QStringLiteral("3:menuBarIcon"));
    QVERIFY(f.model.hasDisplay() && !f.model.hasCutout() && !f.model.hasCard());
    QCOMPARE(f.model.hole(), QRectF(centre, QSizeF(0, 0)));
    QCOMPARE(announced.last().first().toString(), QStringLiteral("Kelvo lives in the system tray"));
    QCOMPARE(f.model.announcedText(), QStringLiteral("Kelvo lives in the system tray"));
    // Without a cut-out no point counts as inside, not even the spot where the empty hole lies.
    QVERIFY(!f.model.isInHole(centre.x(), centre.y()));

    f.tour->skip();
    QVERIFY(!f.model.hasDisplay());
    QCOMPARE(f.model.announcedText(), QString());
  }

  void resolvingKeepsThePreviousDisplay() {
    Fixture f;
    f.move({{T::createPreset, QRectF(300, 200, 200, 40)}});
    f.tour->registerAction(T::createPreset, QUuid::createUuid(), [] {});
    f.tour->start(TourMode::replay, {});
    const QRectF hole = f.model.hole();
    // Step 1 needs the currentPreset frame, which the map does not have, so the controller waits
    // in resolving.
    f.tour->next();
    QCOMPARE(f.tour->phase(), TourPhase::resolving(1));
    QCOMPARE(f.model.hole(), hole);
    // The key names the step on display and not the controller's phase, so it still says 0 while
    // the phase is already at 1.
    QCOMPARE(f.model.stepKey(), QStringLiteral("0:createPreset"));
  }

  void resizingRecomputesWithoutAnAnnouncement() {
    Fixture f;
    QSignalSpy announced(&f.model, &TourOverlayModel::announcement);
    f.move({{T::launchControls, QRectF(100, 300, 700, 60)}});
    f.tour->start(TourMode::replay, {});
    // The earlier steps have no frames. Moving the clock ends the wait for them and brings the
    // tour to the launch controls.
    f.clock.advance(0.5);
    QCOMPARE(f.model.stepKey(), QStringLiteral("2:launchControls"));
    QCOMPARE(f.model.cardAlignment(), 0);
    // The hole ends at 368. Of 600 that leaves 232 below, of 420 only 52, so the card changes
    // sides. The resize alone has to trigger this, as refresh() is not called.
    f.overlay.setHeight(420);  // no room below any more
    QCOMPARE(f.model.cardAlignment(), 1);
    QVERIFY(!f.model.animated());
    QCOMPARE(announced.count(), 1);
  }

  void clicksInTheCutOut_data() {
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<bool>("inside");
    QTest::newRow("middle") << QPointF(192, 120) << true;
    // The hole starts at (84, 84), so this point is inside its rectangle but cut off by the
    // rounding; a plain rectangle test would accept it.
    QTest::newRow("rounded corner") << QPointF(85, 85) << false;
    QTest::newRow("outside") << QPointF(50, 50) << false;
  }
  void clicksInTheCutOut() {
    QFETCH(QPointF, point);
    QFETCH(bool, inside);
    Fixture f;
    f.move({{T::currentPreset, QRectF(92, 92, 200, 40)}});
    f.tour->start(TourMode::replay, {});
    QCOMPARE(f.model.isInHole(point.x(), point.y()), inside);
  }

  void bridge_data() {
    // Row names count steps from one, while the expected value is the zero-based stepIndex: "step
    // 5" is index 4. A value of -1 leaves the tour on the launch controls.
    QTest::addColumn<int>("nexts");  // from step 5
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("sessionStarts");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("opensAccount");
    QTest::newRow("schedule on step 3") << -1 << 1 << false << "2" << false;
    QTest::newRow("schedule on step 5") << 0 << 1 << false << "5" << false;
    // The settings tab ends the tour only while its own step is showing; the next row opens the
    // same tab one step earlier and nothing moves.
    QTest::newRow("settings on step 6") << 1 << 3 << false << "inactive" << true;
    QTest::newRow("settings on step 5") << 0 << 3 << false << "4" << false;
    QTest::newRow("analytics") << 0 << 2 << false << "4" << false;
    QTest::newRow("a session starts") << 0 << 0 << true << "inactive" << false;
  }
  void bridge() {
    QFETCH(int, nexts);
    QFETCH(int, tab);
    QFETCH(bool, sessionStarts);
    QFETCH(QString, after);
    QFETCH(bool, opensAccount);
    Fixture f;
    f.move({{T::launchControls, QRectF(100, 300, 700, 60)},
            {T::scheduleTab, QRectF(10, 100, 200, 40)},
            {T::settingsTab, QRectF(10, 500, 200, 40)}});
    TourEventBridge bridge;
    bridge.setController(f.tour.get());
    QSignalSpy account(&bridge, &TourEventBridge::openAccountSettingsRequested);
    bridge.setTab(0);
    bridge.setSessionIdle(true);  // first values: no reaction
    f.tour->start(TourMode::replay, {});
    f.clock.advance(0.5);
    if (nexts >= 0) {
      f.tour->next();  // the menu-bar step has no icon: straight to step 5
      for (int i = 0; i < nexts; ++i) f.tour->next();
    }
    if (sessionStarts)
      bridge.setSessionIdle(false);
    else
      bridge.setTab(tab);
    const TourPhase p = f.tour->phase();
    // Folds both outcomes into one string, so a row can expect either a step index or the end of
    // the tour.
    QCOMPARE(p.isInactive() ? QStringLiteral("inactive") : QString::number(p.stepIndex), after);
    QCOMPARE(account.count(), opensAccount ? 1 : 0);
    if (after == QLatin1String("inactive")) QCOMPARE(f.events.last().name, QStringLiteral("tour_completed"));
  }

  void bridgeTakesNoActionOnItsFirstValues() {
    Fixture f;
    f.move({{T::scheduleTab, QRectF(10, 100, 200, 40)}});
    f.tour->start(TourMode::replay, {});
    f.clock.advance(0.5);
    // Confirms the starting step, because the final check expects the same phase and would
    // otherwise prove little.
    QCOMPARE(f.tour->phase(), TourPhase::showing({4, T::scheduleTab}));
    TourEventBridge bridge;
    bridge.setController(f.tour.get());
    // As changes, these two values would move the tour on and then end it, as the rows of
    // bridge_data show. Arriving first, they only set the starting point.
    bridge.setTab(1);
    bridge.setSessionIdle(false);
    QCOMPARE(f.tour->phase(), TourPhase::showing({4, T::scheduleTab}));
  }
};

// Fonts and Quick items need a GUI application, which this macro creates.
QTEST_MAIN(TourOverlayModelTest)
#include "tst_touroverlaymodel.moc"
