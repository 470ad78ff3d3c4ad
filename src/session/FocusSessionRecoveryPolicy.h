#pragma once
// What an opened recovery snapshot becomes before the engine applies it: the
// state to land in, the sets to block, and the session's access policy. A
// system application the snapshot lists as blocked is turned off instead,
// never hidden.
#include "session/FocusAppAccessPolicy.h"
#include "session/FocusSessionRecovery.h"

#include <QDateTime>
#include <QStringList>
#include <QUuid>
#include <optional>

struct FocusSessionRecoveryConfiguration {
  enum class State { active, paused };
  State state = State::active;
  QStringList excludedSystemAppBundleIDs;  // sorted
  std::optional<QUuid> activeSessionPresetID;
  qint64 totalDurationSeconds = 0;
  qint64 remainingTimeSeconds = 0;
  qint64 elapsedTimeSeconds = 0;
  std::optional<QDateTime> sessionStartTime;
  qint64 pauseCountThisSession = 0;
  QStringList blockedDomains;       // sorted, no duplicates
  QStringList blockedAppBundleIDs;  // sorted
  FocusAppAccessPolicy policy;
  FocusSessionRecoveryOrigin origin;

  bool operator==(const FocusSessionRecoveryConfiguration&) const = default;
};

namespace FocusSessionRecoveryPolicy {
std::optional<FocusSessionRecoveryConfiguration> configuration(const FocusSessionRecoverySnapshot& snapshot,
                                                                const QSet<QString>& installedSystemAppBundleIDs,
                                                                const std::optional<QString>& kelvoBundleID);
}
