/*
 * Carries out accessibility messages to other applications through an X11Workspace and its
 * connection. application() hands out an object for one process id; its messages check the
 * connection and open a WaitBound, so that all their waits on the server share one timeout, and
 * those that change something end in confirm(). isProcessTrusted() asks the X server separately
 * whether a window manager with the needed hints is running. The workspace is shared, so an object
 * handed out keeps it alive.
 */
#include "platform/linux/x11/X11Accessibility.h"

#include "platform/linux/x11/X11Workspace.h"


namespace {

// Keeps a process id and no window, so whether the process still has one is asked anew when a
// message needs it.
class X11AccessibilityApplication : public AccessibilityApplication {
 public:
  X11AccessibilityApplication(std::shared_ptr<X11Workspace> workspace, qint32 pid)
      : workspace_(std::move(workspace)), pid_(pid) {}

  qint32 processIdentifier() const override { return pid_; }
  void setMessagingTimeout(double seconds) override {
    // Zero, a negative number or NaN brings back the default.
    timeout_ = seconds > 0 ? seconds : X11Accessibility::kDefaultMessagingTimeout;
  }

  AXError setBool(const QString& attribute, bool value) override {
    if (!workspace_->connection().isConnected()) return AXError::apiDisabled;
    // Opened before the first lookup, so lookups and confirmation draw on one budget: with 0.5 s,
    // a lookup that waits 0.3 s leaves 0.2 s for confirm().
    const X11Connection::WaitBound bound(workspace_->connection(), timeout_);
    if (attribute == AXAttribute::hidden) {
      if (!isKnown()) return AXError::invalidUIElement;
      if (!(value ? workspace_->hide(pid_) : workspace_->unhide(pid_))) return AXError::failure;
      return confirm();
    }
    if (attribute == AXAttribute::frontmost) {
      // An application can be brought to the front but not told to leave it, so false is refused
      // before the process is looked up.
      if (!value) return AXError::illegalArgument;
      if (!isKnown()) return AXError::invalidUIElement;
      if (!workspace_->activate(pid_)) return AXError::failure;
      return confirm();
    }
    return AXError::attributeUnsupported;
  }

  AXBoolResult copyBool(const QString& attribute) override {
    if (!workspace_->connection().isConnected()) return {AXError::apiDisabled, false};
    const X11Connection::WaitBound bound(workspace_->connection(), timeout_);
    // The process is looked up before the attribute is compared, so an unknown process gives
    // invalidUIElement even for an unsupported attribute; in setBool() the attribute decides
    // first.
    const auto hidden = workspace_->isHidden(pid_);
    if (!hidden) return {AXError::invalidUIElement, false};
    if (attribute == AXAttribute::hidden) return {AXError::success, *hidden};
    if (attribute == AXAttribute::frontmost) return {AXError::success, workspace_->activeProcessIdentifier() == pid_};
    return {AXError::attributeUnsupported, false};
  }

  AXError raiseMainWindow() override {
    auto& connection = workspace_->connection();
    if (!connection.isConnected()) return AXError::apiDisabled;
    const X11Connection::WaitBound bound(connection, timeout_);
    if (!isKnown()) return AXError::invalidUIElement;
    const auto window = workspace_->mainWindow(pid_, timeout_);
    if (!window) return AXError::noValue;
    // Asks the window manager to restack; with no sibling named, "above" means the top of the
    // stack. The request is only queued here, and the round trip in confirm() sends it.
    xcb_ewmh_request_restack_window(connection.ewmh(), connection.screenNumber(), *window, XCB_NONE,
                                    XCB_STACK_MODE_ABOVE);
    return confirm();
  }

 private:
  // A process without a managed window is no element we can address.
  bool isKnown() { return workspace_->isHidden(pid_).has_value(); }

  // The requests sent before this bring no answer of their own, so a round trip shows that the
  // server has handled them. Success does not prove that the window manager acted on them, and
  // after cannotComplete the request may still take effect.
  AXError confirm() {
    switch (workspace_->connection().sync(timeout_)) {
      case X11Connection::ReplyStatus::ok: return AXError::success;
      case X11Connection::ReplyStatus::timedOut: return AXError::cannotComplete;
      case X11Connection::ReplyStatus::disconnected: return AXError::apiDisabled;
      case X11Connection::ReplyStatus::error: break;
    }
    return AXError::failure;
  }

  std::shared_ptr<X11Workspace> workspace_;
  qint32 pid_;
  double timeout_ = X11Accessibility::kDefaultMessagingTimeout;
};

}  // namespace

X11Accessibility::X11Accessibility(std::shared_ptr<X11Workspace> workspace, bool isWaylandSession)
    : workspace_(std::move(workspace)), wayland_(isWaylandSession) {}

bool X11Accessibility::isWaylandSession() {
  // A WAYLAND_DISPLAY that is set but empty does not count. Either variable is enough, even when
  // an X display is available too.
  return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
}

bool X11Accessibility::isProcessTrusted() {
  if (wayland_) return false;
  auto& connection = workspace_->connection();
  if (!connection.isConnected()) return false;
  auto* ewmh = connection.ewmh();
  const int screen = connection.screenNumber();

  // A window manager names a child window on the root that names itself back.
  // One bound for the whole check. A server that does not answer in time
  // (held by another client, or slow) has not taken the permission away:
  // the last answer stands, and the messages that follow time out on their own.
  const X11Connection::WaitBound bound(connection, X11Connection::kDefaultTimeout);
  bool timedOut = false;
  const auto read = [&connection, &timedOut](xcb_get_property_cookie_t cookie) {
    void* reply = nullptr;
    if (connection.waitForReply(cookie.sequence, X11Connection::kDefaultTimeout, &reply) ==
        X11Connection::ReplyStatus::timedOut)
      timedOut = true;
    return X11PropertyReply(static_cast<xcb_get_property_reply_t*>(reply));
  };
  // A read that timed out returns null just like a missing property, so each result passes through
  // here to tell them apart. A lost connection is not excused as slowness: it records false.
  const auto answer = [this, &connection, &timedOut](bool trusted) {
    if (timedOut && connection.isConnected()) return lastAnswer_;
    lastAnswer_ = trusted;
    return trusted;
  };
  // Both requests go out before either is waited for, which saves a round trip. Both replies are
  // also collected before the first return, so none is left unclaimed in xcb.
  const auto checkCookie = xcb_ewmh_get_supporting_wm_check(ewmh, connection.root());
  const auto supportedCookie = xcb_ewmh_get_supported(ewmh, screen);
  X11PropertyReply check = read(checkCookie);
  X11PropertyReply supported = read(supportedCookie);
  xcb_window_t wm = XCB_NONE;
  if (!check || !xcb_ewmh_get_supporting_wm_check_from_reply(&wm, check.get()) || wm == XCB_NONE)
    return answer(false);
  // The root property can outlive the window manager that set it; a window that no longer exists,
  // or a stranger that reused its id, does not name itself.
  X11PropertyReply self = read(xcb_ewmh_get_supporting_wm_check(ewmh, wm));
  xcb_window_t named = XCB_NONE;
  if (!self || !xcb_ewmh_get_supporting_wm_check_from_reply(&named, self.get()) || named != wm) return answer(false);

  xcb_ewmh_get_atoms_reply_t atoms;
  if (!supported || !xcb_ewmh_get_supported_from_reply(&atoms, supported.get())) return answer(false);
  // On success atoms has taken over the reply's memory, and the wipe below frees it. Without the
  // release it would be freed twice.
  supported.release();
  bool active = false, clients = false, stacking = false;
  for (uint32_t i = 0; i < atoms.atoms_len; ++i) {
    active |= atoms.atoms[i] == ewmh->_NET_ACTIVE_WINDOW;
    clients |= atoms.atoms[i] == ewmh->_NET_CLIENT_LIST;
    stacking |= atoms.atoms[i] == ewmh->_NET_CLIENT_LIST_STACKING;
  }
  xcb_ewmh_get_atoms_reply_wipe(&atoms);
  // All three hints are required: a manager that lists the active window and the clients but not
  // their stacking order reads as not trusted.
  return answer(active && clients && stacking);
}

std::optional<qint32> X11Accessibility::frontmostProcessIdentifier() {
  return workspace_->activeProcessIdentifier();
}

// Makes the object without asking whether the process has windows; its messages report that later.
std::unique_ptr<AccessibilityApplication> X11Accessibility::application(qint32 processIdentifier) {
  return std::make_unique<X11AccessibilityApplication>(workspace_, processIdentifier);
}
