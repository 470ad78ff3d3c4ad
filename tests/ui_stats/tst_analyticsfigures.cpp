// The statistics screen's figures: buckets of each range (a daylight-saving
// day included), the sessions of a range, the stat row, goals, chart scale,
// the application breakdown with its "Other" row, names and the recent
// sessions' texts, all under a pinned zone, calendar and American English.
#include "support/DesktopEntryHome.h"
#include "support/TestSupport.h"
#include "platform/fake/FakeWorkspace.h"
#include "platform/fake/SystemLogCapture.h"
#include "session/FocusHistoryManager.h"
#include "ui/stats/AppIdentity.h"
#include "ui/stats/KelvoAnalyticsView.h"

#include <QScopeGuard>
#include <QTest>
#include <numeric>

using History = FocusHistoryManager;
using View = KelvoAnalyticsView;
using Range = View::Range;
using Session = History::CompletedSession;

Q_DECLARE_METATYPE(Range)

namespace {

// Built during static initialisation, before any test runs, and not checked here; without zone
// data it would be invalid, which initTestCase catches.
const QTimeZone kNewYork("America/New_York");
const QLocale kEnglishUS(QLocale::English, QLocale::UnitedStates);

// Takes New York wall-clock time, not UTC: ny(2025, 3, 12, 15, 20) is 19:20 UTC, as summer time
// began on 9 March. Left-out time parts are zero, so ny(y, mo, d) is local midnight.
QDateTime ny(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), kNewYork);
}

// Builds a finished session without logging it. The running counter gives every session of the
// process its own id, repeatable from run to run. The end is derived from the start, so the
// default 1500 seconds turn a start at 23:50 into an end at 00:15 the next day. The completed flag
// and the end reason are set together; a test that needs them to differ must change one
// afterwards.
Session session(const QDateTime& startedAt, bool completed = true, qint64 duration = 1500) {
  static int counter = 0;
  Session s;
  s.id = QUuid::createUuidV5(QUuid(), QString::number(++counter));
  s.startedAt = startedAt;
  s.endedAt = startedAt.addSecs(duration);
  s.durationSeconds = duration;
  s.wasCompleted = completed;
  s.endReason = completed ? History::SessionEndReason::completed : History::SessionEndReason::userStopped;
  return s;
}

// A history in New York with an American week (Sunday first), the clock at `now`.
struct Fixture {
  // Declared before the history because the history is built on its defaults, center and clock.
  // Members are destroyed in reverse order, so the history goes first.
  TestSupport::FakePlatform platform;
  SystemLog::Capture log;
  std::unique_ptr<History> history;
  Calendar calendar{kNewYork, Qt::Sunday};

  explicit Fixture(const QDateTime& now = ny(2025, 3, 12, 15, 20)) {
    // The clock is set before the history is created, so the history never sees another time. That
    // is also why the history is made in the body and not in the initialiser list; by then the
    // calendar member below it is ready too.
    platform.clock->setNow(now.toUTC());
    history = std::make_unique<History>(*platform.defaults, platform.center, *platform.clock, calendar);
  }
  // Every call makes a new view that takes the clock's time at that moment. A test that moves the
  // clock must therefore call this again; a view it already holds keeps the old time. Without an
  // argument the identity has none of the desktop's live lookups installed by the test.
  View view(AppIdentity apps = {}) const { return View(*history, platform.clock->now(), calendar, kEnglishUS, apps); }
  QDateTime now() const { return platform.clock->now(); }
};

// The start value is a qint64 on purpose: accumulate keeps its running total in that type, and a
// plain 0 would narrow each step to int.
qint64 sum(const QList<View::FocusTimeBucket>& buckets) {
  return std::accumulate(buckets.cbegin(), buckets.cend(), qint64(0),
                         [](qint64 total, const auto& b) { return total + b.seconds; });
}

QStringList labels(const QList<View::FocusTimeBucket>& buckets) {
  QStringList out;
  for (const auto& b : buckets) out.append(b.label);
  return out;
}

// The axis labels of an ordinary 24-hour day: one entry per hour, with text only where the hour
// divides by three. Days with a clock change have their own lists in daylightSavingDays_data.
const QStringList kEveryThirdHour = {"00", "", "", "03", "", "", "06", "", "", "09", "", "", "12", "", "",
                                     "15", "", "", "18", "", "", "21", "", ""};

}  // namespace

// QtTest calls the private slots itself and runs a slot once per row of the matching _data slot.
// Nearly every test that needs a history builds its own Fixture, fills it through addFocusedTime,
// addAppFocusTime or logCompletedSession, and then compares what a fresh view computes, so no
// recorded time leaks from one row to the next. Two things outlive a test: the counter in
// session() and the shared Workspace, which the tests that replace it must put back.
class TestAnalyticsFigures : public QObject {
  Q_OBJECT

 private slots:
  // A failure here stops QtTest from running the other tests, so a machine without zone data gives
  // one clear message and not a series of wrong dates.
  void initTestCase() { QVERIFY2(kNewYork.isValid(), "tzdata is needed"); }

  // Seconds are cut off, not rounded: 3725 is 1 h 2 min 5 s and reads "1h 2m", and 59 seconds are
  // still "0m". Negative input is shown as zero. The hour part appears from 3600 seconds on, and
  // the minutes then stay even when they are 0.
  void formatHM_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("negative") << qint64(-30) << "0m";
    QTest::newRow("zero") << qint64(0) << "0m";
    QTest::newRow("59 s") << qint64(59) << "0m";
    QTest::newRow("one hour") << qint64(3600) << "1h 0m";
    QTest::newRow("3725 s") << qint64(3725) << "1h 2m";
    QTest::newRow("90 min") << qint64(5400) << "1h 30m";
  }
  void formatHM() {
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(View::formatHM(seconds), text);
  }

  // The raw value and the title differ only in the capital of the second word, so one can't stand
  // in for the other.
  void rangeTexts() {
    QCOMPARE(View::rawValue(Range::today), "Today");
    QCOMPARE(View::rawValue(Range::week), "This Week");
    QCOMPARE(View::rawValue(Range::month), "This Month");
    QCOMPARE(View::rangeTitle(Range::today), "Today");
    QCOMPARE(View::rangeTitle(Range::week), "This week");
    QCOMPARE(View::rangeTitle(Range::month), "This month");
  }

  // ---------------------------------------------------------------- buckets

  void todayOnEmptyHistory() {
    Fixture f;
    const auto buckets = f.view().focusTimeBuckets(Range::today);
    QCOMPARE(buckets.size(), 24);
    QCOMPARE(labels(buckets), kEveryThirdHour);
    // An empty history still gives all 24 buckets, so the chart keeps its shape. Index 15 is
    // current because the fixture's clock stands at 15:20.
    for (int i = 0; i < 24; ++i) {
      QCOMPARE(buckets[i].id, QStringLiteral("hour-%1").arg(i));
      QCOMPARE(buckets[i].seconds, 0);
      QCOMPARE(buckets[i].isCurrent, i == 15);
    }
    // With every bucket at zero the scale is 1 and not 0, so that dividing by it stays possible.
    QCOMPARE(View::chartScale(buckets), 1);
  }

  void todayHoursAddUpToTheDay() {
    Fixture f;
    f.history->addFocusedTime(1200, ny(2025, 3, 12, 9, 10));
    f.history->addFocusedTime(600, ny(2025, 3, 12, 14, 50));
    f.history->addFocusedTime(900, ny(2025, 3, 11, 9, 0));  // yesterday stays out
    const auto buckets = f.view().focusTimeBuckets(Range::today);
    QCOMPARE(buckets[9].seconds, 1200);
    QCOMPARE(buckets[14].seconds, 600);
    QCOMPARE(sum(buckets), 1800);
    // The scale is the tallest bucket, 1200, not the day's total of 1800.
    QCOMPARE(View::chartScale(buckets), 1200);
    // The two numbers are the daily and the weekly goal in hours. The stat row must agree with the
    // chart: 1800 seconds in the buckets, "30m" in the text.
    QCOMPARE(f.view().metricsForRange(Range::today, 4, 10).focusedText, "30m");
  }

  // Clocks change: the labels follow the clock, the seconds the elapsed hour.
  void daylightSavingDays_data() {
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QStringList>("expectedLabels");
    // 02:00 does not exist: index 2 is 03:00, and the last index is the next midnight.
    QStringList spring = {"00", "", "03", "", "", "06", "", "", "09", "", "", "12", "", "", "15", "", "", "18", "", "", "21",
              "", "", "00"};
    // The day has 25 hours but the list still has 24 entries. Indexes 1 and 2 are both 01:00, so
    // every later hour sits one place further on: 03:00 at index 4, 21:00 at index 22, and the
    // last index, 23, is 22:00.
    QStringList fall = {"00", "", "", "", "03", "", "", "06", "", "", "09", "", "", "12", "", "",
                        "15", "", "", "18", "", "", "21", ""};  // 01:00 comes twice
    QTest::newRow("spring forward") << QDate(2025, 3, 9) << spring;
    QTest::newRow("fall back") << QDate(2025, 11, 2) << fall;
  }
  void daylightSavingDays() {
    QFETCH(QDate, day);
    QFETCH(QStringList, expectedLabels);
    // The clock stands at 10:30 and the focus is recorded at 10:05, both well after the change.
    // Labels shift on such a day while seconds and the current mark do not: in autumn index 10 is
    // labelled "09", yet it holds the focus of clock hour 10 and is the current one.
    Fixture f(QDateTime(day, QTime(10, 30), kNewYork));
    f.history->addFocusedTime(1800, QDateTime(day, QTime(10, 5), kNewYork));
    const auto buckets = f.view().focusTimeBuckets(Range::today);
    QCOMPARE(labels(buckets), expectedLabels);
    // The hour is stored under the clock hour 10 and shown at index 10.
    QCOMPARE(buckets[10].seconds, 1800);
    QCOMPARE(sum(buckets), 1800);
    for (int i = 0; i < 24; ++i) QCOMPARE(buckets[i].isCurrent, i == 10);
  }

  void weekBuckets() {
    Fixture f;  // Wednesday 12 March 2025; the week runs Sunday 9 to Saturday 15
    // Sunday 9 March is both the first day of the week and the day the clocks change, so the
    // week's start is tested against a 23-hour day. The Saturday entry would add two hours if the
    // week began too early.
    f.history->addFocusedTime(3600, ny(2025, 3, 9, 10));
    f.history->addFocusedTime(1800, ny(2025, 3, 12, 8));
    f.history->addFocusedTime(7200, ny(2025, 3, 8, 10));  // the Saturday before
    const auto buckets = f.view().focusTimeBuckets(Range::week);
    QCOMPARE(labels(buckets), QStringList({"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}));
    QCOMPARE(buckets.first().id, "2025-03-09");
    QCOMPARE(buckets.last().id, "2025-03-15");
    QCOMPARE(buckets[0].seconds, 3600);
    QCOMPARE(buckets[3].seconds, 1800);
    for (int i = 0; i < 7; ++i) QCOMPARE(buckets[i].isCurrent, i == 3);
    // The stat row and the chart must give the same total: 3600 + 1800 = 5400 seconds, "1h 30m".
    const auto metrics = f.view().metricsForRange(Range::week, 4, 10);
    QCOMPARE(metrics.focusedText, View::formatHM(sum(buckets)));
    QCOMPARE(metrics.focusedText, "1h 30m");
    QCOMPARE(metrics.goalText, "of 10h goal");
  }

  void monthBuckets_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("weeklyGoal");
    QTest::addColumn<QString>("goalText");
    // The month's goal is the weekly goal times days / 7, rounded to the nearest hour: 10 * 30 / 7
    // = 42.9 gives 43, while 10 * 31 / 7 = 44.3 gives 44, so neither cutting off nor rounding up
    // would pass. The times in the rows for 31 and 29 days are the last minute and the first
    // moment of their month, where a slip of zone would mark the wrong day as current.
    QTest::newRow("30 days") << ny(2025, 4, 10, 12) << 30 << 10 << "of 43h goal";
    QTest::newRow("28 days") << ny(2025, 2, 10, 12) << 28 << 10 << "of 40h goal";
    QTest::newRow("31 days") << ny(2025, 1, 31, 23, 59) << 31 << 10 << "of 44h goal";
    QTest::newRow("29 days") << ny(2024, 2, 1, 0, 0) << 29 << 10 << "of 41h goal";
    QTest::newRow("28 days, goal 4") << ny(2025, 2, 10, 12) << 28 << 4 << "of 16h goal";
    QTest::newRow("31 days, goal 40") << ny(2025, 3, 9, 12) << 31 << 40 << "of 177h goal";
  }
  void monthBuckets() {
    QFETCH(QDateTime, now);
    QFETCH(int, days);
    QFETCH(int, weeklyGoal);
    QFETCH(QString, goalText);
    Fixture f(now);
    // The goal is stored while metricsForRange below is still passed 10. In the row with goal 4
    // this tells the two apart: the stored value gives 16h, the passed one would give 40h.
    f.platform.defaults->set(QStringLiteral("weeklyGoalHours"), qint64(weeklyGoal));
    f.history->addFocusedTime(600, now);
    const auto buckets = f.view().focusTimeBuckets(Range::month);
    QCOMPARE(buckets.size(), days);
    for (int i = 0; i < days; ++i) {
      QCOMPARE(buckets[i].label, QString::number(i + 1));
      QCOMPARE(buckets[i].isCurrent, i + 1 == f.calendar.date(now).day());
    }
    QCOMPARE(sum(buckets), 600);
    // The month's goal comes from the stored weekly goal, not the screen's state.
    QCOMPARE(f.view().metricsForRange(Range::month, 4, 10).goalText, goalText);
  }

  // An empty history must give zeros and empty lists through the same calls that the filled tests
  // use. The goal text still shows the goal, since it does not depend on recorded time.
  void emptyHistoryFigures() {
    Fixture f;
    const View view = f.view();
    const auto metrics = view.metricsForRange(Range::today, 4, 10);
    QCOMPARE(metrics.focusedText, "0m");
    QCOMPARE(metrics.goalText, "of 4h goal");
    QCOMPARE(metrics.sessionCount, 0);
    QCOMPARE(metrics.completedCount, 0);
    QCOMPARE(view.currentStreak(), 0);
    QCOMPARE(view.bestStreak(), 0);
    QVERIFY(view.appBreakdownSnapshot(Range::month).items.isEmpty());
    QVERIFY(view.recentSessionsForRange(Range::month).isEmpty());
  }

  void streaks() {
    Fixture f;  // today 12 March has nothing yet
    // The gap on the 9th ends the run, so the 10th and 11th make a streak of 2. Today's missing
    // focus does not break it: the count may start from yesterday. Once the clock moves to the
    // 13th, yesterday is the empty 12th and the current streak drops to 0.
    for (int d : {8, 10, 11}) f.history->addFocusedTime(600, ny(2025, 3, d, 9));
    QCOMPARE(f.view().currentStreak(), 2);
    QCOMPARE(f.view().bestStreak(), 2);
    f.platform.clock->setNow(ny(2025, 3, 13, 9).toUTC());  // a day without focus in between
    QCOMPARE(f.view().currentStreak(), 0);
  }

  // ---------------------------------------------------------------- sessions of a range

  void sessionsOfRange_data() {
    // A session belongs to a range by its start alone; its end does not count. The start of a
    // range is included, so midnight of the 12th is in today and midnight of the 9th is in the
    // week. The upper bound is the present moment, not the end of the period: a start at 16:00
    // today, with the clock at 15:20, is in no range, and neither is the 20th, though it lies in
    // the same month.
    QTest::addColumn<QDateTime>("startedAt");
    QTest::addColumn<bool>("inToday");
    QTest::addColumn<bool>("inWeek");
    QTest::addColumn<bool>("inMonth");
    // now: Wednesday 12 March 2025 15:20; week Sunday 9 to Saturday 15.
    QTest::newRow("this afternoon") << ny(2025, 3, 12, 14) << true << true << true;
    QTest::newRow("start of today") << ny(2025, 3, 12, 0) << true << true << true;
    QTest::newRow("before midnight, ending today") << ny(2025, 3, 11, 23, 50) << false << true << true;
    QTest::newRow("start of the week") << ny(2025, 3, 9, 0) << false << true << true;
    QTest::newRow("the Saturday before") << ny(2025, 3, 8, 22) << false << false << true;
    QTest::newRow("last month") << ny(2025, 2, 28, 23, 59) << false << false << false;
    QTest::newRow("later today") << ny(2025, 3, 12, 16) << false << false << false;
    QTest::newRow("after a clock change, next week") << ny(2025, 3, 20, 9) << false << false << false;
  }
  void sessionsOfRange() {
    QFETCH(QDateTime, startedAt);
    QFETCH(bool, inToday);
    QFETCH(bool, inWeek);
    QFETCH(bool, inMonth);
    Fixture f;
    f.history->logCompletedSession(session(startedAt));
    const View view = f.view();
    QCOMPARE(view.sessionsForRange(Range::today).size(), inToday ? 1 : 0);
    QCOMPARE(view.sessionsForRange(Range::week).size(), inWeek ? 1 : 0);
    QCOMPARE(view.sessionsForRange(Range::month).size(), inMonth ? 1 : 0);
  }

  void sessionCounts() {
    Fixture f;
    f.history->logCompletedSession(session(ny(2025, 3, 12, 9), true));
    f.history->logCompletedSession(session(ny(2025, 3, 12, 10), false));
    f.history->logCompletedSession(session(ny(2025, 3, 12, 11), true));
    const auto metrics = f.view().metricsForRange(Range::today, 4, 10);
    // Stopped sessions count among the sessions but not among the completed ones, hence 3 and 2.
    QCOMPARE(metrics.sessionCount, 3);
    QCOMPARE(metrics.completedCount, 2);
  }

  // ---------------------------------------------------------------- goals

  void goalRows_data() {
    QTest::addColumn<qint64>("todaySeconds");
    QTest::addColumn<int>("dailyGoal");
    QTest::addColumn<QString>("progressText");
    QTest::addColumn<double>("progress");
    QTest::addColumn<bool>("canDecrease");
    QTest::addColumn<bool>("canIncrease");
    // The progress value stops at 1.0 while the text shows the real time: 18600 seconds against 4
    // hours read "5h 10m of 4h" with a full bar. Below the goal it is a plain ratio, 7200 / 14400
    // = 0.5. The daily goal ranges from 1 to 12 hours, and at either end the step beyond it is
    // disabled.
    QTest::newRow("nothing yet") << qint64(0) << 4 << "0m of 4h" << 0.0 << true << true;
    QTest::newRow("half way") << qint64(7200) << 4 << "2h 0m of 4h" << 0.5 << true << true;
    QTest::newRow("beyond the goal") << qint64(18600) << 4 << "5h 10m of 4h" << 1.0 << true << true;
    QTest::newRow("lowest goal") << qint64(5100) << 1 << "1h 25m of 1h" << 1.0 << false << true;
    QTest::newRow("highest goal") << qint64(0) << 12 << "0m of 12h" << 0.0 << true << false;
  }
  void goalRows() {
    QFETCH(qint64, todaySeconds);
    QFETCH(int, dailyGoal);
    QFETCH(QString, progressText);
    QFETCH(double, progress);
    QFETCH(bool, canDecrease);
    QFETCH(bool, canIncrease);
    Fixture f;
    // The rows with 0 seconds still go through this call and must leave the day at "0m".
    f.history->addFocusedTime(todaySeconds, ny(2025, 3, 12, 9));
    const auto row = f.view().dailyGoalRow(dailyGoal);
    QCOMPARE(row.title, "Daily goal");
    QCOMPARE(row.progressText, progressText);
    QCOMPARE(row.progress, progress);
    QCOMPARE(row.valueText, QStringLiteral("%1h").arg(dailyGoal));
    QCOMPARE(row.canDecrease, canDecrease);
    QCOMPARE(row.canIncrease, canIncrease);
  }

  void weeklyRowCountsOnlyThisWeek() {
    Fixture f(ny(2025, 3, 9, 18));  // Sunday, the week's first day
    f.history->addFocusedTime(3000, ny(2025, 3, 9, 9));
    f.history->addFocusedTime(9000, ny(2025, 3, 8, 9));
    const auto row = f.view().weeklyGoalRow(4);
    QCOMPARE(row.title, "Weekly goal");
    QCOMPARE(row.progressText, "50m of 4h");
    // The weekly goal ranges from 4 to 40 hours, unlike the daily one, so 4 can't go lower and 40
    // can't go higher.
    QCOMPARE(row.canDecrease, false);
    QCOMPARE(row.canIncrease, true);
    QCOMPARE(f.view().weeklyGoalRow(40).canIncrease, false);
    QCOMPARE(View::goalProgress(3600, 0), 1.0);  // a goal below one hour counts as one
  }

  // ---------------------------------------------------------------- applications

  void appBreakdown_data() {
    QTest::addColumn<int>("apps");
    QTest::addColumn<QStringList>("ids");  // shown rows, in order
    QTest::addColumn<qint64>("otherSeconds");
    QTest::addColumn<QString>("footer");
    // The number is padded to two digits so that the ids also sort by index as text. appBreakdown
    // builds its ids by the same pattern; the two must stay alike.
    auto id = [](int i) { return QStringLiteral("app.n%1").arg(i, 2, 10, QLatin1Char('0')); };
    auto first = [&](int n) {
      QStringList out;
      for (int i = 0; i < n; ++i) out.append(id(i));
      return out;
    };
    // App i has (100 - i) minutes, so the order is by index.
    QTest::newRow("one") << 1 << first(1) << qint64(0) << "1h 40m \u00B7 1 app";
    QTest::newRow("eight") << 8 << first(8) << qint64(0) << "12h 52m \u00B7 8 apps";
    // At most eight applications get their own row. One more is enough for the "Other" row, which
    // then holds just that application's 92 minutes. The footer counts applications and not rows,
    // so it says 9 here and 20 below. Its time covers everything: 100 + 99 + ... + 93 = 772
    // minutes for eight, plus 92 = 864, which is 14h 24m.
    QTest::newRow("nine") << 9 << (first(8) << View::otherAppsBundleID) << qint64(92 * 60) << "14h 24m \u00B7 9 apps";
    qint64 rest = 0;
    for (int i = 8; i < 20; ++i) rest += (100 - i) * 60;
    // Here indexes 8 to 19 are folded: twelve applications with 92 down to 81 minutes, 1038
    // minutes together.
    QTest::newRow("twenty") << 20 << (first(8) << View::otherAppsBundleID) << rest << "30h 10m \u00B7 20 apps";
  }
  void appBreakdown() {
    QFETCH(int, apps);
    QFETCH(QStringList, ids);
    QFETCH(qint64, otherSeconds);
    QFETCH(QString, footer);
    Fixture f;
    // The index modulo 3 spreads the applications over 10, 11 and 12 March, all within the week,
    // so the breakdown has to gather several days. Every time lies before the fixture's clock.
    for (int i = 0; i < apps; ++i)
      f.history->addAppFocusTime(QStringLiteral("app.n%1").arg(i, 2, 10, QLatin1Char('0')), (100 - i) * 60,
                                 ny(2025, 3, 10 + i % 3, 9));
    int lookups = 0;
    AppIdentity identity;
    // Counts how often a name is asked for and answers that nothing is running, so naming falls
    // back to the id.
    identity.runningName = [&](const QString&) -> std::optional<QString> { ++lookups; return std::nullopt; };
    const auto snapshot = f.view(identity).appBreakdownSnapshot(Range::week);
    QStringList shown;
    double shares = 0;
    for (const auto& item : snapshot.items) {
      shown.append(item.bundleID);
      shares += item.share;
    }
    QCOMPARE(shown, ids);
    QCOMPARE(snapshot.trackedAppsCount, apps);
    QCOMPARE(View::appsFooterText(snapshot.totalSeconds, snapshot.trackedAppsCount), footer);
    // The "Other" row's share is part of the sum, so the shares fill the whole even when
    // applications are folded. The tolerance allows for adding doubles.
    QVERIFY(qAbs(shares - 1.0) < 1e-9);
    if (otherSeconds > 0) {
      const auto& other = snapshot.items.last();
      QCOMPARE(other.displayName, "Other");
      QCOMPARE(other.seconds, otherSeconds);
      QVERIFY(other.icon.isNull());
    }
    // The folded row is never looked up.
    QCOMPARE(lookups, qMin(apps, 8));
    if (apps == 1) {
      QCOMPARE(snapshot.items[0].share, 1.0);
      QCOMPARE(View::shareText(snapshot.items[0].share), "100%");
    }
  }

  void appBreakdownByRange() {
    Fixture f;
    // "b.app" is recorded first but must come second: with equal seconds the order is by id, not
    // by insertion. The ranges nest, so each longer one keeps the rows of the shorter and adds to
    // them.
    f.history->addAppFocusTime("b.app", 600, ny(2025, 3, 12, 9));
    f.history->addAppFocusTime("a.app", 600, ny(2025, 3, 12, 10));  // equal seconds: by id
    f.history->addAppFocusTime("c.app", 300, ny(2025, 3, 10, 10));
    f.history->addAppFocusTime("d.app", 100, ny(2025, 3, 2, 10));  // last week
    const View view = f.view();
    auto ids = [](const QList<History::AppSeconds>& rows) {
      QStringList out;
      for (const auto& r : rows) out.append(r.bundleID);
      return out;
    };
    QCOMPARE(ids(view.appBreakdownRows(Range::today)), QStringList({"a.app", "b.app"}));
    QCOMPARE(ids(view.appBreakdownRows(Range::week)), QStringList({"a.app", "b.app", "c.app"}));
    QCOMPARE(ids(view.appBreakdownRows(Range::month)), QStringList({"a.app", "b.app", "c.app", "d.app"}));
  }

  // Shares are rounded to the nearest whole percent with halves going up. 0.125 is exactly 12.5
  // percent and gives 13, which rounding halves to even would make 12. A used application can
  // therefore show "0%".
  void shareText_data() {
    QTest::addColumn<double>("share");
    QTest::addColumn<QString>("text");
    QTest::newRow("tiny") << 0.0001 << "0%";
    QTest::newRow("half a percent") << 0.005 << "1%";
    QTest::newRow("12.5 percent") << 0.125 << "13%";
    QTest::newRow("one third") << 1.0 / 3.0 << "33%";
    QTest::newRow("all") << 1.0 << "100%";
  }
  void shareText() {
    QFETCH(double, share);
    QFETCH(QString, text);
    QCOMPARE(View::shareText(share), text);
  }

  void bars() {
    // The opacity falls by 0.12 per rank down to 0.44 at rank 4 and stays at 0.34 from rank 5 on.
    // Nine ranks are checked because a full list has eight applications and the "Other" row.
    const QList<double> opacities = {0.92, 0.80, 0.68, 0.56, 0.44, 0.34, 0.34, 0.34, 0.34};
    for (int rank = 0; rank < opacities.size(); ++rank) QVERIFY(qFuzzyCompare(View::barOpacity(rank), opacities[rank]));
    // A bar has a least length of 0.035, so a tiny share can still be seen; 0.4 lies above it and
    // passes through unchanged.
    QCOMPARE(View::barScale(0.001), 0.035);
    QCOMPARE(View::barScale(0.4), 0.4);
  }

  void appNames_data() {
    // The sources are tried in order. A running application's name wins if it is not blank and is
    // used as it is, spaces included. Next comes the desktop entry's name. An installed
    // application whose entry name is blank shows its raw id. Only when there is neither a running
    // name nor a path is a name made from the id.
    QTest::addColumn<QString>("bundleID");
    QTest::addColumn<QVariant>("running");  // text or nothing
    QTest::addColumn<QVariant>("path");
    QTest::addColumn<QVariant>("entryName");
    QTest::addColumn<QString>("expected");
    // An invalid QVariant stands for "no answer", which is not the same as an answer that is blank
    // text; the rows need both.
    const QVariant none;
    const QVariant notes = QStringLiteral("/usr/share/applications/org.gnome.Notes.desktop");
    QTest::newRow("running, localised") << "org.gnome.Notes" << QVariant(" Notizen ") << notes << QVariant("Notes")
                                        << " Notizen ";
    QTest::newRow("running without a name") << "org.gnome.Notes" << QVariant("  ") << notes << QVariant("Notes")
                                            << "Notes";
    QTest::newRow("installed, entry name") << "org.gnome.Notes" << none << notes << QVariant("Notes") << "Notes";
    QTest::newRow("installed, blank name") << "org.gnome.Notes" << none << notes << QVariant("\n")
                                           << "org.gnome.Notes";
    // The name is made from the id's last piece between dots, split at hyphens, each word with a
    // capital first letter and the rest in lower case: "focus-timer" becomes "Focus Timer",
    // "okularDesktop" becomes "Okulardesktop". An id of dots only has no piece to use and is
    // returned unchanged.
    QTest::newRow("neither running nor installed") << "com.example.focus-timer" << none << none << none
                                                   << "Focus Timer";
    QTest::newRow("no dots") << "firefox-esr" << none << none << none << "Firefox Esr";
    QTest::newRow("mixed case piece") << "org.kde.okularDesktop" << none << none << none << "Okulardesktop";
    QTest::newRow("only dots") << "..." << none << none << none << "...";
    // Neither running nor installed, by the desktop-entry ids the desktop gives.
    const struct {
      // A ".desktop" ending is not part of the name, and neither is a last piece "desktop" while
      // another piece stands before it: both Telegram ids give "Telegram", but "desktop" alone
      // gives "Desktop". A hyphen keeps the word, as in "Signal Desktop". Where an underscore
      // joins two equal halves, the name appears once.
      const char* id;
      const char* name;
    } ids[] = {
        {"org.gnome.Chess.desktop", "Chess"},
        {"firefox-esr.desktop", "Firefox Esr"},
        {"code.desktop", "Code"},
        {"kde4-kate.desktop", "Kde4 Kate"},  // kde4/kate.desktop: the folder is part of the id
        {"signal-desktop.desktop", "Signal Desktop"},
        {"org.kde.okular.desktop", "Okular"},
        {"org.telegram.desktop.desktop", "Telegram"},
        {"org.telegram.desktop", "Telegram"},
        {"firefox_firefox.desktop", "Firefox"},  // a Snap's
        {"snap-store_snap-store.desktop", "Snap Store"},
        {"com.apple.Safari", "Safari"},
        {"com.example.MyApp", "Myapp"},
        {"com.example.my-app", "My App"},
        {"desktop", "Desktop"},
    };
    for (const auto& row : ids) QTest::addRow("id %s", row.id) << row.id << none << none << none << row.name;
  }
  void appNames() {
    QFETCH(QString, bundleID);
    QFETCH(QVariant, running);
    QFETCH(QVariant, path);
    QFETCH(QVariant, entryName);
    QFETCH(QString, expected);
    auto optional = [](const QVariant& v) { return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt; };
    // All three name lookups are replaced, so the result depends on the row alone and not on what
    // the machine has installed or running. The lambdas refer to this function's locals, so the
    // identity must not outlive it.
    AppIdentity identity;
    identity.runningName = [&](const QString&) { return optional(running); };
    identity.applicationPath = [&](const QString&) { return optional(path); };
    identity.bundleName = [&](const QString&) { return optional(entryName); };
    QCOMPARE(identity.displayName(bundleID), expected);
  }

  // Through the live lookups: an application the desktop neither runs nor
  // has an entry for is named in the app rows from its desktop-entry id.
  void anAppThatIsGoneIsNamedFromItsEntryId() {
    DesktopEntryHome home;  // no entry is installed
    QVERIFY(home.isValid());
    Workspace::setShared(std::make_shared<FakeWorkspace>());
    // The shared workspace is global to the process. A failing QCOMPARE returns from the function
    // at once, so only a guard makes sure that the next test does not find this fake still in
    // place.
    const auto restore = qScopeGuard([] { Workspace::setShared(nullptr); });
    Fixture f;
    f.history->addAppFocusTime(QStringLiteral("org.gnome.Chess.desktop"), 600, ny(2025, 3, 12, 9));
    f.history->addAppFocusTime(QStringLiteral("firefox-esr.desktop"), 300, ny(2025, 3, 12, 10));
    const auto items = f.view(AppIdentity::live()).appBreakdownSnapshot(Range::today).items;
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0].displayName, QStringLiteral("Chess"));
    QCOMPARE(items[1].displayName, QStringLiteral("Firefox Esr"));
  }

  // An application's icon, through the program's own lookups: its desktop
  // entry's, else the one the first running application with its id shows.
  void appIcons_data() {
    QTest::addColumn<QString>("bundleID");
    QTest::addColumn<bool>("installed");         // with an entry whose icon is green
    QTest::addColumn<QList<QColor>>("running");  // the running instances' icons in order; invalid: none
    QTest::addColumn<QColor>("expected");        // invalid: no icon
    const QColor blue(0x22, 0x7A, 0xD8), orange(0xE6, 0x6A, 0x1F), none;
    // The running instance has a blue icon, yet green is expected: the desktop entry goes before
    // the running application.
    QTest::newRow("installed: the entry's icon") << "org.example.Installed" << true << QList<QColor>{blue}
                                                 << QColor(Qt::green);
    QTest::newRow("running without an entry: its own icon") << "org.example.Portable" << false
                                                            << QList<QColor>{blue} << blue;
    QTest::newRow("the first running instance's") << "org.example.Twice" << false << QList<QColor>{orange, blue}
                                                  << orange;
    // The second instance has an icon, but the search ends at the first one with the id, so the
    // result is no icon at all.
    QTest::newRow("the first running instance shows none") << "org.example.Bare" << false
                                                           << QList<QColor>{none, blue} << none;
    QTest::newRow("neither installed nor running") << "com.example.focus-timer" << false << QList<QColor>{} << none;
  }
  void appIcons() {
    QFETCH(QString, bundleID);
    QFETCH(bool, installed);
    QFETCH(QList<QColor>, running);
    QFETCH(QColor, expected);
    DesktopEntryHome home;  // no entry is installed for these ids
    QVERIFY(home.isValid());
    auto workspace = std::make_shared<FakeWorkspace>();
    // Another application with an icon of its own comes first in the list. A lookup that took the
    // first running application without comparing ids would return an icon in the rows that expect
    // none.
    workspace->add(7, QStringLiteral("org.example.Other"));
    workspace->icons.insert(7, QImage(16, 16, QImage::Format_ARGB32));
    // Each instance gets its own process id, counted up in the order of the row, since icons are
    // kept by process id and the bundle id is the same for all of them. An invalid colour adds the
    // instance without an icon.
    qint32 pid = 100;
    for (const QColor& colour : running) {
      workspace->add(pid, bundleID);
      if (colour.isValid()) {
        QImage icon(128, 128, QImage::Format_ARGB32);
        icon.fill(colour);
        workspace->icons.insert(pid, icon);
      }
      ++pid;
    }
    Workspace::setShared(workspace);
    const auto restore = qScopeGuard([] { Workspace::setShared(nullptr); });

    AppIdentity identity = AppIdentity::live();
    // Only the entry lookup is replaced, and only for installed rows. In the others the live one
    // runs against the empty home and finds nothing, which leads on to the running applications.
    if (installed) {
      // The icon cache's own lookup is its tests' business: here it answers for the entry.
      identity.iconLookup = [bundleID](const QString& id) {
        QPixmap entryIcon(40, 40);
        entryIcon.fill(Qt::green);
        return id == bundleID ? entryIcon : QPixmap();
      };
    }
    const QPixmap icon = identity.icon(bundleID);
    QCOMPARE(icon.isNull(), !expected.isValid());
    if (expected.isValid()) {
      const QImage image = icon.toImage();
      // The middle pixel is compared, so the icon's size, which differs between the two sources,
      // and any softened edge do not matter. rgb() leaves transparency out of the comparison.
      QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2).rgb(), expected.rgb());
    }
  }

  // ---------------------------------------------------------------- recent sessions

  void recentSessionsKeepTheNewestEight() {
    Fixture f;
    // Sessions start at each hour from 1:00 to 12:00 and are logged oldest first. The list comes
    // back newest first and cut to eight, so it runs from 12:00 down to 5:00. The cut applies to
    // this list alone; the session count remains 12.
    for (int i = 0; i < 12; ++i) f.history->logCompletedSession(session(ny(2025, 3, 12, 1 + i)));
    const auto recent = f.view().recentSessionsForRange(Range::today);
    QCOMPARE(recent.size(), 8);
    QCOMPARE(recent.first().startedAt, ny(2025, 3, 12, 12));
    QCOMPARE(recent.last().startedAt, ny(2025, 3, 12, 5));
    QCOMPARE(f.view().metricsForRange(Range::today, 4, 10).sessionCount, 12);
  }

  void sessionTexts_data() {
    QTest::addColumn<QDateTime>("startedAt");
    QTest::addColumn<QStringList>("blocked");
    QTest::addColumn<QStringList>("allowed");
    QTest::addColumn<QString>("detail");
    // At most two names are shown, and the third is dropped without a sign. Allowed applications
    // appear only if none is blocked, and with no names the separator goes too. Today's sessions
    // say "Today"; any earlier day, yesterday included, gets its full date.
    QTest::newRow("three blocked, today") << ny(2025, 3, 12, 9, 41) << QStringList{"Mail", "Notes", "Music"}
                                          << QStringList{} << "Mail, Notes \u00B7 Today, 9:41 AM";
    QTest::newRow("none blocked") << ny(2025, 3, 12, 9, 41) << QStringList{} << QStringList{} << "Today, 9:41 AM";
    QTest::newRow("allowed when none blocked") << ny(2025, 3, 12, 13, 5) << QStringList{} << QStringList{"Xcode"}
                                               << "Xcode \u00B7 Today, 1:05 PM";
    QTest::newRow("an earlier day") << ny(2025, 1, 5, 9, 41) << QStringList{"Mail"} << QStringList{}
                                    << "Mail \u00B7 Jan 5, 2025 at 9:41 AM";
    QTest::newRow("late yesterday") << ny(2025, 3, 11, 23, 59) << QStringList{} << QStringList{}
                                    << "Mar 11, 2025 at 11:59 PM";
  }
  void sessionTexts() {
    QFETCH(QDateTime, startedAt);
    QFETCH(QStringList, blocked);
    QFETCH(QStringList, allowed);
    QFETCH(QString, detail);
    Fixture f;
    // The start is handed over in UTC to prove that the text uses the view's own zone. 23:59 on 11
    // March in New York is 03:59 UTC on the 12th, so reading the date in UTC would turn "late
    // yesterday" into "Today".
    Session s = session(startedAt.toUTC());
    s.blockedApps = blocked;
    s.allowedApps = allowed;
    // QLocale writes a narrow space before AM/PM in newer data; compare on plain spaces.
    QString text = f.view().detailText(s);
    text.replace(QChar(0x202F), u' ');
    QCOMPARE(text, detail);
  }

  void sessionTitlesAndBadges_data() {
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("badge");
    QTest::newRow("completed") << int(History::SessionEndReason::completed) << "Done";
    QTest::newRow("stopped") << int(History::SessionEndReason::userStopped) << "Stopped";
    QTest::newRow("schedule") << int(History::SessionEndReason::scheduleTransition) << "Stopped";
    QTest::newRow("quit") << int(History::SessionEndReason::appQuit) << "Stopped";
  }
  void sessionTitlesAndBadges() {
    QFETCH(int, reason);
    QFETCH(QString, badge);
    // The session is built as completed and only its end reason is changed, so wasCompleted stays
    // true in every row. A "Stopped" badge therefore shows that the badge follows the reason and
    // not the flag.
    Session s = session(ny(2025, 3, 12, 9));
    s.endReason = History::SessionEndReason(reason);
    QCOMPARE(View::badgeText(s), badge);
    // No preset name has been set yet, so the general title is used; a name set below replaces it.
    QCOMPARE(View::sessionTitle(s), "Focus Session");
    s.presetName = QStringLiteral("Deep Work");
    QCOMPARE(View::sessionTitle(s), "Deep Work");
  }
};

// The icon tests create QPixmap objects, which need a GUI application; the variant of this macro
// without one would not do. The moc file is included because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(TestAnalyticsFigures)
#include "tst_analyticsfigures.moc"
