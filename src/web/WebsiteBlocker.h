#pragma once
// Keeps a session's websites out of the browsers. While blocking it reads the
// active tab of the frontmost supported browser (every session tick, and on a
// fast poll while such a browser is in front), sends a tab that shows a blocked
// site to the locked page, sweeps every tab of the permitted running browsers
// at a slower pace, and publishes how well it is protecting the user.
//
// Main thread only. Every browser request answers later; a run that was paused,
// stopped or refused draws a new generation, and a late answer of an earlier
// generation never acts.
#include "platform/BrowserExtensionGuide.h"
#include "platform/BrowserRefusalWording.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "web/AutomationPermission.h"
#include "web/BrowserAutomation.h"
#include "web/LockedPage.h"

#include <QHash>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class Workspace;

// What the blocker tells the user about its protection.
struct WebsiteProtectionStatus {
  // `protected_`: the last read of that browser's active tab, or the last redirect in it, succeeded.
  enum class Kind { monitoring, protected_, warning, unavailable, inactive };

  Kind kind = Kind::inactive;
  QString browserName;
  QString message;                         // warning, unavailable
  std::optional<QString> browserBundleID;  // unavailable, when one browser is the cause
  // unavailable with a browser: why it is refused, which names its fix.
  BrowserRefusal refusal = BrowserRefusal::extensionOff;

  static WebsiteProtectionStatus monitoring(const QString& browserName) { return {Kind::monitoring, browserName, {}, {}}; }
  static WebsiteProtectionStatus protectedIn(const QString& browserName) {
    return {Kind::protected_, browserName, {}, {}};
  }
  static WebsiteProtectionStatus warning(const QString& browserName, const QString& message) {
    return {Kind::warning, browserName, message, {}};
  }
  static WebsiteProtectionStatus unavailable(const QString& browserName, const QString& message,
                                             std::optional<QString> browserBundleID = std::nullopt) {
    return {Kind::unavailable, browserName, message, std::move(browserBundleID)};
  }
  // The browser is refused because a tab window of it that nobody can read stayed on screen.
  static WebsiteProtectionStatus unseenWindowRefused(const AutomationBrowser& browser, UnseenWindow why);
  // The browser is refused because reading its tabs keeps failing while its extension is connected.
  static WebsiteProtectionStatus readsFailingRefused(const AutomationBrowser& browser);
  static WebsiteProtectionStatus inactive() { return {}; }

  bool operator==(const WebsiteProtectionStatus&) const = default;
  // A readable form for diagnostics and test failures.
  QString toString() const;
};
Q_DECLARE_METATYPE(WebsiteProtectionStatus)

// Whether website blocking may start now.
struct WebsiteBlockingReadiness {
  enum class Kind { warning, unavailable, ready };

  Kind kind = Kind::ready;
  QString browserName;
  QString message;
  std::optional<QString> browserBundleID;  // unavailable only
  BrowserRefusal refusal = BrowserRefusal::extensionOff;  // unavailable with a browser

  static WebsiteBlockingReadiness ready() { return {}; }
  static WebsiteBlockingReadiness warning(const QString& browserName, const QString& message) {
    return {Kind::warning, browserName, message, {}};
  }
  static WebsiteBlockingReadiness unavailable(const QString& browserName, const QString& message,
                                              std::optional<QString> browserBundleID = std::nullopt) {
    return {Kind::unavailable, browserName, message, std::move(browserBundleID)};
  }

  bool operator==(const WebsiteBlockingReadiness&) const = default;
  QString toString() const;
};

class WebsiteBlocker {
 public:
  using ProtectionStatus = WebsiteProtectionStatus;
  using StartReadiness = WebsiteBlockingReadiness;

  // Everything else the blocker talks to. Unset members take the live shared ones.
  struct Collaborators {
    Workspace* workspace = nullptr;
    Clock* clock = nullptr;
    NotificationCenter* center = nullptr;
    // The permission picture the active-tab check and the sweep decide with.
    std::function<BrowserPermissionSnapshotState()> latestSessionSnapshot;
    std::shared_ptr<LockedPage> lockedPage;
    // The program's own application id; the program's own process counts as itself too.
    std::optional<QString> ownBundleID;
    std::optional<qint32> ownProcessIdentifier;
    // Receives every diagnostic line, prefix included, while the debug switch is on
    // (default: standard output).
    std::function<void(const QString& line)> debugSink;
    // The runtime folder when it is not private (default: this machine's).
    std::function<std::optional<RuntimeFolderProblem>()> runtimeFolderProblem;
  };

  static constexpr double allTabsSweepInterval = 5.0;
  static constexpr double allTabsSweepMinimumSpacing = 1.6;
  static constexpr double sessionTickTolerance = 0.3;  // of the interval
  static constexpr double activePollTolerance = 0.2;   // of the interval
  // Reads of the browser in front that keep failing this long (a window that
  // cannot be read, an extension that never answers) count as a refusal.
  static constexpr double kFailingReadsRefuseSeconds = 3.0;

  // The generic name when no particular browser is meant.
  static inline const QString genericBrowserName = QStringLiteral("Browser");

  // The automation must outlive the blocker.
  WebsiteBlocker(BrowserAutomating& automation, double activePollInterval, double sessionTickInterval);
  WebsiteBlocker(BrowserAutomating& automation, double activePollInterval, double sessionTickInterval,
                 Collaborators collaborators);
  ~WebsiteBlocker();
  WebsiteBlocker(const WebsiteBlocker&) = delete;
  WebsiteBlocker& operator=(const WebsiteBlocker&) = delete;

  // The live automation, a 0.2 s fast poll and a 1 s session tick.
  static WebsiteBlocker& shared();

  // False only when the start readiness is unavailable; the domains are kept then.
  bool startBlocking(const QSet<QString>& domains, bool refusedBrowserInFrontMayProceed);
  void pauseBlocking();
  bool resumeBlocking();
  void stopBlocking();
  void updateBlockedDomains(const QSet<QString>& domains);

  // Its only side effect is a permission-snapshot refresh request where an answer
  // names something the user must do.
  StartReadiness startReadiness(const QSet<QString>& domains, bool refusedBrowserInFrontMayProceed);
  // With a runtime folder that keeps the extension from reaching the program, the sentence says so.
  static StartReadiness unavailableReadiness(const BrowserPermissionSnapshot& snapshot,
                                             const std::optional<RuntimeFolderProblem>& runtimeFolderProblem = {});

  bool isBlocking() const { return isBlocking_; }
  const ProtectionStatus& protectionStatus() const { return protectionStatus_; }
  const QSet<QString>& blockedDomains() const { return blockedDomains_; }
  double activePollInterval() const { return activePollInterval_; }
  double sessionTickInterval() const { return sessionTickInterval_; }

  // Asked about a supported browser in front before its tabs are read, with the
  // browser table's id and with the id the desktop knows the application by;
  // answers yes until the session engine installs its own.
  std::function<bool(const QString& bundleID)> isBrowserAllowedByAppPolicy;

  // Whether an address's host is a blocked domain or lies below one.
  bool isDomainBlocked(const QString& address) const;

  static ProtectionStatus ungrantedBrowserStatus(const AutomationBrowser& browser,
                                                 const std::optional<AutomationPermissionStatus>& status,
                                                 bool snapshotHasLoaded);
  static ProtectionStatus failureStatus(const BrowserAutomationExecution& execution, const AutomationBrowser& browser,
                                        const QString& warning);
  // A browser refused for its extension being off, told apart where the
  // browser turned the extension off itself until Developer mode is on.
  ProtectionStatus withOffReason(ProtectionStatus status, const AutomationBrowser& browser);
  // A browser refused for a tab window nobody can read: the start's answer, in the status's words.
  static StartReadiness unseenWindowReadiness(const AutomationBrowser& browser, UnseenWindow why);

  static bool isDebugLoggingEnabled();

  // Why the browser is still refused as the blocker sees it: a tab window of
  // it nobody can read, or reads that failed and have not answered since.
  // None when neither holds (its consent is the permission snapshot's to say).
  std::optional<BrowserRefusal> refusalHolding(const QString& bundleID);
  // The session let a refused browser in again: what the blocker said of it no longer holds.
  void browserLetBackIn(const QString& bundleID);

 private:
  std::optional<RuntimeFolderProblem> runtimeFolderProblem() const;
  // Uptimes are sums of timer periods and carry floating-point noise; a wait
  // that ends "now" must not slip to the next tick because of it.
  static constexpr double kTimeSlack = 1e-6;

  struct TaskState {
    bool cancelled = false;
  };
  using Task = std::shared_ptr<TaskState>;
  struct Sweep;
  struct Front {
    std::optional<QString> bundleID;  // a browser's table id when the application is a known browser
    std::optional<QString> workspaceID;  // the application's own id as the workspace reports it
    bool isThisProgram = false;
  };

  void setProtectionStatus(const ProtectionStatus& status);
  QSet<QString> normalized(const QSet<QString>& domains) const;
  void newGeneration() { pollGeneration_ = QUuid::createUuid(); }
  void cancelPollTask();
  // Frees the slot only when it still holds this task.
  void dropPollTask(const Task& task);
  void cancelSweep();
  void stopTimers();
  void startPollTimerIfNeeded();
  void updateFastPolling();
  // A session tick or an application activation: the check, the sweep due check, the fast-poll update.
  void runTriggeredChecks();
  // A browser the extension bridge refuses for a window nobody can read, in front or not, is told to the session.
  void reportUnseenWindowRefusal();
  // A browser told refused for its extension being off whose records now say
  // it turned the extension off itself: told again with that reason.
  void reportExtensionOffReason();
  void onApplicationActivated();
  // A read of each browser refused for failing reads, now and then: one that
  // answers lets it go, and the session hears of it through a fresh snapshot.
  void probeReadsFailingRefusals();
  void liftReadsFailingRefusal(const QString& bundleID);
  // A browser's refusal whose cause is gone no longer speaks for the blocker.
  void clearRefusalWhoseCauseIsGone();
  // While not blocking, a refused start's text and the failing reads are still followed.
  void followRefusalsWhileStopped();

  void scheduleActiveTabCheck();
  void leaveUnsupportedBrowserWarning();
  void startReadTask(const AutomationBrowser& browser);
  void handleActiveURLExecution(const BrowserAutomationExecution& execution, const AutomationBrowser& browser,
                                const QUuid& generation, const Task& task);
  void startRedirectTask(const AutomationBrowser& browser, const QString& target, const QString& expectedURL,
                         const QUuid& generation);

  void scheduleAllTabsSweepIfDue();
  void startAllTabsSweep();
  QList<AutomationBrowser> sweepableBrowsers();
  bool sweepMayGoOn(const std::shared_ptr<Sweep>& sweep, const std::weak_ptr<char>& alive) const;
  void sweepNextBrowser(const std::shared_ptr<Sweep>& sweep);
  void sweepNextTab(const std::shared_ptr<Sweep>& sweep);
  void finishSweep(const std::shared_ptr<Sweep>& sweep);

  Front frontmostApplication();
  bool isRunning(const QString& bundleID);
  LockedPage& lockedPage();
  QString lockedPageURLString(const std::optional<QString>& site);
  static std::optional<QString> siteOf(const QString& address);
  void debug(const std::function<QString()>& message);

  Workspace& workspace() const;
  Clock& clock() const;
  NotificationCenter& center() const;
  BrowserPermissionSnapshotState latestSessionSnapshot() const;

  BrowserAutomating& automation_;
  Collaborators collaborators_;
  bool isBlocking_ = false;
  Timer pollTimer_;
  Timer fastPollTimer_;
  ObserverToken activationObserver_;
  Timer stoppedRefusalTimer_;
  // Browsers refused for failing reads, until a read of them answers.
  QSet<QString> readsFailingRefused_;
  // Told refused for an extension that is off, reason not known yet: the
  // browser writes its own reason into its records seconds after.
  QSet<QString> extensionOffRefused_;
  QSet<QString> readsProbesInFlight_;
  QHash<QString, double> lastReadsProbeUptime_;
  int activeReadFailures_ = 0;
  double nextActiveReadUptime_ = 0;
  // Since when the reads of the browser in front have failed, all of them.
  std::optional<double> failingReadsSince_;
  QSet<QString> blockedDomains_;
  QHash<QString, QString> lastObservedURLByBrowser_;
  // Redirects answered "skipped" in a row, by browser (its active tab) and by
  // listed tab ("<browser>/<window>/<tab>"): a tab that keeps being skipped is
  // not protected.
  QHash<QString, int> redirectSkips_;
  static constexpr int kRedirectSkipLimit = 3;
  bool keepsSkipping(const QString& bundleID) const;
  void countRedirect(const QString& key, const BrowserAutomationExecution& result);
  QUuid pollGeneration_ = QUuid::createUuid();
  Task pollTask_;
  std::shared_ptr<Sweep> allTabsSweepTask_;
  std::optional<double> lastAllTabsSweepStartUptime_;
  bool isAllTabsSweepRequested_ = false;
  std::optional<QString> lastSweepFrontmostBundleID_;
  ProtectionStatus protectionStatus_;
  const double activePollInterval_;
  const double sessionTickInterval_;
  // Expires with the blocker; late callbacks check it before touching anything.
  std::shared_ptr<char> lifetime_ = std::make_shared<char>();
};
