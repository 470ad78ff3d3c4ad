#pragma once
// The user's calendar: days, hours, weeks and months in one time zone, with the
// locale's first weekday. Live: the system zone and locale, taken when made;
// tests pin a zone with daylight-saving changes so 23- and 25-hour days occur.
//
// Moments are QDateTime values in any zone or offset (usually UTC from Clock::now());
// what a moment's day or hour is depends only on this calendar's zone.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QTimeZone>

class QLocale;

// A span of time [start, end).
struct DateInterval {
  QDateTime start;
  QDateTime end;
  bool isValid() const { return start.isValid() && end.isValid() && start <= end; }
  friend bool operator==(const DateInterval&, const DateInterval&) = default;
};

class Calendar {
 public:
  explicit Calendar(QTimeZone zone, Qt::DayOfWeek firstWeekday = Qt::Monday);

  // The system time zone and the system locale's first weekday, as they are now.
  static Calendar current();

  const QTimeZone& timeZone() const { return zone_; }
  Qt::DayOfWeek firstWeekday() const { return firstWeekday_; }

  // The local date and hour (0-23) of a moment.
  QDate date(const QDateTime& moment) const;
  int hour(const QDateTime& moment) const;
  bool isSameDay(const QDateTime& a, const QDateTime& b) const;

  // The first moment of a day: local midnight, or the first time that exists
  // when the day starts inside a daylight-saving gap. Invalid for an invalid date.
  QDateTime startOfDay(QDate date) const;
  QDateTime startOfDay(const QDateTime& moment) const;
  // The start of the day after the moment's day (strictly later than the moment).
  QDateTime nextMidnight(const QDateTime& moment) const;

  // The week containing the moment, from the start of its first weekday to the
  // start of the next week's. Invalid when the moment is invalid.
  DateInterval weekInterval(const QDateTime& moment) const;
  // Days in the month of the moment; 0 when the moment is invalid.
  int daysInMonth(const QDateTime& moment) const;

  // "2025-03-07" for a date; "2025-03-07-09" for the hour from 09:00 of that day.
  static QString dayKey(QDate date);
  static QString hourKey(const QString& dayKey, int hour);
  QString dayKey(const QDateTime& moment) const { return dayKey(date(moment)); }
  QString hourKey(const QDateTime& moment) const { return hourKey(dayKey(moment), hour(moment)); }

 private:
  QTimeZone zone_;
  Qt::DayOfWeek firstWeekday_;
};

// A clock time in the locale's short form, hours and minutes: "9:05 AM",
// "09:05". Qt's C locale (LANG=C.UTF-8) writes seconds in its short form too,
// which a short clock time never shows.
QString shortClockTime(const QLocale& locale, QTime time);
