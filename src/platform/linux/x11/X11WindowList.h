#pragma once
// On-screen windows of an X11 desktop, front to back: the managed windows of
// _NET_CLIENT_LIST_STACKING (reversed) that are viewable, not iconic, on the
// current desktop and not the desktop background. Layer from the EWMH window
// type and state, owner from _NET_WM_PID, alpha from _NET_WM_WINDOW_OPACITY
// (opaque when unset), bounds in root coordinates.
#include "platform/WindowList.h"

class X11Workspace;

class X11WindowList : public WindowList {
 public:
  explicit X11WindowList(std::shared_ptr<X11Workspace> workspace);
  std::optional<QList<WindowInfo>> onScreenWindowsFrontToBack() override;

 private:
  std::shared_ptr<X11Workspace> workspace_;
};
