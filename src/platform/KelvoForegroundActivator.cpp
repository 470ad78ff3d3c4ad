/*
 * Brings the program to the front in two stages. bringForward raises its windows, asks for focus
 * and leaves a request with the fallback, which checks after kVerifyDelay whether that worked. If
 * it did not and the request is still wanted, the fallback starts a helper process, whose request
 * arrives at the server made in makeLive and is carried out by answerHelperRequest. One check can
 * be pending and one helper tracked at a time; numbered tokens let late callbacks notice that they
 * no longer apply.
 */
#include "platform/KelvoForegroundActivator.h"

#include "platform/Clock.h"
#include "platform/DebugLog.h"
#include "platform/linux/ForegroundRequest.h"
#include "platform/KelvoRuntime.h"
#include "platform/KeyHold.h"
#include "platform/NotificationCenter.h"
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QWindow>

namespace {

void log(const QString& message) { DebugLog::print(DebugLog::kEnforcer, "FocusEnforcer", message); }

// One cancellable action on the program's clock. The slot holds the timer and
// the timer's action holds the slot, so it lives until it runs or is cancelled.
std::function<void()> scheduleOnLiveClock(double seconds, std::function<void()> action) {
  auto slot = std::make_shared<Timer>();
  *slot = Clock::shared().after(seconds, [slot, action = std::move(action)] {
    // Resetting the timer can destroy this lambda together with its captures, so slot and action
    // are copied to locals first and only those are used afterwards.
    const auto keep = slot;
    const auto run = action;
    keep->reset();
    if (run) run();
  });
  // The cancel function holds the slot weakly: once the action has run, the slot is gone and
  // cancelling does nothing.
  std::weak_ptr<Timer> weak = slot;
  return [weak] {
    if (auto s = weak.lock()) s->reset();
  };
}

std::function<void()>& reopenHandler() {
  static std::function<void()> handler;
  return handler;
}

// Our ordinary visible windows, front-most last as Qt lists them.
QList<QWindow*> visibleNormalWindows() {
  QList<QWindow*> out;
  // Without a GUI application there are no windows to ask for, so the list is empty.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return out;
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (!window->isVisible()) continue;
    const Qt::WindowType type = window->type();
    // Leaves out popups, tool windows, tooltips and the like, which should not be raised or given
    // focus on their own.
    if (type != Qt::Window && type != Qt::Dialog) continue;
    out.append(window);
  }
  return out;
}

// The first stage: raise our windows and ask, as an application, for focus.
void activateOwnWindows() {
  const QList<QWindow*> windows = visibleNormalWindows();
  for (QWindow* window : windows) window->raise();
  // A window that already has the focus keeps it; otherwise the last one listed is asked to take
  // it.
  QWindow* focus = QGuiApplication::focusWindow();
  if (!focus && !windows.isEmpty()) focus = windows.last();
  if (focus) focus->requestActivate();
}

// What the helper's request does: the activation the desktop grants to a
// request made on the user's behalf, then the shell's reopen handling.
void answerHelperRequest() {
  for (QWindow* window : visibleNormalWindows()) window->raise();
  Workspace::shared().activate(Workspace::currentProcessIdentifier());
  if (const auto& handler = reopenHandler()) handler();
}

// Starts the helper and returns a function that stops it, or nothing when it could not start. In
// that case onExit is not called.
std::optional<std::function<void()>> launchLiveHelper(std::function<void()> onExit) {
  auto* process = new QProcess(QCoreApplication::instance());
  // Our own executable with one fixed argument; no shell is involved.
  process->setProgram(QCoreApplication::applicationFilePath());
  process->setArguments({QString::fromLatin1(ForegroundRequest::kHelperArgument)});
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  process->start();
  // Blocks the calling thread for up to one second, so that a failed start can be reported through
  // the return value.
  if (!process->waitForStarted(1000)) {
    log(QStringLiteral("could not bring Kelvo forward: ") + process->errorString());
    process->deleteLater();
    return std::nullopt;
  }
  QObject::connect(process, &QProcess::finished, process, [process, onExit = std::move(onExit)] {
    if (onExit) onExit();
    // Deletion is deferred because this runs inside a signal of the process itself.
    process->deleteLater();
  });
  // The pointer turns null when the process object is deleted, so the stop function may be called
  // at any later time on the same thread.
  QPointer<QProcess> guarded(process);
  return std::function<void()>([guarded] {
    if (guarded && guarded->state() != QProcess::NotRunning) guarded->terminate();
  });
}

}  // namespace

// ---- fallback

KelvoForegroundFallback::KelvoForegroundFallback(Now now, IsFrontmost isFrontmost, Schedule schedule,
                                                 LaunchHelper launchHelper)
    : now_(std::move(now)),
      isFrontmost_(std::move(isFrontmost)),
      schedule_(std::move(schedule)),
      launchHelper_(std::move(launchHelper)) {}

void KelvoForegroundFallback::request(const QString& reason, std::function<bool()> stillWanted) {
  // While a check is pending, further requests are dropped along with their reason and
  // stillWanted; the first one stands.
  if (pending_) return;
  const quint64 token = ++nextToken_;
  pending_ = Pending{token, reason, std::move(stillWanted)};
  // The callbacks hold the object weakly, so a check that comes due after its destruction does
  // nothing. This needs the object to be owned by a shared_ptr.
  std::weak_ptr<KelvoForegroundFallback> weak = weak_from_this();
  pendingCancellation_ = schedule_(kVerifyDelay, [weak, token] {
    if (auto self = weak.lock()) self->verify(token);
  });
}

void KelvoForegroundFallback::verify(quint64 token) {
  if (!pending_ || pending_->token != token) return;
  const Pending request = std::move(*pending_);
  // The pending state is cleared before the callbacks below run, so a new request made from one of
  // them is accepted.
  pending_.reset();
  pendingCancellation_ = nullptr;

  if (isFrontmost_()) {
    log(QStringLiteral("Kelvo in front via NSApp.activate (%1)").arg(request.reason));
    return;
  }
  if (request.stillWanted && !request.stillWanted()) {
    log(QStringLiteral("foreground fallback skipped (no longer wanted) (%1)").arg(request.reason));
    return;
  }
  // A helper that is still running already asks for the foreground, so no second one is started.
  if (helper_) return;

  // Checks and helpers draw from the same counter, so their tokens never coincide.
  const quint64 helperToken = ++nextToken_;
  std::weak_ptr<KelvoForegroundFallback> weak = weak_from_this();
  std::optional<std::function<void()>> stop = launchHelper_([weak, helperToken] {
    auto self = weak.lock();
    // Only the helper with this token is cleared; the late exit of one that timed out leaves its
    // successor alone.
    if (self && self->helper_ && self->helper_->token == helperToken) self->helper_.reset();
  });
  if (!stop) return;
  helper_ = Helper{helperToken, *stop};
  // Kept apart from helper_, so that a reopen arriving after the helper has exited can still be
  // matched to it.
  helperLaunchUptime_ = now_();
  log(QStringLiteral("NSApp.activate refused; asking LaunchServices to bring Kelvo forward (%1)").arg(request.reason));
  // The handle is not kept: the token decides whether it still applies.
  schedule_(kHelperTimeout, [weak, helperToken] {
    auto self = weak.lock();
    if (!self || !self->helper_ || self->helper_->token != helperToken) return;
    // The helper is forgotten before it is stopped, so the exit that stopping causes finds nothing
    // left to clear.
    const std::function<void()> stopHelper = std::move(self->helper_->stop);
    self->helper_.reset();
    if (stopHelper) stopHelper();
    log(QStringLiteral("LaunchServices helper did not finish in 3 s; stopped it"));
  });
}

// Withdraws the pending check only if it was made for the same reason. A helper already launched
// is not stopped.
void KelvoForegroundFallback::cancel(const QString& reason) {
  if (!pending_ || pending_->reason != reason) return;
  pending_.reset();
  if (auto cancelCheck = std::exchange(pendingCancellation_, nullptr)) cancelCheck();
  log(QStringLiteral("foreground fallback cancelled (%1)").arg(reason));
}

bool KelvoForegroundFallback::consumeReopenFromHelper() {
  if (!helperLaunchUptime_) return false;
  // The launch time is used up even when it proves too old, so one launch suppresses at most one
  // reopen.
  const double launchedAt = *std::exchange(helperLaunchUptime_, std::nullopt);
  if (now_() - launchedAt <= kReopenWindow) {
    log(QStringLiteral("reopen from helper suppressed"));
    return true;
  }
  return false;
}

std::shared_ptr<KelvoForegroundFallback> KelvoForegroundFallback::makeLive() {
  // The helper talks to this server; it lives as long as the process.
  static ForegroundRequestServer* server = [] {
    auto* s = new ForegroundRequestServer(ForegroundRequest::defaultSocketPath(), &answerHelperRequest,
                                          QCoreApplication::instance());
    if (!KelvoRuntime::isUnitTesting() && !s->listen())
      log(QStringLiteral("could not listen for foreground requests at ") + s->socketPath());
    return s;
  }();
  Q_UNUSED(server);
  return std::make_shared<KelvoForegroundFallback>(
      [] { return Clock::shared().uptime(); }, [] { return KelvoForegroundActivator::isFrontmost(); },
      &scheduleOnLiveClock, &launchLiveHelper);
}

// ---- activator

void KelvoForegroundActivator::bringForward(Environment& environment, bool showingMainWindow, const QString& reason,
                                            std::function<bool()> stillWanted) {
  // The reason goes with it: what the window does with the keys depends on who asked.
  KeyHold::shared().programMoves();
  // Posted before activation, so a window that a listener opens during the post is among those
  // then raised.
  if (showingMainWindow) environment.center.post(Notifications::appOpenMainWindowRequested, reason);
  if (environment.activate) environment.activate();
  // Requested even after activate, because the desktop may refuse the focus without any sign to
  // the caller.
  environment.fallback.request(reason, std::move(stillWanted));
}

void KelvoForegroundActivator::bringForward(bool showingMainWindow, const QString& reason,
                                            std::function<bool()> stillWanted) {
  // Returns before the live fallback and its server are created; the overload that takes an
  // Environment has no such check.
  if (KelvoRuntime::isUnitTesting()) return;
  Environment environment{NotificationCenter::defaultCenter(), &activateOwnWindows, fallback()};
  bringForward(environment, showingMainWindow, reason, std::move(stillWanted));
}

bool KelvoForegroundActivator::isFrontmost() {
  const auto front = Workspace::shared().frontmostApplication();
  // An unknown front application counts as not being in front, so the fallback goes on to its next
  // stage.
  return front && front->processIdentifier == Workspace::currentProcessIdentifier();
}

KelvoForegroundFallback& KelvoForegroundActivator::fallback() {
  // Created on first use, which is also when the server starts to listen.
  static const std::shared_ptr<KelvoForegroundFallback> instance = KelvoForegroundFallback::makeLive();
  return *instance;
}

// There is one handler: a new one replaces the old, and an empty one turns the reopen step off.
void KelvoForegroundActivator::setReopenHandler(std::function<void()> handler) {
  reopenHandler() = std::move(handler);
}
