#pragma once
// Whether the desktop composites windows, so that the clear pixels of a
// window with an alpha channel show what lies behind it. On X11 a compositing
// manager owns the _NET_WM_CM_S<screen> selection; Wayland always composites;
// elsewhere (offscreen) the answer is no.
namespace DesktopCompositing {
bool isActive();
}
