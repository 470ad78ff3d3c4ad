#include "platform/LoginItem.h"

#include "platform/linux/XdgAutostartLoginItem.h"

namespace {
std::shared_ptr<LoginItem>& sharedSlot() {
  static std::shared_ptr<LoginItem> slot;
  return slot;
}
}  // namespace

LoginItem& LoginItem::shared() {
  if (auto& slot = sharedSlot()) return *slot;
  static XdgAutostartLoginItem live(XdgAutostartLoginItem::userAutostartFolder(),
                                    XdgAutostartLoginItem::runningExecutable());
  return live;
}

void LoginItem::setShared(std::shared_ptr<LoginItem> item) { sharedSlot() = std::move(item); }
