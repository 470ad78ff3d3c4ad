#include "platform/WindowList.h"

#include "platform/linux/x11/X11Platform.h"

namespace {
std::shared_ptr<WindowList>& sharedSlot() {
  static std::shared_ptr<WindowList> slot;
  return slot;
}
}  // namespace

WindowList& WindowList::shared() {
  if (auto& slot = sharedSlot()) return *slot;
  return *X11Platform::live().windowList;
}

void WindowList::setShared(std::shared_ptr<WindowList> windowList) { sharedSlot() = std::move(windowList); }
