#include "platform/UserNotifications.h"

#include "platform/linux/freedesktop/DBusUserNotificationCenter.h"

namespace {
std::shared_ptr<UserNotificationCenter>& sharedSlot() {
  static std::shared_ptr<UserNotificationCenter> slot;
  return slot;
}
}  // namespace

UserNotificationCenter& UserNotificationCenter::shared() {
  auto& slot = sharedSlot();
  if (!slot) slot = std::make_shared<DBusUserNotificationCenter>();
  return *slot;
}

void UserNotificationCenter::setShared(std::shared_ptr<UserNotificationCenter> center) {
  sharedSlot() = std::move(center);
}
