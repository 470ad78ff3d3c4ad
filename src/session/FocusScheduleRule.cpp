#include "session/FocusScheduleRule.h"

#include <QLocale>
#include <QSet>
#include <algorithm>

const QList<qint64>& FocusScheduleRule::weekdayOrder() {
  static const QList<qint64> order = {2, 3, 4, 5, 6, 7, 1};
  return order;
}

const QList<qint64>& FocusScheduleRule::defaultWeekdays() {
  static const QList<qint64> days = {2, 3, 4, 5, 6};
  return days;
}

FocusScheduleRule FocusScheduleRule::normalized() const {
  FocusScheduleRule copy = *this;
  QSet<qint64> present;
  for (qint64 day : weekdays)
    if (day >= 1 && day <= 7) present.insert(day);
  copy.weekdays.clear();
  for (qint64 day : weekdayOrder())
    if (present.contains(day)) copy.weekdays.append(day);
  // 1425 is the latest start that still leaves a 15-minute slot.
  copy.startMinuteOfDay = std::clamp<qint64>(startMinuteOfDay, 0, 1425);
  copy.endMinuteOfDay = std::min<qint64>(std::max(endMinuteOfDay, copy.startMinuteOfDay + 15), 1440);
  return copy;
}

bool FocusScheduleRule::isValid() const {
  const FocusScheduleRule n = normalized().normalized();
  return !n.weekdays.isEmpty() && n.startMinuteOfDay < n.endMinuteOfDay && n.endMinuteOfDay <= 1440;
}

bool FocusScheduleRule::overlaps(const FocusScheduleRule& other) const {
  const FocusScheduleRule a = normalized();
  const FocusScheduleRule b = other.normalized();
  const bool sharesDay = std::any_of(a.weekdays.begin(), a.weekdays.end(), [&](qint64 d) { return b.weekdays.contains(d); });
  return sharesDay && a.startMinuteOfDay < b.endMinuteOfDay && b.startMinuteOfDay < a.endMinuteOfDay;
}

namespace {
constexpr qint64 kProbeMs = 36LL * 3600 * 1000;

QDateTime utcFromMs(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }

// Every instant at which the zone's wall clock reads date and time, ascending:
// two when a clock change repeats that time, one usually. A time that a clock
// change skips resolves to the first instant after the gap.
QList<QDateTime> instantsShowing(const QDate& date, const QTime& time, const QTimeZone& zone) {
  const qint64 wall = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
  QSet<int> offsets;
  for (qint64 probe : {wall - kProbeMs, wall, wall + kProbeMs}) offsets.insert(zone.offsetFromUtc(utcFromMs(probe)));
  QList<QDateTime> out;
  for (int offset : offsets) {
    const qint64 utc = wall - qint64(offset) * 1000;
    if (zone.offsetFromUtc(utcFromMs(utc)) == offset) out.append(utcFromMs(utc));
  }
  if (out.isEmpty()) {
    for (const auto& transition : zone.transitions(utcFromMs(wall - kProbeMs), utcFromMs(wall + kProbeMs))) {
      const qint64 at = transition.atUtc.toMSecsSinceEpoch();
      const int before = zone.offsetFromUtc(utcFromMs(at - 1));
      const int after = transition.offsetFromUtc;
      if (after > before && at + qint64(before) * 1000 <= wall && wall < at + qint64(after) * 1000) {
        out.append(utcFromMs(at));
        break;
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}
}  // namespace

std::optional<QDateTime> FocusScheduleRule::deadline(const QDateTime& at, const Calendar& calendar) const {
  const FocusScheduleRule rule = normalized();
  if (!rule.isEnabled || !at.isValid()) return std::nullopt;
  const QTimeZone& zone = calendar.timeZone();
  const QDateTime local = at.toTimeZone(zone);
  const QDate day = local.date();
  const qint64 minuteOfDay = local.time().hour() * 60 + local.time().minute();
  if (!rule.weekdays.contains(weekdayNumber(day))) return std::nullopt;
  if (minuteOfDay < rule.startMinuteOfDay || minuteOfDay >= rule.endMinuteOfDay) return std::nullopt;
  if (rule.endMinuteOfDay == 1440) {
    // The next local midnight, whatever the length of this day.
    const QDateTime next = calendar.startOfDay(day.addDays(1));
    if (!next.isValid()) return std::nullopt;
    return next.toUTC();
  }
  const QTime end(int(rule.endMinuteOfDay / 60), int(rule.endMinuteOfDay % 60));
  for (const auto& candidate : instantsShowing(day, end, zone))
    if (candidate >= at) return candidate;
  return std::nullopt;
}

std::optional<qint64> FocusScheduleRule::remainingDurationSeconds(const QDateTime& at, const Calendar& calendar) const {
  const auto end = deadline(at, calendar);
  if (!end) return std::nullopt;
  const qint64 ms = at.msecsTo(*end);
  const qint64 seconds = ms / 1000 + (ms % 1000 > 0 ? 1 : 0);
  return std::max<qint64>(seconds, 1);
}

QString FocusScheduleRule::timeLabel(qint64 minuteOfDay, const Calendar& calendar) {
  const qint64 m = std::clamp<qint64>(minuteOfDay, 0, 1440);
  const int hour = int(m / 60) % 24;
  const int minute = int(m % 60);
  const QDateTime moment(QDate(2001, 1, 1), QTime(hour, minute), calendar.timeZone());
  if (!moment.isValid())
    return QString::number(m / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(minute, 2, 10, QLatin1Char('0'));
  return shortClockTime(QLocale::system(), moment.toTimeZone(calendar.timeZone()).time());
}

// ---------------------------------------------------------------- JSON

QJsonValue JsonCoding<FocusScheduleRule>::encode(const FocusScheduleRule& r) {
  QJsonObject o;
  o.insert(QStringLiteral("id"), JsonCoding<QUuid>::encode(r.id));
  o.insert(QStringLiteral("presetID"), JsonCoding<QUuid>::encode(r.presetID));
  o.insert(QStringLiteral("weekdays"), JsonCoding<QList<qint64>>::encode(r.weekdays));
  o.insert(QStringLiteral("startMinuteOfDay"), r.startMinuteOfDay);
  o.insert(QStringLiteral("endMinuteOfDay"), r.endMinuteOfDay);
  o.insert(QStringLiteral("isEnabled"), r.isEnabled);
  o.insert(QStringLiteral("createdAt"), JsonCoding<QDateTime>::encode(r.createdAt));
  return o;
}

std::optional<FocusScheduleRule> JsonCoding<FocusScheduleRule>::decode(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  const auto id = JsonCoding<QUuid>::decode(o.value(QStringLiteral("id")));
  const auto presetID = JsonCoding<QUuid>::decode(o.value(QStringLiteral("presetID")));
  const auto weekdays = JsonCoding<QList<qint64>>::decode(o.value(QStringLiteral("weekdays")));
  const auto start = JsonCoding<qint64>::decode(o.value(QStringLiteral("startMinuteOfDay")));
  const auto end = JsonCoding<qint64>::decode(o.value(QStringLiteral("endMinuteOfDay")));
  const auto enabled = JsonCoding<bool>::decode(o.value(QStringLiteral("isEnabled")));
  const auto createdAt = JsonCoding<QDateTime>::decode(o.value(QStringLiteral("createdAt")));
  if (!id || !presetID || !weekdays || !start || !end || !enabled || !createdAt) return std::nullopt;
  return FocusScheduleRule{*id, *presetID, *weekdays, *start, *end, *enabled, *createdAt};
}
