#pragma once
// Waits for a test window to be shown or given focus. On a loaded machine an
// X server can take many seconds to map a window whose first frame is drawn in
// software; the wait ends as soon as the window is there, so the generous
// limit costs nothing when the machine is quick.
#include <QTest>

namespace WindowWait {

inline constexpr int kLimitMs = 60000;

template <class Window>
bool active(Window* window) {
  return QTest::qWaitForWindowActive(window, kLimitMs);
}

template <class Window>
bool exposed(Window* window) {
  return QTest::qWaitForWindowExposed(window, kLimitMs);
}

}  // namespace WindowWait
