#pragma once
// The live desktop services of one X display, sharing one connection: the
// workspace (with sleep and wake from logind), accessibility and the window
// list. Under unit tests nothing connects: the services answer as on a
// desktop without a window manager.
#include "platform/linux/freedesktop/SleepWake.h"
#include "platform/linux/x11/X11Accessibility.h"
#include "platform/linux/x11/X11WindowList.h"
#include "platform/linux/x11/X11Workspace.h"

struct X11Platform {
  std::shared_ptr<X11Connection> connection;
  std::shared_ptr<X11Workspace> workspace;
  std::shared_ptr<X11Accessibility> accessibility;
  std::shared_ptr<X11WindowList> windowList;
  std::unique_ptr<SleepWakeMonitor> sleepWake;

  static X11Platform& live();
};
