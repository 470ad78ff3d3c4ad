/*
 * Gives access to one shared Accessibility object: the installed one, or the X11 platform's while
 * none is set. Installing null returns to the platform's.
 */
#include "platform/Accessibility.h"

#include "platform/linux/x11/X11Platform.h"

namespace {
std::shared_ptr<Accessibility>& sharedSlot() {
  static std::shared_ptr<Accessibility> slot;
  return slot;
}
}  // namespace

Accessibility& Accessibility::shared() {
  if (auto& slot = sharedSlot()) return *slot;
  return *X11Platform::live().accessibility;
}

void Accessibility::setShared(std::shared_ptr<Accessibility> accessibility) {
  sharedSlot() = std::move(accessibility);
}
