/*
 * Lets a test drive the application delegate and then read what it did, and in what order, from a
 * list of strings. The test makes a ShellFixture, sets its fields, and calls makeDelegate(), which
 * hands over the fake stores, clock and tour along with the lambdas built by services(). Those
 * lambdas and the fake windows write into the fixture's own log, so lines from different services
 * keep their order relative to each other. Callbacks that the shell passes in are kept in fields
 * for the test to fire. Because so much points back into the fixture, it must stay at one address
 * and outlive the delegate and its windows.
 */
#pragma once
// The application shell over fakes: every service it reaches writes its name
// to one call log, windows are real and offscreen, screens are given.
#include <QStringList>
#include <QWindow>
#include <utility>

#include "app/shell/AppDelegate.h"
#include "app/shell/MainWindowController.h"
#include "app/shell/RunningAppsManager.h"
#include "platform/fake/FakeAlerts.h"
#include "platform/fake/FakeWorkspace.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/ManualClock.h"
#include "ui/whatsnew/KelvoWhatsNewWindowController.h"

// The onboarding window as the shell sees it, without a screen.
class FakeOnboardingWindow : public OnboardingWindow {
 public:
  explicit FakeOnboardingWindow(QStringList& log) : log_(log) {}
  OnboardingScreen& screen() override { return screen_; }
  QWindow* window() override { return &window_; }
  void showCentered() override {
    log_ << QStringLiteral("onboarding.showCentered");
    // Sets only the size and position; the window is never shown here, so a test looks for the log
    // line, not for visibility.
    window_.setGeometry(0, 0, kWidth, kHeight);
  }
  void close() override { log_ << QStringLiteral("onboarding.close"); }

  OnboardingScreen screen_;
  QWindow window_;
  QStringList& log_;
};

// Logs what the shell asks of the tour and changes nothing else: start() and skip() leave `active`
// as it was, so a test that wants a running tour sets it by hand.
class RecordingTour : public FirstRunTour {
 public:
  explicit RecordingTour(QStringList& log) : log_(log) {}
  bool isActive() const override { return active; }
  void start(FirstRunTourMode mode, std::function<void()> onFinish) override {
    log_ << (mode == FirstRunTourMode::firstRun ? QStringLiteral("tour.start(firstRun)")
                                                : QStringLiteral("tour.start(replay)"));
    // Kept, not called: the tour ends when the test calls finish(), which is empty until the first
    // start().
    finish = std::move(onFinish);
  }
  void skip() override { log_ << QStringLiteral("tour.skip"); }
  bool active = false;
  std::function<void()> finish;
  QStringList& log_;
};

// The what's-new window as the shell sees it: presenting and closing are logged.
class RecordingWhatsNewWindow : public WhatsNewWindow {
 public:
  RecordingWhatsNewWindow(QStringList& log, std::function<void()> onDismiss)
      : onDismiss(std::move(onDismiss)), log_(log) {}
  void present(QWindow* over) override {
    // The log tells only whether a window was given, not which: null gives "whatsNew.present".
    log_ << (over ? QStringLiteral("whatsNew.present(over main window)") : QStringLiteral("whatsNew.present"));
  }
  QWindow* window() const override { return &window_; }
  // Nothing in this class calls it; a test plays the user's dismissal by calling it.
  std::function<void()> onDismiss;
  QStringList& log_;
  // Mutable because window() is const yet hands out a pointer through which the window can be
  // changed.
  mutable QWindow window_;
};

// The real what's-new window, as the program makes it.
class RealWhatsNewWindow : public WhatsNewWindow {
 public:
  RealWhatsNewWindow(const KelvoWhatsNew::Edition& edition, std::function<void()> onDismiss)
      : controller(edition, std::move(onDismiss)) {}
  void present(QWindow* over) override { controller.present(over); }
  // The cast lets this const method call window() on the controller, which is const here; the
  // controller member itself is not declared const, so this is well defined.
  QWindow* window() const override { return const_cast<KelvoWhatsNewWindowController&>(controller).window(); }
  KelvoWhatsNewWindowController controller;
};

struct ShellFixture {
  // Must stay ahead of `tour`, which is built with a reference to it: members are made in this
  // order and destroyed in reverse.
  QStringList log;
  ManualClock clock;
  InMemoryUserDefaults defaults;
  NotificationCenter center;
  RecordingTour tour{log};
  FakeWorkspace workspace;
  RunningAppsManager runningApps{{workspace, {}, {}}};
  QHash<QString, QString> environment;
  QList<QRect> screens{QRect(0, 0, 1440, 875)};
  bool restored = false;
  // The keyring takes its time: the restore answers when the test calls answerRestore.
  bool restoreAnswersLater = false;
  // Set only when the restore is asked for while restoreAnswersLater is true; calling it before
  // that throws, as an empty std::function does.
  std::function<void()> answerRestore;
  bool trusted = true;
  std::optional<QString> installedID;
  bool reachableAtStart = false;
  bool readFailure = false;
  bool sessionIdle = true;
  bool appActive = true;
  KelvoLaunchSessionOutcome outcome;
  // Borrowed: the caller of makeWhatsNewWindow owns the window, so this dangles once that owner
  // frees it. Null until a recording window is made; realWhatsNewWindow and onboarding follow the
  // same rule.
  RecordingWhatsNewWindow* whatsNewWindow = nullptr;
  // Set: the real what's-new window in place of the recording one.
  bool liveWhatsNew = false;
  RealWhatsNewWindow* realWhatsNewWindow = nullptr;
  // The padding is part of the text, while the constructor stores the number 87, so the two agree
  // only if the reader copes with the spaces.
  QString buildNumber = QStringLiteral(" 87 ");
  FakeOnboardingWindow* onboarding = nullptr;
  QList<AnalyticsEvent> tracked;
  std::function<void()> onReachable;
  int quits = 0;
  bool restartsAfterOnboarding = false;
  // The quit rules: the session engine they ask (none: no session), the
  // confirmation's answer, and whether an update relaunches the program.
  FocusSessionManager* sessions = nullptr;
  FakeAlerts alerts;
  bool relaunchingForUpdate = false;
  // The next reopen is the program's own request to come forward.
  bool reopenFromHelper = false;
  // Holds what waits for the main window's first frame until the test lets it go.
  bool holdFirstFrame = false;
  QList<std::function<void()>> waitingForFirstFrame;

  // By default this build's edition was already seen; makeWhatsNewPending()
  // turns the clock back to an update from an older edition.
  ShellFixture() {
    defaults.set(KelvoWhatsNewStore::lastSeenBuildKey, qint64(87));
    // Asked of the program instead of written out, so the default stays "seen" when the current
    // edition changes.
    defaults.set(KelvoWhatsNewStore::seenEditionKey, KelvoWhatsNew::currentEdition().id);
  }

  void completeOnboarding() {
    defaults.set(AppDelegate::onboardingCompletedKey, true);
    defaults.set(AppDelegate::onboardingVersionKey, 2);
  }

  // Overwrites both values from the constructor: 80 is below the 87 in buildNumber, and the
  // edition is a fixed id. Call it before anything reads the defaults.
  void makeWhatsNewPending() {
    defaults.set(KelvoWhatsNewStore::lastSeenBuildKey, qint64(80));
    defaults.set(KelvoWhatsNewStore::seenEditionKey, QStringLiteral("2025-04"));
  }

  // The lambdas capture the fixture, not copies of its fields, so a flag such as `trusted` or
  // `sessionIdle` can be changed after makeDelegate() and the next call sees it.
  ShellServices services() {
    ShellServices s;
    // Makes a service that only logs its name. The bare pointer is kept, so pass string literals,
    // which live as long as the program.
    const auto step = [this](const char* name) { return [this, name] { log << QString::fromLatin1(name); }; };
    s.forceLightAppearance = step("forceLightAppearance");
    s.configureNotifications = step("configureNotifications");
    s.initializeAnalyticsProvider = step("initializeAnalyticsProvider");
    s.startUpdates = step("startUpdates");
    s.refreshBrowserPermissions = step("refreshBrowserPermissions");
    s.mayRefreshBrowserPermissions = [] { return true; };
    s.startNetworkMonitor = [this](std::function<void()> reachable) {
      log << QStringLiteral("startNetworkMonitor");
      onReachable = std::move(reachable);
      // Runs inside startNetworkMonitor itself, before it returns; otherwise the test calls
      // onReachable when the network should appear.
      if (reachableAtStart) onReachable();
    };
    s.restoreAccountSession = [this](std::function<void(bool)> done) {
      log << QStringLiteral("restoreAccountSession");
      // `done` is copied but `restored` is read when the answer is given, so a test may still
      // change the result while the restore is pending.
      if (restoreAnswersLater) answerRestore = [this, done] { done(restored); };
      else done(restored);
    };
    s.completeSessionLaunchRecovery = step("completeSessionLaunchRecovery");
    s.applyPendingAccountSessionLoss = step("applyPendingAccountSessionLoss");
    s.startSchedules = step("startSchedules");
    s.resolveMissingAccountSession = [this](bool completed) {
      // A bool is formatted as a number: true gives "resolveMissingAccountSession(1)".
      log << QStringLiteral("resolveMissingAccountSession(%1)").arg(completed);
      return outcome;
    };
    s.hasStoredSignInReadFailure = [this] { return readFailure; };
    s.retryAccountlessSignIn = step("retryAccountlessSignIn");
    s.isAccessibilityTrusted = [this] { return trusted; };
    s.installedApplicationID = [this] { return installedID; };
    s.applicationPath = [] { return QStringLiteral("/usr/bin/kelvo"); };
    s.printDiagnostic = [this](const QString& line) { log << QStringLiteral("print ") + line; };
    s.configureStatusItem = step("configureStatusItem");
    s.updateMenuBarTitle = step("updateMenuBarTitle");
    s.registerShortcuts = step("registerShortcuts");
    // The check passed in is dropped, so only the fact that it was set can be tested.
    s.setMainWindowShownCheck = [this](std::function<bool()>) { log << QStringLiteral("setMainWindowShownCheck"); };
    s.presentAnalyticsConsent = step("presentAnalyticsConsent");
    s.afterMainWindowFirstFrame = [this](std::function<void()> task) {
      // The usual path posts to the manual clock and logs nothing; only a held task leaves
      // "waitForFirstFrame", and the test must then run it from waitingForFirstFrame.
      if (!holdFirstFrame) return clock.post(std::move(task));
      log << QStringLiteral("waitForFirstFrame");
      waitingForFirstFrame << std::move(task);
    };
    s.track = [this](const AnalyticsEvent& event) {
      tracked << event;
      log << QStringLiteral("track ") + event.name;
    };
    s.stopSchedules = step("stopSchedules");
    s.unregisterShortcuts = step("unregisterShortcuts");
    s.cancelNetworkMonitor = step("cancelNetworkMonitor");
    s.isSessionIdle = [this] { return sessionIdle; };
    s.isSessionRecoveryPending = [] { return false; };
    s.isApplicationActive = [this] { return appActive; };
    s.hasModalWindow = [] { return false; };
    s.activate = [this](QWindow*) { log << QStringLiteral("activate"); };
    // One use only: the first call after the flag is set returns true and clears it, the next
    // returns false.
    s.consumeReopenFromHelper = [this] { return std::exchange(reopenFromHelper, false); };
    s.openURL = [this](const QUrl& url) { log << QStringLiteral("open ") + url.toString(); };
    // Counted, not logged, and the test process keeps running.
    s.quit = [this] { ++quits; };
    s.isRelaunchingForUpdate = [this] { return relaunchingForUpdate; };
    s.makeMainWindowController = [this] {
      log << QStringLiteral("mainWindow.create");
      return std::make_unique<MainWindowController>(MainWindowController::Dependencies{
          nullptr, &runningApps, defaults, center, tour, [this] { return screens; }, QStringLiteral("Kelvo")});
    };
    s.makeOnboardingWindow = [this] {
      log << QStringLiteral("onboarding.create");
      auto window = std::make_unique<FakeOnboardingWindow>(log);
      onboarding = window.get();
      return window;
    };
    s.makeSignInScreen = [this](const std::optional<KelvoSignInPrompt>& prompt) {
      // Both no prompt and a prompt without an email log as "signIn.create(-)".
      log << QStringLiteral("signIn.create(%1)").arg(prompt && prompt->prefilledEmail ? *prompt->prefilledEmail
                                                                                       : QStringLiteral("-"));
      return std::make_unique<OnboardingScreen>();
    };
    s.makeWhatsNewWindow = [this](const KelvoWhatsNew::Edition& edition, std::function<void()> onDismiss) {
      log << QStringLiteral("whatsNew.create(%1)").arg(edition.id);
      if (liveWhatsNew) {
        auto live = std::make_unique<RealWhatsNewWindow>(edition, std::move(onDismiss));
        // Taken before the move below, which leaves `live` null.
        realWhatsNewWindow = live.get();
        // Converted to the base type by name because both branches must return the same type for
        // the lambda's return type to be deduced.
        return std::unique_ptr<WhatsNewWindow>(std::move(live));
      }
      auto window = std::make_unique<RecordingWhatsNewWindow>(log, std::move(onDismiss));
      whatsNewWindow = window.get();
      return std::unique_ptr<WhatsNewWindow>(std::move(window));
    };
    s.restartsAfterOnboarding = [this] { return restartsAfterOnboarding; };
    s.restartForMainWindow = step("restartForMainWindow");
    s.currentBuildNumber = [this] {
      log << QStringLiteral("currentBuildNumber");
      return buildNumber;
    };
    return s;
  }

  // `sessions` is passed as the pointer it holds now, so set it before this call; a later change
  // does not reach this delegate.
  std::unique_ptr<AppDelegate> makeDelegate() {
    auto delegate = std::make_unique<AppDelegate>(AppDelegate::Dependencies{
        defaults, center, clock, tour,
        [this](const QString& name) -> std::optional<QString> {
          // Keeps an unset variable (nullopt) apart from one set to an empty string.
          if (!environment.contains(name)) return std::nullopt;
          return environment.value(name);
        },
        services(), QStringLiteral("Kelvo"), sessions, &alerts});
    delegate->whatsNew();
    return delegate;
  }
};
