#include "session/FocusSessionManager.h"

#include <algorithm>

QString FocusSessionManager::formatSeconds(qint64 seconds) {
  const qint64 s = std::max<qint64>(0, seconds);
  const qint64 minutes = (s % 3600) / 60;
  if (s >= 3600) return QStringLiteral("%1h %2m").arg(s / 3600).arg(minutes);
  return QStringLiteral("%1m").arg(minutes);
}
