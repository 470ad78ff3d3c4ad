#include "app/shell/KelvoApp.h"

#include "account/KelvoSupabaseService.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/CommandLine.h"
#include "app/shell/FirstFrameGate.h"
#include "hotkeys/HotkeyManager.h"
#include "app/onboarding/LiveFirstRunTour.h"
#include "ui/onboarding/IntroWeb.h"
#include "ui/tour/TourMenuBarPanel.h"
#include "app/shell/MainWindowController.h"
#include "app/onboarding/OnboardingFlowWindow.h"
#include "app/onboarding/OnboardingSystemLive.h"
#include "app/shell/RunningAppsManager.h"
#include "sounds/SoundManager.h"
#include "app/statusitem/StatusItem.h"
#include "app/statusitem/StatusMenu.h"
#include "app/statusitem/StatusMenuInWindow.h"
#include "menubar/MenuBuilder.h"
#include "platform/Workspace.h"
#include "updates/UpdateManager.h"
#include "platform/KelvoForegroundActivator.h"
#include "platform/Accessibility.h"
#include "platform/BundleInfo.h"
#include "platform/BrowserProfiles.h"
#include "platform/Clock.h"
#include "platform/KelvoRuntime.h"
#include "platform/KeyHold.h"
#include "platform/NotificationCenter.h"
#include "platform/OwnIdentity.h"
#include "platform/TerminationSignals.h"
#include "platform/UserDefaults.h"
#include "platform/linux/FontConfigPreload.h"
#include "platform/linux/ForegroundRequest.h"
#include "platform/linux/InstanceLock.h"
#include "platform/linux/BrowserExtensionBridge.h"
#include "platform/linux/NativeMessagingManifestWatcher.h"
#include "platform/linux/NativeMessagingManifests.h"
#include "platform/linux/ProgramRestart.h"
#include "platform/linux/ScreenReaderKeys.h"
#include "platform/linux/SqliteUserDefaults.h"
#include "platform/linux/freedesktop/ColorScheme.h"
#include "platform/linux/freedesktop/SecretServiceKeychain.h"
#include "schedule/PresetScheduleManager.h"
#include "session/FocusSessionManager.h"
#include "session/NotificationManager.h"
#include "session/SessionFeedbackRouter.h"
#include "session/SessionSounds.h"
#include "session/SingleBlockModeMigration.h"
#include "suggestions/BrowserHistoryReader.h"
#include "stats/AnalyticsManager.h"
#include "ui/kit/KelvoSceneGraph.h"
#include "ui/whatsnew/KelvoWhatsNewWindowController.h"
#include "web/PermissionsManager.h"

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QNetworkInformation>
#include <QPointer>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <optional>

namespace {
// How long a second launch waits for the running program to answer.
constexpr int kSecondLaunchTimeoutMs = 1000;
constexpr int kReopenRetryMs = 200;
constexpr qint64 kReopenPatienceMs = 15000;
constexpr double kNetworkMonitorDelaySeconds = 1.0;

// Banners with sound for a notification that arrives while the program is in front.
class UserNotificationDelegate : public UserNotificationCenter::Delegate {};

// Set by the end of onboarding: once the main loop has quit in order, the
// program runs again without the intro's web engine.
bool restartRequested = false;

// The what's-new window as the shell holds it.
class LiveWhatsNewWindow : public WhatsNewWindow {
 public:
  LiveWhatsNewWindow(const KelvoWhatsNew::Edition& edition, std::function<void()> onDismiss)
      : controller_(edition, std::move(onDismiss)) {}
  void present(QWindow* over) override { controller_.present(over); }
  QWindow* window() const override { return const_cast<KelvoWhatsNewWindowController&>(controller_).window(); }

 private:
  KelvoWhatsNewWindowController controller_;
};

// The flow's account setup follows the service until the user chooses it.
void followAccountSetup(KelvoOnboardingFlowView& flow) {
  QObject::connect(&KelvoSupabaseService::shared(), &KelvoSupabaseService::isAnonymousSignInDisabledChanged, &flow,
                   &KelvoOnboardingFlowView::refreshAccountSetup);
}

// The live collaborators of the shell, each made on first use.
struct LiveShell {
  UserNotificationDelegate userNotificationDelegate;
  RunningAppsManager runningApps{RunningAppsManager::live()};
  std::unique_ptr<StatusMenu> statusMenu;
  std::unique_ptr<StatusItem> statusItem;
  std::unique_ptr<TourMenuBarPanel> tourPanel = TourMenuBarPanel::live();
  LiveFirstRunTour tour{[this]() -> std::optional<QRectF> {
                          if (!statusItem) return std::nullopt;
                          if (auto frame = statusItem->statusItemScreenFrame()) return QRectF(*frame);
                          return std::nullopt;
                        },
                        tourPanel.get()};
  QPointer<QNetworkInformation> network;
  Timer networkStart;
  bool networkCancelled = false;
  AppDelegate* delegate = nullptr;
  // Ends with the main window.
  QPointer<FirstFrameGate> mainWindowFirstFrame;
  // The menu is offered once the status item is configured; it is built when
  // first opened, or after the main window's first frame, whichever comes first.
  StatusMenuInWindow statusMenuInWindow{[this]() -> StatusMenu* { return statusItem ? &ensureStatusMenu() : nullptr; },
                                        [this] { return statusItem != nullptr; }};

  ShellServices services() {
    ShellServices s;
    s.forceLightAppearance = [] { QApplication::setPalette(QApplication::style()->standardPalette()); };
    s.configureNotifications = [this] { NotificationManager::shared().configure(&userNotificationDelegate); };
    s.initializeAnalyticsProvider = [] { AnalyticsManager::shared().initializeProviderIfNeeded(); };
    s.startUpdates = [] { UpdateManager::shared().start(); };
    s.refreshBrowserPermissions = [] { PermissionsManager::shared().requestBrowserPermissionSnapshotRefresh(0); };
    s.mayRefreshBrowserPermissions = [] {
      auto& permissions = PermissionsManager::shared();
      return permissions.browserPermissionSnapshot().hasLoaded || !permissions.isBrowserPermissionSnapshotRefreshing();
    };
    s.startNetworkMonitor = [this](std::function<void()> onReachable) {
      // Reports come later anyway; loading the backend (a plugin and the
      // desktop's network service) waits a second, so it does not hold up
      // the first window.
      networkStart = Clock::shared().after(kNetworkMonitorDelaySeconds, [this, onReachable = std::move(onReachable)] {
        if (networkCancelled ||
            !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
          return;
        network = QNetworkInformation::instance();
        QObject::connect(network, &QNetworkInformation::reachabilityChanged, network,
                         [onReachable](QNetworkInformation::Reachability reachability) {
                           if (reachability == QNetworkInformation::Reachability::Online) onReachable();
                         });
      });
    };
    s.cancelNetworkMonitor = [this] {
      networkCancelled = true;
      if (network) QObject::disconnect(network, nullptr, nullptr, nullptr);
    };
    s.restoreAccountSession = [](std::function<void(bool)> done) {
      KelvoSupabaseService::shared().restoreSession(std::move(done));
    };
    s.completeSessionLaunchRecovery = [] {
      FocusSessionManager::shared().completeLaunchRecovery(Clock::shared().now());
    };
    s.applyPendingAccountSessionLoss = [] { KelvoSupabaseService::shared().applyPendingSessionLossIfIdle(); };
    s.startSchedules = [] { PresetScheduleManager::shared().start(); };
    s.resolveMissingAccountSession = [](bool completed) {
      return KelvoSupabaseService::shared().resolveMissingSessionAtLaunch(completed);
    };
    s.hasStoredSignInReadFailure = [] { return KelvoSupabaseService::shared().storedSignInReadFailure().has_value(); };
    s.retryAccountlessSignIn = [] {
      KelvoSupabaseService::shared().retryAccountlessSignInIfPending(KelvoAccountlessRetryTrigger::automatic);
    };
    s.isAccessibilityTrusted = [] { return Accessibility::shared().isProcessTrusted(); };
    s.printDiagnostic = [](const QString& line) {
      std::fputs(qPrintable(line + u'\n'), stdout);
      std::fflush(stdout);
    };
    s.installedApplicationID = []() -> std::optional<QString> {
      const QString entry = QLatin1String(OwnIdentity::kAppID) + QStringLiteral(".desktop");
      if (QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entry).isEmpty()) return std::nullopt;
      return QString::fromLatin1(OwnIdentity::kAppID);
    };
    s.applicationPath = [] { return QCoreApplication::applicationFilePath(); };
    s.configureStatusItem = [this] { configureStatusItem(); };
    s.updateMenuBarTitle = [this] {
      if (statusItem) statusItem->updateMenuBarTitle();
    };
    s.registerShortcuts = [] { HotkeyManager::shared().registerAll(); };
    s.unregisterShortcuts = [] { HotkeyManager::shared().unregisterAll(); };
    s.setMainWindowShownCheck = [](std::function<bool()> check) {
      SessionFeedbackRouter::shared().isMainWindowShown = std::move(check);
    };
    s.presentAnalyticsConsent = [] { AnalyticsManager::shared().presentConsentIfNeeded(); };
    s.track = [](const AnalyticsEvent& event) { AnalyticsManager::shared().track(event); };
    s.stopSchedules = [] { PresetScheduleManager::shared().stop(); };
    s.isSessionIdle = [] { return FocusSessionManager::shared().currentState() == FocusSessionManager::State::idle; };
    s.isSessionRecoveryPending = [] { return FocusSessionManager::shared().isLaunchRecoveryPending(); };
    s.isApplicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    s.hasModalWindow = [] { return QGuiApplication::modalWindow() != nullptr; };
    s.activate = [](QWindow* window) {
      if (!window) return;
      window->raise();
      window->requestActivate();
    };
    s.consumeReopenFromHelper = [] { return KelvoForegroundActivator::fallback().consumeReopenFromHelper(); };
    s.openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    s.quit = [] { QCoreApplication::quit(); };
    s.isRelaunchingForUpdate = [] { return UpdateManager::shared().isRelaunchingForUpdate(); };
    s.makeMainWindowController = [this] {
      auto controller = std::make_unique<MainWindowController>(MainWindowController::Dependencies{
          &FocusSessionManager::shared(), &runningApps, UserDefaults::standard(), NotificationCenter::defaultCenter(),
          tour, &MainWindowController::liveScreens, BundleInfo::main().appDisplayName()});
      statusMenuInWindow.attach(&controller->navigationModel());
      mainWindowFirstFrame = new FirstFrameGate(controller->window());
      // The status menu and its rows are not part of the window's first frame.
      mainWindowFirstFrame->whenDrawn([this] {
        if (statusItem) ensureStatusMenu();
      });
      return controller;
    };
    s.afterMainWindowFirstFrame = [this](std::function<void()> task) {
      if (mainWindowFirstFrame) mainWindowFirstFrame->whenDrawn(std::move(task));
      else QTimer::singleShot(0, qApp, std::move(task));
    };
    s.makeOnboardingWindow = [] {
      auto window = std::make_unique<OnboardingFlowWindow>(
          BundleInfo::main().appDisplayName(), KelvoOnboardingAccount::live(KelvoSupabaseService::shared()),
          Clock::shared(), OnboardingSystemLive::make());
      followAccountSetup(window->flowScreen().flow());
      OnboardingSystemLive::follow(window->flowScreen().flow());
      return window;
    };
    s.makeSignInScreen = [](const std::optional<KelvoSignInPrompt>& prompt) {
      auto screen = std::make_unique<OnboardingFlowScreen>(
          OnboardingFlowScreen::Options{KelvoOnboardingPresentationMode::authOnly,
                                        KelvoOnboardingAccountSetup::accountless, prompt,
                                        BundleInfo::main().appDisplayName()},
          KelvoOnboardingAccount::live(KelvoSupabaseService::shared()), Clock::shared());
      followAccountSetup(screen->flow());
      return screen;
    };
    s.makeWhatsNewWindow = [](const KelvoWhatsNew::Edition& edition, std::function<void()> onDismiss) {
      return std::make_unique<LiveWhatsNewWindow>(edition, std::move(onDismiss));
    };
    s.currentBuildNumber = [] { return BundleInfo::main().buildNumber(); };
    // The web engine keeps its memory (and its helper processes) until the
    // process ends: a run that started it for the intro starts again.
    s.restartsAfterOnboarding = [] { return KelvoIntroWeb::available(); };
    s.restartForMainWindow = [] {
      restartRequested = true;
      QCoreApplication::quit();
    };
    return s;
  }

  // Made once; later calls refresh its image and label.
  void configureStatusItem() {
    if (statusItem) {
      statusItem->configureStatusItem();
      return;
    }
    statusItem = std::make_unique<StatusItem>(
        BundleInfo::main().appDisplayName(),
        [] { return FocusSessionManager::shared().currentState() == FocusSessionManager::State::paused; },
        [this](const QPoint& at) { ensureStatusMenu().popup(at); },
        StatusItemIcons::glyphColor(ColorScheme::desktopPrefersDark()));
    statusItem->configureStatusItem();
    statusMenuInWindow.refresh();
  }

  StatusMenu& ensureStatusMenu() {
    if (statusMenu) return *statusMenu;
    auto builder = std::make_unique<MenuBuilder>(StatusMenu::liveServices([this] { delegate->requestQuit(); }),
                                                 NotificationCenter::defaultCenter(), Clock::shared(),
                                                 BundleInfo::main().appDisplayName());
    // The tray's menu brings the window forward while the keys may still be typed elsewhere.
    builder->onOpenMainWindowRequested = [this] {
      KeyHold::shared().programMoves();
      delegate->showMainWindow();
    };
    builder->onOpenSessionsRequested = [this] {
      KeyHold::shared().programMoves();
      delegate->showSessions();
    };
    builder->onOpenSettingsRequested = [this](MenuBuilder::SettingsRoute route) {
      KeyHold::shared().programMoves();
      delegate->showSettings(route == MenuBuilder::SettingsRoute::support ? KelvoSettingsRoute::support
                             : route == MenuBuilder::SettingsRoute::sound ? KelvoSettingsRoute::sound
                                                                          : KelvoSettingsRoute::general);
    };
    statusMenu = std::make_unique<StatusMenu>(std::move(builder));
    statusMenu->installLiveDesktop();
    statusMenu->builder().rebuildMenu();
    return *statusMenu;
  }
};

std::optional<QString> environmentValue(const QString& name) {
  const QByteArray key = name.toLocal8Bit();
  if (!qEnvironmentVariableIsSet(key.constData())) return std::nullopt;
  return qEnvironmentVariable(key.constData());
}

// Another instance holds the lock: it may still be starting, before it
// listens, so the reopen is asked again until it answers or time is up.
int forwardReopenToRunningInstance() {
  QElapsedTimer waited;
  waited.start();
  do {
    if (ForegroundRequest::send(ForegroundRequest::defaultSocketPath(), kSecondLaunchTimeoutMs)) return 0;
    QThread::msleep(kReopenRetryMs);
  } while (waited.elapsed() < kReopenPatienceMs);
  std::fputs("Kelvo is already running, but did not answer.\n", stderr);
  return 1;
}
}  // namespace

int KelvoApp::main(int argc, char** argv) {
  // Answered before anything starts: no window, no desktop, no running instance raised.
  {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (const auto answer = CommandLine::answer(arguments)) {
      std::fputs(answer->text.toLocal8Bit().constData(), stdout);
      std::fflush(stdout);
      return answer->exitCode;
    }
  }
  // Started by the running instance to ask itself to come forward: do only that.
  if (argc == 2 && qstrcmp(argv[1], ForegroundRequest::kHelperArgument) == 0)
    return ForegroundRequest::runHelper(argc, argv);
  // Started again by the end of onboarding: the main window and the tour come
  // first. The onboarding switches were for the run that ended; kept, they
  // would show onboarding (and start the web engine) again.
  const bool continuesAfterOnboarding = ProgramRestart::takeMarker();
  if (continuesAfterOnboarding)
    for (const char* name :
         {"KELVO_DEBUG_ONBOARDING", "KELVO_FORCE_ONBOARDING", "KELVO_RESET_ONBOARDING", "KELVO_RESET_FIRST_RUN_TOUR"})
      qunsetenv(name);
  // The web engine must start before the application object; the intro's
  // title page and video need it, and draw a native stand-in without it. It
  // is loaded only for a launch that shows onboarding: for every other launch
  // the program never maps it.
  if (!KelvoRuntime::isUnitTesting() &&
      AppDelegate::launchShowsOnboarding(
          SqliteUserDefaults::peek(SqliteUserDefaults::defaultPath(),
                                   {AppDelegate::onboardingCompletedKey, AppDelegate::onboardingVersionKey}),
          &environmentValue))
    KelvoIntroWeb::initializeEngine();
  QApplication app(argc, argv);
  // Connected: the earlier run's connection no longer keeps the display up.
  ProgramRestart::releaseEarlierDisplay();
  // With a screen reader on, keys reach the program without waiting on the bus.
  ScreenReaderKeys::install();
  // Before the first window: without a GPU, only what changed is redrawn.
  KelvoSceneGraph::chooseForThisDisplay();
  const QString displayName = BundleInfo::main().appDisplayName();
  QApplication::setApplicationName(QStringLiteral("Kelvo"));
  QApplication::setOrganizationDomain(QStringLiteral("kelvo.com"));
  QApplication::setApplicationDisplayName(displayName);
  QApplication::setApplicationVersion(BundleInfo::main().appVersion());
  // The installed desktop entry, so the desktop pairs the windows with it.
  QGuiApplication::setDesktopFileName(QLatin1String(OwnIdentity::kAppID));
  QGuiApplication::setWindowIcon(QIcon::fromTheme(QLatin1String(OwnIdentity::kAppID),
                                                  QIcon(QStringLiteral(":/kelvo/app/com.kelvo.app.svg"))));
  QApplication::setQuitOnLastWindowClosed(false);  // the status item keeps the program running
  // The session engine plays its cues through the program's sound manager, made on the first cue.
  SessionSounds::setLive([]() -> SessionSounds& { return SoundManager::shared(); });
  // One program per user, as the desktop's launchers expect: a second launch is
  // a reopen of the running one, which comes forward, and ends before it reads
  // or writes anything.
  if (!KelvoRuntime::isUnitTesting()) {
    QStringList unlocked;
    switch (InstanceLock::acquireAll(InstanceLock::defaultPaths(), &unlocked)) {
      case InstanceLock::Outcome::acquired:
        break;
      case InstanceLock::Outcome::heldByAnother:
        return forwardReopenToRunningInstance();
      case InstanceLock::Outcome::unavailable:
        // No lock to be had: the running instance's answer is the only sign of it.
        if (ForegroundRequest::send(ForegroundRequest::defaultSocketPath(), kSecondLaunchTimeoutMs)) return 0;
        break;
    }
    // A settings store whose own lock could not be had may be another
    // launch's too (one with another data folder): this run only reads it,
    // and says so.
    if (unlocked.contains(InstanceLock::storeLockPath())) SqliteUserDefaults::standardPolicy().readOnly = true;
    // What an earlier run was reading of its settings when it ended goes before anything is read.
    SqliteUserDefaults::removeLeftoverCopies();
  }
  // The first window's first text waits for the desktop's font configuration: it is read meanwhile.
  std::optional<FontConfigPreload> fontConfig;
  if (!KelvoRuntime::isUnitTesting()) fontConfig.emplace();
  // History copies a crashed run left in the runtime folder (memory, usually)
  // go now; a running instance's copies are locked and stay.
  if (!KelvoRuntime::isUnitTesting()) BrowserHistoryReader::removeLeftoverCopies();
  // No keychain call of the process ever prompts: where the keyring would first
  // have to be unlocked (a locked Secret Service collection), the call fails
  // instead, and every call is bounded in time (SecretServiceKeychain).
  // Stored presets are moved to block-only before any store reads them.
  if (!KelvoRuntime::isUnitTesting()) SingleBlockModeMigration::runAtLaunch(QStringLiteral("savedSessionPresets"));
  // A shutdown or log-out ends the process with a signal: quit in order, without asking.
  // A signal during launch work, before the main loop, where a quit would be
  // ignored, waits for the main loop. Quitting writes the settings' last batch.
  static bool mainLoopRunning = false;
  static bool quitPending = false;
  TerminationSignals::install([] {
    if (mainLoopRunning) QCoreApplication::quit();
    else quitPending = true;
  });

  LiveShell live;
  // Taking the engine builds it and loads its state, before the launch.
  FocusSessionManager::shared();
  AppDelegate delegate(AppDelegate::Dependencies{UserDefaults::standard(), NotificationCenter::defaultCenter(),
                                                 Clock::shared(), live.tour, &environmentValue, live.services(),
                                                 displayName, &FocusSessionManager::shared()});
  live.delegate = &delegate;
  delegate.isTrayAvailable = &QSystemTrayIcon::isSystemTrayAvailable;
  delegate.continuesAfterOnboarding = continuesAfterOnboarding;
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, &delegate, [&delegate] {
    delegate.applicationWillTerminate();
    FocusSessionManager::shared().handleApplicationWillTerminate(UpdateManager::shared().isRelaunchingForUpdate());
  });
  // A reopen: a second launch, or our own helper's request.
  KelvoForegroundActivator::setReopenHandler([&delegate] { delegate.applicationShouldHandleReopen(); });
  // Under unit tests the shell does no desktop work: no window, no status item.
  if (!KelvoRuntime::isUnitTesting()) {
    // Listening from the start, so a second launch finds this one.
    KelvoForegroundActivator::fallback();
    // A keyring that starts later keeps the sign-in from then on.
    SecretServiceKeychain::whenServiceAppears(&delegate, [] { KelvoSupabaseService::shared().keychainMayHaveReturned(); });
    // The browsers' extension reaches the website blocker through its host and this bridge.
    // Only an installed program repoints the browsers at its host; a run from
    // the build tree says which host each browser starts.
    // A browser run for the first time later (or installed since) gets its
    // manifest then. The watch comes before the bridge listens and the first
    // write: a browser folder made after it is seen by it, one made before by
    // the write.
    const bool buildTree = NativeMessagingManifests::isBuildTreeRun();
    NativeMessagingManifestWatcher* watcher = nullptr;
    if (QFile::exists(NativeMessagingManifests::hostPathBesideProgram()))
      watcher = new NativeMessagingManifestWatcher(
          NativeMessagingManifests::configHome(),
          [buildTree] {
            QStringList hosts;
            NativeMessagingManifests::installForInstalledBrowsers(BrowserInstallations::shared(),
                                                                  NativeMessagingManifests::hostPathBesideProgram(),
                                                                  NativeMessagingManifests::configHome(), !buildTree,
                                                                  {}, &hosts);
            if (BrowserExtensionBridge* bridge = BrowserExtensionBridge::running()) bridge->acceptHosts(hosts);
          },
          Clock::shared(), &app);
    // The bridge takes connections only from the hosts these manifests name:
    // the one beside the program, or the installed one a build-tree run keeps.
    // Set before the event loop hands it a connection.
    BrowserExtensionBridge* bridge = BrowserExtensionBridge::startShared();
    if (bridge && watcher) {
      QStringList hosts{NativeMessagingManifests::hostPathBesideProgram()};
      NativeMessagingManifests::installForInstalledBrowsers(
          BrowserInstallations::shared(), NativeMessagingManifests::hostPathBesideProgram(),
          NativeMessagingManifests::configHome(), !buildTree,
          [buildTree](const QString& line) {
            if (buildTree) std::fprintf(stderr, "%s\n", line.toUtf8().constData());
          },
          &hosts);
      bridge->acceptHosts(hosts);
      NativeMessagingManifestWatcher::setRunning(watcher);
    } else {
      delete watcher;
    }
    delegate.applicationDidFinishLaunching();
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &delegate, [&delegate](Qt::ApplicationState s) {
      if (s == Qt::ApplicationActive) delegate.applicationDidBecomeActive();
    });
  }

  // For the startup benchmark: tell when the main window drew its first frame.
  if (qEnvironmentVariable("KELVO_REPORT_FIRST_FRAME") == u"1" && delegate.mainWindowController()) {
    QQuickWindow* window = delegate.mainWindowController()->window();
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [window] {
      QObject::disconnect(window, &QQuickWindow::frameSwapped, qApp, nullptr);
      std::fputs("first-frame\n", stdout);
      std::fflush(stdout);
    });
  }
  // For smoke runs: quit by itself after the given milliseconds.
  if (const int ms = qEnvironmentVariableIntValue("KELVO_QUIT_AFTER_MS"); ms > 0)
    QTimer::singleShot(ms, &app, &QCoreApplication::quit);
  // Nothing runs a loop between here and exec(), so this fires inside the main loop.
  QTimer::singleShot(0, &app, [] {
    mainLoopRunning = true;
    if (quitPending) QCoreApplication::quit();
  });
  const int code = app.exec();
  if (!restartRequested) return code;
  // Everything was written on the way out; the next run reads it.
  const QString failure = ProgramRestart::restart(argv);
  std::fprintf(stderr, "Kelvo could not start again after onboarding (%s); start it again to continue.\n",
               failure.toLocal8Bit().constData());
  return code;
}
