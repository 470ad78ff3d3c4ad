// The schedule row's time range: geometry, nearest handle, clamping, snapping,
// keyboard steps, labels, and the drag-and-commit cycle of its model.
#include "session/FocusScheduleRule.h"
#include "schedule/screen/ScheduleTimeRangeSlider.h"

#include <QTest>

using namespace ScheduleTimeRange;
using Range = ScheduleTimeRange::Range;

namespace {
// A track whose usable width is one point per minute.
constexpr double kMinuteTrack = 1440 + 32;
const Calendar utcCalendar{QTimeZone("UTC")};
}  // namespace

class TstScheduleTimeRange : public QObject {
  Q_OBJECT

 private slots:
  void positions_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("minute");
    QTest::addColumn<double>("x");
    QTest::newRow("midnight sits half a hit size in") << 352.0 << 0 << 16.0;
    QTest::newRow("next midnight half a hit size from the right") << 352.0 << 1440 << 336.0;
    QTest::newRow("9:00") << 352.0 << 540 << 16 + 320 * 0.375;
    QTest::newRow("17:00") << 352.0 << 1020 << 16 + 320 * (1020.0 / 1440);
    QTest::newRow("narrower than the hit size keeps one point") << 10.0 << 1440 << 17.0;
  }
  void positions() {
    QFETCH(double, width);
    QFETCH(int, minute);
    QFETCH(double, x);
    QCOMPARE(position(minute, width), x);
  }

  void closestThumbTakesTheNearerOrTheLastGrabbed_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("expected");
    // Handles at 100 and 200.
    QTest::newRow("nearer the start") << 140.0 << int(Thumb::end) << int(Thumb::start);
    QTest::newRow("nearer the end") << 160.0 << int(Thumb::start) << int(Thumb::end);
    QTest::newRow("right of the end") << 400.0 << int(Thumb::start) << int(Thumb::end);
    QTest::newRow("exact midpoint: the last grabbed (start)") << 150.0 << int(Thumb::start) << int(Thumb::start);
    QTest::newRow("exact midpoint: the last grabbed (end)") << 150.0 << int(Thumb::end) << int(Thumb::end);
    QTest::newRow("within a quarter point is still a tie") << 150.2 << int(Thumb::start) << int(Thumb::start);
    QTest::newRow("a point off is not a tie") << 149.0 << int(Thumb::end) << int(Thumb::start);
  }
  void closestThumbTakesTheNearerOrTheLastGrabbed() {
    QFETCH(double, x);
    QFETCH(int, last);
    QFETCH(int, expected);
    QCOMPARE(int(closestThumb(x, 100, 200, Thumb(last))), expected);
  }

  void movesClampInOrder_data() {
    QTest::addColumn<int>("thumb");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    // From 540...1020.
    QTest::newRow("end follows") << int(Thumb::end) << 1100 << 540 << 1100;
    QTest::newRow("end stops at the next midnight") << int(Thumb::end) << 1600 << 540 << 1440;
    QTest::newRow("end stays an hour after the start") << int(Thumb::end) << 100 << 540 << 600;
    QTest::newRow("start follows") << int(Thumb::start) << 500 << 500 << 1020;
    QTest::newRow("start stops at midnight") << int(Thumb::start) << -90 << 0 << 1020;
    QTest::newRow("start dragged onto the end stops an hour before it") << int(Thumb::start) << 1020 << 960 << 1020;
  }
  void movesClampInOrder() {
    QFETCH(int, thumb);
    QFETCH(int, minute);
    QFETCH(int, start);
    QFETCH(int, end);
    QCOMPARE(moved(Thumb(thumb), minute, {540, 1020}), Range(start, end));
  }

  void snapping_data() {
    QTest::addColumn<int>("thumb");  // -1: none
    QTest::addColumn<int>("draftStart");
    QTest::addColumn<int>("draftEnd");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::newRow("no handle: unchanged") << -1 << 547 << 1034 << 547 << 1034;
    QTest::newRow("end 1034 rounds down") << int(Thumb::end) << 540 << 1034 << 540 << 1020;
    QTest::newRow("end 1035 rounds half away from zero") << int(Thumb::end) << 540 << 1035 << 540 << 1050;
    QTest::newRow("start 15 rounds up") << int(Thumb::start) << 15 << 600 << 30 << 600;
    QTest::newRow("start 45 rounds up") << int(Thumb::start) << 45 << 600 << 60 << 600;
    QTest::newRow("only the moved handle snaps") << int(Thumb::start) << 44 << 1034 << 30 << 1034;
    QTest::newRow("snapped start still an hour before the end") << int(Thumb::start) << 1000 << 1050 << 990 << 1050;
    QTest::newRow("snapped end still an hour after the start") << int(Thumb::end) << 1000 << 1050 << 1000 << 1060;
  }
  void snapping() {
    QFETCH(int, thumb);
    QFETCH(int, draftStart);
    QFETCH(int, draftEnd);
    QFETCH(int, start);
    QFETCH(int, end);
    const std::optional<Thumb> t = thumb < 0 ? std::nullopt : std::optional<Thumb>(Thumb(thumb));
    QCOMPARE(snapped(t, {draftStart, draftEnd}), Range(start, end));
  }

  void keyboardSteps_data() {
    QTest::addColumn<int>("thumb");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("draftStart");
    QTest::addColumn<int>("draftEnd");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::newRow("end at the next midnight stays") << int(Thumb::end) << 30 << 540 << 1440 << 540 << 1440;
    QTest::newRow("start 45 steps to 15, off the grid") << int(Thumb::start) << -30 << 45 << 600 << 15 << 600;
    QTest::newRow("start at midnight stays") << int(Thumb::start) << -30 << 0 << 600 << 0 << 600;
    QTest::newRow("start cannot come within an hour") << int(Thumb::start) << 30 << 540 << 600 << 540 << 600;
    QTest::newRow("end steps back") << int(Thumb::end) << -30 << 540 << 1020 << 540 << 990;
  }
  void keyboardSteps() {
    QFETCH(int, thumb);
    QFETCH(int, delta);
    QFETCH(int, draftStart);
    QFETCH(int, draftEnd);
    QFETCH(int, start);
    QFETCH(int, end);
    QCOMPARE(stepped(Thumb(thumb), delta, {draftStart, draftEnd}), Range(start, end));
  }

  void durations_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << 600 << 600 << "0m";
    QTest::newRow("reversed") << 600 << 540 << "0m";
    QTest::newRow("45 minutes") << 600 << 645 << "45m";
    QTest::newRow("59 minutes") << 0 << 59 << "59m";
    QTest::newRow("one hour") << 0 << 60 << "1h";
    QTest::newRow("eight hours") << 540 << 1020 << "8h";
    QTest::newRow("90 minutes") << 540 << 630 << "1h 30m";
    QTest::newRow("whole day") << 0 << 1440 << "24h";
  }
  void durations() {
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, text);
    QCOMPARE(durationLabel(start, end), text);
  }

  void endOfDayReadsAsNextMidnightInEveryLocale() {
    QCOMPARE(endLabel(1440, utcCalendar), QStringLiteral("12:00 AM +1"));
    QCOMPARE(endLabel(1020, utcCalendar), FocusScheduleRule::timeLabel(1020, utcCalendar));
    QCOMPARE(startLabel(0, utcCalendar), FocusScheduleRule::timeLabel(0, utcCalendar));
  }

  void labelLayouts_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<bool>("duration");
    QTest::newRow("apart, with the duration") << kMinuteTrack << 540 << 1020 << 556.0 << 1036.0 << true;
    QTest::newRow("ends clamped to the label half-width")
        << kMinuteTrack << 0 << 1440 << 33.0 << kMinuteTrack - 33 << true;
    // 90 minutes on a 352-point track are 20 points: the labels touch, centred on their midpoint.
    QTest::newRow("narrow: labels touch, duration hidden")
        << 352.0 << 540 << 630 << (136.0 + 156.0) / 2 - 33 << (136.0 + 156.0) / 2 + 33 << false;
    QTest::newRow("touching at the left edge") << 352.0 << 0 << 60 << 33.0 << 99.0 << false;
    QTest::newRow("touching at the right edge") << 352.0 << 1380 << 1440 << 352.0 - 99 << 352.0 - 33 << false;
    QTest::newRow("149 apart hides the duration") << kMinuteTrack << 600 << 749 << 616.0 << 765.0 << false;
    QTest::newRow("150 apart shows it") << kMinuteTrack << 600 << 750 << 616.0 << 766.0 << true;
  }
  void labelLayouts() {
    QFETCH(double, width);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(bool, duration);
    const LabelLayout layout = labelLayout(width, start, end);
    QCOMPARE(layout.startX, a);
    QCOMPARE(layout.endX, b);
    QCOMPARE(layout.showsDuration, duration);
  }

  // ---------------------------------------------------------------- the model

  void pressOnAHandleKeepsTheGrabOffset() {
    QList<Range> commits;
    ScheduleTimeRangeSliderModel model([&](int s, int e) { commits << Range(s, e); return true; },
                                       [] { return utcCalendar; });
    model.setWidth(kMinuteTrack);
    model.setCommitted(540, 1020);
    const double endX = model.endX();  // 1036
    model.dragChanged(endX + 10, endX + 10);
    QCOMPARE(model.draftEnd(), 1020);  // grabbed where pressed: no jump
    QCOMPARE(model.dragGrabOffsetX(), 10.0);
    model.dragChanged(endX + 10, endX + 40);
    QCOMPARE(model.draftEnd(), 1050);
    QCOMPARE(model.draftStart(), 540);
    QVERIFY(commits.isEmpty());  // nothing is stored while dragging
    model.dragEnded();
    QCOMPARE(commits, QList<Range>{Range(540, 1050)});
    QVERIFY(!model.activeThumb());
    QCOMPARE(model.dragGrabOffsetX(), 0.0);
  }

  void pressAwayFromTheHandlesJumpsTheNearerOne() {
    ScheduleTimeRangeSliderModel model([](int, int) { return true; }, [] { return utcCalendar; });
    model.setWidth(kMinuteTrack);
    model.setCommitted(540, 1020);
    model.dragChanged(model.endX() + 40, model.endX() + 40);
    QCOMPARE(model.activeThumb(), std::optional<Thumb>(Thumb::end));
    QCOMPARE(model.draftEnd(), 1060);
    model.dragChanged(model.endX(), 1472);  // past the right edge
    QCOMPARE(model.draftEnd(), 1440);
    model.dragEnded();
    QCOMPARE(model.endLabel(), QStringLiteral("12:00 AM +1"));
  }

  void aTieGoesToTheHandleGrabbedLast() {
    ScheduleTimeRangeSliderModel model([](int, int) { return true; }, [] { return utcCalendar; });
    model.setWidth(kMinuteTrack);
    model.setCommitted(540, 1020);
    const double mid = (model.startX() + model.endX()) / 2;
    model.dragChanged(mid, mid);
    QCOMPARE(model.activeThumb(), std::optional<Thumb>(Thumb::start));  // before any drag: start
    model.dragEnded();
    model.dragChanged(model.endX(), model.endX());
    model.dragEnded();
    const double mid2 = (model.startX() + model.endX()) / 2;
    model.dragChanged(mid2, mid2);
    QCOMPARE(model.activeThumb(), std::optional<Thumb>(Thumb::end));
    model.dragEnded();
  }

  void aRefusedReleaseGoesBackToTheCommittedRange() {
    QList<Range> commits;
    ScheduleTimeRangeSliderModel model([&](int s, int e) { commits << Range(s, e); return false; },
                                       [] { return utcCalendar; });
    model.setWidth(kMinuteTrack);
    model.setCommitted(540, 1020);
    model.dragChanged(model.startX(), model.startX());
    model.dragChanged(model.startX(), model.startX() + 100);
    QCOMPARE(model.draftStart(), 640);
    model.dragEnded();
    QCOMPARE(commits, QList<Range>{Range(630, 1020)});
    QCOMPARE(Range(model.draftStart(), model.draftEnd()), Range(540, 1020));
    QCOMPARE(model.lastMotion(), QStringLiteral("refused"));
  }

  void everyReleaseCommitsEvenUnmoved() {
    QList<Range> commits;
    ScheduleTimeRangeSliderModel model([&](int s, int e) { commits << Range(s, e); return true; },
                                       [] { return utcCalendar; });
    model.setWidth(kMinuteTrack);
    model.setCommitted(540, 1020);
    model.dragChanged(model.startX(), model.startX());
    model.dragEnded();
    QCOMPARE(commits, QList<Range>{Range(540, 1020)});
  }

  void committedChangesWaitWhileDragging() {
    ScheduleTimeRangeSliderModel model([](int, int) { return true; }, [] { return utcCalendar; });
    model.setWidth(kMinuteTrack);
    model.setCommitted(540, 1020);
    model.dragChanged(model.endX(), model.endX() + 20);
    model.setCommitted(600, 1200);  // another edit landed meanwhile
    QCOMPARE(Range(model.draftStart(), model.draftEnd()), Range(540, 1040));
    model.dragEnded();
    model.setCommitted(600, 1230);
    QCOMPARE(Range(model.draftStart(), model.draftEnd()), Range(600, 1230));
  }

  void stepsMoveOnlyWhenAccepted() {
    bool accept = true;
    QList<Range> commits;
    ScheduleTimeRangeSliderModel model([&](int s, int e) { commits << Range(s, e); return accept; },
                                       [] { return utcCalendar; });
    model.setCommitted(45, 600);
    model.adjust(0, false);
    QCOMPARE(model.draftStart(), 15);
    accept = false;
    model.adjust(1, true);
    QCOMPARE(commits.last(), Range(15, 630));
    QCOMPARE(model.draftEnd(), 600);  // refused: nothing moves
    model.adjust(7, true);            // not a handle
    QCOMPARE(commits.size(), 2);
  }
};

QTEST_GUILESS_MAIN(TstScheduleTimeRange)
#include "tst_scheduletimerange.moc"
