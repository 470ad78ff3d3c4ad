/*
 * Checks how a calendar bound to one time zone maps moments to local days, hours, weeks and
 * months, and how a clock time is written for a locale. Most cases are rows of moments picked
 * around daylight saving changes, where a day has 23 or 25 hours and adding 24 hours would miss
 * the next midnight. The zones are shared constants, and initTestCase runs before the tests to
 * make sure the system knows them. Expected lengths are compared in elapsed seconds, expected days
 * as local dates.
 */
#include "platform/Calendar.h"

#include <QLocale>
#include <QTest>

namespace {

// Berlin changes its clocks at 02:00 and 03:00 local time, so the lost and the repeated hour lie
// inside the day and midnight itself always exists in the dates used here.
const QTimeZone berlin("Europe/Berlin");
const QTimeZone newYork("America/New_York");
// Daylight saving here began at midnight: 4 November 2018 had no 00:00.
const QTimeZone saoPaulo("America/Sao_Paulo");

// Builds a moment from wall clock time in the zone, midnight unless a time is given.
QDateTime local(const QTimeZone& zone, int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), zone);
}

}  // namespace

class TestCalendar : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // A failure here makes Qt Test skip the other tests, instead of letting each fail on an
    // invalid zone.
    QVERIFY2(berlin.isValid() && newYork.isValid() && saoPaulo.isValid(), "tzdata is needed");
  }

  void dayLength_data() {
    QTest::addColumn<QTimeZone>("zone");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<qint64>("hours");
    QTest::newRow("berlin ordinary") << berlin << QDate(2025, 3, 7) << qint64(24);
    QTest::newRow("berlin spring forward") << berlin << QDate(2025, 3, 30) << qint64(23);
    QTest::newRow("berlin fall back") << berlin << QDate(2025, 10, 26) << qint64(25);
    QTest::newRow("new york spring forward") << newYork << QDate(2025, 3, 9) << qint64(23);
    QTest::newRow("new york fall back") << newYork << QDate(2025, 11, 2) << qint64(25);
    // The day runs from 01:00 to the next 00:00, hence 23 hours, although its first hour is the
    // missing one.
    QTest::newRow("sao paulo day without midnight") << saoPaulo << QDate(2018, 11, 4) << qint64(23);
  }
  void dayLength() {
    QFETCH(QTimeZone, zone);
    QFETCH(QDate, day);
    QFETCH(qint64, hours);
    const Calendar calendar(zone);
    // From any moment of the day, its start and the next midnight bound exactly that day.
    for (const QTime t : {QTime(0, 0), QTime(1, 30), QTime(12, 0), QTime(23, 59, 59)}) {
      const QDateTime moment = QDateTime(day, t, zone);
      // Of these rows only São Paulo's 00:00 falls in a gap; 01:30 exists in Berlin and New York,
      // which change at 02:00.
      if (!moment.isValid()) continue;  // the hour skipped by the change
      // The moment is handed over in UTC, so the right day comes out only if the calendar converts
      // it to its own zone.
      const QDateTime start = calendar.startOfDay(moment.toUTC());
      const QDateTime next = calendar.nextMidnight(moment.toUTC());
      QCOMPARE(calendar.date(start), day);
      QCOMPARE(calendar.date(next), day.addDays(1));
      // Together with the check before it, this pins the boundary to the second: next is already
      // the following day, one second earlier is not.
      QCOMPARE(calendar.date(next.addSecs(-1)), day);
      // secsTo counts elapsed time, not the clock difference: the 25-hour day must give 90000
      // seconds, though both ends are the start of a day.
      QCOMPARE(start.secsTo(next), hours * 3600);
      QVERIFY(next > moment);
    }
  }

  void startOfDayInGap() {
    const Calendar calendar(saoPaulo);
    const QDateTime start = calendar.startOfDay(QDate(2018, 11, 4));
    QCOMPARE(start.toTimeZone(saoPaulo).time(), QTime(1, 0));
    // The next midnight after 22:00 on the 3rd is the moment the clocks jump to 01:00, two elapsed
    // hours later, so it equals the start of the 4th.
    QCOMPARE(calendar.nextMidnight(local(saoPaulo, 2018, 11, 3, 22)), start);
  }

  void keys_data() {
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("dayKey");
    QTest::addColumn<QString>("hourKey");
    QTest::newRow("morning") << local(berlin, 2025, 3, 7, 9, 15) << "2025-03-07" << "2025-03-07-09";
    QTest::newRow("last second") << local(berlin, 2025, 3, 7, 23, 59, 59) << "2025-03-07" << "2025-03-07-23";
    // Berlin is one hour ahead of UTC in early March, so 23:30 on the 6th is 00:30 on the 7th
    // there.
    QTest::newRow("utc evening is next local day")
        << QDateTime(QDate(2025, 3, 6), QTime(23, 30), Qt::UTC) << "2025-03-07" << "2025-03-07-00";
    QTest::newRow("after spring gap") << local(berlin, 2025, 3, 30, 3, 0) << "2025-03-30" << "2025-03-30-03";
    // 00:30 and 01:30 UTC are both 02:30 on Berlin's clock that night. Their hour keys are the
    // same, so one key can stand for two elapsed hours.
    QTest::newRow("repeated hour, first")
        << QDateTime(QDate(2025, 10, 26), QTime(0, 30), Qt::UTC) << "2025-10-26" << "2025-10-26-02";
    QTest::newRow("repeated hour, second")
        << QDateTime(QDate(2025, 10, 26), QTime(1, 30), Qt::UTC) << "2025-10-26" << "2025-10-26-02";
    // The year is padded to four digits, which keeps keys the same length and in date order as
    // text.
    QTest::newRow("small year") << local(berlin, 987, 1, 2, 5) << "0987-01-02" << "0987-01-02-05";
  }
  void keys() {
    QFETCH(QDateTime, moment);
    QFETCH(QString, dayKey);
    QFETCH(QString, hourKey);
    const Calendar calendar(berlin);
    QCOMPARE(calendar.dayKey(moment), dayKey);
    QCOMPARE(calendar.hourKey(moment), hourKey);
  }

  // The key alone does not tell an invalid date from the real 1 January 1970.
  void invalidDateKeyCountsAsEpochDay() { QCOMPARE(Calendar::dayKey(QDate()), QStringLiteral("1970-01-01")); }

  void weekInterval_data() {
    QTest::addColumn<int>("firstWeekday");
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QDate>("firstDay");
    QTest::addColumn<qint64>("hours");
    // 2025-03-30 is a Sunday and Berlin's 23-hour day.
    QTest::newRow("monday first, on sunday") << int(Qt::Monday) << local(berlin, 2025, 3, 30, 12) << QDate(2025, 3, 24)
                                             << qint64(167);
    // The short Sunday now opens the week instead of closing it; the total is still 6 * 24 + 23 =
    // 167 hours.
    QTest::newRow("sunday first, on sunday") << int(Qt::Sunday) << local(berlin, 2025, 3, 30, 12) << QDate(2025, 3, 30)
                                             << qint64(167);
    // One minute before the week ends: it stops at the midnight that begins the short Sunday, so
    // it keeps the full 168 hours.
    QTest::newRow("sunday first, on saturday") << int(Qt::Sunday) << local(berlin, 2025, 3, 29, 23, 59)
                                               << QDate(2025, 3, 23) << qint64(168);
    // The week from 20 October ends with the 25-hour Sunday, the 26th: 6 * 24 + 25 = 169. The
    // moment is the week's very first.
    QTest::newRow("monday first, on monday midnight") << int(Qt::Monday) << local(berlin, 2025, 10, 20)
                                                      << QDate(2025, 10, 20) << qint64(169);
    QTest::newRow("saturday first, across a year") << int(Qt::Saturday) << local(berlin, 2026, 1, 1, 8)
                                                   << QDate(2025, 12, 27) << qint64(168);
  }
  void weekInterval() {
    QFETCH(int, firstWeekday);
    QFETCH(QDateTime, moment);
    QFETCH(QDate, firstDay);
    QFETCH(qint64, hours);
    const Calendar calendar(berlin, Qt::DayOfWeek(firstWeekday));
    const DateInterval week = calendar.weekInterval(moment);
    QVERIFY(week.isValid());
    QCOMPARE(week.start, calendar.startOfDay(firstDay));
    QCOMPARE(week.end, calendar.startOfDay(firstDay.addDays(7)));
    QCOMPARE(week.start.secsTo(week.end), hours * 3600);
    // The interval includes its start and excludes its end, so a moment on the boundary belongs to
    // one week only.
    QVERIFY(week.start <= moment && moment < week.end);
  }

  void daysInMonth_data() {
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<int>("days");
    QTest::newRow("leap february") << local(berlin, 2024, 2, 10) << 29;
    QTest::newRow("february") << local(berlin, 2025, 2, 10) << 28;
    QTest::newRow("march with a short day") << local(berlin, 2025, 3, 30, 5) << 31;
    // 23:30 UTC on 31 January is 00:30 on 1 February in Berlin, so February's 28 days are
    // expected.
    QTest::newRow("utc january is local february")
        << QDateTime(QDate(2025, 1, 31), QTime(23, 30), Qt::UTC) << 28;
    QTest::newRow("invalid moment") << QDateTime() << 0;
  }
  void daysInMonth() {
    QFETCH(QDateTime, moment);
    QFETCH(int, days);
    QCOMPARE(Calendar(berlin).daysInMonth(moment), days);
  }

  void invalidMomentsGiveInvalidDates() {
    const Calendar calendar(berlin);
    QVERIFY(!calendar.startOfDay(QDateTime()).isValid());
    QVERIFY(!calendar.nextMidnight(QDateTime()).isValid());
    QVERIFY(!calendar.weekInterval(QDateTime()).isValid());
    // Two invalid moments are not the same day, even though neither has a date that could differ.
    QVERIFY(!calendar.isSameDay(QDateTime(), QDateTime()));
  }

  // Hours and minutes in the locale's own way; the C locale's short form has seconds.
  void shortClockTime_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");
    QTest::newRow("C (LANG=C.UTF-8)") << QLocale::c() << QTime(9, 5, 42) << "09:05";
    QTest::newRow("C, afternoon") << QLocale::c() << QTime(17, 0) << "17:00";
    // The 30 seconds are dropped; the 42 seconds in the other rows are cut off too, not rounded up
    // to the next minute.
    QTest::newRow("American English") << QLocale(QLocale::English, QLocale::UnitedStates) << QTime(17, 0, 30)
                                      << "5:00 PM";
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << QTime(9, 5, 42) << "09:05";
    QTest::newRow("Finnish, a dot between") << QLocale(QLocale::Finnish, QLocale::Finland) << QTime(9, 5, 42)
                                            << "9.05";
  }
  void shortClockTime() {
    QFETCH(QLocale, locale);
    QFETCH(QTime, time);
    QFETCH(QString, text);
    // The leading :: is needed, as this test method has the same name and would hide the free
    // function.
    QString shown = ::shortClockTime(locale, time);
    // Newer locale data puts a narrow no-break space before AM and PM. It becomes a plain space
    // here, so the expected text fits either form.
    shown.replace(QChar(0x202F), u' ');
    QCOMPARE(shown, text);
  }

  void currentUsesTheSystemZone() {
    QCOMPARE(Calendar::current().timeZone(), QTimeZone::systemTimeZone());
  }
};

QTEST_GUILESS_MAIN(TestCalendar)
#include "tst_calendar.moc"
