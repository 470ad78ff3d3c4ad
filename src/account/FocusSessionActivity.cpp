#include "account/FocusSessionActivity.h"

bool FocusSessionActivity::isRunning(FocusSessionManager::State state, bool hasCompletedLaunchRecovery,
                                     bool hasPendingRecoveryEnvelope) {
  if (state == FocusSessionManager::State::active || state == FocusSessionManager::State::paused) return true;
  if (hasCompletedLaunchRecovery) return false;
  return hasPendingRecoveryEnvelope;
}

bool FocusSessionActivity::isRunning(const FocusSessionManager& manager) {
  return isRunning(manager.currentState(), manager.hasCompletedLaunchRecovery(),
                   manager.pendingSessionRecoveryEnvelope().has_value());
}
