#include "app/UpdateManager.h"

#include "platform/Clock.h"

UpdateManager::UpdateManager(Clock& clock) : clock_(clock) {}

UpdateManager& UpdateManager::shared() {
  static UpdateManager manager(Clock::shared());
  return manager;
}

void UpdateManager::onWillRelaunch() { relaunchSignaledAt_ = clock_.uptime(); }
void UpdateManager::onAbort() { relaunchSignaledAt_.reset(); }

bool UpdateManager::isRelaunchingForUpdate() const {
  if (!relaunchSignaledAt_) return false;
  const double age = clock_.uptime() - *relaunchSignaledAt_;
  return age >= 0 && age < kRelaunchWindowSeconds;
}
