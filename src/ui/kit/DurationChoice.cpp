/*
 * Converts session lengths between stored seconds, minutes on chips and typed text. Zero stands
 * for no limit in the labels, the stepping and the normalizing, while typed text can't produce it.
 * Steps, typed values and normalized seconds are all held to the same maximum.
 */
#include "ui/kit/DurationChoice.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace DurationChoice {

const QList<qint64>& presetMinutes() {
  static const QList<qint64> minutes{15, 25, 45, 90, 120, 0};
  return minutes;
}

QString label(qint64 seconds) {
  if (seconds < 1) return QStringLiteral("No limit");
  // Leftover seconds are dropped, but 1 to 59 seconds still read "1 min"; 5400 reads "1 h 30 m".
  if (seconds < 3600) return QStringLiteral("%1 min").arg(qMax<qint64>(1, seconds / 60));
  const qint64 hours = seconds / 3600;
  const qint64 minutes = seconds / 60;
  if (minutes == hours * 60) return QStringLiteral("%1 h").arg(hours);
  return QStringLiteral("%1 h %2 m").arg(hours).arg(minutes % 60);
}

QString chipTitle(qint64 minutes) {
  if (minutes < 1) return QStringLiteral("No limit");
  if (minutes < 60 || minutes % 60 != 0) return QStringLiteral("%1 min").arg(minutes);
  return QStringLiteral("%1 h").arg(minutes / 60);
}

qint64 steppedMinutes(qint64 minutes, int direction) {
  if (minutes < 1 || direction == 0) return qMax<qint64>(0, minutes);
  // With a step of 5, 47 goes down to 45 and up to 50, while 45 goes down to 40. The 4 must stay
  // one less than the step.
  qint64 next = direction < 0 ? ((minutes + 4) / stepMinutes) * stepMinutes - stepMinutes
                              : (minutes / stepMinutes) * stepMinutes + stepMinutes;
  return qBound(minimumSteppedMinutes, next, maximumMinutes);
}

std::optional<qint64> typedMinutes(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  qsizetype i = 0;
  const bool negative = text.at(0) == u'-';
  if (text.at(0) == u'+' || negative) i = 1;
  if (i == text.size()) return std::nullopt;
  // Accumulated negatively so that the most negative value still reads.
  qint64 value = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    const int digit = c - u'0';
    // Division truncates toward zero, so this refuses exactly those digits that would take the
    // next line below the minimum.
    if (value < (std::numeric_limits<qint64>::min() + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    // The minimum has no positive counterpart, so negating it would overflow.
    if (value == std::numeric_limits<qint64>::min()) return std::nullopt;
    value = -value;
  }
  if (value < 1) return std::nullopt;
  return qMin(value, maximumMinutes);
}

qint64 normalizedSeconds(qint64 seconds) {
  if (seconds < 1) return 0;
  // Part minutes round up: 61 seconds become 120.
  const double minutes = std::clamp(std::ceil(double(seconds) / 60.0), 0.0, double(maximumMinutes));
  return qint64(minutes) * 60;
}

}  // namespace DurationChoice
