// The session clock on the live timers, in real time (about 4 s, the one test
// that does not run on the manual clock): a 3 s session started at several
// phases of the second reports each second once and completes on time.
#include "platform/Clock.h"
#include "platform/linux/LiveClock.h"
#include "session/TimerManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QTest>
#include <memory>

class LiveClockTest : public QObject {
  Q_OBJECT
 private slots:
  void threeSecondSessionAtEveryPhase() {
    LiveClock clock;
    struct Run {
      std::unique_ptr<TimerManager> timer;
      QList<QPair<qint64, qint64>> reports;
      QElapsedTimer since;
      qint64 completedAfterMs = -1;
      qint64 completedElapsed = -1;
    };
    const QList<int> phasesMs{0, 130, 250, 500, 740, 990};
    std::vector<std::unique_ptr<Run>> runs;
    std::vector<Timer> starters;
    for (int phase : phasesMs) {
      auto run = std::make_unique<Run>();
      Run* r = run.get();
      r->timer = std::make_unique<TimerManager>(clock);
      r->timer->onTick = [r](qint64 remaining, qint64 elapsed, qint64) { r->reports.append({remaining, elapsed}); };
      r->timer->onCompleted = [r](qint64 elapsed) {
        r->completedAfterMs = r->since.elapsed();
        r->completedElapsed = elapsed;
      };
      starters.push_back(clock.after(phase / 1000.0, [r] {
        r->since.start();
        r->timer->start(3);
      }));
      runs.push_back(std::move(run));
    }
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(runs.begin(), runs.end(), [](const auto& r) { return r->completedAfterMs >= 0; }),
                             8000);
    const QList<QPair<qint64, qint64>> expected{{3, 0}, {2, 1}, {1, 2}, {0, 3}};
    for (size_t i = 0; i < runs.size(); ++i) {
      const Run& r = *runs[i];
      const QByteArray phase = QByteArray::number(phasesMs[int(i)]) + " ms";
      QVERIFY2(r.reports == expected, phase.constData());
      QCOMPARE(r.completedElapsed, 3);
      QVERIFY2(r.completedAfterMs >= 3000 && r.completedAfterMs < 3200,
               (phase + ": completed after " + QByteArray::number(r.completedAfterMs) + " ms").constData());
    }
  }
};

QTEST_GUILESS_MAIN(LiveClockTest)
#include "tst_liveclock.moc"
