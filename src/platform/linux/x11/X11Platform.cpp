/*
 * Builds the desktop services once, on first use, in the order they depend on each other: the
 * connection, the workspace on it, accessibility and the window list over the workspace, and last
 * the sleep monitor, which takes the workspace's notification center.
 */
#include "platform/linux/x11/X11Platform.h"

#include "platform/KelvoRuntime.h"

X11Platform& X11Platform::live() {
  static X11Platform platform = [] {
    X11Platform p;
    const bool offline = KelvoRuntime::isUnitTesting();
    p.connection = offline ? X11Connection::none() : std::make_shared<X11Connection>(QByteArray());
    X11WorkspaceOptions options;
    options.desktopEntries = [] { return AppIdentityResolver::installedEntries(); };
    p.workspace = std::make_shared<X11Workspace>(p.connection, std::move(options));
    p.accessibility = std::make_shared<X11Accessibility>(p.workspace, X11Accessibility::isWaylandSession());
    p.windowList = std::make_shared<X11WindowList>(p.workspace);
    p.sleepWake = std::make_unique<SleepWakeMonitor>(p.workspace->notificationCenter());
    if (!offline) p.sleepWake->start(QDBusConnection::systemBus());
    return p;
  }();
  return platform;
}
