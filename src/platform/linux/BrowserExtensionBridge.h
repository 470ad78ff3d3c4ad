#pragma once
// The program's end of the browser extensions: a per-user local socket (in the
// runtime folder, user-only, peer uid checked) where each browser's
// native-messaging host connects and relays its extension's frames. The
// browser behind a connection is the host's parent process (the browser starts
// its hosts). Requests from other threads are sent from this object's thread
// and answered when the reply arrives, within kReplyTimeoutMs.
// A browser with several profiles has one extension, and one host, per profile:
// the active tab is asked of the one connected last, listings and listed tabs
// of all of them.
//
// The active tab is asked of every profile's extension and taken from the one
// that says it has the browser's focused window; when none has it (a private
// window the extension may not run in, a profile without it) the read answers
// `unseenWindow`.
//
// Consent: a browser whose extension is connected, or was connected before
// (remembered in the user defaults), counts as granted; one never seen as not
// decided yet. A remembered browser that runs without its extension counts as
// refused: an instance whose extension went away while it runs on (turned off
// or removed) once kDisconnectSettleSeconds showed it was no quit or
// reconnect; any other instance once it had kConnectGraceSeconds to connect,
// from its first tab window on screen (without a desktop window list, from
// its own start or this bridge's; only kUnseenWindowRefuseSeconds for one
// whose profile cannot have the extension). The grace is given once: an instance
// started after one that ran without its extension (a relaunch) has what was
// left of that one's, until the extension connects. A read from a refused
// browser answers `refused`. Once refused it stays refused, also after it
// quits, until its extension connects.
// A prompting check waits for the extension to connect.
//
// Unseen windows: each extension lists every window it sees (and lists them
// again at each change); a connected browser is judged by its tab windows on
// the desktop (those with the role of a tabbed, pop-up or app window, read
// once when the window maps; picture-in-picture, a task manager and other
// windows without tabs never count), counted per instance against the windows
// its extensions list (BrowserWindowCount), checked every kWindowCheckSeconds.
// A tab window minimised or restored between two checks has its instance's
// extensions asked for a fresh list: a restore without the focus (this
// program's own unhide) raises no event of theirs.
// An instance without an extension of its own has the grace only when its
// profile's records or its command line say Kelvo's extension may be there
// (read on a worker thread, answered within kProfileReadSeconds as timed here,
// else no grace); any other is an unlisted window at once. The
// focus never marks a window: a bubble or a menu of the browser takes the
// focus too. Without a desktop window list nothing is judged this way.
// Every change of the connected browsers is posted as browserExtensionsDidChange.
//
// Peers: a connection is taken only from Kelvo's own host (an executable of
// acceptedHosts(), the ones Kelvo named in the browsers' manifests) started by
// a browser's main process that was started without a command for its
// children (which could run that host on input of its own), and where a
// profile has Kelvo's extension installed and on (another extension of that
// browser could start the host too; the host cannot tell which profile it serves).
// A host is identified on a worker thread: that reads the profile's records.
#include "platform/BrowserExtensionTabs.h"
#include "platform/linux/BrowserWindowCount.h"
#include "platform/linux/ChromiumExtensionRecords.h"
#include "platform/linux/ProcessFiles.h"
#include "platform/Clock.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class Clock;
class X11Workspace;
class QLocalServer;
class QLocalSocket;
class UserDefaults;

class BrowserExtensionBridge : public QObject, public BrowserExtensionTabs {
  Q_OBJECT
 public:
  // The browser (table bundle identifier) behind a host, and its main process, which started the host.
  struct HostBrowser {
    QString bundleID;
    qint64 processID = 0;
  };
  // The browser that started the host with this process id; none to refuse the host.
  using IdentifyBrowser = std::function<std::optional<HostBrowser>(qint64 hostProcessID)>;
  using Log = std::function<void(const QString& line)>;
  // One running instance of a browser: its main process and how long it has been running.
  struct BrowserInstance {
    qint64 processID = 0;
    double runningFor = 0;
  };
  // The running instances of the browser with this bundle identifier (any thread).
  using RunningInstances = std::function<QList<BrowserInstance>(const QString& bundleID)>;

  static constexpr int kReplyTimeoutMs = 1000;
  // Covers a browser's cold start (its extension's worker starting the host)
  // and, at this bridge's start, the hosts' and the extensions' reconnect pauses (1 s, 5 s).
  static constexpr double kConnectGraceSeconds = BrowserWindowCount::kConnectGraceSeconds;
  // Long enough for a quitting browser to end after its extensions, and for an
  // extension being reloaded or a host dropped once to come back.
  static constexpr double kDisconnectSettleSeconds = BrowserWindowCount::kDisconnectSettleSeconds;
  // How long a relaunch is remembered after the browser was last seen running.
  static constexpr double kRelaunchMemorySeconds = BrowserWindowCount::kRelaunchMemorySeconds;
  // As long as the website blocker gives failing reads of the browser in front.
  static constexpr double kUnseenWindowRefuseSeconds = BrowserWindowCount::kUnseenWindowRefuseSeconds;
  // Bounds of a read of a browser's profile records: a record larger than this,
  // or one not read in this time, counts as saying Kelvo's extension is not on.
  static constexpr qint64 kProfileRecordMostBytes = 16 * 1024 * 1024;
  static constexpr double kProfileReadSeconds = 2.0;
  static constexpr double kWindowCheckSeconds = 0.5;
  static inline const QString kRememberedKey = QStringLiteral("browserExtensionConnectedBrowsers");

  // `memory` (may be null) keeps the browsers seen connected across launches.
  BrowserExtensionBridge(QString socketPath, IdentifyBrowser identify, UserDefaults* memory, Log log = {},
                         QObject* parent = nullptr);
  ~BrowserExtensionBridge() override;

  // Starts listening. A socket file left by an instance that is gone is
  // replaced; one that still answers is left alone (false).
  bool listen();
  const QString& socketPath() const { return socketPath_; }

  // <runtime folder>/kelvo-browser-bridge; empty when the runtime folder is unknown.
  static QString defaultSocketPath();
  // The browser behind a host process, when the host's executable is one of
  // `acceptedHosts` (a binary replaced or removed since it started still
  // counts under its path) and its parent is a browser's main process started
  // without a command for its children.
  static std::optional<HostBrowser> browserOfHost(qint64 hostProcessID, const QStringList& acceptedHosts,
                                                  const ProcessFiles& files = ProcessFiles::fromProcRoot(),
                                                  const QString& extensionID = BrowserExtensionProtocol::extensionID());
  // Whether Kelvo's extension (`extensionID`) is installed and on in the
  // profile in use of the browser whose main process this is, by that profile's
  // own records of its extensions, or loaded from its command line. The
  // profile: the command line's user-data folder, else the one under the config
  // home of the first environment that can be read (the browser's, its host's
  // when known, this program's), else under the user's home; in it the command
  // line's profile, else the one its "Local State" says was used last. A record
  // of a command-line load counts only while the command line loads it. Reads
  // files the user controls: regular files only, bounded in size and, as a
  // whole, in time (slow: never on the main thread).
  static bool kelvoExtensionIsOn(qint64 browserProcess, const QString& bundleID, const ProcessFiles& files,
                                 const QString& extensionID = BrowserExtensionProtocol::extensionID(),
                                 qint64 hostProcess = 0);
  // The same, with why it is not on where the records say.
  static ChromiumExtensionState kelvoExtensionState(qint64 browserProcess, const QString& bundleID,
                                                    const ProcessFiles& files,
                                                    const QString& extensionID = BrowserExtensionProtocol::extensionID(),
                                                    qint64 hostProcess = 0);
  // How often a browser without its extension has its records read again for why.
  static constexpr double kOffReasonRecheckSeconds = 2.0;
  // The instances of a browser among this user's processes: its main
  // processes (not its helpers, nor a headless run, which shows no window).
  static QList<BrowserInstance> browserInstances(const QString& bundleID,
                                                 const QString& procRoot = QStringLiteral("/proc"));
  // The browser whose main process this is (not a helper, nor a headless run).
  static std::optional<QString> browserOfProcess(qint64 processID,
                                                 const ProcessFiles& files = ProcessFiles::fromProcRoot());
  // How long one process has been running; none when it has ended.
  static std::optional<double> processRunningFor(qint64 processID);
  // The browser an executable path belongs to (the package's own folders).
  static std::optional<QString> browserOfExecutable(const QString& path);

  // A window on the desktop, as browsers are judged by: a tab window (one that
  // holds a browser's tabs), a dialog (judged as the window it belongs to), or
  // another window (picture-in-picture, a task manager).
  struct DesktopWindow {
    enum class Kind { tab, dialog, other };
    quint32 id = 0;
    qint64 processID = 0;
    Kind kind = Kind::other;
    std::optional<quint32> owner;  // a dialog's window
    bool shown = true;             // not minimised (a window on another workspace is shown)
    bool active = false;           // has the focus
    std::optional<QRect> bounds;   // on the screen
    bool operator==(const DesktopWindow&) const = default;
  };
  // The desktop's windows now (main thread); none when they cannot be read.
  using DesktopWindows = std::function<std::optional<QList<DesktopWindow>>()>;
  // The windows of the X11 desktop this program runs on; empty without one.
  static DesktopWindows liveDesktopWindows();
  static DesktopWindows desktopWindowsOf(std::shared_ptr<X11Workspace> workspace);

  // The live bridge of this process, once the program started it (any thread).
  static BrowserExtensionBridge* running();
  // Makes, starts and publishes the live bridge (main thread, once).
  static BrowserExtensionBridge* startShared();

  // Where refusals are told from: without it (the default) no browser counts as running.
  // `clock` (the live one when null) measures the grace; must outlive the bridge.
  void setRunningCheck(RunningInstances instances, Clock* clock = nullptr);
  void setConnectGraceSeconds(double seconds);
  // Where tab windows are looked up; without it no window is judged.
  void setDesktopWindows(DesktopWindows windows);
  // The browser (bundle identifier) whose main process shows a window; none for another process.
  // Without it only instances with a connected extension are known.
  using ProcessBrowser = std::function<std::optional<QString>(qint64 processID)>;
  void setProcessBrowser(ProcessBrowser browser);
  // Whether an instance (main process) of a browser may have Kelvo's extension
  // (kelvoExtensionIsOn live); called on a worker thread. Without it every instance has the grace.
  using ExtensionCheck = std::function<bool(qint64 processID, const QString& bundleID)>;
  void setExtensionCheck(ExtensionCheck check);
  // Where the instances' command lines and environments are read, to find their profiles' records (/proc unless set).
  void setProcessFiles(ProcessFiles files);

  // The hosts whose connections are taken (added to those taken so far; this object's thread).
  void acceptHosts(const QStringList& paths);
  QStringList acceptedHosts() const { return acceptedHosts_; }

  bool isConnected(const QString& bundleID) const;
  // Remembered, running and not connected past the grace (or the settle, for an extension gone while it runs).
  bool isRefused(const QString& bundleID) const;
  // How long a caller waits for the extension's reply (kReplyTimeoutMs unless changed).
  void setReplyTimeoutMs(int milliseconds) { replyTimeoutMs_ = milliseconds; }
  // A consent code: 0 granted, -1743 refused, -1744 not decided yet. With `promptIfNeeded`,
  // waits up to `promptWaitMs` for the extension to connect.
  qint32 consentStatus(const QString& bundleID, bool promptIfNeeded, int promptWaitMs = 120000);

  // BrowserExtensionTabs
  ExtensionTabsAnswer activeTabURL(const QString& bundleID) override;
  ExtensionTabsAnswer redirectActiveTab(const QString& bundleID, const QString& target,
                                        const QString& expectedURL) override;
  ExtensionTabsAnswer allTabs(const QString& bundleID) override;
  ExtensionTabsAnswer redirectTab(const QString& bundleID, qint64 windowID, qint64 tabID, const QString& target,
                                  const QString& expectedURL) override;
  std::optional<UnseenWindow> unseenTabWindow(const QString& bundleID) override;
  std::optional<UnseenWindow> unseenWindowRefusal(const QString& bundleID) const override;
  bool extensionOffUntilDeveloperMode(const QString& bundleID) override;

 signals:
  void connectionsChanged();

 private:
  struct Pending;
  struct Connection;

  ExtensionTabsAnswer call(const QString& bundleID, BrowserExtensionProtocol::Request request);
  void send(const QString& bundleID, BrowserExtensionProtocol::Request request, const std::shared_ptr<Pending>& pending);
  void acceptPending();
  void identified(QLocalSocket* socket, const std::optional<HostBrowser>& browser, qint64 hostProcessID);
  // Whether an instance without an extension of its own gets the grace; asked of a worker when not known yet.
  BrowserWindowCount::Grace graceOf(qint64 processID, const QString& bundleID);
  void readFrom(QLocalSocket* socket);
  void drop(QLocalSocket* socket, const QString& reason);
  void publishConnected();
  void noteFocus(const std::shared_ptr<Connection>& connection, const BrowserExtensionProtocol::ExtensionMessage& message);
  UnseenWindow unseenReason(const QString& bundleID) const;
  // Looks at the tab windows again: starts or lifts refusals, and tells a change.
  void judgeWindows();
  // Asks the instance's extensions to list their windows again.
  void askFreshList(qint64 instance, double now);
  std::optional<QString> browserOfInstance(qint64 processID);
  void startWindowChecks();
  void log(const QString& line) const;

  QString socketPath_;
  IdentifyBrowser identify_;
  UserDefaults* memory_;
  Log log_;
  QPointer<QLocalServer> server_;
  // This object's thread only.
  QHash<QLocalSocket*, std::shared_ptr<Connection>> connections_;
  QList<QLocalSocket*> order_;  // oldest first
  qint64 nextID_ = 1;
  std::atomic<int> replyTimeoutMs_{kReplyTimeoutMs};
  QHash<QString, qint64> lastBrowserProcess_;  // by bundle identifier
  QStringList acceptedHosts_;
  qint64 lastRefusedHost_ = 0;  // told once, not at each of its reconnects
  // Read from any thread.
  mutable std::mutex stateMutex_;
  std::condition_variable stateChanged_;
  QSet<QString> connected_;
  QSet<QString> remembered_;
  RunningInstances instances_;
  Clock* clock_ = nullptr;
  double graceSeconds_ = kConnectGraceSeconds;
  double startedAt_ = 0;  // clock uptime
  // By bundle identifier: the main processes whose extension went away, and when.
  mutable QHash<QString, QHash<qint64, double>> leftAt_;
  // By bundle identifier, since its extension last connected: when the grace of
  // its first instance seen without it began, and when one was last seen running.
  struct Unconnected {
    double graceFrom = 0;
    double lastSeen = 0;
  };
  mutable QHash<QString, Unconnected> unconnected_;
  mutable QSet<QString> refusedUntilConnect_;
  // The window count, by browser and instance.
  mutable BrowserWindowCount count_;
  // Instances denied the grace (their profile cannot have Kelvo's extension).
  QSet<qint64> deniedGrace_;
  // By browser not connected: whether a running instance's records say the
  // browser keeps the extension off until Developer mode, and when last read.
  struct OffReason {
    bool untilDeveloperMode = false;
    double readAt = 0;
    bool reading = false;  // on the workers now
  };
  QHash<QString, OffReason> offReasons_;
  ProcessFiles processFiles_ = ProcessFiles::fromProcRoot();
  bool judgedByWindows_ = false;
  // Main thread.
  DesktopWindows desktopWindows_;
  ProcessBrowser processBrowser_;
  QHash<qint64, std::optional<QString>> processBrowsers_;  // by process showing a tab window
  Timer windowChecks_;
  ExtensionCheck extensionCheck_;
  QHash<qint64, BrowserWindowCount::Grace> graces_;  // by instance showing a tab window
  QHash<qint64, double> graceAskedAt_;               // when its records were asked for: unanswered, no grace
  QHash<quint32, bool> shownWindows_;                 // by tab window: not minimised, at the last check
  QHash<qint64, double> silentSince_;  // by instance: since when an extension of it said hello and listed nothing
  // Identifies hosts and reads profile records; waited for when the bridge goes.
  QThreadPool workers_;
};
