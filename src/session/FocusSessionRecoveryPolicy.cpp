/*
 * Turns an opened snapshot into the configuration to restore, or into nothing when the state is
 * unknown or nothing would be restricted. App IDs are trimmed and held as sets, so that overlaps
 * between blocked, excluded and installed system apps can be settled with set operations. The
 * results then go out as sorted lists, and negative counts are raised to zero.
 */
#include "session/FocusSessionRecoveryPolicy.h"

#include <algorithm>

namespace FocusSessionRecoveryPolicy {

namespace {
// An absent list and one holding only blanks both give an empty set.
QSet<QString> normalizedBundleIDs(const std::optional<QStringList>& list) {
  QSet<QString> out;
  if (!list) return out;
  for (const QString& id : *list) {
    const QString trimmed = id.trimmed();
    if (!trimmed.isEmpty()) out.insert(trimmed);
  }
  return out;
}

// QSet has no fixed iteration order; sorting makes equal sets give equal lists.
QStringList sorted(const QSet<QString>& set) {
  QStringList list(set.begin(), set.end());
  std::sort(list.begin(), list.end());
  return list;
}
}  // namespace

std::optional<FocusSessionRecoveryConfiguration> configuration(const FocusSessionRecoverySnapshot& snapshot,
                                                                const QSet<QString>& installedSystem,
                                                                const std::optional<QString>& kelvoBundleID) {
  FocusSessionRecoveryConfiguration c;
  if (snapshot.state == QLatin1String("active")) c.state = FocusSessionRecoveryConfiguration::State::active;
  else if (snapshot.state == QLatin1String("paused")) c.state = FocusSessionRecoveryConfiguration::State::paused;
  else return std::nullopt;

  const QSet<QString> excluded = normalizedBundleIDs(snapshot.excludedSystemAppBundleIDs);
  const QSet<QString> blocked = normalizedBundleIDs(snapshot.blockedAppBundleIDs);
  // unite and intersect change their object, hence the copies. With A and B installed, B excluded
  // and A and X blocked, turnedOff is A and B, and X alone remains an ordinary block below.
  const QSet<QString> turnedOff = QSet<QString>(excluded).unite(QSet<QString>(blocked).intersect(installedSystem));

  c.policy.installedSystemAppBundleIDs = FocusAppAccessPolicy::normalized(installedSystem);
  c.policy.explicitlyExcludedSystemAppBundleIDs = FocusAppAccessPolicy::normalized(turnedOff);
  // Subtracting turnedOff as well matters for an ID that is both excluded and blocked but not
  // installed.
  c.policy.explicitlyBlockedOrdinaryBundleIDs =
      FocusAppAccessPolicy::normalized(QSet<QString>(blocked).subtract(installedSystem).subtract(turnedOff));
  if (kelvoBundleID) {
    const QString own = kelvoBundleID->trimmed();
    if (!own.isEmpty()) c.policy.kelvoBundleID = own;
  }

  if (blocked.isEmpty() && turnedOff.isEmpty() && snapshot.blockedDomains.isEmpty()) return std::nullopt;

  c.excludedSystemAppBundleIDs = sorted(turnedOff);
  c.activeSessionPresetID = snapshot.activeSessionPresetID;
  c.sessionStartTime = snapshot.sessionStartTime;
  c.totalDurationSeconds = std::max<qint64>(0, snapshot.totalDurationSeconds);
  c.remainingTimeSeconds = std::max<qint64>(0, snapshot.remainingTimeSeconds);
  c.elapsedTimeSeconds = std::max<qint64>(0, snapshot.elapsedTimeSeconds);
  c.pauseCountThisSession = std::max<qint64>(0, snapshot.pauseCountThisSession);
  c.blockedDomains = sorted(QSet<QString>(snapshot.blockedDomains.begin(), snapshot.blockedDomains.end()));
  // Keeps the full blocked set, including system apps that were moved to turnedOff: A and X in the
  // example above.
  c.blockedAppBundleIDs = sorted(blocked);
  c.origin = snapshot.origin.value_or(FocusSessionRecoveryOrigin::manual());
  return c;
}

}  // namespace FocusSessionRecoveryPolicy
