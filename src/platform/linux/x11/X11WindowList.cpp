/*
 * Answers which windows are on screen by joining the stacking order, the records kept by the
 * workspace and fresh answers from the server. It first refreshes the workspace, then sends the
 * requests for all candidate windows at once, and last collects the replies in the same order
 * under one deadline. The result is all or nothing: a timeout gives no list, while a window that
 * merely vanished is left out.
 */
#include "platform/linux/x11/X11WindowList.h"

#include "platform/linux/x11/X11Workspace.h"

#include <QDeadlineTimer>

X11WindowList::X11WindowList(std::shared_ptr<X11Workspace> workspace) : workspace_(std::move(workspace)) {}

std::optional<QList<WindowInfo>> X11WindowList::onScreenWindowsFrontToBack() {
  auto& connection = workspace_->connection();
  if (!connection.isConnected()) return std::nullopt;
  // One bound for the refresh and every read of the list.
  const X11Connection::WaitBound bound(connection, X11Connection::kDefaultTimeout);
  workspace_->refresh();
  const auto stacking = workspace_->stackingBottomToTop();
  if (!stacking) return std::nullopt;

  auto* c = connection.xcb();
  const auto desktopCookie = xcb_ewmh_get_current_desktop(connection.ewmh(), connection.screenNumber());
  struct Cookies {
    xcb_window_t window;
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
  };
  QList<Cookies> cookies;
  // The server lists the bottom window first, so walking backwards gives front to back.
  for (auto it = stacking->crbegin(); it != stacking->crend(); ++it) {
    const auto* record = workspace_->window(*it);
    // What the records already rule out costs no request.
    if (!record || workspace_->isIconic(*record) || workspace_->isDesktopBackground(*record)) continue;
    cookies.append({*it, xcb_get_window_attributes(c, *it), xcb_get_geometry(c, *it),
                    xcb_translate_coordinates(c, *it, connection.root(), 0, 0)});
  }

  const QDeadlineTimer deadline(qint64(X11Connection::kDefaultTimeout * 1000));
  // Seconds left for the next wait; 0 once the deadline has passed.
  const auto left = [&] { return double(deadline.remainingTime()) / 1000.0; };
  std::optional<uint32_t> currentDesktop;
  {
    uint32_t desktop = 0;
    X11PropertyReply reply = connection.property(desktopCookie, left());
    // Left empty when the window manager does not say, and isOnCurrentDesktop() then lets every
    // window through.
    if (reply && xcb_ewmh_get_current_desktop_from_reply(&desktop, reply.get())) currentDesktop = desktop;
  }

  QList<WindowInfo> windows;
  bool unreadable = false;
  for (const Cookies& k : cookies) {
    void* attributesRaw = nullptr;
    void* geometryRaw = nullptr;
    void* originRaw = nullptr;
    using Status = X11Connection::ReplyStatus;
    const Status sa = unreadable ? Status::timedOut : connection.waitForReply(k.attributes.sequence, left(), &attributesRaw);
    const Status sg = unreadable ? Status::timedOut : connection.waitForReply(k.geometry.sequence, left(), &geometryRaw);
    const Status so = unreadable ? Status::timedOut : connection.waitForReply(k.origin.sequence, left(), &originRaw);
    // The raw replies get their owners before any branch, so each continue below frees them.
    std::unique_ptr<xcb_get_window_attributes_reply_t, X11FreeDeleter> attributes(
        static_cast<xcb_get_window_attributes_reply_t*>(attributesRaw));
    std::unique_ptr<xcb_get_geometry_reply_t, X11FreeDeleter> geometry(static_cast<xcb_get_geometry_reply_t*>(geometryRaw));
    std::unique_ptr<xcb_translate_coordinates_reply_t, X11FreeDeleter> origin(
        static_cast<xcb_translate_coordinates_reply_t*>(originRaw));
    if (unreadable) {
      // After the first timeout the remaining replies are given up, not waited for, and xcb is
      // told to drop them.
      for (unsigned int seq : {k.attributes.sequence, k.geometry.sequence, k.origin.sequence}) xcb_discard_reply(c, seq);
      continue;
    }
    if (sa == Status::timedOut || sg == Status::timedOut || so == Status::timedOut || sa == Status::disconnected) {
      unreadable = true;  // a list with holes would mislead; the caller falls back
      continue;
    }
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;  // gone or not shown
    // Looked up afresh: the first loop kept only window ids, not pointers into the workspace's
    // table.
    const auto* record = workspace_->window(k.window);
    if (!record || !workspace_->isOnCurrentDesktop(*record, currentDesktop)) continue;

    WindowInfo info;
    info.windowNumber = k.window;
    info.layer = workspace_->layer(*record);
    info.ownerPID = record->pid;
    // The property spans the full 32 bits: 0x7FFFFFFF gives about 0.5 and 0xFFFFFFFF gives 1.0.
    info.alpha = record->opacity ? double(*record->opacity) / double(0xFFFFFFFFu) : 1.0;
    if (geometry && origin)
      info.bounds = QRectF(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    windows.append(info);
  }
  if (unreadable) return std::nullopt;
  return windows;
}
