/*
 * Does day, hour and week arithmetic in one time zone by converting each moment to a local date or
 * time first and working from there. An invalid moment gives an invalid date, which later steps
 * pass on as an invalid or zero result; dayKey is the exception and uses a fixed day.
 */
#include "platform/Calendar.h"

#include <QLocale>
#include <QRegularExpression>

Calendar::Calendar(QTimeZone zone, Qt::DayOfWeek firstWeekday)
    : zone_(zone.isValid() ? std::move(zone) : QTimeZone::utc()), firstWeekday_(firstWeekday) {}

Calendar Calendar::current() {
  return Calendar(QTimeZone::systemTimeZone(), QLocale::system().firstDayOfWeek());
}

QDate Calendar::date(const QDateTime& moment) const {
  if (!moment.isValid()) return {};
  return moment.toTimeZone(zone_).date();
}

int Calendar::hour(const QDateTime& moment) const {
  // This 0 looks the same as midnight, so check the moment first where the difference matters.
  if (!moment.isValid()) return 0;
  return moment.toTimeZone(zone_).time().hour();
}

bool Calendar::isSameDay(const QDateTime& a, const QDateTime& b) const {
  const QDate da = date(a);
  // Two invalid moments are not the same day.
  return da.isValid() && da == date(b);
}

QDateTime Calendar::startOfDay(QDate day) const {
  if (!day.isValid()) return {};
  return day.startOfDay(zone_);
}

QDateTime Calendar::startOfDay(const QDateTime& moment) const { return startOfDay(date(moment)); }

QDateTime Calendar::nextMidnight(const QDateTime& moment) const {
  const QDate day = date(moment);
  if (!day.isValid()) return {};
  // Built from the next date rather than by adding 24 hours, so 23- and 25-hour
  // days end at their real midnight.
  return startOfDay(day.addDays(1));
}

DateInterval Calendar::weekInterval(const QDateTime& moment) const {
  const QDate day = date(moment);
  if (!day.isValid()) return {};
  // Days since the week began; adding 7 keeps the remainder from going negative. With Sunday (7)
  // first, a Monday gives (1 - 7 + 7) % 7 = 1.
  const int back = (day.dayOfWeek() - int(firstWeekday_) + 7) % 7;
  const QDate first = day.addDays(-back);
  DateInterval week{startOfDay(first), startOfDay(first.addDays(7))};
  if (!week.isValid()) return {};
  return week;
}

int Calendar::daysInMonth(const QDateTime& moment) const {
  const QDate day = date(moment);
  return day.isValid() ? day.daysInMonth() : 0;
}

QString Calendar::dayKey(QDate day) {
  // A date that cannot be read counts as 1970-01-01.
  if (!day.isValid()) day = QDate(1970, 1, 1);
  return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

QString Calendar::hourKey(const QString& dayKey, int hour) {
  return dayKey + QString::asprintf("-%02d", hour);
}

QString shortClockTime(const QLocale& locale, QTime time) {
  QString format = locale.timeFormat(QLocale::ShortFormat);
  if (format.contains(QLatin1Char('s'))) {
    // Takes the separator along with the seconds, so "HH:mm:ss" becomes "HH:mm".
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?([.,]z+)?"));
    format.remove(seconds);
  }
  return locale.toString(time, format);
}
