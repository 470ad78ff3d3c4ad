#include "app/KelvoApp.h"

#include "app/HotkeyManager.h"
#include "app/CommandLine.h"
#include "app/MainWindowCloseRule.h"
#include "app/SoundManager.h"
#include "app/StatusItem.h"
#include "app/StatusMenu.h"
#include "app/UpdateManager.h"
#include "enforcement/KelvoForegroundActivator.h"
#include "platform/Clock.h"
#include "platform/linux/ForegroundRequest.h"
#include "platform/linux/freedesktop/ColorScheme.h"
#include "platform/KelvoRuntime.h"
#include "platform/NotificationCenter.h"
#include "platform/OwnIdentity.h"
#include "platform/TerminationSignals.h"
#include "schedule/PresetScheduleManager.h"
#include "session/FocusSessionManager.h"
#include "session/SessionFeedbackRouter.h"
#include "session/SessionSounds.h"
#include "session/SingleBlockModeMigration.h"
#include "ui/kit/KelvoQml.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>

namespace {
// How long a second launch waits for the running program to answer.
constexpr int kSecondLaunchTimeoutMs = 1000;
}  // namespace

AppDelegate::AppDelegate()
    : isTrayAvailable(&QSystemTrayIcon::isSystemTrayAvailable),
      isSessionRunning([] { return FocusSessionManager::shared().currentState() != FocusSessionManager::State::idle; }),
      quit([this] { requestQuit(); }) {}
AppDelegate::~AppDelegate() = default;

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mainWindow_ && event->type() == QEvent::Close) {
    // The window closes either way; a quit follows on the next turn, with the quit rules.
    if (MainWindowCloseRule::outcome(isTrayAvailable(), isSessionRunning()) == MainWindowCloseRule::Outcome::quit)
      QTimer::singleShot(0, this, [this] { quit(); });
  }
  return QObject::eventFilter(watched, event);
}

void AppDelegate::applicationDidFinishLaunching() {
  QPointer<AppDelegate> self(this);
  SessionFeedbackRouter::shared().isMainWindowShown = [self] {
    // On screen for the user: visible, not minimised, and the program active.
    return self && self->isMainWindowShown() && !(self->mainWindow_->windowStates() & Qt::WindowMinimized) &&
           QGuiApplication::applicationState() == Qt::ApplicationActive;
  };
  auto& sessions = FocusSessionManager::shared();
  // Resume a session that a crash or a forced quit cut short.
  sessions.completeLaunchRecovery(Clock::shared().now());
  // Presets start and end in their weekly slots from now on.
  PresetScheduleManager::shared().start();
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, this, [] {
    PresetScheduleManager::shared().stop();
    HotkeyManager::shared().unregisterAll();
    FocusSessionManager::shared().handleApplicationWillTerminate(UpdateManager::shared().isRelaunchingForUpdate());
  });
  UpdateManager::shared().start();
  createStatusItem();
  HotkeyManager::shared().registerAll();
  showMainWindow();
}

void AppDelegate::requestQuit() {
  auto& sessions = FocusSessionManager::shared();
  const auto source = FocusSessionManager::quitSource(std::nullopt, UpdateManager::shared().isRelaunchingForUpdate());
  if (source == FocusSessionManager::QuitSource::user && sessions.currentState() != FocusSessionManager::State::idle) {
    const auto confirmation = FocusSessionManager::quitConfirmation(
        sessions.totalDurationSeconds(), sessions.remainingTimeSeconds(), QApplication::applicationDisplayName());
    QMessageBox alert(QMessageBox::Warning, QApplication::applicationDisplayName(), confirmation.title);
    alert.setInformativeText(confirmation.message);
    alert.setTextFormat(Qt::PlainText);
    QPushButton* stay = alert.addButton(QStringLiteral("Stay"), QMessageBox::RejectRole);
    alert.addButton(QStringLiteral("Quit and End Session"), QMessageBox::AcceptRole);
    alert.setDefaultButton(stay);
    // Asked from the tray while another program is in front: the question comes to the front.
    QTimer::singleShot(0, &alert, [&alert] {
      alert.raise();
      alert.activateWindow();
    });
    alert.exec();
    if (alert.clickedButton() == stay) return;
    if (sessions.currentState() != FocusSessionManager::State::idle)
      sessions.endSession(FocusSessionManager::SessionEndReason::appQuit);
  }
  QCoreApplication::quit();
}

void AppDelegate::showMainWindow() {
  if (!engine_) {
    engine_ = std::make_unique<QQmlApplicationEngine>();
    KelvoQml::prepareEngine(*engine_);
    engine_->setInitialProperties({{QStringLiteral("shell"), QVariant::fromValue<QObject*>(this)}});
    engine_->load(QUrl(QStringLiteral("qrc:/kelvo/app/Main.qml")));
    const auto roots = engine_->rootObjects();
    mainWindow_ = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (mainWindow_) mainWindow_->installEventFilter(this);
  }
  if (!mainWindow_) return;
  mainWindow_->show();
  mainWindow_->raise();
  mainWindow_->requestActivate();
}

bool AppDelegate::isMainWindowShown() const { return mainWindow_ && mainWindow_->isVisible(); }

void AppDelegate::createStatusItem() {
  if (statusItem_) {
    statusItem_->configureStatusItem();
    return;
  }
  QPointer<AppDelegate> self(this);
  statusMenu_ = std::make_unique<StatusMenu>(
      NotificationCenter::defaultCenter(), [self] { if (self) self->showMainWindow(); },
      [self] { if (self) self->requestQuit(); });
  statusItem_ = std::make_unique<StatusItem>(
      QApplication::applicationDisplayName(),
      [] { return FocusSessionManager::shared().currentState() == FocusSessionManager::State::paused; },
      [self](const QPoint& at) { if (self && self->statusMenu_) self->statusMenu_->popup(at); },
      StatusItemIcons::glyphColor(ColorScheme::desktopPrefersDark()));
  statusItem_->configureStatusItem();
  sessionStateObserver_ = NotificationCenter::defaultCenter().addObserver(
      Notifications::sessionStateDidChange, [self](const Notification&) {
        if (self && self->statusItem_) self->statusItem_->updateMenuBarTitle();
      });
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this, [self](Qt::ApplicationState state) {
    if (self && self->statusItem_ && state == Qt::ApplicationActive) self->statusItem_->configureStatusItem();
  });
}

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
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kelvo"));
  QApplication::setOrganizationDomain(QStringLiteral("kelvo.com"));
  QApplication::setApplicationDisplayName(QStringLiteral("Kelvo"));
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
  if (!KelvoRuntime::isUnitTesting() &&
      ForegroundRequest::send(ForegroundRequest::defaultSocketPath(), kSecondLaunchTimeoutMs))
    return 0;
  // Keychain calls are bounded in time; a locked Secret Service collection may
  // still ask the user to unlock it, which the desktop, not the program, shows.
  // Stored presets are moved to block-only before any store reads them.
  SingleBlockModeMigration::runAtLaunch(QStringLiteral("savedSessionPresets"));
  // A shutdown or log-out ends the process with a signal: quit in order, without asking.
  // A signal during launch work, before the main loop, where a quit would be
  // ignored, waits for the main loop. Quitting writes the settings' last batch.
  static bool mainLoopRunning = false;
  static bool quitPending = false;
  TerminationSignals::install([] {
    if (mainLoopRunning) QCoreApplication::quit();
    else quitPending = true;
  });

  AppDelegate delegate;
  const auto openMain = NotificationCenter::defaultCenter().addObserver(
      Notifications::appOpenMainWindowRequested, [&delegate](const Notification&) { delegate.showMainWindow(); });
  // A reopen (a second launch, or our own helper's request) shows the main
  // window, unless it was the helper bringing the program forward just now.
  KelvoForegroundActivator::setReopenHandler([&delegate] {
    if (KelvoRuntime::isUnitTesting() || !KelvoForegroundActivator::fallback().consumeReopenFromHelper())
      delegate.showMainWindow();
  });
  // Listening from the start, so a second launch finds this one.
  if (!KelvoRuntime::isUnitTesting()) KelvoForegroundActivator::fallback();
  if (!KelvoRuntime::isUnitTesting()) delegate.applicationDidFinishLaunching();

  // For smoke runs: quit by itself after the given milliseconds.
  if (const int ms = qEnvironmentVariableIntValue("KELVO_QUIT_AFTER_MS"); ms > 0)
    QTimer::singleShot(ms, &app, &QCoreApplication::quit);
  // Nothing runs a loop between here and exec(), so this fires inside the main loop.
  QTimer::singleShot(0, &app, [] {
    mainLoopRunning = true;
    if (quitPending) QCoreApplication::quit();
  });
  return app.exec();
}
