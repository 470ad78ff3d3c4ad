/*
 * Pins down the arithmetic behind choosing a duration: labels, chip titles, stepping, parsing of
 * typed minutes and rounding of stored seconds. Each table of rows feeds the test slot of the same
 * name, which passes one row to one DurationChoice function and compares the result; no state is
 * carried from row to row. Labels and normalisation work in seconds, the other functions in
 * minutes. Zero stands for no limit throughout, and 1440 minutes, or 86400 seconds, is the largest
 * length that stepping, typing and normalisation give back.
 */
#include "ui/kit/DurationChoice.h"

#include <QTest>

class TestDurationChoice : public QObject {
  Q_OBJECT
 private slots:
  // A positive length under a minute is lifted to "1 min" so that it can't be mistaken for no
  // limit; above that, seconds are dropped, so 119 s is still "1 min".
  void labels_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << qint64(0) << "No limit";
    QTest::newRow("negative") << qint64(-30) << "No limit";
    QTest::newRow("one second") << qint64(1) << "1 min";
    QTest::newRow("59 s") << qint64(59) << "1 min";
    QTest::newRow("119 s") << qint64(119) << "1 min";
    QTest::newRow("25 min") << qint64(1500) << "25 min";
    QTest::newRow("3599 s") << qint64(3599) << "59 min";
    QTest::newRow("1 h") << qint64(3600) << "1 h";
    // 3690 is 3600 + 90: one hour, one minute and 30 seconds that are not shown.
    QTest::newRow("1 h 1 m drops seconds") << qint64(3690) << "1 h 1 m";
    QTest::newRow("1 h 30 m") << qint64(5400) << "1 h 30 m";
    QTest::newRow("2 h") << qint64(7200) << "2 h";
    QTest::newRow("24 h") << qint64(86400) << "24 h";
  }
  void labels() {
    QFETCH(qint64, seconds);
    QFETCH(QString, expected);
    QCOMPARE(DurationChoice::label(seconds), expected);
  }

  void chipTitles_data() {
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no limit") << qint64(0) << "No limit";
    QTest::newRow("negative") << qint64(-5) << "No limit";
    QTest::newRow("15") << qint64(15) << "15 min";
    QTest::newRow("60") << qint64(60) << "1 h";
    // Chips use hours only for whole hours. The same length given to label() as 5400 seconds reads
    // "1 h 30 m", so the two functions can't stand in for each other.
    QTest::newRow("90 stays minutes") << qint64(90) << "90 min";
    QTest::newRow("120") << qint64(120) << "2 h";
  }
  void chipTitles() {
    QFETCH(qint64, minutes);
    QFETCH(QString, expected);
    QCOMPARE(DurationChoice::chipTitle(minutes), expected);
  }

  void chipsInDisplayOrder() {
    QStringList titles;
    // The titles are built from the presets in the order they are returned, so this fixes both the
    // set and the order, with the zero for no limit last rather than first.
    for (qint64 m : DurationChoice::presetMinutes()) titles << DurationChoice::chipTitle(m);
    QCOMPARE(titles, QStringList({"15 min", "25 min", "45 min", "90 min", "2 h", "No limit"}));
  }

  // A step goes to the next multiple of five in its direction, not five minutes on: 23 goes down
  // to 20 and up to 25, while 25 moves a full five either way.
  void stepping_data() {
    QTest::addColumn<qint64>("from");
    QTest::addColumn<int>("direction");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("25 down") << qint64(25) << -1 << qint64(20);
    QTest::newRow("25 up") << qint64(25) << 1 << qint64(30);
    QTest::newRow("23 down lands on grid") << qint64(23) << -1 << qint64(20);
    QTest::newRow("23 up lands on grid") << qint64(23) << 1 << qint64(25);
    QTest::newRow("5 down stays") << qint64(5) << -1 << qint64(5);
    QTest::newRow("6 down") << qint64(6) << -1 << qint64(5);
    // Five is the smallest limited length. Going down from 1 must not reach 0, because that would
    // turn a short limit into no limit.
    QTest::newRow("1 down clamps up to 5") << qint64(1) << -1 << qint64(5);
    QTest::newRow("3 up") << qint64(3) << 1 << qint64(5);
    QTest::newRow("1440 up stays") << qint64(1440) << 1 << qint64(1440);
    QTest::newRow("1438 up clamps") << qint64(1438) << 1 << qint64(1440);
    // No limit is not a point on the grid: stepping leaves it in both directions.
    QTest::newRow("no limit down") << qint64(0) << -1 << qint64(0);
    QTest::newRow("no limit up") << qint64(0) << 1 << qint64(0);
    QTest::newRow("no direction") << qint64(25) << 0 << qint64(25);
    QTest::newRow("negative reads as no limit") << qint64(-10) << 1 << qint64(0);
    // Only the sign of the direction counts, so 7 moves 25 to 30 just as 1 does.
    QTest::newRow("large step size counts as a direction") << qint64(25) << 7 << qint64(30);
    // The next multiple below 5000 is 4995, still over the cap, so the result is brought down to
    // 1440.
    QTest::newRow("above the cap comes down to it") << qint64(5000) << -1 << qint64(1440);
  }
  void stepping() {
    QFETCH(qint64, from);
    QFETCH(int, direction);
    QFETCH(qint64, expected);
    QCOMPARE(DurationChoice::steppedMinutes(from, direction), expected);
  }

  void typedMinutes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected");  // -1: nothing
    QTest::newRow("empty") << "" << qint64(-1);
    QTest::newRow("plain") << "15" << qint64(15);
    QTest::newRow("leading zeros") << "007" << qint64(7);
    QTest::newRow("plus sign") << "+30" << qint64(30);
    QTest::newRow("zero") << "0" << qint64(-1);
    QTest::newRow("zeros") << "0000" << qint64(-1);
    QTest::newRow("negative") << "-5" << qint64(-1);
    QTest::newRow("sign alone") << "+" << qint64(-1);
    QTest::newRow("two signs") << "+-5" << qint64(-1);
    // The text is taken as it stands: blanks are not trimmed, and a unit or a fraction voids the
    // whole entry instead of leaving its leading digits.
    QTest::newRow("leading blank") << " 15" << qint64(-1);
    QTest::newRow("trailing blank") << "15 " << qint64(-1);
    QTest::newRow("unit") << "15m" << qint64(-1);
    QTest::newRow("fraction") << "1.5" << qint64(-1);
    QTest::newRow("non-ASCII digits") << QString::fromUtf8("\u0661\u0665") << qint64(-1);
    QTest::newRow("over 1440 caps") << "2000" << qint64(1440);
    QTest::newRow("exactly 1440") << "1440" << qint64(1440);
    // The cap applies after parsing. The largest qint64 parses and becomes 1440; one more doesn't
    // fit, so it gives nothing rather than the cap.
    QTest::newRow("largest 64-bit caps") << "9223372036854775807" << qint64(1440);
    QTest::newRow("64-bit overflow") << "9223372036854775808" << qint64(-1);
    QTest::newRow("most negative") << "-9223372036854775808" << qint64(-1);
    QTest::newRow("far overflow") << "99999999999999999999999" << qint64(-1);
  }
  void typedMinutes() {
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    const auto minutes = DurationChoice::typedMinutes(text);
    // Nothing is turned into -1 for the comparison, which no accepted entry in the table uses.
    QCOMPARE(minutes.value_or(-1), expected);
  }

  void normalisation_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("zero") << qint64(0) << qint64(0);
    QTest::newRow("negative") << qint64(-60) << qint64(0);
    QTest::newRow("one second") << qint64(1) << qint64(60);
    QTest::newRow("a minute") << qint64(60) << qint64(60);
    // Normalising rounds up to whole minutes, whereas label() drops seconds: 61 becomes 120 here
    // but would be labelled "1 min" if it were not normalised first.
    QTest::newRow("61") << qint64(61) << qint64(120);
    QTest::newRow("90") << qint64(90) << qint64(120);
    QTest::newRow("a day") << qint64(86400) << qint64(86400);
    QTest::newRow("over a day") << qint64(100000) << qint64(86400);
    // Rounding up by first adding 59 to this value would overflow; the result must still be the
    // one-day cap.
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << qint64(86400);
  }
  void normalisation() {
    QFETCH(qint64, seconds);
    QFETCH(qint64, expected);
    QCOMPARE(DurationChoice::normalizedSeconds(seconds), expected);
  }
};

QTEST_APPLESS_MAIN(TestDurationChoice)
#include "tst_durationchoice.moc"
