// The "Today" card's texts from the focus history's figures, and its refresh
// on the history's change notification.
#include "platform/NotificationCenter.h"
#include "ui/home/HomeTodaySummaryModel.h"

#include <QSignalSpy>
#include <QTest>

using Figures = HomeTodaySummaryModel::Figures;
using Metric = HomeTodaySummaryModel::Metric;
// Lets QTest store a Figures in its data table, where each value travels as a QVariant; the
// metrics table below has such a column.
Q_DECLARE_METATYPE(HomeTodaySummaryModel::Figures)

class TodaySummaryTest : public QObject {
  Q_OBJECT

 private slots:
  // Seconds are dropped, never rounded, and a negative total reads as zero. 59 * 60 + 59 is 3599
  // seconds and still reads "59m"; 7500 is two hours and 300 seconds, so "2h 5m", with the minutes
  // not padded.
  void hourAndMinuteText_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << qint64(0) << "0m";
    QTest::newRow("under a minute") << qint64(59) << "0m";
    QTest::newRow("negative") << qint64(-120) << "0m";
    QTest::newRow("minutes") << qint64(59 * 60 + 59) << "59m";
    QTest::newRow("one hour") << qint64(3600) << "1h 0m";
    QTest::newRow("hours and minutes") << qint64(7500) << "2h 5m";
  }
  void hourAndMinuteText() {
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(HomeTodaySummaryModel::formatHM(seconds), text);
  }

  void metrics_data() {
    QTest::addColumn<Figures>("figures");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("details");
    // Default figures already carry a four-hour goal, since the detail names it without the row
    // setting it.
    QTest::newRow("an empty day") << Figures{} << QStringList{"0m", "0", "0 days"}
                                  << QStringList{"0% of 4h goal", "completed sessions", "Best: 0 days"};
    // The values are, in order, focused seconds, sessions, current streak, best streak, goal hours
    // and the goal's fraction.
    QTest::newRow("three quarters of a two-hour goal")
        << Figures{5400, 2, 3, 5, 2, 0.75} << QStringList{"1h 30m", "2", "3 days"}
        << QStringList{"75% of 2h goal", "completed sessions", "Best: 5 days"};
    // One minute of 240 is about 0.4 %, which shows as 0%. A count of exactly one takes the
    // singular, in the session detail and in both streak texts.
    QTest::newRow("one of each") << Figures{60, 1, 1, 1, 4, 1.0 / 240} << QStringList{"1m", "1", "1 day"}
                                 << QStringList{"0% of 4h goal", "completed session", "Best: 1 day"};
    // The percentage comes from the given fraction, not from the seconds: they are zero here and
    // the text still says 99%.
    QTest::newRow("the fraction is dropped") << Figures{0, 0, 0, 0, 4, 0.999} << QStringList{"0m", "0", "0 days"}
                                             << QStringList{"99% of 4h goal", "completed sessions", "Best: 0 days"};
    QTest::newRow("past the goal") << Figures{20000, 4, 2, 2, 4, 1.0} << QStringList{"5h 33m", "4", "2 days"}
                                   << QStringList{"100% of 4h goal", "completed sessions", "Best: 2 days"};
  }
  void metrics() {
    QFETCH(Figures, figures);
    QFETCH(QStringList, values);
    QFETCH(QStringList, details);
    const auto metrics = HomeTodaySummaryModel::metricsFor(figures);
    QCOMPARE(metrics.size(), 3);
    QStringList titles, icons, gotValues, gotDetails;
    for (const auto& m : metrics) {
      titles << m.title;
      icons << m.icon;
      gotValues << m.value;
      gotDetails << m.detail;
    }
    QCOMPARE(titles, (QStringList{"Focused", "Sessions", "Streak"}));
    QCOMPARE(icons, (QStringList{"timer", "checkmark.circle", "flame"}));
    QCOMPARE(gotValues, values);
    QCOMPARE(gotDetails, details);
  }

  void historyChangesAreReadAgain() {
    NotificationCenter center;
    Figures figures;
    int reads = 0;
    HomeTodaySummaryModel model(
        [&] {
          ++reads;
          return figures;
        },
        center);
    QSignalSpy changed(&model, &HomeTodaySummaryModel::changed);
    // The figures change only after the model exists, so the "1" expected below can appear only if
    // the post makes the model call the reader again.
    figures.completedSessionsToday = 1;
    center.post(Notifications::focusHistoryDidChange);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model.historyGeneration(), 1);
    QCOMPARE(model.metrics().at(1).toMap().value("value").toString(), QString("1"));
    // The session state given by the screen re-reads too; the same state does not.
    model.setSessionState(1);
    // The count of two below is one change from the post and one from the first call with state 1.
    model.setSessionState(1);
    QCOMPARE(changed.count(), 2);
    QVERIFY(reads >= 1);
  }
};

QTEST_GUILESS_MAIN(TodaySummaryTest)
#include "tst_todaysummary.moc"
