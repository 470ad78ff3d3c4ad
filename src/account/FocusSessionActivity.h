#pragma once
// What the account service needs of the focus-session engine: whether a focus
// session runs, counting one that a crash snapshot is about to resume.
#include "session/FocusSessionManager.h"

namespace FocusSessionActivity {
bool isRunning(FocusSessionManager::State state, bool hasCompletedLaunchRecovery, bool hasPendingRecoveryEnvelope);
bool isRunning(const FocusSessionManager& manager);
}  // namespace FocusSessionActivity
