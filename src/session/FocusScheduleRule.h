#pragma once
// One preset's weekly slot: on each listed weekday, the local minutes m with
// start <= m < end. A normalised slot lasts at least 15 minutes and never
// crosses midnight (an end of 1440 is the midnight that ends the day).
#include "platform/Calendar.h"
#include "session/JsonCoding.h"

#include <QDateTime>
#include <QList>
#include <QUuid>
#include <optional>

struct FocusScheduleRule {
  QUuid id;
  QUuid presetID;
  QList<qint64> weekdays;  // 1 Sunday ... 7 Saturday
  qint64 startMinuteOfDay = 0;
  qint64 endMinuteOfDay = 0;
  bool isEnabled = true;
  QDateTime createdAt;

  // Weekday numbers Monday first; a weekday's position here is its Monday-first index.
  static const QList<qint64>& weekdayOrder();
  static const QList<qint64>& defaultWeekdays();  // Monday to Friday

  bool operator==(const FocusScheduleRule&) const = default;

  FocusScheduleRule normalized() const;
  bool isValid() const;
  bool overlaps(const FocusScheduleRule& other) const;

  // The end of the slot that holds the moment, in the calendar's wall-clock
  // time; none when the rule is disabled or the moment lies outside its slots.
  std::optional<QDateTime> deadline(const QDateTime& at, const Calendar& calendar) const;
  // Whole seconds from the moment to its slot's end, rounded up, at least 1.
  std::optional<qint64> remainingDurationSeconds(const QDateTime& at, const Calendar& calendar) const;

  // The user's short clock time for a minute of the day (clamped to 0...1440;
  // 1440 reads as midnight).
  static QString timeLabel(qint64 minuteOfDay, const Calendar& calendar);

  // The calendar weekday number (1 Sunday ... 7 Saturday) of a date.
  static qint64 weekdayNumber(const QDate& date) { return date.dayOfWeek() % 7 + 1; }
};

template <>
struct JsonCoding<FocusScheduleRule> {
  static QJsonValue encode(const FocusScheduleRule& rule);
  // Strict: all seven members are required and must have their JSON type.
  static std::optional<FocusScheduleRule> decode(const QJsonValue& value);
};
