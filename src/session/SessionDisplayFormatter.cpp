#include "session/SessionDisplayFormatter.h"

#include <algorithm>

namespace SessionDisplayFormatter {

QString clockString(qint64 seconds) {
  const qint64 s = std::max<qint64>(0, seconds);
  const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  if (s < 3600) return two(s / 60) + QLatin1Char(':') + two(s % 60);
  return QString::number(s / 3600) + QLatin1Char(':') + two((s % 3600) / 60) + QLatin1Char(':') + two(s % 60);
}

}  // namespace SessionDisplayFormatter
