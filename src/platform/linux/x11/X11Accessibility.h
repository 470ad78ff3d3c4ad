#pragma once
// The accessibility service on an X11 desktop. Trusted only on an X display
// with a working EWMH window manager (the check of _NET_SUPPORTING_WM_CHECK
// and the hints we rely on), never on a Wayland session, and no longer once
// the X connection is lost. A check the server does not answer in time
// keeps the last answer. The messaging timeout bounds each message as a
// whole: the reads it needs and the round trip that confirms its request
// reached the server.
#include "platform/Accessibility.h"

class X11Workspace;

class X11Accessibility : public Accessibility {
 public:
  // isWaylandSession: whether the desktop session runs Wayland (see isWaylandSession()).
  X11Accessibility(std::shared_ptr<X11Workspace> workspace, bool isWaylandSession);

  bool isProcessTrusted() override;
  std::optional<qint32> frontmostProcessIdentifier() override;
  std::unique_ptr<AccessibilityApplication> application(qint32 processIdentifier) override;

  static constexpr double kDefaultMessagingTimeout = 0.5;
  // From the process environment: WAYLAND_DISPLAY set, or XDG_SESSION_TYPE "wayland".
  static bool isWaylandSession();

 private:
  std::shared_ptr<X11Workspace> workspace_;
  bool wayland_;
  bool lastAnswer_ = false;  // of the last check the server answered in time
};
