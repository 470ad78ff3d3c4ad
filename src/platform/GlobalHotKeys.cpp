/*
 * Keeps the process-wide hot-key service in one slot and creates the X11 one on first use, with
 * X11Connection::none() in unit tests and Wayland sessions.
 */
#include "platform/GlobalHotKeys.h"

#include "platform/KelvoRuntime.h"
#include "platform/linux/x11/X11Accessibility.h"
#include "platform/linux/x11/X11GlobalHotKeys.h"

namespace {
std::shared_ptr<GlobalHotKeys>& sharedSlot() {
  static std::shared_ptr<GlobalHotKeys> slot;
  return slot;
}
}  // namespace

GlobalHotKeys& GlobalHotKeys::shared() {
  auto& slot = sharedSlot();
  if (!slot) {
    // Its own connection: the key events of our grabs come to it alone.
    const bool offline = KelvoRuntime::isUnitTesting() || X11Accessibility::isWaylandSession();
    auto connection = offline ? X11Connection::none() : std::make_shared<X11Connection>(QByteArray());
    slot = std::make_shared<X11GlobalHotKeys>(std::move(connection), X11Accessibility::isWaylandSession());
  }
  return *slot;
}

// A reference obtained earlier from shared stays valid only while something else still owns the
// replaced object.
void GlobalHotKeys::setShared(std::shared_ptr<GlobalHotKeys> hotKeys) { sharedSlot() = std::move(hotKeys); }
