#include "app/UpdateManager.h"

#include "platform/Clock.h"

UpdateManager::UpdateManager(Clock& clock) : clock_(clock) {}

UpdateManager& UpdateManager::shared() {
  static UpdateManager manager(Clock::shared());
  return manager;
}

void UpdateManager::onWillRelaunch() { relaunchSignaledAt_ = clock_.now(); }
void UpdateManager::onAbort() { relaunchSignaledAt_.reset(); }

bool UpdateManager::isRelaunchingForUpdate() const {
  if (!relaunchSignaledAt_) return false;
  // Wall-clock age: a sleep since the signal counts, and a signal that lies in
  // the future after the clock was set back counts as none.
  const double age = double(relaunchSignaledAt_->msecsTo(clock_.now())) / 1000.0;
  return age >= 0 && age < kRelaunchWindowSeconds;
}
