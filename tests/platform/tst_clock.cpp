/*
 * Drives timers and wall time through a clock that moves only when told to, then checks the live
 * clock against a real event loop. Callbacks write to a local log or counter, and advance() runs
 * those that fall due, so firing times can be compared exactly without waiting. Each test builds
 * its own clock and shares nothing. The handles from every() and after() must stay in scope, since
 * destroying one cancels its timer.
 */
#include "platform/Clock.h"
#include "platform/fake/ManualClock.h"
#include "platform/linux/LiveClock.h"

#include <QTest>

class TestClock : public QObject {
  Q_OBJECT
 private slots:
  void repeatingAndOneShotFireInOrder() {
    ManualClock clock;
    QStringList log;
    const QDateTime start = clock.now();
    Timer tick = clock.every(1.0, [&] { log << QStringLiteral("tick@%1").arg(clock.uptime() - 1000.0); });
    Timer once = clock.after(2.5, [&] { log << QStringLiteral("once@%1").arg(clock.uptime() - 1000.0); });
    clock.advance(3.0);
    QCOMPARE(log, (QStringList{"tick@1", "tick@2", "once@2.5", "tick@3"}));
    QCOMPARE(start.msecsTo(clock.now()), 3000);
    QVERIFY(!once->isActive());
    QVERIFY(tick->isActive());
  }

  void sameDueTimeFiresInSchedulingOrder() {
    ManualClock clock;
    QStringList log;
    Timer b = clock.after(1.0, [&] { log << "b"; });
    Timer a = clock.after(1.0, [&] { log << "a"; });
    clock.post([&] { log << "posted"; });
    clock.advance(1.0);
    QCOMPARE(log, (QStringList{"posted", "b", "a"}));
  }

  void cancellingFromInsideACallbackStopsTheTimer() {
    ManualClock clock;
    int fired = 0;
    Timer t;
    t = clock.every(1.0, [&] {
      if (++fired == 2) t.reset();  // destroys its own handle
    });
    clock.advance(10);
    QCOMPARE(fired, 2);
    QCOMPARE(clock.pendingTimerCount(), 0);
  }

  void destroyedHandleNeverFires() {
    ManualClock clock;
    bool fired = false;
    { Timer t = clock.after(1, [&] { fired = true; }); }
    clock.advance(5);
    QVERIFY(!fired);
  }

  void timerScheduledDuringAdvanceFiresWithinTheSameAdvance() {
    ManualClock clock;
    QList<double> at;
    Timer inner;
    // The inner handle lives outside the callback, or it would be destroyed, and its timer
    // cancelled, as the callback returns. It falls due at 1 + 0.5 = 1.5, inside the advance to 2.
    Timer outer = clock.after(1, [&] { inner = clock.after(0.5, [&] { at << clock.uptime() - 1000; }); });
    clock.advance(2);
    QCOMPARE(at, (QList<double>{1.5}));
  }

  void sleepMovesWallClockOnly() {
    ManualClock clock;
    int fired = 0;
    Timer t = clock.every(1, [&] { ++fired; });
    const double up = clock.uptime();
    const QDateTime wall = clock.now();
    clock.sleep(3600);
    QCOMPARE(fired, 0);
    QCOMPARE(clock.uptime(), up);
    QCOMPARE(wall.secsTo(clock.now()), 3600);
  }

  void liveTimerFiresOnTheEventLoop() {
    LiveClock clock;
    int fired = 0;
    Timer t = clock.after(0, [&] { ++fired; });
    QTRY_COMPARE(fired, 1);
    QVERIFY(!t->isActive());
    QVERIFY(clock.uptime() > 0);
  }
};

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
