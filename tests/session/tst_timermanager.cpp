// Virtual-time tests of the session clock.
#include "session/TimerManager.h"

#include "support/TestSupport.h"
#include "platform/Workspace.h"
#include "platform/fake/ManualClock.h"

#include <QTest>

namespace {

struct Report {
  qint64 remaining, elapsed, observed;
  bool operator==(const Report&) const = default;
};

// A clock whose timers never fire on their own: the test calls tick() itself
// after moving time by odd amounts.
class HeldTimersClock : public ManualClock {
 public:
  Timer schedule(double, bool repeats, std::function<void()> fire, double tolerance) override {
    return ManualClock::schedule(1e9, repeats, std::move(fire), tolerance);
  }
};

struct Fixture {
  explicit Fixture(ManualClock& clock, NotificationCenter* events = nullptr) : timer(clock, events) {
    timer.onTick = [this](qint64 r, qint64 e, qint64 o) { reports.append({r, e, o}); };
    timer.onCompleted = [this](qint64 e) { completions.append(e); };
  }
  qint64 observedTotal() const {
    qint64 sum = 0;
    for (const auto& r : reports) sum += r.observed;
    return sum;
  }
  TimerManager timer;
  QList<Report> reports;
  QList<qint64> completions;
};

}  // namespace

Q_DECLARE_METATYPE(Report)

QT_BEGIN_NAMESPACE
namespace QTest {
template <>
char* toString(const Report& r) {
  return qstrdup(QByteArray("(" + QByteArray::number(r.remaining) + ", " + QByteArray::number(r.elapsed) + ", " +
                            QByteArray::number(r.observed) + ")")
                     .constData());
}
}  // namespace QTest
QT_END_NAMESPACE

class TimerManagerTest : public QObject {
  Q_OBJECT

 private slots:
  void threeSecondSessionTicksThenCompletesOnce() {
    ManualClock clock;
    Fixture f(clock);
    f.timer.start(3);
    clock.advance(5);
    const QList<Report> expected{{3, 0, 0}, {2, 1, 1}, {1, 2, 1}, {0, 3, 1}};
    QCOMPARE(f.reports, expected);
    QCOMPARE(f.completions, QList<qint64>{3});
    QVERIFY(!f.timer.isRunning());
    QCOMPARE(clock.pendingTimerCount(), 0);
  }

  void runsOnARepeatingOneSecondTimerWithATenthOfASecondTolerance() {
    struct RecordingClock : ManualClock {
      Timer schedule(double seconds, bool repeats, std::function<void()> fire, double tolerance) override {
        armed.append({seconds, repeats ? 1.0 : 0.0, tolerance});
        return ManualClock::schedule(seconds, repeats, std::move(fire), tolerance);
      }
      QList<QList<double>> armed;
    } clock;
    Fixture f(clock);
    f.timer.start(60);
    QCOMPARE(clock.armed, (QList<QList<double>>{{1.0, 1.0, 0.1}}));
  }

  void lateCompletionTickReportsThePlannedLength() {
    ManualClock clock;
    Fixture f(clock);
    f.timer.start(3);
    clock.advance(2);
    clock.sleep(1.6);  // the next tick lands 4.6 s after the start
    clock.advance(1);
    QCOMPARE(f.reports.last(), (Report{0, 3, 1}));
    QCOMPARE(f.completions, QList<qint64>{3});
  }

  void zeroAndNegativeDurationsRunWithoutLimit_data() {
    QTest::addColumn<double>("duration");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("negative") << -5.0;
    QTest::newRow("nan") << std::nan("");
  }
  void zeroAndNegativeDurationsRunWithoutLimit() {
    QFETCH(double, duration);
    ManualClock clock;
    Fixture f(clock);
    f.timer.start(duration);
    clock.advance(7200);
    QVERIFY(f.completions.isEmpty());
    QVERIFY(f.timer.isRunning());
    QCOMPARE(f.reports.last(), (Report{0, 7200, 1}));
    for (const auto& r : f.reports) QCOMPARE(r.remaining, 0);
  }

  void observationGaps_data() {
    QTest::addColumn<QList<double>>("gaps");
    QTest::addColumn<QList<qint64>>("observed");
    QTest::newRow("one second") << QList<double>{1.0, 1.0} << QList<qint64>{1, 1};
    QTest::newRow("2.5 s rounds up") << QList<double>{2.5} << QList<qint64>{3};
    QTest::newRow("half rounds away from zero") << QList<double>{0.5} << QList<qint64>{1};
    QTest::newRow("2.6 s is not counted at all") << QList<double>{2.6, 1.0} << QList<qint64>{0, 1};
    // The mark moves on a short step, so two 0.4 s steps never add up to a second.
    QTest::newRow("0.4 s steps are lost") << QList<double>{0.4, 0.4} << QList<qint64>{0, 0};
  }
  void observationGaps() {
    QFETCH(QList<double>, gaps);
    QFETCH(QList<qint64>, observed);
    HeldTimersClock clock;
    Fixture f(clock);
    f.timer.start(0);
    QList<qint64> got;
    for (double gap : gaps) {
      clock.advance(gap);
      f.timer.tick();
      got.append(f.reports.last().observed);
    }
    QCOMPARE(got, observed);
  }

  void pauseAcrossALongGapCountsNothingOfIt() {
    ManualClock clock;
    Fixture f(clock);
    f.timer.start(7200);
    clock.advance(10.7);
    f.timer.pause();
    QCOMPARE(f.reports.last().elapsed, 10);
    QVERIFY(f.timer.isPaused());
    QCOMPARE(clock.pendingTimerCount(), 0);
    const qint64 observedBefore = f.observedTotal();
    clock.advance(3600);
    clock.sleep(3600);
    f.timer.resume();
    QCOMPARE(f.reports.last(), (Report{7200 - 10, 10, 0}));
    clock.advance(1);
    QCOMPARE(f.reports.last(), (Report{7200 - 11, 11, 1}));
    QCOMPARE(f.observedTotal(), observedBefore + 1);
  }

  void pauseAndResumeInTheWrongConditionDoNothing() {
    ManualClock clock;
    Fixture f(clock);
    f.timer.pause();
    f.timer.resume();
    QVERIFY(f.reports.isEmpty());
    f.timer.start(60);
    f.timer.resume();
    QCOMPARE(f.reports.size(), 1);
    f.timer.pause();
    f.timer.pause();
    QCOMPARE(f.reports.size(), 2);
  }

  void sleepLongerThanTheRemainderCompletesOnWakeWithoutFocusedTime() {
    ManualClock clock;
    NotificationCenter events;
    Fixture f(clock, &events);
    f.timer.start(20 * 60);
    clock.advance(10 * 60 + 0.5);
    const qint64 observedBeforeSleep = f.observedTotal();
    events.post(WorkspaceNotifications::willSleep);
    QCOMPARE(f.reports.last().observed, 1);  // the half second before the sleep
    clock.sleep(20 * 60);
    events.post(WorkspaceNotifications::didWake);
    QCOMPARE(f.completions, QList<qint64>{20 * 60});
    QCOMPARE(f.reports.last(), (Report{0, 20 * 60, 0}));
    QCOMPARE(f.observedTotal(), observedBeforeSleep + 1);
  }

  void sleepWhilePausedIsIgnored() {
    ManualClock clock;
    Fixture f(clock);
    f.timer.start(60);
    f.timer.pause();
    const auto before = f.reports.size();
    f.timer.systemWillSleep();
    f.timer.systemDidWake();
    QCOMPARE(f.reports.size(), before);
    QVERIFY(!f.timer.isRunning());
  }

  void pausedBetweenSleepAndWakeCountsAgainAfterTheResume() {
    ManualClock clock;
    Fixture f(clock);
    f.timer.start(600);
    clock.advance(5);
    f.timer.systemWillSleep();
    f.timer.pause();
    clock.sleep(60);
    f.timer.systemDidWake();
    f.timer.resume();
    clock.advance(1);
    QCOMPARE(f.reports.last(), (Report{600 - 6, 6, 1}));
  }

  void shortSleepKeepsRunningAndCountsWallTime() {
    ManualClock clock;
    Fixture f(clock);
    f.timer.start(600);
    clock.advance(5);
    f.timer.systemWillSleep();
    clock.sleep(60);
    f.timer.systemDidWake();
    QCOMPARE(f.reports.last(), (Report{600 - 65, 65, 0}));
    clock.advance(1);
    QCOMPARE(f.reports.last(), (Report{600 - 66, 66, 1}));
    QVERIFY(f.completions.isEmpty());
  }

  void restartFromATickReportArmsOnlyTheNewRun() {
    ManualClock clock;
    Fixture f(clock);
    bool restarted = false;
    f.timer.onTick = [&](qint64 r, qint64 e, qint64 o) {
      f.reports.append({r, e, o});
      if (!restarted) {
        restarted = true;
        f.timer.start(5);  // re-entrant: a new run from inside the first report
      }
    };
    f.timer.start(100);
    QCOMPARE(clock.pendingTimerCount(), 1);
    clock.advance(10);
    QCOMPARE(f.completions, QList<qint64>{5});
    // Exactly one tick per second of the new run: the old run armed nothing.
    QCOMPARE(f.reports.size(), 2 + 5);
  }

  void completionReplacedDuringItsReportIsNotReported() {
    ManualClock clock;
    Fixture f(clock);
    f.timer.onTick = [&](qint64 r, qint64 e, qint64 o) {
      f.reports.append({r, e, o});
      if (r == 0 && e == 2 && f.timer.totalDuration() == 2) f.timer.start(30);
    };
    f.timer.start(2);
    clock.advance(2);
    QVERIFY(f.completions.isEmpty());
    QVERIFY(f.timer.isRunning());
    QCOMPARE(f.timer.totalDuration(), 30.0);
  }

  void stopFromTheCompletionTickSuppressesCompletion() {
    ManualClock clock;
    Fixture f(clock);
    f.timer.onTick = [&](qint64 r, qint64 e, qint64 o) {
      f.reports.append({r, e, o});
      if (r == 0 && e == 2) f.timer.stop();
    };
    f.timer.start(2);
    clock.advance(3);
    QVERIFY(f.completions.isEmpty());
    QCOMPARE(f.reports.last(), (Report{0, 0, 0}));
  }

  void stopReportsZerosAndLeavesNoTimer() {
    ManualClock clock;
    Fixture f(clock);
    f.timer.start(60);
    clock.advance(3);
    f.timer.stop();
    QCOMPARE(f.reports.last(), (Report{0, 0, 0}));
    QCOMPARE(clock.pendingTimerCount(), 0);
    f.timer.tick();  // a late report after the stop
    QCOMPARE(f.reports.last(), (Report{0, 0, 0}));
    QCOMPARE(f.reports.size(), 5);
  }

  void scheduledDeadlineOverridesThePlannedLength() {
    ManualClock clock;
    Fixture f(clock);
    f.timer.start(0);
    clock.advance(5 * 60);
    f.timer.setScheduledDeadline(clock.now().addSecs(30 * 60));
    QCOMPARE(f.reports.last(), (Report{1800, 300, 0}));
    QCOMPARE(f.timer.totalDuration(), 35 * 60.0);
    f.timer.setScheduledDeadline(clock.now().addSecs(20 * 60));
    QCOMPARE(f.reports.last().remaining, 1200);
    QCOMPARE(f.timer.totalDuration(), 25 * 60.0);
    clock.advance(20 * 60);
    QCOMPARE(f.completions, QList<qint64>{25 * 60});
  }

  void resumeAfterThePassedDeadlineCompletesAtOnce() {
    ManualClock clock;
    Fixture f(clock);
    f.timer.start(0);
    f.timer.setScheduledDeadline(clock.now().addSecs(60));
    clock.advance(10);
    f.timer.pause();
    clock.advance(120);
    f.timer.resume();
    QCOMPARE(f.completions, QList<qint64>{10});
    QCOMPARE(f.reports.last(), (Report{0, 10, 0}));
    QVERIFY(!f.timer.isRunning());
    QCOMPARE(clock.pendingTimerCount(), 0);
  }

  void restore_data() {
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<Report>("first");
    QTest::addColumn<bool>("running");
    QTest::newRow("running") << 600.0 << 100.0 << false << Report{500, 100, 0} << true;
    QTest::newRow("paused") << 600.0 << 100.0 << true << Report{500, 100, 0} << false;
    QTest::newRow("elapsed past the end") << 600.0 << 900.0 << false << Report{0, 600, 0} << true;
    QTest::newRow("negative values") << -1.0 << -7.0 << false << Report{0, 0, 0} << true;
  }
  void restore() {
    QFETCH(double, duration);
    QFETCH(double, elapsed);
    QFETCH(bool, paused);
    QFETCH(Report, first);
    QFETCH(bool, running);
    ManualClock clock;
    Fixture f(clock);
    f.timer.restore(duration, elapsed, paused);
    QCOMPARE(f.reports.last(), first);
    QCOMPARE(f.timer.isRunning(), running);
    QCOMPARE(f.timer.isPaused(), paused);
  }

  void restoredRunAtItsEndCompletesAtTheFirstTick() {
    ManualClock clock;
    Fixture f(clock);
    f.timer.restore(600, 600, false);
    QVERIFY(f.completions.isEmpty());
    clock.advance(1);
    QCOMPARE(f.completions, QList<qint64>{600});
  }
};


QTEST_GUILESS_MAIN(TimerManagerTest)
#include "tst_timermanager.moc"
