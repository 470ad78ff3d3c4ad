/*
 * Tells whether the desktop is composited. On X11 a compositing manager owns the selection
 * _NET_WM_CM_S<screen>, so an owner means yes; elsewhere the answer is yes just for Qt's Wayland
 * platforms.
 */
#include "platform/DesktopCompositing.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <cstdlib>
#include <memory>

namespace DesktopCompositing {

bool isActive() {
  auto* app = qGuiApp;
  if (!app) return false;
  if (auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>()) {
    xcb_connection_t* c = x11->connection();
    if (!c) return false;
    int screen = 0;
    if (const char* display = std::getenv("DISPLAY")) {
      // ":0.1" names screen 1; without a dot it is screen 0.
      const QByteArray name(display);
      const int dot = name.lastIndexOf('.');
      // The dot counts only after the last colon: in "host.lan:0" it belongs to the host name, and
      // the screen stays 0.
      if (dot > name.lastIndexOf(':')) screen = name.mid(dot + 1).toInt();
    }
    const QByteArray atomName = "_NET_WM_CM_S" + QByteArray::number(screen);
    const auto free = [](void* p) { std::free(p); };
    // The 1 asks for an existing atom without creating it; if there is none, nobody can own the
    // selection. xcb replies are malloc'ed, hence the free deleter.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(atomName.size()), atomName.constData()), nullptr),
        free);
    if (!atom || atom->atom == XCB_ATOM_NONE) return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(free)> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr), free);
    return owner && owner->owner != XCB_WINDOW_NONE;
  }
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace DesktopCompositing
