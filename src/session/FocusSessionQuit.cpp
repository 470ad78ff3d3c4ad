/*
 * Sorts quit requests by origin and words the confirmation text, keeping no state. The
 * confirmation builds on remainingText, which turns seconds into words.
 */
#include "session/FocusSessionQuit.h"

#include <QStringList>

namespace FocusSessionQuit {

QuitSource quitSource(std::optional<quint32> reason, bool isRelaunchingForUpdate) {
  // Checked before the reason, so a relaunch for an update counts as update even when a system
  // reason is present.
  if (isRelaunchingForUpdate) return QuitSource::update;
  if (!reason) return QuitSource::user;
  switch (*reason) {
    case kShutDown:
    case kRestart:
    case kLogOut:
    case kReallyLogOut: return QuitSource::system;
    default: return QuitSource::user;
  }
}

namespace {
QString unit(qint64 n, const char* singular, const char* plural) {
  return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? singular : plural));
}
}  // namespace

QString remainingText(qint64 remainingSeconds) {
  // Negative input counts as zero and reads "0 seconds".
  const qint64 s = std::max<qint64>(0, remainingSeconds);
  if (s < 60) return unit(s, "second", "seconds");
  const qint64 hours = s / 3600;
  // Whole minutes left after the hours: 3725 seconds give 1 hour and 2 minutes, and the last 5
  // seconds are dropped.
  const qint64 minutes = (s % 3600) / 60;
  QStringList parts;
  if (hours > 0) parts << unit(hours, "hour", "hours");
  if (minutes > 0) parts << unit(minutes, "minute", "minutes");
  return parts.join(QStringLiteral(", "));
}

QuitConfirmation quitConfirmation(qint64 totalDurationSeconds, qint64 remainingSeconds, const QString& appName) {
  QuitConfirmation c;
  c.title = QStringLiteral("End your focus session and quit?");
  const QString clause = QStringLiteral("Quitting ") + appName + QStringLiteral(" ends it and turns blocking off.");
  QString lead;
  // A total below one second means an open-ended session, so remainingSeconds is ignored.
  if (totalDurationSeconds < 1) {
    lead = QStringLiteral("This session has no time limit. ");
  } else {
    QString text = remainingText(remainingSeconds);
    if (text.isEmpty()) text = QString::number(std::max<qint64>(0, remainingSeconds)) + QStringLiteral(" seconds");
    text[0] = text[0].toUpper();
    lead = text + QStringLiteral(" left in this session. ");
  }
  c.message = lead + clause;
  return c;
}

}  // namespace FocusSessionQuit
