#pragma once
// The window server's list of on-screen windows, front to back, with what a
// caller needs to judge whether a window is a usable one. "Unreadable" (none)
// is distinct from an empty list.
//
// Live on X11 (platform/linux/x11/X11WindowList.h); FakeWindowList
// (platform/fake/FakeWindowList.h) is the fake.
#include <QList>
#include <QRectF>
#include <memory>
#include <optional>

// Window levels; 0 is the level of ordinary application windows.
namespace WindowLayer {
inline constexpr int below = -1;        // kept below others
inline constexpr int normal = 0;
inline constexpr int floating = 3;      // kept above others
inline constexpr int dock = 20;         // panels and docks
inline constexpr int notification = 23;
inline constexpr int popUpMenu = 101;   // menus, tooltips
}  // namespace WindowLayer

struct WindowInfo {
  quint32 windowNumber = 0;
  std::optional<int> layer;
  std::optional<qint32> ownerPID;
  std::optional<double> alpha;    // 0 transparent .. 1 opaque
  std::optional<QRectF> bounds;   // screen coordinates, y down
  bool operator==(const WindowInfo&) const = default;
};

class WindowList {
 public:
  virtual ~WindowList() = default;
  // On-screen windows of the current desktop, front to back, desktop
  // background excluded; none when the list cannot be read.
  virtual std::optional<QList<WindowInfo>> onScreenWindowsFrontToBack() = 0;

  static WindowList& shared();
  static void setShared(std::shared_ptr<WindowList> windowList);
};
