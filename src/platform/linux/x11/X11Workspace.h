#pragma once
// The workspace on an X11 desktop with an EWMH window manager.
//
// Applications are the managed client windows of _NET_CLIENT_LIST grouped by
// _NET_WM_PID, in the order their first window appears. A window without it
// belongs to the process the X Resource extension names as its client's
// owner; failing that, to its X client, which then stands in for a process
// under a negative identifier and is known by WM_CLASS alone. An application is
// regular when it has a normal window the taskbar shows, hidden when every
// normal window is iconic. The front application owns the root's
// _NET_ACTIVE_WINDOW. Window properties are kept from PropertyNotify events,
// so asking for the front application costs no round trip; a window's record
// goes with its DestroyNotify, as the server may give its id to a new window.
//
// Activate: a _NET_ACTIVE_WINDOW request as a pager would send it (source 2).
// Hide: WM_CHANGE_STATE IconicState on each normal window. Unhide: ask the
// window manager to drop _NET_WM_STATE_HIDDEN (map the windows where it does
// not support that state) of the windows the hide minimised, never of one the
// user had minimised, and never an activation. Open: the desktop entry's
// Exec as an argument list, never through a shell; the launch is done when the
// started application shows up (a window of its process, or of an application
// with the entry's id), and fails when it quits or times out before that.
#include "platform/linux/AppIdentity.h"
#include "platform/Workspace.h"
#include "platform/linux/x11/X11Connection.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QTimer>

struct X11WorkspaceOptions {
  ProcessFiles processFiles = ProcessFiles::fromProcRoot();
  DesktopEntrySource desktopEntries;
  // How long a read of the desktop entries is reused for new processes.
  double desktopEntriesLifetimeSeconds = 30;
  // A program name -> absolute path; default: a search of PATH.
  std::function<QString(const QString&)> findExecutable;
  // How long a started application has to show a window (a cold start on a
  // slow machine takes many seconds), and how long one whose process has quit
  // is still looked for (a launcher may hand over to another process).
  double launchTimeoutSeconds = 30;
  double launchAfterExitSeconds = 2;
};

class X11Workspace : public QObject, public Workspace {
  Q_OBJECT
 public:
  X11Workspace(std::shared_ptr<X11Connection> connection, X11WorkspaceOptions options, QObject* parent = nullptr);
  ~X11Workspace() override;

  QList<RunningApplication> runningApplications() override;
  std::optional<RunningApplication> frontmostApplication() override;
  std::optional<RunningApplication> runningApplication(qint32 processIdentifier) override;
  // _NET_WM_ICON of the application's main window, else of another of its windows.
  QImage applicationIcon(qint32 processIdentifier) override;
  bool activate(qint32 processIdentifier) override;
  bool hide(qint32 processIdentifier) override;
  bool unhide(qint32 processIdentifier) override;
  bool openApplication(const QString& bundleIdentifier, const OpenConfiguration& configuration,
                       std::function<void(const QString& error)> completion = {}) override;

  // ---- for the accessibility and window-list services on the same display
  struct WindowRecord {
    std::optional<qint32> pid;  // the owning process (or X client, negative)
    WindowClass wmClass;
    QList<xcb_atom_t> types;   // _NET_WM_WINDOW_TYPE; empty when unset
    QList<xcb_atom_t> states;  // _NET_WM_STATE
    std::optional<uint32_t> wmState;
    std::optional<uint32_t> desktop;
    std::optional<uint32_t> opacity;
    QByteArray role;                         // WM_WINDOW_ROLE, as the window mapped with it
    bool roleRead = false;                   // read once: a later change is not taken
    std::optional<xcb_window_t> transientFor;  // WM_TRANSIENT_FOR: the window a dialog belongs to
  };
  // A managed window as the browser bridge judges it.
  struct ClientWindow {
    xcb_window_t window = XCB_NONE;
    WindowRecord record;
    bool iconic = false;     // also on another workspace, where the window manager unmaps it
    bool minimised = false;  // _NET_WM_STATE_HIDDEN
    bool dialog = false;
    bool active = false;
    std::optional<QRect> bounds;  // on the root window, without the frame
  };

  X11Connection& connection() { return *connection_; }
  // Reads pending events and brings the kept window properties up to date.
  void refresh();
  const WindowRecord* window(xcb_window_t window) const;
  bool isNormal(const WindowRecord& window) const;
  bool isIconic(const WindowRecord& window) const;
  bool isOnCurrentDesktop(const WindowRecord& window, std::optional<uint32_t> currentDesktop) const;
  int layer(const WindowRecord& window) const;
  bool isDesktopBackground(const WindowRecord& window) const;

  // Managed windows bottom to top; none when the list cannot be read.
  std::optional<QList<xcb_window_t>> stackingBottomToTop(double timeoutSeconds = X11Connection::kDefaultTimeout);
  // Whether every normal window of the process is iconic; none when it has none.
  std::optional<bool> isHidden(qint32 processIdentifier);
  // The window to act on: the front-most normal window, visible ones first.
  std::optional<xcb_window_t> mainWindow(qint32 processIdentifier,
                                         double timeoutSeconds = X11Connection::kDefaultTimeout);
  std::optional<qint32> activeProcessIdentifier();
  // Every managed window, brought up to date; none when the desktop cannot be read.
  std::optional<QList<ClientWindow>> clientWindows();

  // One picture of a _NET_WM_ICON value (width, height, then its ARGB rows,
  // repeated per size): the smallest at least `side` on both sides, else the
  // largest. Null when the value holds no whole picture.
  static QImage iconFromCardinals(const uint32_t* values, qsizetype count, int side);
  // The side the statistics tile and the menus draw an icon at, with room for a 2x screen.
  static constexpr int kIconSide = 64;

 private:
  struct IdentityCache {
    std::optional<ResolvedAppIdentity> identity;
    QList<WindowClass> classes;
  };

  void onEvent(const xcb_generic_event_t* event);
  void refreshDirty();
  void readClientList();
  void readActiveWindow();
  void fetchWindows(const QList<xcb_window_t>& windows);
  bool queryResourceExtension();
  void attributeWindowsWithoutPid(const QList<xcb_window_t>& windows, const QDeadlineTimer& deadline);
  qint32 clientKey(xcb_window_t window) const;
  QList<xcb_window_t> windowsOf(qint32 pid) const;
  QList<xcb_window_t> normalWindowsOf(qint32 pid) const;
  std::optional<RunningApplication> makeApplication(qint32 pid, const QList<xcb_window_t>& windows,
                                                    std::optional<qint32> activePid);
  const std::optional<ResolvedAppIdentity>& identity(qint32 pid, const QList<WindowClass>& classes);
  QList<DesktopEntryRef> desktopEntries();
  bool requestActivation(xcb_window_t window);
  QList<RunningApplication> applications();  // from the kept state, no refresh
  void noteChanges();
  void deliver();
  void checkLaunches();
  void connectionWasLost();

  std::shared_ptr<X11Connection> connection_;
  X11WorkspaceOptions options_;
  AppIdentityResolver resolver_;

  QList<xcb_window_t> clientList_;
  QHash<xcb_window_t, WindowRecord> windows_;
  xcb_window_t activeWindow_ = XCB_NONE;
  QSet<xcb_window_t> dirtyWindows_;
  // Owners of windows without _NET_WM_PID, asked of the server once per window.
  QHash<xcb_window_t, qint32> windowOwners_;
  bool hasResourceExtension_ = false;
  bool clientListDirty_ = false;
  bool activeDirty_ = false;

  QHash<qint32, IdentityCache> identities_;
  QList<DesktopEntryRef> entries_;
  QElapsedTimer entriesAge_;

  // The state the events so far describe, and the events not yet posted.
  QHash<qint32, RunningApplication> reported_;
  std::optional<qint32> reportedActive_;
  QList<std::pair<QString, RunningApplication>> pendingEvents_;
  bool deliveryScheduled_ = false;

  // Started applications not yet shown, looked for every kLaunchPollMs.
  struct Launch {
    QString stem;
    qint32 pid = 0;
    std::optional<quint64> startTime;
    std::function<void(const QString& error)> completion;
    QDeadlineTimer deadline;
    std::optional<QDeadlineTimer> afterExit;
  };
  QList<Launch> launches_;
  // By process: the windows its hides minimised, shown again by its unhides
  // (kept for a second unhide of the same hide, forgotten at the next hide after one).
  struct OurHide {
    QSet<xcb_window_t> windows;
    bool undone = false;
  };
  QHash<qint32, OurHide> hiddenByUs_;
  QTimer* launchTimer_ = nullptr;
};
