#include "app/shell/AppDelegate.h"

#include "app/shell/MainMenu.h"
#include "app/shell/MainWindowCloseRule.h"
#include "app/shell/MainWindowController.h"
#include "platform/Alerts.h"
#include "platform/KeyHold.h"
#include "platform/OwnIdentity.h"
#include "platform/UserDefaults.h"
#include "session/FocusSessionManager.h"
#include "ui/main/SessionKeyboardNavigation.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>
#include <QWindow>

namespace {
void call(const std::function<void()>& fn) {
  if (fn) fn();
}
}  // namespace

AppDelegate::AppDelegate(Dependencies dependencies)
    : d_(std::move(dependencies)), s_(d_.services) {
  isTrayAvailable = [] { return true; };
  isSessionRunning = [this] { return s_.isSessionIdle && !s_.isSessionIdle(); };
}

AppDelegate::~AppDelegate() = default;

bool AppDelegate::flag(const QString& name) const {
  return d_.environment && d_.environment(name) == QStringLiteral("1");
}

namespace {
bool onboardingCompleteIn(const UserDefaults& defaults) {
  return defaults.boolValue(AppDelegate::onboardingCompletedKey) &&
         defaults.integerValue(AppDelegate::onboardingVersionKey) >= AppDelegate::kOnboardingVersion;
}

bool onboardingForcedBy(const std::function<std::optional<QString>(const QString&)>& environment) {
  if (!environment) return false;
  // The first switch decides when it is present at all, whatever its value.
  if (const auto debug = environment(QStringLiteral("KELVO_DEBUG_ONBOARDING"))) return *debug == u"1";
  return environment(QStringLiteral("KELVO_FORCE_ONBOARDING")) == QStringLiteral("1");
}

// Stored values read ahead of the store, as the store's typed readers see them.
class StoredValues : public UserDefaults {
 public:
  explicit StoredValues(QVariantHash values) : values_(std::move(values)) {}
  QVariant object(const QString& key) const override { return values_.value(key); }
  void set(const QString&, const QVariant&) override {}
  void remove(const QString&) override {}
  QStringList keys() const override { return values_.keys(); }

 private:
  QVariantHash values_;
};
}  // namespace

bool AppDelegate::launchShowsOnboarding(const std::optional<QVariantHash>& stored,
                                        const std::function<std::optional<QString>(const QString&)>& environment) {
  if (onboardingForcedBy(environment)) return true;
  if (environment && environment(QStringLiteral("KELVO_RESET_ONBOARDING")) == QStringLiteral("1")) return true;
  return !stored || !onboardingCompleteIn(StoredValues(*stored));
}

bool AppDelegate::isOnboardingComplete() const { return onboardingCompleteIn(d_.defaults); }

bool AppDelegate::isOnboardingDebugModeEnabled() const { return onboardingForcedBy(d_.environment); }

KelvoWhatsNewCoordinator& AppDelegate::whatsNew() {
  if (!whatsNew_) {
    QPointer<AppDelegate> self(this);
    whatsNew_ = std::make_unique<KelvoWhatsNewCoordinator>(
        d_.defaults, KelvoWhatsNew::currentEdition(), d_.clock, [self](const KelvoWhatsNew::Edition& edition) {
          if (self) self->showWhatsNewWindow(edition);
        });
  }
  return *whatsNew_;
}

void AppDelegate::showWhatsNewWindow(const KelvoWhatsNew::Edition& edition) {
  if (!s_.makeWhatsNewWindow) return;
  QPointer<AppDelegate> self(this);
  auto window = s_.makeWhatsNewWindow(edition, [self] {
    if (!self) return;
    // Dropped on the next turn: this runs inside the window's own close handling.
    self->d_.clock.post([self] {
      if (self) self->whatsNewWindow_.reset();
    });
  });
  if (!window) return;
  whatsNewWindow_ = std::move(window);
  // Seen once the user acts in it: a key or a press that reaches it with no hold on.
  whatsNewShown_ = whatsNewWindow_->window();
  if (whatsNewShown_) whatsNewShown_->installEventFilter(this);
  // The program puts it in front and the keys in it, whatever the user was typing.
  KeyHold::shared().programMoves(whatsNewShown_);
  whatsNewWindow_->present(mainWindowController_ ? mainWindowController_->window() : nullptr);
}

void AppDelegate::applicationDidFinishLaunching() {
  d_.defaults.remove(QStringLiteral("strictModeEnabled"));
  call(s_.forceLightAppearance);
  call(s_.configureNotifications);
  call(s_.initializeAnalyticsProvider);
  call(s_.startUpdates);
  call(s_.refreshBrowserPermissions);
  if (s_.startNetworkMonitor) {
    QPointer<AppDelegate> self(this);
    s_.startNetworkMonitor([self] {
      // Before launch recovery the account is not settled yet: nothing to retry.
      if (self && self->didCompleteLaunchRecovery_ && self->accountResolved_) call(self->s_.retryAccountlessSignIn);
    });
  }
  // The stored sign-in is read without holding up the first window; a keyring
  // that answers at once has it decided before the window, as before.
  onboardingCompleteAtLaunch_ = isOnboardingComplete();
  if (s_.restoreAccountSession) {
    QPointer<AppDelegate> self(this);
    s_.restoreAccountSession([self](bool restored) {
      if (self) self->accountSessionRestored(restored);
    });
  } else {
    accountRestored_ = false;
  }
  whatsNew().evaluateLaunch(!isOnboardingComplete(), KelvoWhatsNew::buildNumber(
                                                         s_.currentBuildNumber ? std::optional(s_.currentBuildNumber())
                                                                               : std::nullopt));
  runLaunchRecovery();
  if (accountRestored_) resolveAccountAtLaunch();
  configureMainMenu();
  // The install advice is for a program run from a mounted disk image; a Linux
  // build never runs that way, so there is none.
  if (flag(QStringLiteral("KELVO_DEBUG_PERMISSIONS")) && s_.isAccessibilityTrusted && !s_.isAccessibilityTrusted())
    printPermissionReport();
  call(s_.configureStatusItem);
  call(s_.registerShortcuts);

  QPointer<AppDelegate> self(this);
  observers_.push_back(d_.center.addObserver(Notifications::sessionStateDidChange,
                                             [self](const Notification&) {
                                               if (self) self->sessionStateDidChange();
                                             }));
  observers_.push_back(d_.center.addObserver(Notifications::appOpenMainWindowRequested,
                                             [self](const Notification&) {
                                               if (self) self->showMainWindow();
                                             }));
  observers_.push_back(d_.center.addObserver(Notifications::appOpenSessionsRequested,
                                             [self](const Notification&) {
                                               if (self) self->showSessions();
                                             }));
  if (s_.setMainWindowShownCheck) s_.setMainWindowShownCheck([self] { return self && self->isMainWindowShown(); });
  observers_.push_back(d_.center.addObserver(
      Notifications::kelvoAuthenticationRequested, [self](const Notification& n) {
        if (!self) return;
        if (n.object.canConvert<KelvoSignInPrompt>() && n.object.metaType() == QMetaType::fromType<KelvoSignInPrompt>())
          self->showAuthentication(n.object.value<KelvoSignInPrompt>());
        else
          self->showAuthentication(std::nullopt);
      }));
  // A window becoming key is the main window's own signal (see ensureMainWindowController).
  call(s_.updateMenuBarTitle);

  // These act only now, after the what's-new evaluation and the account
  // resolution read the onboarding keys: they change the first window and later launches.
  if (flag(QStringLiteral("KELVO_RESET_ONBOARDING"))) {
    d_.defaults.remove(onboardingCompletedKey);
    d_.defaults.remove(onboardingVersionKey);
  }
  if (flag(QStringLiteral("KELVO_RESET_FIRST_RUN_TOUR"))) {
    d_.defaults.remove(FirstRunTour::completedKey);
    d_.defaults.remove(FirstRunTour::versionKey);
  }
  showFirstWindow();
}

void AppDelegate::runLaunchRecovery() {
  if (didCompleteLaunchRecovery_) return;
  didCompleteLaunchRecovery_ = true;
  call(s_.completeSessionLaunchRecovery);
  call(s_.applyPendingAccountSessionLoss);
  call(s_.startSchedules);
  scheduleWhatsNewCheck(0);
}

void AppDelegate::resolveAccountAtLaunch() {
  if (accountResolved_) return;
  accountResolved_ = true;
  launchOutcome_ = {};
  if (!*accountRestored_ && s_.resolveMissingAccountSession)
    launchOutcome_ = s_.resolveMissingAccountSession(onboardingCompleteAtLaunch_);
}

void AppDelegate::accountSessionRestored(bool restored) {
  if (accountRestored_) return;
  accountRestored_ = restored;
  // Answered during the launch: the launch takes it from here.
  if (!firstWindowShown_) return;
  resolveAccountAtLaunch();
  if (firstWindowWasOnboarding_) return;
  if (s_.hasStoredSignInReadFailure && s_.hasStoredSignInReadFailure())
    showSettings(KelvoSettingsRoute::account);
  else if (launchOutcome_.kind == KelvoLaunchSessionOutcome::Kind::promptSignIn)
    showAuthentication(KelvoSignInPrompt{launchOutcome_.prefilledEmail});
}

void AppDelegate::showFirstWindow() {
  bool onboardingShown = false;
  if (isOnboardingDebugModeEnabled() || !isOnboardingComplete()) {
    showOnboardingWindow();
    onboardingShown = true;
  } else if (!accountResolved_ || !(s_.hasStoredSignInReadFailure && s_.hasStoredSignInReadFailure())) {
    // An account still being read acts on this window once it answers.
    showMainWindow();
    if (accountResolved_ && launchOutcome_.kind == KelvoLaunchSessionOutcome::Kind::promptSignIn)
      showAuthentication(KelvoSignInPrompt{launchOutcome_.prefilledEmail});
  } else {
    // The stored sign-in exists but cannot be read: the account page says so.
    showSettings(KelvoSettingsRoute::account);
  }
  firstWindowShown_ = true;
  firstWindowWasOnboarding_ = onboardingShown;
  QPointer<AppDelegate> self(this);
  auto next = [self, onboardingShown] {
    if (self) self->afterLaunch(onboardingShown);
  };
  // The consent alert and the rest come after the main window is on screen.
  if (!onboardingShown && mainWindowController_ && s_.afterMainWindowFirstFrame)
    s_.afterMainWindowFirstFrame(std::move(next));
  else
    d_.clock.post(std::move(next));
}

void AppDelegate::afterLaunch(bool onboardingShown) {
  // Restarted by onboarding's end: the rest of what that end does.
  const bool afterOnboarding = continuesAfterOnboarding && !onboardingShown && isOnboardingComplete();
  if (!onboardingShown) call(s_.presentAnalyticsConsent);
  if (s_.track)
    s_.track(AnalyticsEvent{QStringLiteral("app_opened"),
                            {{QStringLiteral("source"),
                              afterOnboarding ? QStringLiteral("onboarding") : QStringLiteral("launch")}}});
  if (afterOnboarding && mainWindowController_)
    mainWindowController_->startFirstRunTour(FirstRunTourMode::firstRun, {});
  hasFinishedLaunchSequence_ = true;
  scheduleWhatsNewCheck(0);
}

void AppDelegate::printPermissionReport() {
  if (!s_.printDiagnostic) return;
  const auto print = s_.printDiagnostic;
  print(QStringLiteral("⚠️ Accessibility permission not granted for this run."));
  const QString path = s_.applicationPath ? s_.applicationPath() : QString();
  const std::optional<QString> id = s_.installedApplicationID ? s_.installedApplicationID() : std::nullopt;
  if (!id) {
    print(QStringLiteral("   This build is not running as an installed application (no desktop entry)."));
    print(QStringLiteral("   Accessibility/Automation permissions are granted to installed applications, so this run "
                         "can't see those approvals."));
    print(QStringLiteral("   Install the package (cpack -G DEB in the build folder) and start Kelvo from the desktop's "
                         "launcher."));
  }
  print(QStringLiteral("   Bundle ID: ") + id.value_or(QStringLiteral("nil")));
  print(QStringLiteral("   Bundle path: ") + path);
}

void AppDelegate::applicationDidBecomeActive() {
  call(s_.configureStatusItem);
  if (s_.mayRefreshBrowserPermissions && s_.mayRefreshBrowserPermissions()) call(s_.refreshBrowserPermissions);
  scheduleWhatsNewCheck(0);
  if (didCompleteLaunchRecovery_ && accountResolved_) call(s_.retryAccountlessSignIn);
}

void AppDelegate::applicationShouldHandleReopen() {
  // The program's own request to come forward is not the user's reopen: the
  // onboarding window closed by the user asks for one as it goes, and must
  // stay closed.
  if (s_.consumeReopenFromHelper && s_.consumeReopenFromHelper()) return;
  if (!isOnboardingComplete()) {
    showOnboardingWindow();
    return;
  }
  showMainWindow();
}

void AppDelegate::applicationWillTerminate() {
  call(s_.stopSchedules);
  call(s_.unregisterShortcuts);
  call(s_.cancelNetworkMonitor);
}

void AppDelegate::requestQuit() {
  if (applicationShouldTerminate()) call(s_.quit);
}

bool AppDelegate::applicationShouldTerminate(std::optional<quint32> quitReason) {
  FocusSessionManager* sessions = d_.sessions;
  if (!sessions) return true;
  const bool relaunching = s_.isRelaunchingForUpdate && s_.isRelaunchingForUpdate();
  if (FocusSessionManager::quitSource(quitReason, relaunching) != FocusSessionManager::QuitSource::user) return true;
  if (sessions->currentState() == FocusSessionManager::State::idle) return true;
  if (!confirmQuitDuringSession()) return false;
  // The alert ran its own loop: the session may have ended meanwhile.
  if (sessions->currentState() != FocusSessionManager::State::idle)
    sessions->endSession(FocusSessionManager::SessionEndReason::appQuit);
  return true;
}

bool AppDelegate::confirmQuitDuringSession() {
  FocusSessionManager* sessions = d_.sessions;
  if (!sessions) return true;
  const auto confirmation = FocusSessionManager::quitConfirmation(sessions->totalDurationSeconds(),
                                                                  sessions->remainingTimeSeconds(), d_.displayName);
  AlertRequest alert;
  alert.style = AlertRequest::Style::warning;
  alert.message = confirmation.title;
  alert.informativeText = confirmation.message;
  alert.buttons = {QStringLiteral("Stay"), QStringLiteral("Quit and End Session")};
  Alerts& alerts = d_.alerts ? *d_.alerts : Alerts::shared();
  return alerts.runModal(alert) == 1;
}

void AppDelegate::sessionStateDidChange() {
  call(s_.updateMenuBarTitle);
  call(s_.applyPendingAccountSessionLoss);
  if (s_.isSessionIdle && !s_.isSessionIdle()) return;
  if (s_.isSessionRecoveryPending && s_.isSessionRecoveryPending()) return;
  if (!whatsNew().isPending()) return;
  // After a session ends, what's new waits until the end has settled.
  whatsNew().setSettlesAt(whatsNew().now().addMSecs(1500));
  scheduleWhatsNewCheck(1.6);
}

void AppDelegate::ensureMainWindowController() {
  if (mainWindowController_ || !s_.makeMainWindowController) return;
  mainWindowController_ = s_.makeMainWindowController();
  KelvoMainWindow* window = mainWindowController_->window();
  connect(window, &KelvoMainWindow::becameKey, this, [this] { scheduleWhatsNewCheck(0); });
  connect(window, &KelvoMainWindow::willClose, this, [this] {
    // The window closes either way; a quit follows on the next turn, with the quit rules.
    if (MainWindowCloseRule::outcome(isTrayAvailable(), isSessionRunning()) == MainWindowCloseRule::Outcome::quit) {
      QPointer<AppDelegate> self(this);
      d_.clock.post([self] {
        if (self) self->requestQuit();
      });
    }
  });
  installShortcuts(window);
}

bool AppDelegate::isMainWindowShown() const {
  if (!mainWindowController_) return false;
  const QWindow* window = mainWindowController_->window();
  return window->isVisible() && !(window->windowStates() & Qt::WindowMinimized) &&
         (!s_.isApplicationActive || s_.isApplicationActive());
}

void AppDelegate::showMainWindow() {
  if (!isOnboardingComplete()) {
    showOnboardingWindow();
    return;
  }
  ensureMainWindowController();
  if (!mainWindowController_) return;
  mainWindowController_->showWindow();
  if (s_.activate) s_.activate(mainWindowController_->window());
}

void AppDelegate::showSessions() {
  if (!isOnboardingComplete()) {
    showOnboardingWindow();
    return;
  }
  ensureMainWindowController();
  if (!mainWindowController_) return;
  mainWindowController_->navigationModel().showPresets();
  mainWindowController_->showWindow();
  if (s_.activate) s_.activate(mainWindowController_->window());
}

void AppDelegate::showSettings(KelvoSettingsRoute::Route route) {
  if (!isOnboardingComplete()) {
    showOnboardingWindow();
    return;
  }
  ensureMainWindowController();
  if (!mainWindowController_) return;
  mainWindowController_->navigationModel().showSettings(route);
  mainWindowController_->showWindow();
  if (s_.activate) s_.activate(mainWindowController_->window());
}

void AppDelegate::showOnboardingWindow() {
  if (!onboardingWindow_) {
    if (!s_.makeOnboardingWindow) return;
    onboardingWindow_ = s_.makeOnboardingWindow();
    QPointer<AppDelegate> self(this);
    onboardingWindow_->screen().onFinished = [self] {
      if (self) self->completeOnboarding();
    };
    installShortcuts(onboardingWindow_->window());
  }
  if (s_.activate) s_.activate(onboardingWindow_->window());
  onboardingWindow_->showCentered();
}

void AppDelegate::showAuthentication(const std::optional<KelvoSignInPrompt>& prompt) {
  showMainWindow();
  if (!mainWindowController_) return;
  auto& navigation = mainWindowController_->navigationModel();
  QWindow* window = mainWindowController_->window();
  // A request without a prompt never replaces a sign-in in progress.
  if (!prompt && navigation.authenticationViewController()) {
    if (s_.activate) s_.activate(window);
    return;
  }
  if (!s_.makeSignInScreen) return;
  auto screen = s_.makeSignInScreen(prompt);
  QPointer<AppDelegate> self(this);
  auto done = [self] {
    if (!self) return;
    if (self->mainWindowController_) self->mainWindowController_->navigationModel().dismissAuthentication();
    self->showSettings(KelvoSettingsRoute::account);
    self->scheduleWhatsNewCheck(0);
  };
  screen->onFinished = done;
  screen->onCancelled = done;
  // Ours to delete (the navigation model adopts only a screen without a parent).
  screen->setParent(this);
  navigation.presentAuthentication(screen.get());
  // The replaced screen goes once the model no longer shows it.
  signInScreen_ = std::move(screen);
  if (s_.activate) s_.activate(window);
}

void AppDelegate::completeOnboarding() {
  d_.defaults.set(onboardingCompletedKey, true);
  d_.defaults.set(onboardingVersionKey, kOnboardingVersion);
  whatsNew().recordCurrentEdition();
  if (s_.track) s_.track(AnalyticsEvent::onboardingCompleted());
  if (onboardingWindow_) {
    onboardingWindow_->close();
    // Dropped on the next turn: this may run inside the window's own handler.
    d_.clock.post([window = std::shared_ptr<OnboardingWindow>(std::move(onboardingWindow_))] {});
  }
  // The new process shows the main window, asks for consent and starts the tour.
  if (s_.restartsAfterOnboarding && s_.restartForMainWindow && s_.restartsAfterOnboarding()) {
    s_.restartForMainWindow();
    return;
  }
  showMainWindow();
  if (mainWindowController_) mainWindowController_->navigationModel().showFocus();
  QPointer<AppDelegate> self(this);
  d_.clock.post([self] {
    if (!self) return;
    call(self->s_.presentAnalyticsConsent);
    if (self->s_.track)
      self->s_.track(AnalyticsEvent{QStringLiteral("app_opened"), {{QStringLiteral("source"), QStringLiteral("onboarding")}}});
    if (self->mainWindowController_) self->mainWindowController_->startFirstRunTour(FirstRunTourMode::firstRun, {});
  });
}

void AppDelegate::scheduleWhatsNewCheck(double seconds) {
  if (!whatsNew().isPending()) return;
  QPointer<AppDelegate> self(this);
  // Every call queues its own check.
  std::erase_if(whatsNewChecks_, [](const Timer& t) { return !t || !t->isActive(); });
  whatsNewChecks_.push_back(d_.clock.after(seconds, [self] {
    if (self) self->presentWhatsNewIfReady();
  }));
}

void AppDelegate::presentWhatsNewIfReady() {
  if (!whatsNew().isPending()) return;
  whatsNew().presentIfReady(whatsNewPresentationContext());
}

KelvoWhatsNew::PresentationContext AppDelegate::whatsNewPresentationContext() const {
  KelvoWhatsNew::PresentationContext c;
  c.hasFinishedLaunchSequence = hasFinishedLaunchSequence_;
  c.hasCompletedSessionBootstrap = didCompleteLaunchRecovery_;
  c.isFocusSessionActive = (s_.isSessionIdle && !s_.isSessionIdle()) ||
                           (s_.isSessionRecoveryPending && s_.isSessionRecoveryPending());
  c.isAppActive = !s_.isApplicationActive || s_.isApplicationActive();
  c.isMainWindowVisible = mainWindowController_ && mainWindowController_->window()->isVisible() &&
                          !(mainWindowController_->window()->windowStates() & Qt::WindowMinimized);
  c.isOnboardingPending = !isOnboardingComplete() || onboardingWindow_;
  c.isAuthenticationPresented =
      mainWindowController_ && mainWindowController_->navigationModel().authenticationViewController();
  c.isModalPresented = s_.hasModalWindow && s_.hasModalWindow();
  c.isTourActive = d_.tour.isActive();
  return c;
}

void AppDelegate::configureMainMenu() {
  mainMenuConfigured_ = true;
  if (mainWindowController_) installShortcuts(mainWindowController_->window());
  if (onboardingWindow_) installShortcuts(onboardingWindow_->window());
}

void AppDelegate::installShortcuts(QWindow* window) {
  // A key filter, not QShortcut: under QApplication a QShortcut only matches
  // in widget windows, and these windows are Qt Quick ones.
  if (!mainMenuConfigured_ || !window || window->property("kelvoMainMenu").toBool()) return;
  window->setProperty("kelvoMainMenu", true);
  window->installEventFilter(this);
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
  const bool acted = event->type() == QEvent::MouseButtonPress ||
                     (event->type() == QEvent::KeyPress && !KeyHold::passes(*static_cast<QKeyEvent*>(event)));
  if (acted && watched == whatsNewShown_ && !KeyHold::shared().isHolding() && !std::exchange(whatsNewSeen_, true))
    whatsNew().recordCurrentEdition();
  if (event->type() == QEvent::KeyPress) {
    auto* window = qobject_cast<QWindow*>(watched);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (window && (key->modifiers() & Qt::ControlModifier)) {
      auto* quick = qobject_cast<QQuickWindow*>(window);
      const bool typing =
          quick && SessionKeyboardNavigation::textFocusOf(quick->activeFocusItem()).isTextEntry;
      if (const auto command = MainMenu::commandFor(MainMenu::items(d_.displayName), *key, typing)) {
        // A control that claims the combination for itself (the shortcut
        // recorder claims every one) gets it, as it would before a menu.
        if (QQuickItem* focused = quick ? quick->activeFocusItem() : nullptr) {
          QKeyEvent claim(QEvent::ShortcutOverride, key->key(), key->modifiers(), key->text());
          claim.ignore();
          QCoreApplication::sendEvent(focused, &claim);
          if (claim.isAccepted()) return false;
        }
        perform(*command, window);
        return true;
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

void AppDelegate::perform(MainMenu::Command command, QWindow* window) {
  using C = MainMenu::Command;
  switch (command) {
    case C::openHome: openHomeFromMainMenu(); break;
    case C::openSessions: openSessionsFromMainMenu(); break;
    case C::openSettings: openSettingsFromMainMenu(); break;
    case C::openSupport: openSupportFromMainMenu(); break;
    case C::openHelp: openHelpFromMainMenu(); break;
    case C::hide:
    case C::minimize:
      if (window) window->showMinimized();
      break;
    case C::closeWindow:
      if (window) window->close();
      break;
    case C::toggleFullScreen:
      if (window) window->setWindowStates(window->windowStates() ^ Qt::WindowFullScreen);
      break;
    case C::quit: requestQuit(); break;
  }
}

void AppDelegate::openHomeFromMainMenu() {
  if (!isOnboardingComplete()) {
    showOnboardingWindow();
    return;
  }
  showMainWindow();
  if (mainWindowController_) mainWindowController_->navigationModel().showFocus();
}

void AppDelegate::openHelpFromMainMenu() {
  const QUrl url(QLatin1String(OwnIdentity::kHelpAddress), QUrl::StrictMode);
  if (url.isValid() && s_.openURL) s_.openURL(url);
}
