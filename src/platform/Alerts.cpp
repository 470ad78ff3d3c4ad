/*
 * Keeps one shared Alerts object, creating the widget version at the first request if none is
 * installed. Installing null makes the next request create it again.
 */
#include "platform/Alerts.h"

#include "platform/linux/WidgetAlerts.h"

namespace {
std::shared_ptr<Alerts>& sharedSlot() {
  static std::shared_ptr<Alerts> slot;
  return slot;
}
}  // namespace

Alerts& Alerts::shared() {
  auto& slot = sharedSlot();
  if (!slot) slot = std::make_shared<WidgetAlerts>();
  return *slot;
}

void Alerts::setShared(std::shared_ptr<Alerts> alerts) { sharedSlot() = std::move(alerts); }
