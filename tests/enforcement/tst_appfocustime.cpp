#include "enforcement/AppFocusTime.h"
#include "platform/Clock.h"
#include "platform/fake/ManualClock.h"

#include <QTest>

namespace {

const QDateTime kMidnight(QDate(2026, 3, 3), QTime(0, 0), QTimeZone(QByteArrayLiteral("Europe/Berlin")));

struct Write {
  QString bundleID;
  qint64 seconds;
  QDateTime day;
  bool operator==(const Write&) const = default;
};

struct Fixture {
  ManualClock clock;
  QList<Write> writes;
  AppFocusTimeTracker tracker;

  explicit Fixture(double secondsBeforeMidnight)
      : clock(kMidnight.addMSecs(-qint64(secondsBeforeMidnight * 1000)).toUTC()),
        tracker(clock, [] { return Calendar(QTimeZone(QByteArrayLiteral("Europe/Berlin"))); },
                [this](const QString& id, qint64 s, const QDateTime& day) { writes.append({id, s, day}); }) {}

  // The app stays in front for `seconds`, seen on every 0.25 s poll.
  void keepInFront(const QString& id, double seconds) {
    tracker.trackAppSwitch(id);
    double t = 0;
    while (t + 0.25 <= seconds + 1e-9) {
      clock.advance(0.25);
      tracker.trackAppSwitch(id);
      t += 0.25;
    }
    clock.advance(seconds - t);
  }
};

QDateTime dayBefore() { return kMidnight.addDays(-1); }

}  // namespace

Q_DECLARE_METATYPE(QList<Write>)

class TestAppFocusTime : public QObject {
  Q_OBJECT

 private slots:
  void splitByDayAndRoundedDownPerDay_data() {
    QTest::addColumn<double>("beforeMidnight");
    QTest::addColumn<double>("inFront");
    QTest::addColumn<QList<Write>>("expected");
    const QString a = QStringLiteral("org.example.Editor");
    QTest::newRow("0.9 s writes nothing") << 10.0 << 0.9 << QList<Write>{};
    QTest::newRow("3.7 s within one day") << 10.0 << 3.7 << QList<Write>{{a, 3, dayBefore()}};
    QTest::newRow("2.6 s across midnight, 1.3 s each side")
        << 1.3 << 2.6 << QList<Write>{{a, 1, dayBefore()}, {a, 1, kMidnight}};
    QTest::newRow("0.8 s each side writes nothing") << 0.8 << 1.6 << QList<Write>{};
    QTest::newRow("ends at midnight") << 2.0 << 2.0 << QList<Write>{{a, 2, dayBefore()}};
  }
  void splitByDayAndRoundedDownPerDay() {
    QFETCH(double, beforeMidnight);
    QFETCH(double, inFront);
    QFETCH(QList<Write>, expected);
    Fixture f(beforeMidnight);
    f.keepInFront(QStringLiteral("org.example.Editor"), inFront);
    f.tracker.flushCurrentAppTime();
    QCOMPARE(f.writes, expected);
    for (const Write& w : f.writes) QCOMPARE(w.day, w.day.toTimeZone(kMidnight.timeZone()));
    QVERIFY(!f.tracker.currentAppBundleID());
    QCOMPARE(f.tracker.currentAppAccumulatedTime(), 0.0);
  }

  void stallsLongerThanOneAndAHalfSecondsAreLost_data() {
    QTest::addColumn<double>("stall");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("1.4 s counted") << 1.4 << qint64(3);
    QTest::newRow("1.5 s counted") << 1.5 << qint64(3);
    QTest::newRow("1.6 s lost") << 1.6 << qint64(2);
    QTest::newRow("an hour lost") << 3600.0 << qint64(2);
  }
  void stallsLongerThanOneAndAHalfSecondsAreLost() {
    QFETCH(double, stall);
    QFETCH(qint64, expected);
    Fixture f(7200);
    const QString id = QStringLiteral("org.example.Editor");
    f.keepInFront(id, 1.0);
    f.clock.advance(stall);
    f.tracker.trackAppSwitch(id);
    f.keepInFront(id, 1.0);
    f.tracker.flushCurrentAppTime();
    QCOMPARE(f.writes.size(), 1);
    QCOMPARE(f.writes.first().seconds, expected);
  }

  void wallClockJumpsDoNotCount() {
    Fixture f(7200);
    const QString id = QStringLiteral("org.example.Editor");
    f.keepInFront(id, 1.0);
    // The wall clock moves on while the uptime stands (sleep, a clock change).
    f.clock.sleep(3600);
    f.keepInFront(id, 1.0);
    f.tracker.flushCurrentAppTime();
    QCOMPARE(f.writes.size(), 1);
    QCOMPARE(f.writes.first().seconds, 2);
  }

  void switchingWritesThePreviousApplicationAtOnce() {
    Fixture f(7200);
    f.keepInFront(QStringLiteral("org.example.Editor"), 2.0);
    QVERIFY(f.writes.isEmpty());
    f.keepInFront(QStringLiteral("org.example.Mail"), 1.5);
    QCOMPARE(f.writes, (QList<Write>{{QStringLiteral("org.example.Editor"), 2, dayBefore()}}));
    f.tracker.flushCurrentAppTime();
    QCOMPARE(f.writes.size(), 2);
    QCOMPARE(f.writes.last().bundleID, QStringLiteral("org.example.Mail"));
    QCOMPARE(f.writes.last().seconds, 1);
  }

  void flushWithNothingTimedWritesNothing() {
    Fixture f(7200);
    f.tracker.flushCurrentAppTime();
    f.clock.advance(5);
    f.tracker.recordCurrentAppObservation(f.clock.uptime(), f.clock.now());
    f.tracker.flushCurrentAppTime();
    QVERIFY(f.writes.isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestAppFocusTime)
#include "tst_appfocustime.moc"
