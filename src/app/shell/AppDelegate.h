#pragma once
// The application shell: brings the services up in their fixed order at
// launch, routes every request for a window, and reacts when the program
// becomes active, is reopened or quits. Every service is reached through
// ShellServices, so tests drive the whole order with fakes.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>
#include <optional>

#include "account/KelvoSupabaseService.h"
#include "ui/main/KelvoAppNavigationModel.h"
#include "app/shell/MainMenu.h"
#include "app/shell/ShellContracts.h"
#include "ui/whatsnew/KelvoWhatsNewCoordinator.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "stats/AnalyticsEvent.h"

class Alerts;
class FocusSessionManager;
class MainWindowController;
class UserDefaults;
class QShortcut;
class QUrl;
class QWindow;

struct ShellServices {
  // Launch, in order.
  std::function<void()> forceLightAppearance;
  std::function<void()> configureNotifications;
  std::function<void()> initializeAnalyticsProvider;
  std::function<void()> startUpdates;
  std::function<void()> refreshBrowserPermissions;
  // On activation: whether a refresh may start (a first one still loading is left alone).
  std::function<bool()> mayRefreshBrowserPermissions;
  std::function<void(std::function<void()> onReachable)> startNetworkMonitor;
  // Reads the stored sign-in without waiting; `done` gets whether a session was restored.
  std::function<void(std::function<void(bool restored)> done)> restoreAccountSession;
  std::function<void()> completeSessionLaunchRecovery;
  std::function<void()> applyPendingAccountSessionLoss;
  std::function<void()> startSchedules;
  std::function<KelvoLaunchSessionOutcome(bool hasCompletedOnboarding)> resolveMissingAccountSession;
  std::function<bool()> hasStoredSignInReadFailure;
  std::function<void()> retryAccountlessSignIn;
  std::function<bool()> isAccessibilityTrusted;
  std::function<void(const QString& line)> printDiagnostic;
  // The desktop-entry id the program is installed under, if it is; where it runs from.
  std::function<std::optional<QString>()> installedApplicationID;
  std::function<QString()> applicationPath;
  std::function<void()> configureStatusItem;
  std::function<void()> updateMenuBarTitle;
  std::function<void()> registerShortcuts;
  std::function<void(std::function<bool()> check)> setMainWindowShownCheck;
  std::function<void()> presentAnalyticsConsent;
  // Runs a task once the main window's first frame is drawn (the launch's
  // remaining work does not hold that frame up).
  std::function<void(std::function<void()>)> afterMainWindowFirstFrame;
  std::function<void(const AnalyticsEvent&)> track;
  // Quit.
  std::function<void()> stopSchedules;
  std::function<void()> unregisterShortcuts;
  std::function<void()> cancelNetworkMonitor;
  // The session engine as the routing reads it.
  std::function<bool()> isSessionIdle;
  std::function<bool()> isSessionRecoveryPending;
  // The desktop.
  std::function<bool()> isApplicationActive;
  std::function<bool()> hasModalWindow;
  std::function<void(QWindow*)> activate;
  std::function<bool()> consumeReopenFromHelper;
  std::function<void(const QUrl&)> openURL;
  // Ends the main loop; the quit rules have been applied (requestQuit).
  std::function<void()> quit;
  // Whether the updater is relaunching the program: such a quit never asks.
  std::function<bool()> isRelaunchingForUpdate;
  // Windows and screens of the neighbouring work.
  std::function<std::unique_ptr<MainWindowController>()> makeMainWindowController;
  std::function<std::unique_ptr<OnboardingWindow>()> makeOnboardingWindow;
  std::function<std::unique_ptr<OnboardingScreen>(std::optional<KelvoSignInPrompt>)> makeSignInScreen;
  std::function<std::unique_ptr<WhatsNewWindow>(const KelvoWhatsNew::Edition&, std::function<void()> onDismiss)>
      makeWhatsNewWindow;
  std::function<QString()> currentBuildNumber;
  // At the end of onboarding: whether the program starts again for its main
  // window, so that what only onboarding needed (the intro's web engine) ends
  // with this process; and that restart, after an orderly quit.
  std::function<bool()> restartsAfterOnboarding;
  std::function<void()> restartForMainWindow;
};

class AppDelegate : public QObject {
  Q_OBJECT
 public:
  static inline const QString onboardingCompletedKey = QStringLiteral("hasCompletedOnboarding");
  static inline const QString onboardingVersionKey = QStringLiteral("hasCompletedOnboardingVersion");
  static constexpr int kOnboardingVersion = 2;

  struct Dependencies {
    UserDefaults& defaults;
    NotificationCenter& center;
    Clock& clock;
    FirstRunTour& tour;
    // A process environment variable, or none when it is not set.
    std::function<std::optional<QString>(const QString& name)> environment;
    ShellServices services;
    QString displayName;
    // The session engine that a quit asks about and ends; none: no session ever runs.
    FocusSessionManager* sessions = nullptr;
    // Where the quit confirmation is asked; none: the shared alerts.
    Alerts* alerts = nullptr;
  };

  explicit AppDelegate(Dependencies dependencies);
  ~AppDelegate() override;

  // Whether this launch opens onboarding, decided before anything starts, from
  // the stored onboarding keys (nothing when they could not be read, which
  // counts as yes) and the environment's switches: the program loads the
  // intro's web engine for such a launch only.
  static bool launchShowsOnboarding(const std::optional<QVariantHash>& stored,
                                    const std::function<std::optional<QString>(const QString& name)>& environment);

  // Launch, activation, reopen and quit.
  void applicationDidFinishLaunching();
  void applicationDidBecomeActive();
  void applicationShouldHandleReopen();
  void applicationWillTerminate();
  // The user's Quit (the main menu's, the status menu's, the last window's):
  // ends the main loop unless the user stays with the running session.
  void requestQuit();
  // Whether the program may end now, for a quit with its reason (none: the
  // user's). The user's quit during a session asks first; confirmed, the
  // session ends with the reason appQuit before the program does. The
  // system's quit and an update's relaunch never ask.
  bool applicationShouldTerminate(std::optional<quint32> quitReason = std::nullopt);
  // "End your focus session and quit?": true for "Quit and End Session";
  // "Stay" (the default) or no answer keeps the session.
  bool confirmQuitDuringSession();

  // Routing.
  void showMainWindow();
  void showSessions();
  void showSettings(KelvoSettingsRoute::Route route);
  void showOnboardingWindow();
  void showAuthentication(const std::optional<KelvoSignInPrompt>& prompt);
  void completeOnboarding();
  void scheduleWhatsNewCheck(double seconds);
  void presentWhatsNewIfReady();
  // What the coordinator is asked with: the shell's state right now.
  KelvoWhatsNew::PresentationContext whatsNewPresentationContext() const;
  void showWhatsNewWindow(const KelvoWhatsNew::Edition& edition);

  // The main menu's commands, as keyboard shortcuts of the program's windows.
  void configureMainMenu();
  void openHomeFromMainMenu();
  void openSettingsFromMainMenu() { showSettings(KelvoSettingsRoute::general); }
  void openSupportFromMainMenu() { showSettings(KelvoSettingsRoute::support); }
  void openSessionsFromMainMenu() { showSessions(); }
  void openHelpFromMainMenu();
  // A command of the main menu, sent from one of the program's windows.
  void perform(MainMenu::Command command, QWindow* window);

  bool isOnboardingComplete() const;
  bool isOnboardingDebugModeEnabled() const;
  bool hasFinishedLaunchSequence() const { return hasFinishedLaunchSequence_; }
  bool didCompleteLaunchRecovery() const { return didCompleteLaunchRecovery_; }
  MainWindowController* mainWindowController() const { return mainWindowController_.get(); }
  OnboardingWindow* onboardingWindow() const { return onboardingWindow_.get(); }
  KelvoWhatsNewCoordinator& whatsNew();
  WhatsNewWindow* whatsNewWindow() const { return whatsNewWindow_.get(); }
  bool isMainWindowShown() const;

  // Set before the launch by the process that onboarding restarted: its
  // first window is the main window with the first-run tour.
  bool continuesAfterOnboarding = false;

  // What closing the main window reads; tests replace them.
  std::function<bool()> isTrayAvailable;
  std::function<bool()> isSessionRunning;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool flag(const QString& name) const;
  void runLaunchRecovery();
  void showFirstWindow();
  void accountSessionRestored(bool restored);
  void resolveAccountAtLaunch();
  void afterLaunch(bool onboardingShown);
  void printPermissionReport();
  void ensureMainWindowController();
  void installShortcuts(QWindow* window);
  void sessionStateDidChange();

  Dependencies d_;
  ShellServices& s_;
  bool didCompleteLaunchRecovery_ = false;
  bool hasFinishedLaunchSequence_ = false;
  bool mainMenuConfigured_ = false;
  KelvoLaunchSessionOutcome launchOutcome_;
  // The launch's account step: the restore's answer, and whether the decision after it is made.
  std::optional<bool> accountRestored_;
  bool accountResolved_ = false;
  bool onboardingCompleteAtLaunch_ = false;
  // The first window is up (and whether it was onboarding): a later account answer acts on it.
  bool firstWindowShown_ = false;
  bool firstWindowWasOnboarding_ = false;
  std::unique_ptr<MainWindowController> mainWindowController_;
  std::unique_ptr<OnboardingWindow> onboardingWindow_;
  std::unique_ptr<OnboardingScreen> signInScreen_;
  std::unique_ptr<KelvoWhatsNewCoordinator> whatsNew_;
  std::unique_ptr<WhatsNewWindow> whatsNewWindow_;
  // The what's-new window itself; the user acted in it: its edition counts as seen.
  QPointer<QWindow> whatsNewShown_;
  bool whatsNewSeen_ = false;
  std::vector<ObserverToken> observers_;
  std::vector<Timer> whatsNewChecks_;
};
