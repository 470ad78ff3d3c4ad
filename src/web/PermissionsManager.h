#pragma once
// The program's knowledge of its permissions: the two fixed browser tables,
// the Automation permission state of the supported browsers (refreshed through
// the consent probe, guarded by a watchdog, remembered across launches), the
// access requests for one browser with the rows the screens show, and the
// Accessibility grant flow with its floating panel. Main thread only.
//
// Rows are identified by bundle identifier; on Linux the platform profile
// (platform/BrowserProfiles.h) pairs each with its desktop entries.
#include "platform/BrowserProfiles.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsPlaces.h"
#include "web/AccessibilityGrantPanel.h"
#include "web/AutomationConsentProbe.h"
#include "web/AutomationPermission.h"
#include "web/BrowserAccessRequest.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class Accessibility;
class UserDefaults;

class PermissionsManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isBrowserPermissionSnapshotRefreshing READ isBrowserPermissionSnapshotRefreshing NOTIFY
                 isBrowserPermissionSnapshotRefreshingChanged)
  Q_PROPERTY(BrowserPermissionRefreshState browserPermissionRefreshState READ browserPermissionRefreshState NOTIFY
                 browserPermissionRefreshStateChanged)

 public:
  using AutomationBrowser = ::AutomationBrowser;
  using UnsupportedWebsiteBrowser = ::UnsupportedWebsiteBrowser;
  using AutomationPermissionStatus = ::AutomationPermissionStatus;
  using BrowserPermissionSnapshot = ::BrowserPermissionSnapshot;
  using BrowserPermissionSnapshotState = ::BrowserPermissionSnapshotState;
  using BrowserAutomationRequestState = ::BrowserAutomationRequestState;
  using AutomationGrantOutcome = ::AutomationGrantOutcome;
  using BrowserAccessRowState = ::BrowserAccessRowState;

  // Outcome of the refresh machinery.
  enum class BrowserPermissionRefreshState { idle, checking, ready, failed };
  Q_ENUM(BrowserPermissionRefreshState)

  static constexpr qint32 userConsentRequiredStatus = AutomationStatusCode::userConsentRequired;
  static constexpr qint32 processNotFoundStatus = AutomationStatusCode::processNotFound;
  // Per-browser time limit of the silent checks of a refresh, and the refresh's own limit.
  static constexpr double kSnapshotCheckTimeout = 2.0;
  static constexpr double kRefreshWatchdogSeconds = 5.0;
  // A prompting check waits for the user, but not forever: past this it counts as unanswered.
  static constexpr double kPromptingCheckTimeout = 120.0;
  // The refresh asked for after an access request has been stored.
  static constexpr quint64 kRefreshAfterRequestNanoseconds = 200'000'000;
  static constexpr double kAccessibilityPollInterval = 0.5;
  static constexpr double kAccessibilityPollTolerance = 0.1;

  // Everything the manager talks to. Unset members take the live shared ones.
  struct Collaborators {
    BrowserInstallations* installations = nullptr;
    UserDefaults* defaults = nullptr;
    Clock* clock = nullptr;
    Workspace* workspace = nullptr;
    Accessibility* accessibility = nullptr;
    WindowList* windowList = nullptr;
    // The consent check and where it runs (default: the scripting host's check on a thread pool).
    BrowserPermissionSnapshotProbe::Determine determine;
    std::shared_ptr<ConsentCheckQueue> consentQueue;
    // Brings the program to the front after a system prompt or the settings (showingMainWindow, reason).
    std::function<void(bool, const QString&)> bringForward;
    // Opens a settings place as the desktop's table says (default: SettingsPlaces::open).
    std::function<void(SettingsPlaces::Place)> openSettingsPlace;
    std::function<std::unique_ptr<GrantPanelWindow>(const GrantPanelContent&)> makeGrantPanelWindow;
    std::function<QRectF()> visibleScreenFrame;
    // How the user adds the extension to a browser here (default: this machine's answer).
    std::function<BrowserExtensionGuidance(const QString& bundleID)> extensionGuidance;
    // Starts the browser of a desktop entry on its extensions page (default: the live start).
    std::function<bool(const QString& desktopEntryPath)> openExtensionsPage;
    // Where browser extensions connecting and going away are posted (default: the default center).
    NotificationCenter* center = nullptr;
  };

  // The fixed tables, built once; every list derived from them keeps their order.
  static const QList<AutomationBrowser>& supportedAutomationBrowsers();
  static const QList<UnsupportedWebsiteBrowser>& unsupportedWebsiteBrowsers();
  // The first supported row whose bundle identifier equals the given one exactly.
  static std::optional<AutomationBrowser> supportedAutomationBrowser(const QString& bundleID);

  explicit PermissionsManager(BrowserInstallations& installations, QObject* parent = nullptr);
  explicit PermissionsManager(Collaborators collaborators, QObject* parent = nullptr);
  ~PermissionsManager() override;
  static PermissionsManager& shared();

  // Installation is asked afresh on every call; nothing is cached.
  bool isBrowserInstalled(const AutomationBrowser& browser) const;
  // Installed supported browsers whose tabs the program can drive on this platform.
  QList<AutomationBrowser> installedAutomationBrowsers() const;
  // Installed rows of the unsupported table, then installed supported browsers that
  // cannot be driven on this platform (they need an extension first), each in table order.
  QList<UnsupportedWebsiteBrowser> installedUnsupportedWebsiteBrowsers() const;

  // The sentence for a browser in which website blocking does not work.
  static QString unsupportedRequirement(const QString& displayName);

  // ---- browser permission state
  const BrowserPermissionSnapshotState& browserPermissionSnapshot() const { return browserPermissionSnapshot_; }
  bool isBrowserPermissionSnapshotRefreshing() const { return isRefreshing_; }
  BrowserPermissionRefreshState browserPermissionRefreshState() const { return refreshState_; }
  const QUuid& browserPermissionRefreshID() const { return refreshID_; }

  // Supersedes any running refresh and starts a new one after the delay.
  void requestBrowserPermissionSnapshotRefresh(quint64 afterNanoseconds = 0);
  void cancelBrowserPermissionSnapshotRefresh();
  // What website blocking decides with now.
  BrowserPermissionSnapshotState latestSessionBrowserPermissionSnapshot() const;
  // A state built without asking the system: installed browsers, remembered ones granted.
  static BrowserPermissionSnapshotState uncheckedSessionBrowserPermissionSnapshot(
      const QList<AutomationBrowser>& supportedBrowsers, const QList<UnsupportedWebsiteBrowser>& unsupportedBrowsers,
      const std::function<bool(const QString&)>& isInstalled,
      const std::function<bool(const QString&)>& wasPreviouslyGranted);

  BrowserPermissionSnapshotProbe& browserPermissionProbe();

  // ---- access requests
  // Asks the user, through the system's consent dialog, to let the program script
  // the browser. `done` gets the outcome on the main thread (at once when the
  // request ends before asking).
  void requestAutomationAccess(const AutomationBrowser& browser,
                               std::function<void(AutomationGrantOutcome)> done = {});
  BrowserAutomationRequestState browserAutomationRequestState(const QString& bundleID) const {
    return requestStates_.value(bundleID, BrowserAutomationRequestState::idle());
  }
  const QHash<QString, BrowserAutomationRequestState>& browserAutomationRequestStates() const {
    return requestStates_;
  }
  bool isAutomationRequestInFlight(const QString& bundleID) const { return inFlightRequests_.contains(bundleID); }
  qint64 automationDenialCount(const QString& bundleID) const;
  bool wasAutomationPreviouslyGranted(const QString& bundleID) const;

  BrowserAccessRowState browserAccessRowState(const BrowserPermissionSnapshot& snapshot) const;
  static QString browserAccessRowMessage(BrowserAccessRowState state, const QString& browserName) {
    return BrowserAccessRequest::rowMessage(state, browserName);
  }
  BrowserExtensionGuidance extensionGuidance(const QString& bundleID) const;
  // The row's sentence with what the user does next here, and its folder and actions.
  BrowserAccessRowGuide browserAccessRowGuide(const BrowserPermissionSnapshot& snapshot) const;
  QString scriptApplicationName(const AutomationBrowser& browser) const;
  // The Accessibility place, as SettingsPlaces means it here:
  // on a desktop where the place has no page nothing opens.
  void openSystemPreferences();
  // Starts the browser on its extensions page; false when it is not installed or did not start.
  bool openExtensionsPage(const AutomationBrowser& browser);

  // ---- Accessibility grant flow
  // Stores the completion (dropping an earlier one uncalled) and (re)starts the trust poll.
  void startAccessibilityPolling(std::function<void()> onGranted);
  // Builds the grant panel if there is none and shows it.
  void showAccessibilityGrantPanel();
  // Ends polling and panel without calling the completion.
  void cancelAccessibilityGrantFlow();
  AccessibilityGrantPanelController* accessibilityGrantPanelController() const { return panelController_.get(); }
  bool isAccessibilityPolling() const { return pollTimer_ && pollTimer_->isActive(); }

 signals:
  void browserPermissionSnapshotChanged();
  void isBrowserPermissionSnapshotRefreshingChanged();
  void browserPermissionRefreshStateChanged();
  void browserAutomationRequestStatesChanged();

 private:
  Clock& clock() const;
  UserDefaults& defaults() const;
  Workspace& workspace() const;
  Accessibility& accessibility() const;

  void setRefreshing(bool refreshing);
  void setRefreshState(BrowserPermissionRefreshState state);
  void stopRefreshTasks();
  void publishRefreshEnd(QUuid generation, BrowserPermissionRefreshState state);  // a copy: refreshID_ may change inside
  void refreshLoaded(const QUuid& generation, const BrowserPermissionSnapshotState& state);
  void refreshEnded(const QUuid& generation, bool cancelled);
  BrowserPermissionSnapshotState applyingGrantMemory(const BrowserPermissionSnapshotState& state);

  void setRequestState(const QString& bundleID, const BrowserAutomationRequestState& state);
  void applyAutomationGrantOutcome(const AutomationGrantOutcome& outcome, const AutomationBrowser& browser,
                                   bool countsAsDenial);
  void launchBrowserForAutomationPrompt(const AutomationBrowser& browser, std::function<void(bool)> done);
  bool isBrowserRunning(const QString& bundleID);
  void bringForward(const QString& reason);

  void pollAccessibilityGrant();
  // A browser's extension connecting or going away changes its consent: checked again at once.
  void observeExtensionChanges();
  void openSettingsPlace(SettingsPlaces::Place place);

  BrowserInstallations& installations_;
  Collaborators collaborators_;
  std::unique_ptr<BrowserPermissionSnapshotProbe> probe_;

  Timer refreshTask_;
  Cancellation refreshCancellation_;
  Timer refreshTimeoutTask_;
  QUuid refreshID_ = QUuid::createUuid();

  std::unique_ptr<AccessibilityGrantPanelController> panelController_;
  Timer pollTimer_;
  std::function<void()> accessibilityGrantCompletion_;

  BrowserPermissionSnapshotState browserPermissionSnapshot_;
  bool isRefreshing_ = false;
  BrowserPermissionRefreshState refreshState_ = BrowserPermissionRefreshState::idle;
  QHash<QString, BrowserAutomationRequestState> requestStates_;
  QSet<QString> inFlightRequests_;
  std::map<QString, Timer> launchWaits_;
  ObserverToken extensionsObserver_;
};
