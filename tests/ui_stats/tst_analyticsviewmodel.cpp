// The statistics screen's model: goal steps (the screen's only writes), the
// range, and figures that follow every change of the history.
#include "support/TestSupport.h"
#include "platform/fake/NotificationRecorder.h"
#include "platform/fake/SystemLogCapture.h"
#include "session/FocusHistoryManager.h"
#include "stats/FocusGoals.h"
#include "ui/stats/KelvoAnalyticsViewModel.h"

#include <QSignalSpy>
#include <QTest>

using History = FocusHistoryManager;
using Model = KelvoAnalyticsViewModel;

namespace {

// Built from an IANA name, so it is invalid on a system without that zone's data. initTestCase
// stops the run then, before wrong dates fail the other tests.
const QTimeZone kNewYork("America/New_York");

// Takes New York wall time. Tests state hours as the screen shows them, and the zone supplies the
// offset.
QDateTime ny(int y, int mo, int d, int h = 0, int mi = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi), kNewYork);
}

// Member order is also lifetime order. The model holds raw pointers to the history and to the
// platform's parts, so it is declared last and destroyed first.
struct Fixture {
  TestSupport::FakePlatform platform;
  SystemLog::Capture log;
  // Held by pointer because construction has to wait for the constructor body, which first sets
  // the clock and the stored values.
  std::unique_ptr<History> history;
  std::unique_ptr<Model> model;

  explicit Fixture(const QVariantMap& stored = {}) {
    // 15:20 in New York is 20:20 UTC in February. The day is a Wednesday, so with weeks starting
    // on Sunday the current week began on 9 February.
    platform.clock->setNow(ny(2025, 2, 12, 15, 20).toUTC());  // a 28-day month
    // Stored values go in before the history and the model exist, so whatever either reads on
    // construction is already there.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) platform.defaults->set(it.key(), it.value());
    const Calendar calendar(kNewYork, Qt::Sunday);
    history = std::make_unique<History>(*platform.defaults, platform.center, *platform.clock, calendar);
    Model::Dependencies deps;
    deps.history = history.get();
    deps.defaults = platform.defaults.get();
    deps.center = &platform.center;
    deps.clock = platform.clock.get();
    // The same calendar the history got. With two different ones, the history's days and the
    // model's ranges could split at different hours.
    deps.calendar = [calendar] { return calendar; };
    // Pinned so that times such as "9:00 AM" don't depend on the machine's locale.
    deps.locale = [] { return QLocale(QLocale::English, QLocale::UnitedStates); };
    model = std::make_unique<Model>(deps);
  }
  QVariantMap card(int i) const { return model->statCards().at(i).toMap(); }
  QVariantMap goalRow(int i) const { return model->goalRows().at(i).toMap(); }
  // Reads the raw store, past the model's clamping, so a test can tell the value shown from the
  // value kept.
  std::optional<qint64> stored(const QString& key) const { return platform.defaults->integer(key); }
};

}  // namespace

class TestAnalyticsViewModel : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY2(kNewYork.isValid(), "tzdata is needed"); }

  void emptyHistoryWithDefaultGoals() {
    Fixture f;
    QCOMPARE(f.model->range(), 0);
    QCOMPARE(f.model->rangeLabels(), QStringList({"Today", "This Week", "This Month"}));
    QCOMPARE(f.card(0), QVariantMap({{"title", "Focused"}, {"value", "0m"}, {"detail", "of 4h goal"}, {"icon", "timer"}}));
    QCOMPARE(f.card(1), QVariantMap({{"title", "Sessions"}, {"value", "0"}, {"detail", "0 completed"},
                                     {"icon", "checkmark.circle"}}));
    QCOMPARE(f.card(2), QVariantMap({{"title", "Day streak"}, {"value", "0"}, {"detail", "Best 0 days"},
                                     {"icon", "flame"}}));
    QCOMPARE(f.goalRow(0).value("valueText"), "4h");
    QCOMPARE(f.goalRow(0).value("progressText"), "0m of 4h");
    QCOMPARE(f.goalRow(1).value("valueText"), "10h");
    // Both defaults, 4h and 10h, lie strictly inside their bounds, so a step either way is open.
    for (int i = 0; i < 2; ++i) {
      QVERIFY(f.goalRow(i).value("canDecrease").toBool());
      QVERIFY(f.goalRow(i).value("canIncrease").toBool());
    }
    // Today is split into one bucket per hour, and the buckets are there even with no focus
    // recorded.
    QCOMPARE(f.model->buckets().size(), 24);
    QVERIFY(f.model->appItems().isEmpty());
    QVERIFY(f.model->appsFooterText().isEmpty());
    QCOMPARE(f.model->appsRangeTitle(), "Today");
    QVERIFY(f.model->recentSessions().isEmpty());
  }

  // A stored goal out of bounds shows clamped; a step past a bound writes and posts nothing.
  void goalBounds_data() {
    // blockedStep is the direction the bound refuses. afterOtherStep is what one step the other
    // way stores, counted from the clamped value: 99 shows as 12, so a step down stores 11, not
    // 98.
    QTest::addColumn<QString>("key");
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("blockedStep");
    QTest::addColumn<qint64>("afterOtherStep");
    QTest::newRow("daily 0") << FocusGoals::dailyGoalHoursKey << qint64(0) << 1 << -1 << qint64(2);
    QTest::newRow("daily 99") << FocusGoals::dailyGoalHoursKey << qint64(99) << 12 << +1 << qint64(11);
    // This one sits exactly on the bound: nothing is clamped, yet the step down must still be
    // refused.
    QTest::newRow("weekly 4") << FocusGoals::weeklyGoalHoursKey << qint64(4) << 4 << -1 << qint64(5);
    QTest::newRow("weekly 400") << FocusGoals::weeklyGoalHoursKey << qint64(400) << 40 << +1 << qint64(39);
  }
  void goalBounds() {
    QFETCH(QString, key);
    QFETCH(qint64, stored);
    QFETCH(int, shown);
    QFETCH(int, blockedStep);
    QFETCH(qint64, afterOtherStep);
    Fixture f({{key, stored}});
    const bool daily = key == FocusGoals::dailyGoalHoursKey;
    const int row = daily ? 0 : 1;
    auto step = [&](int by) { daily ? f.model->adjustDailyGoal(by) : f.model->adjustWeeklyGoal(by); };
    QCOMPARE(daily ? f.model->dailyGoalHours() : f.model->weeklyGoalHours(), shown);
    QCOMPARE(f.goalRow(row).value(blockedStep < 0 ? "canDecrease" : "canIncrease").toBool(), false);

    // Both observers start after the fixture is built, so they count only what the steps cause.
    NotificationRecorder recorder(f.platform.center, {Notifications::focusHistoryDidChange});
    QSignalSpy goals(f.model.get(), &Model::goalsChanged);
    step(blockedStep);
    QCOMPARE(recorder.received.size(), 0);
    QCOMPARE(goals.size(), 0);
    // The refused step leaves even an out-of-range value as it was: 99 stays 99 in the store and
    // is not rewritten as 12.
    QCOMPARE(f.stored(key), stored);

    step(-blockedStep);
    QCOMPARE(f.stored(key), afterOtherStep);
    QCOMPARE(recorder.received.size(), 1);
    // The model also listens to the notification that its own step posts, and the two together
    // must still give a single signal.
    QCOMPARE(goals.size(), 1);
    QCOMPARE(f.goalRow(row).value("valueText"), QStringLiteral("%1h").arg(afterOtherStep));
  }

  // The goal line follows a step at once: Today and This Week from the state,
  // This Month from the weekly goal the step just stored.
  void goalLineFollowsSteps() {
    Fixture f;
    f.model->adjustDailyGoal(+1);
    QCOMPARE(f.card(0).value("detail"), "of 5h goal");
    // The history has to agree with the model, so the step can't live in the model alone.
    QCOMPARE(f.history->dailyGoalHours(), 5);
    f.model->setRange(1);
    f.model->adjustWeeklyGoal(+1);
    QCOMPARE(f.card(0).value("detail"), "of 11h goal");
    f.model->setRange(2);
    QCOMPARE(f.card(0).value("detail"), "of 44h goal");  // 28 × 11 / 7
    // A step may be larger than one: 11 - 7 lands exactly on the weekly minimum of 4, and the
    // month's goal becomes 28 × 4 / 7 = 16.
    f.model->adjustWeeklyGoal(-7);
    QCOMPARE(f.stored(FocusGoals::weeklyGoalHoursKey), 4);
    QCOMPARE(f.card(0).value("detail"), "of 16h goal");
  }

  void goalsFollowTheStore() {
    Fixture f;
    QSignalSpy goals(f.model.get(), &Model::goalsChanged);
    // Writes behind the model's back. The model picks the value up on the notification and
    // compares it with what it had, which is why the second post stays silent.
    f.platform.defaults->set(FocusGoals::dailyGoalHoursKey, qint64(7));
    f.platform.center.post(Notifications::focusHistoryDidChange);
    QCOMPARE(f.model->dailyGoalHours(), 7);
    QCOMPARE(goals.size(), 1);
    f.platform.center.post(Notifications::focusHistoryDidChange);  // unchanged: no signal
    QCOMPARE(goals.size(), 1);
  }

  void choosingTheSameRangeChangesNothing() {
    Fixture f;
    QSignalSpy range(f.model.get(), &Model::rangeChanged);
    QSignalSpy figures(f.model.get(), &Model::figuresChanged);
    f.model->setRange(0);
    // 7 is no index in rangeLabels, which has three entries. It is ignored just like the current
    // range, with no signal.
    f.model->setRange(7);
    QCOMPARE(range.size(), 0);
    QCOMPARE(figures.size(), 0);
    f.model->setRange(2);
    QCOMPARE(range.size(), 1);
    QCOMPARE(f.model->appsRangeTitle(), "This month");
    // One bucket per day of February 2025.
    QCOMPARE(f.model->buckets().size(), 28);
  }

  // Recording focus re-renders every figure; the streak card ignores the range.
  void figuresFollowTheHistory() {
    Fixture f;
    QSignalSpy figures(f.model.get(), &Model::figuresChanged);
    f.history->addFocusedTime(5400, ny(2025, 2, 12, 9, 0));
    // Ten minutes on the day before. They make the streak two days long and count for the week,
    // but not for Today.
    f.history->addFocusedTime(600, ny(2025, 2, 11, 9, 0));
    // App time is a separate record. It feeds the app list and must not add to the focused total,
    // which stays at 1h 30m.
    f.history->addAppFocusTime("org.gnome.TextEditor", 5400, ny(2025, 2, 12, 9, 0));
    History::CompletedSession s;
    s.id = QUuid::createUuid();
    s.startedAt = ny(2025, 2, 12, 9, 0);
    s.durationSeconds = 5400;
    s.blockedApps = {"Mail"};
    s.wasCompleted = true;
    f.history->logCompletedSession(s);
    // Four records went in, so at least four signals are due; one record may cause more than one.
    QVERIFY(figures.size() >= 4);

    QCOMPARE(f.card(0).value("value"), "1h 30m");
    QCOMPARE(f.card(1).value("detail"), "1 completed");
    QCOMPARE(f.card(2).value("value"), "2");
    QCOMPARE(f.card(2).value("detail"), "Best 2 days");
    QCOMPARE(f.goalRow(0).value("progressText"), "1h 30m of 4h");

    // Bucket 9 covers 9:00 to 10:00 and takes the full 5400 seconds by start time, though 90
    // minutes run past the hour. As the tallest bar it has height 1.0.
    const QVariantMap bucket = f.model->buckets().at(9).toMap();
    QCOMPARE(bucket.value("seconds").toLongLong(), 5400);
    QCOMPARE(bucket.value("heightFraction").toDouble(), 1.0);
    QCOMPARE(bucket.value("tooltip"), "1h 30m");
    // The clock stands at 15:20, so the current bucket is 15, not the one with the focus time.
    QCOMPARE(f.model->buckets().at(15).toMap().value("isCurrent"), true);

    const QVariantMap app = f.model->appItems().at(0).toMap();
    QCOMPARE(app.value("displayName"), "Texteditor");  // neither running nor installed here
    QCOMPARE(app.value("shareText"), "100%");
    QCOMPARE(app.value("hasIcon"), false);
    QCOMPARE(f.model->appsFooterText(), "1h 30m \u00B7 1 app");

    QString detail = f.model->recentSessions().at(0).toMap().value("detailText").toString();
    // Some locale data puts a narrow no-break space before AM, some a plain one. Replacing it lets
    // the comparison hold for both.
    detail.replace(QChar(0x202F), u' ');
    QCOMPARE(detail, "Mail \u00B7 Today, 9:00 AM");
    QCOMPARE(f.model->recentSessions().at(0).toMap().value("badgeText"), "Done");

    f.model->setRange(1);
    QCOMPARE(f.card(2).value("value"), "2");
    // 5400 + 600 = 6000 seconds: 11 and 12 February fall in the same week.
    QCOMPARE(f.card(0).value("value"), "1h 40m");
  }
};

// Runs with a QCoreApplication only, so these tests need no display.
QTEST_GUILESS_MAIN(TestAnalyticsViewModel)
#include "tst_analyticsviewmodel.moc"
