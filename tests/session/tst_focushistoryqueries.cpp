// Read side of the focus history: hour budgeting, ranges, streaks, goals and
// application breakdowns.
#include "support/TestSupport.h"
#include "platform/SystemLog.h"
#include "session/FocusHistoryManager.h"
#include "session/RecoverableDefaultsPersistence.h"
#include "stats/FocusGoals.h"
#include "platform/fake/SystemLogCapture.h"

#include <QTest>
#include <numeric>

using History = FocusHistoryManager;
using SecondsByKey = History::SecondsByKey;
using SecondsStore = RecoverableDefaultsPersistence<SecondsByKey>;
using SessionLogStore = RecoverableDefaultsPersistence<QList<History::CompletedSession>>;
using AppList = QList<History::AppSeconds>;

// SecondsByKey and AppList are column types in the data tables below, and addColumn and QFETCH
// carry their values through Qt's meta-type system.
Q_DECLARE_METATYPE(SecondsByKey)
Q_DECLARE_METATYPE(AppList)

namespace {

// Berlin observes daylight saving, so 30 March 2025 has 23 hours and 26 October 2025 has 25.
// Several cases below are built around those two dates.
const QTimeZone kBerlin("Europe/Berlin");

// Builds a Berlin wall-clock moment. With the time left out it is midnight, the exact day boundary
// that the range cases depend on.
QDateTime berlin(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), kBerlin);
}

// Goes through Calendar's own key function, so that stored test data lands under the day keys it
// defines.
QString key(QDate day) { return Calendar::dayKey(day); }

// A history whose stored totals are set before the manager starts, with the
// clock at the given local moment.
struct Fixture {
  // Declared before manager, which is built over this platform's defaults, center and clock.
  // Members are destroyed in reverse order, so the manager goes first.
  TestSupport::FakePlatform platform;
  SystemLog::Capture log;
  std::unique_ptr<History> manager;

  // The default moment is a Wednesday afternoon in Berlin. The fake clock is given the same
  // instant in UTC, 14:20.
  explicit Fixture(const QDateTime& now = berlin(2025, 3, 12, 15, 20)) { platform.clock->setNow(now.toUTC()); }

  // Saves the totals and then constructs the manager, so they are in place when it starts. An
  // empty map is not saved, which leaves its key absent instead of holding an empty record. The
  // returned reference is valid until the next make() or the end of the fixture.
  History& make(const SecondsByKey& daily = {}, const SecondsByKey& hourly = {},
                Qt::DayOfWeek firstWeekday = Qt::Monday) {
    if (!daily.isEmpty()) SecondsStore::save(daily, *platform.defaults, History::userDefaultsKey, true);
    if (!hourly.isEmpty()) SecondsStore::save(hourly, *platform.defaults, History::hourlyFocusHistoryKey, true);
    manager = std::make_unique<History>(*platform.defaults, platform.center, *platform.clock,
                                        Calendar(kBerlin, firstWeekday));
    return *manager;
  }
  // Each day's application record has a defaults key of its own, so a test can store, omit or
  // damage one day without touching the others.
  void storeApps(QDate day, const SecondsByKey& record) {
    SecondsStore::save(record, *platform.defaults, History::appFocusHistoryKey(key(day)), true);
  }
  // Converts to Berlin time before taking the date. Shortly after a Berlin midnight the UTC date
  // is still the day before.
  QDate today() const { return platform.clock->now().toTimeZone(kBerlin).date(); }
};

}  // namespace

// Every test builds its own Fixture, so no stored totals or clock settings pass from one test, or
// one data row, to the next. A slot ending in _data fills the table for the slot of the same name,
// which then runs once per row.
class TestFocusHistoryQueries : public QObject {
  Q_OBJECT

 private slots:
  // When this check fails, Qt Test runs none of the test functions, so missing zone data shows up
  // as one clear message instead of many wrong dates.
  void initTestCase() { QVERIFY2(kBerlin.isValid(), "tzdata is needed"); }

  void emptyHistory() {
    Fixture f;
    History& history = f.make();
    QCOMPARE(history.currentStreak(), 0);
    QCOMPARE(history.bestStreak(), 0);
    // The result has 24 entries even when nothing is stored, so callers can index by hour without
    // checking the size.
    QCOMPARE(history.focusedSecondsByHour(f.platform.clock->now()), QList<qint64>(24, 0));
    QCOMPARE(history.dailyGoalProgress(f.platform.clock->now()), 0.0);
    QCOMPARE(history.completedSessionsToday(), 0);
    QVERIFY(history.aggregateAppBreakdown({berlin(2025, 1, 1), berlin(2025, 12, 31)}).isEmpty());
  }

  // ---------------------------------------------------------------- hours

  void focusedSecondsByHour_data() {
    QTest::addColumn<QDate>("day");
    QTest::addColumn<qint64>("dayTotal");
    QTest::addColumn<SecondsByKey>("hours");  // hour number as text -> seconds
    QTest::addColumn<SecondsByKey>("expected");
    const QDate past(2025, 3, 7);
    const QDate today(2025, 3, 12);  // the clock is at 15:20
    // The day total is the upper limit. Hour 9 takes 3000 of the 3600 seconds, which leaves 600
    // for hour 10 instead of its recorded 1000.
    QTest::newRow("hours capped by the day") << past << qint64(3600) << SecondsByKey{{"09", 3000}, {"10", 1000}}
                                             << SecondsByKey{{"09", 3000}, {"10", 600}};
    QTest::newRow("past day without hours goes to midday") << past << qint64(1200) << SecondsByKey{}
                                                           << SecondsByKey{{"12", 1200}};
    QTest::newRow("today without hours goes to the current hour") << today << qint64(1200) << SecondsByKey{}
                                                                  << SecondsByKey{{"15", 1200}};
    // The 600 seconds that no hour accounts for (1000 - 400) go to midday, and the recorded hour
    // keeps its own value.
    QTest::newRow("leftover beside recorded hours") << past << qint64(1000) << SecondsByKey{{"08", 400}}
                                                    << SecondsByKey{{"08", 400}, {"12", 600}};
    // If -200 entered the sum, the hours would come to 300 and a leftover of 200 would appear at
    // midday. Taken as zero, hour 4 uses up the whole 500.
    QTest::newRow("negative hour counts as zero") << past << qint64(500) << SecondsByKey{{"03", -200}, {"04", 500}}
                                                  << SecondsByKey{{"04", 500}};
    QTest::newRow("negative day gives nothing") << past << qint64(-50) << SecondsByKey{{"04", 500}}
                                                << SecondsByKey{};
    QTest::newRow("hours without a day total") << past << qint64(0) << SecondsByKey{{"22", 900}} << SecondsByKey{};
  }
  void focusedSecondsByHour() {
    QFETCH(QDate, day);
    QFETCH(qint64, dayTotal);
    QFETCH(SecondsByKey, hours);
    QFETCH(SecondsByKey, expected);
    SecondsByKey hourly;
    // Hourly keys are the day key, a dash and a two-digit hour, such as 2025-03-07-09.
    for (auto it = hours.cbegin(); it != hours.cend(); ++it) hourly.insert(key(day) + "-" + it.key(), it.value());
    SecondsByKey daily{{key(day), dayTotal}};
    daily.insert(key(day.addDays(-1)), 99999);  // other days stay out of it
    Fixture f;
    History& history = f.make(daily, hourly);
    // Expands the sparse expectation to all 24 hours, so seconds that land in an unexpected hour
    // also fail the comparison.
    QList<qint64> want(24, 0);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) want[it.key().toInt()] = it.value();
    // Asks at 18:00 on purpose: the argument selects the day, while the row for today still
    // expects its seconds in hour 15, which comes from the clock.
    QCOMPARE(history.focusedSecondsByHour(berlin(day.year(), day.month(), day.day(), 18)), want);
  }

  void recordedTimeShowsInItsHour() {
    Fixture f;
    History& history = f.make();
    // Clocks jump from 02:00 to 03:00 on this day, so 03:40 is just 2 hours 40 minutes after
    // midnight. The seconds must go to wall-clock hour 3, not to elapsed hour 2.
    history.addFocusedTime(1500, berlin(2025, 3, 30, 3, 40));   // 23-hour day
    history.addFocusedTime(600, berlin(2025, 3, 30, 23, 59, 59));
    const auto hours = history.focusedSecondsByHour(berlin(2025, 3, 30, 12));
    QCOMPARE(hours[3], 1500);
    QCOMPARE(hours[23], 600);
    // 1500 + 600 = 2100, so nothing was lost or counted in a further hour.
    QCOMPARE(std::accumulate(hours.cbegin(), hours.cend(), qint64(0)), 2100);
  }

  // ---------------------------------------------------------------- ranges

  void dailyTotals_data() {
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("middle of day to middle of day") << berlin(2025, 3, 7, 15) << berlin(2025, 3, 9, 8)
                                                    << QStringList{"2025-03-07", "2025-03-08", "2025-03-09"};
    // The end is exclusive: a day belongs to the range when its midnight lies before the end, so
    // the 9th is left out here.
    QTest::newRow("ends exactly at midnight") << berlin(2025, 3, 7) << berlin(2025, 3, 9)
                                              << QStringList{"2025-03-07", "2025-03-08"};
    // One second past midnight is enough to include the 31st. Stepping 24 hours at a time from
    // midnight on the 29th would reach 01:00 on the 31st, past the end, and miss that day.
    QTest::newRow("across the 23-hour day") << berlin(2025, 3, 29, 23) << berlin(2025, 3, 31, 0, 0, 1)
                                            << QStringList{"2025-03-29", "2025-03-30", "2025-03-31"};
    // The opposite trap: 24 hours after midnight on the 26th is 23:00 on the same day, so fixed
    // steps would list the 26th twice.
    QTest::newRow("across the 25-hour day") << berlin(2025, 10, 25) << berlin(2025, 10, 27)
                                            << QStringList{"2025-10-25", "2025-10-26"};
    QTest::newRow("empty interval at midnight") << berlin(2025, 3, 8) << berlin(2025, 3, 8) << QStringList{};
    // Unlike the empty interval at midnight, this one lies after the start of its day, so that day
    // is listed.
    QTest::newRow("empty interval in a day") << berlin(2025, 3, 8, 9) << berlin(2025, 3, 8, 9)
                                             << QStringList{"2025-03-08"};
  }
  void dailyTotals() {
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(QStringList, keys);
    Fixture f;
    History& history = f.make({{"2025-03-08", 120}, {"2025-03-30", 45}, {"2025-10-26", 7}});
    const auto totals = history.dailyTotals({start, end});
    QStringList got;
    for (const auto& day : totals) {
      got.append(day.dateKey);
      QCOMPARE(day.date, history.dateFromKey(day.dateKey).value());
      // Days with nothing stored are still listed. For them value() returns 0, so their seconds
      // must be 0 as well.
      QCOMPARE(day.seconds, history.dailySecondsByDate().value(day.dateKey));
    }
    QCOMPARE(got, keys);
  }

  void focusedSecondsThisWeek_data() {
    QTest::addColumn<int>("firstWeekday");
    QTest::addColumn<qint64>("expected");
    // Sunday 9th and Monday 10th of March 2025 fall in different weeks for these two.
    QTest::newRow("weeks start on monday") << int(Qt::Monday) << qint64(300 + 40 + 7);
    // The week runs from the 9th to the 15th, so the 5000 comes in and the 7 drops out, giving
    // 5340.
    QTest::newRow("weeks start on sunday") << int(Qt::Sunday) << qint64(5000 + 300 + 40);
  }
  void focusedSecondsThisWeek() {
    QFETCH(int, firstWeekday);
    QFETCH(qint64, expected);
    Fixture f;
    History& history = f.make({{"2025-03-09", 5000}, {"2025-03-10", 300}, {"2025-03-15", 40}, {"2025-03-16", 7}},
                               {}, Qt::DayOfWeek(firstWeekday));
    QCOMPARE(history.focusedSecondsThisWeek(berlin(2025, 3, 12, 10)), expected);
  }

  // ---------------------------------------------------------------- streaks

  void streaks_data() {
    QTest::addColumn<QList<int>>("dayOffsets");  // days before today with time
    QTest::addColumn<QList<int>>("zeroOffsets");  // days stored with 0 seconds
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("best");
    QTest::newRow("yesterday and the day before") << QList<int>{1, 2} << QList<int>{} << 2 << 2;
    QTest::newRow("and today too") << QList<int>{0, 1, 2} << QList<int>{} << 3 << 3;
    QTest::newRow("only today") << QList<int>{0} << QList<int>{} << 1 << 1;
    // Neither today nor yesterday has time, so the current streak is 0, while the older run still
    // counts as the best.
    QTest::newRow("gap of two days") << QList<int>{2, 3} << QList<int>{} << 0 << 2;
    QTest::newRow("zero seconds break a streak") << QList<int>{2, 3} << QList<int>{1} << 0 << 2;
    // A day that is still running does not end a streak. With nothing today, counting starts from
    // yesterday.
    QTest::newRow("today at zero counts from yesterday") << QList<int>{1} << QList<int>{0} << 1 << 1;
    // Offset 8 is missing, which splits the days into runs of 3 and 2. Both ended too long ago to
    // be current.
    QTest::newRow("runs of 3 and 2") << QList<int>{11, 10, 9, 7, 6} << QList<int>{} << 0 << 3;
    QTest::newRow("current is the best") << QList<int>{0, 1, 2, 3, 10, 11} << QList<int>{} << 4 << 4;
  }
  void streaks() {
    QFETCH(QList<int>, dayOffsets);
    QFETCH(QList<int>, zeroOffsets);
    QFETCH(int, current);
    QFETCH(int, best);
    Fixture f;
    SecondsByKey daily;
    // Offsets are counted back from the fixture's clock, so the rows do not depend on the real
    // date.
    for (int offset : dayOffsets) daily.insert(key(f.today().addDays(-offset)), 60);
    for (int offset : zeroOffsets) daily.insert(key(f.today().addDays(-offset)), 0);
    History& history = f.make(daily);
    QCOMPARE(history.currentStreak(), current);
    QCOMPARE(history.bestStreak(), best);
  }

  void streakAcrossDaylightSavingDays() {
    Fixture f(berlin(2025, 10, 27, 0, 30));  // just after the 25-hour day
    // Both clock changes sit inside a run of three days. Going back 24 hours from midnight on 31
    // March gives 23:00 on the 29th, which would skip the 30th and break that run. The key that is
    // no date must not count as a day or disturb the runs.
    History& history = f.make({{"2025-03-29", 1}, {"2025-03-30", 1}, {"2025-03-31", 1},
                               {"2025-10-25", 1}, {"2025-10-26", 1}, {"2025-10-27", 1},
                               {"2025-10-23", 1}, {"not-a-day", 50}});
    QCOMPARE(history.currentStreak(), 3);
    QCOMPARE(history.bestStreak(), 3);
    // Fills the gap between the 23rd and the 25th. The run becomes 23 to 27 October, five days,
    // and both streaks must reflect the write at once.
    history.addFocusedTime(10, berlin(2025, 10, 24, 12));
    QCOMPARE(history.currentStreak(), 5);
    QCOMPARE(history.bestStreak(), 5);
  }

  // ---------------------------------------------------------------- goals

  void goals_data() {
    QTest::addColumn<QString>("goalKey");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("expected");
    const QString daily = FocusGoals::dailyGoalHoursKey;
    const QString weekly = FocusGoals::weeklyGoalHoursKey;
    // The default of 4 applies when no value is stored. Stored values are held between 1 and 12.
    QTest::newRow("daily absent") << daily << QVariant() << 4;
    QTest::newRow("daily 0") << daily << QVariant(qint64(0)) << 1;
    QTest::newRow("daily 20") << daily << QVariant(qint64(20)) << 12;
    QTest::newRow("daily 6") << daily << QVariant(qint64(6)) << 6;
    // Text that is no number gives the lower bound, not the default.
    QTest::newRow("daily unreadable") << daily << QVariant(QStringLiteral("six")) << 1;
    // The value must be limited before it is narrowed: the low 32 bits of 2^40 are zero, which
    // would end up as 1 instead of 12.
    QTest::newRow("daily huge") << daily << QVariant(qint64(1) << 40) << 12;
    // Weekly goals default to 10 and are held between 4 and 40.
    QTest::newRow("weekly absent") << weekly << QVariant() << 10;
    QTest::newRow("weekly 2") << weekly << QVariant(qint64(2)) << 4;
    QTest::newRow("weekly 99") << weekly << QVariant(qint64(99)) << 40;
    QTest::newRow("weekly negative") << weekly << QVariant(qint64(-3)) << 4;
    // The fraction is cut off; rounding would give 13.
    QTest::newRow("weekly real") << weekly << QVariant(12.8) << 12;
  }
  void goals() {
    QFETCH(QString, goalKey);
    QFETCH(QVariant, stored);
    QFETCH(int, expected);
    Fixture f;
    History& history = f.make();
    f.platform.defaults->set(goalKey, stored);  // read on every access
    QCOMPARE(goalKey == FocusGoals::dailyGoalHoursKey ? history.dailyGoalHours() : history.weeklyGoalHours(),
             expected);
  }

  void monthlyGoal_data() {
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QVariant>("weekly");
    QTest::addColumn<int>("expected");
    // The weekly goal is scaled by the length of the month: 10 * 31 / 7 = 44.3, giving 44.
    QTest::newRow("31 days, default") << berlin(2025, 3, 30, 12) << QVariant() << 44;
    QTest::newRow("28 days, default") << berlin(2025, 2, 10) << QVariant() << 40;
    QTest::newRow("29 days, default") << berlin(2024, 2, 10) << QVariant() << 41;
    QTest::newRow("30 days, 40 a week") << berlin(2025, 4, 1) << QVariant(qint64(40)) << 171;
    // 4 * 31 / 7 = 17.7 becomes 18, so the result is rounded to the nearest hour. The other rows
    // would also pass with truncation.
    QTest::newRow("31 days, 4 a week") << berlin(2025, 1, 31, 23, 59) << QVariant(qint64(4)) << 18;
  }
  void monthlyGoal() {
    QFETCH(QDateTime, date);
    QFETCH(QVariant, weekly);
    QFETCH(int, expected);
    Fixture f;
    History& history = f.make();
    f.platform.defaults->set(FocusGoals::weeklyGoalHoursKey, weekly);
    QCOMPARE(history.monthlyGoalHours(date), expected);
  }

  void dailyGoalProgress_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QVariant>("goal");
    QTest::addColumn<double>("expected");
    // The default goal of 4 hours is 14400 seconds, and 7200 is half of it.
    QTest::newRow("half of the default") << qint64(7200) << QVariant() << 0.5;
    // 20000 / 14400 is about 1.39, and progress stops at 1.0.
    QTest::newRow("over the default") << qint64(20000) << QVariant() << 1.0;
    QTest::newRow("a quarter of 2 hours") << qint64(1800) << QVariant(qint64(2)) << 0.25;
    QTest::newRow("nothing") << qint64(0) << QVariant() << 0.0;
  }
  void dailyGoalProgress() {
    QFETCH(qint64, seconds);
    QFETCH(QVariant, goal);
    QFETCH(double, expected);
    Fixture f;
    // The ten hours stored for the day before would push every row to 1.0 if they leaked into the
    // queried day.
    History& history = f.make({{"2025-03-12", seconds}, {"2025-03-11", 36000}});
    f.platform.defaults->set(FocusGoals::dailyGoalHoursKey, goal);
    QCOMPARE(history.dailyGoalProgress(berlin(2025, 3, 12, 23)), expected);
  }

  // ---------------------------------------------------------------- sessions today

  void completedSessionsToday() {
    Fixture f;  // 12 March 2025, 15:20
    // Builds a one-hour session with its times in UTC, so the manager has to convert them to
    // Berlin time to find the day.
    auto make = [](QDateTime start, bool completed) {
      History::CompletedSession s;
      s.id = QUuid::createUuid();
      s.startedAt = start.toUTC();
      s.endedAt = s.startedAt.addSecs(3600);
      s.blockedDomains = {};
      s.wasCompleted = completed;
      s.endReason = completed ? History::SessionEndReason::completed : History::SessionEndReason::userStopped;
      return s;
    };
    QList<History::CompletedSession> log{
        make(berlin(2025, 3, 12, 14), true),        // counts
        make(berlin(2025, 3, 12, 0, 0, 0), true),   // counts: first second of today
        make(berlin(2025, 3, 12, 9), false),        // stopped by the user
        make(berlin(2025, 3, 11, 23, 30), true),    // started yesterday, ended today
        make(berlin(2025, 3, 13, 0, 10), true),     // tomorrow
    };
    // Must come before make(), so that the log is already stored when the manager is constructed.
    SessionLogStore::save(log, *f.platform.defaults, History::completedSessionsKey, true);
    QCOMPARE(f.make().completedSessionsToday(), 2);
  }

  // ---------------------------------------------------------------- application breakdowns

  void appBreakdown_data() {
    QTest::addColumn<SecondsByKey>("record");
    QTest::addColumn<AppList>("expected");
    QTest::newRow("largest first") << SecondsByKey{{"com.a", 10}, {"com.b", 300}, {"com.c", 20}}
                                   << AppList{{"com.b", 300}, {"com.c", 20}, {"com.a", 10}};
    // Equal seconds are ordered by identifier with case taken into account: "B" sorts before "b",
    // so com.B comes ahead of com.b.
    QTest::newRow("ties by identifier") << SecondsByKey{{"org.zed", 60}, {"com.b", 60}, {"com.B", 60}, {"com.x", 90}}
                                        << AppList{{"com.x", 90}, {"com.B", 60}, {"com.b", 60}, {"org.zed", 60}};
    QTest::newRow("no record") << SecondsByKey{} << AppList{};
  }
  void appBreakdown() {
    QFETCH(SecondsByKey, record);
    QFETCH(AppList, expected);
    Fixture f;
    // For an empty record the key stays absent, so that row covers a day that was never written.
    if (!record.isEmpty()) f.storeApps(QDate(2025, 3, 7), record);
    // A large record on the next day shows that the breakdown stays within the requested day.
    f.storeApps(QDate(2025, 3, 8), {{"com.other", 5000}});
    History& history = f.make();
    QCOMPARE(history.getAppBreakdown(berlin(2025, 3, 7, 22)), expected);
  }

  void aggregateAppBreakdown() {
    Fixture f;
    f.storeApps(QDate(2025, 3, 6), {{"com.a", 1000}});  // before the range
    f.storeApps(QDate(2025, 3, 7), {{"com.a", 100}, {"com.b", 50}});
    f.storeApps(QDate(2025, 3, 9), {{"com.b", 100}, {"com.c", 150}});
    f.storeApps(QDate(2025, 3, 30), {{"com.c", 1}});
    f.storeApps(QDate(2025, 3, 31), {{"com.a", 999}});  // the range ends at its midnight
    // Raw bytes in place of a saved record, on a day inside the range. The sums below must come
    // out as if that day had no data.
    f.platform.defaults->set(History::appFocusHistoryKey("2025-03-20"), QByteArray("damaged"));
    History& history = f.make();
    // The range begins at 18:00 on the 7th, yet that day's whole record counts, since application
    // time is stored per day and not per hour.
    const DateInterval march{berlin(2025, 3, 7, 18), berlin(2025, 3, 31)};
    // com.c has 150 + 1, com.b has 50 + 100, and com.a has the 100 from the 7th.
    const AppList expected{{"com.c", 151}, {"com.b", 150}, {"com.a", 100}};
    // Repeating the query shows that totals do not build up between calls, and it yields the three
    // log lines checked next.
    for (int i = 0; i < 3; ++i) QCOMPARE(history.aggregateAppBreakdown(march), expected);
    // A damaged day reads as empty and is reported at each read.
    QCOMPARE(f.log.lines(), QStringList(3, QStringLiteral("Kelvo could not recover app focus history for "
                                                          "appFocusHistory_2025-03-20; writes are disabled for this "
                                                          "value.")));
    // Besides the log lines, the damaged key is listed by the manager, so a caller can find out
    // which values it no longer writes.
    QVERIFY(history.blockedAppHistoryKeys().contains(History::appFocusHistoryKey("2025-03-20")));
  }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because a Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestFocusHistoryQueries)
#include "tst_focushistoryqueries.moc"
