/*
 * Keeps an app the policy accepts in front for as long as enforcement is on. Activation
 * notifications and a poll both judge the front app: an acceptable one ends the chase in
 * recordAllowedActivation; another is reported and sets off requestRefocus, a delayed
 * performRefocus and a verification that asks again if the front is still wrong. Two counters void
 * late callbacks: refocusRequestVersion_ for a planned refocus, activationAttemptID_ for a
 * verification. The steps read the front anew, because it can change between them. Instances come
 * from create(), as the callbacks need weak_from_this.
 */
#include "enforcement/FocusEnforcer.h"

#include "platform/DebugLog.h"
#include "platform/LinuxFileManagers.h"
#include "platform/Workspace.h"

#include <algorithm>
#include <cmath>

namespace {

// The line is built only while diagnostics are on: the poll asks for
// refocuses four times a second during a session.
template <class Message>
void log(Message&& message) {
  if (EnforcerDebugLog::isEnabled()) DebugLog::print(DebugLog::kEnforcer, "FocusEnforcer", message());
}

QString line(const char* text) { return QString::fromUtf8(text); }

QString raw(FocusActivationMechanism mechanism) { return FocusActivationMechanisms::rawValue(mechanism); }

QString orUnknown(const std::optional<QString>& value) { return value ? *value : QStringLiteral("unknown"); }

}  // namespace

// ---------------------------------------------------------------- runtime

FocusEnforcerRuntime::Cancel FocusEnforcerRuntime::scheduleOn(Clock& clock, double seconds,
                                                            std::function<void()> action) {
  // The slot holds the timer and the timer's action holds the slot: the
  // item stays alive until it runs or is cancelled.
  auto slot = std::make_shared<Timer>();
  *slot = clock.after(seconds, [slot, action = std::move(action)] {
    // Resetting the slot destroys the timer and may destroy this lambda with its captures, so both
    // are copied to locals first.
    const auto keep = slot;
    const auto run = action;
    keep->reset();
    if (run) run();
  });
  // The cancel function holds the slot weakly: it keeps no finished item alive, and calling it
  // after the action ran does nothing.
  std::weak_ptr<Timer> weak = slot;
  return [weak] {
    if (auto s = weak.lock()) s->reset();
  };
}

FocusEnforcerRuntime::Cancel FocusEnforcerRuntime::liveSchedule(double seconds, std::function<void()> action) {
  return scheduleOn(Clock::shared(), seconds, std::move(action));
}

// ---------------------------------------------------------------- construction

const QSet<QString>& FocusEnforcer::windowlessLandingBundleIDs() {
  static const QSet<QString> ids = QSet<QString>{QStringLiteral("com.apple.finder")}.unite(
      LinuxFileManagers::desktopDrawingBundleIDs());
  return ids;
}

std::shared_ptr<FocusEnforcer> FocusEnforcer::create(FocusEnforcerRuntime runtime, bool observesWorkspace,
                                                     Dependencies dependencies) {
  auto enforcer = std::make_shared<FocusEnforcer>(Key{}, std::move(runtime), observesWorkspace, std::move(dependencies));
  // Done here and not in the constructor, where no shared_ptr owns the object yet and
  // weak_from_this would give the observers empty pointers.
  if (observesWorkspace) enforcer->installObservers();
  return enforcer;
}

FocusEnforcer::FocusEnforcer(Key, FocusEnforcerRuntime runtime, bool observesWorkspace, Dependencies dependencies)
    : runtime_(std::move(runtime)),
      observesWorkspace_(observesWorkspace),
      deps_(std::move(dependencies)),
      appFocusTime_(deps_.clock, deps_.calendar, deps_.addAppFocusTime) {
  if (deps_.ownBundleID) {
    const QString own = deps_.ownBundleID->trimmed();
    deps_.ownBundleID = own.isEmpty() ? std::nullopt : std::optional<QString>(own);
  }
  policy_ = emptyPolicy();
}

FocusEnforcer::~FocusEnforcer() {
  if (pendingRefocusCancellation_) pendingRefocusCancellation_();
}

void FocusEnforcer::installObservers() {
  if (!deps_.workspace) return;
  NotificationCenter& center = deps_.workspace->notificationCenter();
  std::weak_ptr<FocusEnforcer> weak = weak_from_this();
  observers_.push_back(center.addObserver(WorkspaceNotifications::didActivateApplication, [weak](const Notification& n) {
    const auto app = WorkspaceNotifications::application(n);
    const auto self = weak.lock();
    if (!app || !self) return;
    // The program itself first: without an installed entry its window has no id.
    if (app->processIdentifier == self->deps_.ownProcessID) {
      self->handleActivatedApp(self->deps_.ownBundleID.value_or(app->bundleIdentifier.value_or(QString())),
                               app->processIdentifier, app->localizedName, app->isRegular());
      return;
    }
    if (!app->bundleIdentifier) return;
    self->handleActivatedApp(*app->bundleIdentifier, app->processIdentifier, app->localizedName, app->isRegular());
  }));
  observers_.push_back(center.addObserver(WorkspaceNotifications::willSleep, [weak](const Notification&) {
    if (auto self = weak.lock()) self->systemWillSleep();
  }));
  observers_.push_back(center.addObserver(WorkspaceNotifications::didWake, [weak](const Notification&) {
    if (auto self = weak.lock()) self->systemDidWake();
  }));
}

void FocusEnforcer::startPoller() {
  frontmostPoller_.reset();
  if (!observesWorkspace_) return;
  std::weak_ptr<FocusEnforcer> weak = weak_from_this();
  frontmostPoller_ = deps_.clock.every(pollInterval, [weak] {
    if (auto self = weak.lock()) self->pollFrontmost();
  });
}

void FocusEnforcer::stopPoller() { frontmostPoller_.reset(); }

FocusAppAccessPolicy FocusEnforcer::emptyPolicy() const {
  FocusAppAccessPolicy empty;
  empty.kelvoBundleID = deps_.ownBundleID;
  return empty;
}

bool FocusEnforcer::isAcceptable(const QString& bundleID) const {
  return FocusAppAccessPolicy::mayStayInFront(disposition(bundleID));
}

bool FocusEnforcer::isAllowed(const QString& bundleID) const {
  return FocusAppAccessPolicy::mayBeReturnedTo(disposition(bundleID));
}

std::optional<QString> FocusEnforcer::frontmost() const {
  // The program itself is known by its process before any id.
  if (runtime_.frontmostProcessID && deps_.ownBundleID && runtime_.frontmostProcessID() == deps_.ownProcessID)
    return deps_.ownBundleID;
  return runtime_.frontmostBundleID ? runtime_.frontmostBundleID() : std::nullopt;
}

// ---------------------------------------------------------------- lifecycle

void FocusEnforcer::startEnforcing(const FocusAppAccessPolicy& policy) {
  // Flushed and cancelled before the policy changes, so that a refocus planned under the old one
  // cannot run under the new.
  appFocusTime_.flushCurrentAppTime();
  cancelPendingRefocus();

  policy_ = policy;
  const std::optional<QString> front = frontmost();
  lastActiveAllowedBundleID_ = front && isAllowed(*front) ? front : std::nullopt;

  lastAllowedFocusWasKelvo_ = false;
  hasReportedActivationFailure_ = false;
  isEnforcing_ = true;
  enforcingStartUptime_ = uptime();
  resetAttempts();

  if (runtime_.enforcementDidStart) runtime_.enforcementDidStart();
  startPoller();

  // Read again, since enforcementDidStart has run in between and the first reading may be out of
  // date.
  const std::optional<QString> now = frontmost();
  const bool acceptable = now && isAcceptable(*now);
  if (acceptable) recordAllowedActivation(*now);

  log([&] {
    QStringList allowed;
    for (const QString& id : runtime_.runningBundleIDs ? runtime_.runningBundleIDs() : QStringList())
      if (isAllowed(id)) allowed.append(id);
    if (allowed.size() == 1) return line("Focus enforcement started for: ") + allowed.first();
    return line("Focus enforcement started for ") + QString::number(allowed.size()) + line(" allowed apps");
  });

  // Comes last, after resetAttempts has cleared the time of the last attempt: the wait is then 0
  // and the first refocus goes at once.
  if (!acceptable) requestRefocus(std::nullopt);
}

// A fresh start of the refocus attempts: what earlier ones learnt about
// this run of enforcement is dropped, and their late callbacks are void.
void FocusEnforcer::resetAttempts() {
  // preferredActivationMechanism_ is not cleared, so a mechanism that worked in an earlier run is
  // still the first one tried.
  lastActivationRequest_.reset();
  activationAttemptStreak_ = 0;
  nextActivationMechanismIndex_.reset();
  ++activationAttemptID_;
  lastRefocusAttemptUptime_.reset();
  refocusFailureCount_ = 0;
  lastFailureLogUptime_.reset();
  reportedBlockedApp_.reset();
  lastBlockedFrontmostUptime_.reset();
  setNotice(std::nullopt);
}

// Leaves policy_, the last allowed app and hasReportedActivationFailure_ as they are, so
// resumeEnforcing can carry on without being given them; stopEnforcing clears all three.
void FocusEnforcer::pauseEnforcing() {
  appFocusTime_.flushCurrentAppTime();
  isEnforcing_ = false;
  cancelPendingRefocus();
  // Voids a verification still on its way, which cancelPendingRefocus does not reach.
  ++activationAttemptID_;
  reportedBlockedApp_.reset();
  lastBlockedFrontmostUptime_.reset();
  setNotice(std::nullopt);
  stopPoller();
  if (runtime_.cancelKelvoForeground) runtime_.cancelKelvoForeground();
  log([] { return line("Focus enforcement paused"); });
}

void FocusEnforcer::resumeEnforcing() {
  cancelPendingRefocus();
  isEnforcing_ = true;
  enforcingStartUptime_ = uptime();
  if (const auto front = frontmost(); front && isAllowed(*front)) lastActiveAllowedBundleID_ = front;
  resetAttempts();
  if (runtime_.enforcementDidStart) runtime_.enforcementDidStart();
  startPoller();
  log([] { return line("Focus enforcement resumed"); });
  pollFrontmost();
}

void FocusEnforcer::stopEnforcing() {
  appFocusTime_.flushCurrentAppTime();
  isEnforcing_ = false;
  cancelPendingRefocus();
  policy_ = emptyPolicy();
  lastActiveAllowedBundleID_.reset();
  lastAllowedFocusWasKelvo_ = false;
  hasReportedActivationFailure_ = false;
  enforcingStartUptime_.reset();
  resetAttempts();
  stopPoller();
  if (runtime_.cancelKelvoForeground) runtime_.cancelKelvoForeground();
  log([] { return line("Focus enforcement stopped"); });
}

void FocusEnforcer::updatePolicy(const FocusAppAccessPolicy& policy) {
  cancelPendingRefocus();
  policy_ = policy;
  // Replaced only when the new policy no longer allows it: by the front app if that one is
  // allowed, else by none.
  if (lastActiveAllowedBundleID_ && !isAllowed(*lastActiveAllowedBundleID_)) {
    const auto front = frontmost();
    lastActiveAllowedBundleID_ = front && isAllowed(*front) ? front : std::nullopt;
  }
  if (isEnforcing_) pollFrontmost();
}

void FocusEnforcer::cancelPendingRefocus() {
  // The version moves even with nothing pending. That also stops a performRefocus in mid-run,
  // whose steps compare their version with this one.
  ++refocusRequestVersion_;
  if (auto cancel = std::exchange(pendingRefocusCancellation_, nullptr)) cancel();
  pendingRefocusFireUptime_.reset();
}

// ---------------------------------------------------------------- watching the front

void FocusEnforcer::handleActivatedApp(const QString& bundleID, qint32 processID, const std::optional<QString>& name,
                                       bool isOrdinaryApp) {
  if (!isEnforcing_) return;
  // Decided by process id ahead of the other tests, as the bundle id may be empty for this
  // program.
  if (processID == deps_.ownProcessID) {
    cancelPendingRefocus();
    appFocusTime_.flushCurrentAppTime();
    lastAllowedFocusWasKelvo_ = true;
    reportedBlockedApp_.reset();
    finishActivationStreak(bundleID);
    return;
  }
  if (!isOrdinaryApp) return;
  if (isAcceptable(bundleID)) {
    recordAllowedActivation(bundleID);
    return;
  }
  log([&] {
    return line("didActivate notified=") + bundleID + line(" frontmost=") + orUnknown(frontmost()) + line(" name=") +
           (name ? *name : line("-")) + line(" pid=") + QString::number(processID);
  });
  appFocusTime_.flushCurrentAppTime();
  lastBlockedFrontmostUptime_ = uptime();
  // One report for each stay in front: the poll and later notifications for the same app find it
  // in reportedBlockedApp_ until an acceptable app comes forward or the attempts are reset. Going
  // from one blocked app straight to another reports both.
  if (!reportedBlockedApp_ || reportedBlockedApp_->bundleID != bundleID)
    reportBlocked(bundleID, blockedAppName(bundleID, name));
  requestRefocus(bundleID);
}

// Catches a front app whose activation was not announced or was ignored, and keeps asking while a
// blocked one stays. Asking again does not pile up work: requestRefocus keeps a refocus already
// planned.
void FocusEnforcer::pollFrontmost() {
  if (!isEnforcing_) return;
  const auto front = frontmost();
  if (!front) return;
  if (isAcceptable(*front)) {
    recordAllowedActivation(*front);
    return;
  }
  appFocusTime_.flushCurrentAppTime();
  lastBlockedFrontmostUptime_ = uptime();
  if (!reportedBlockedApp_ || reportedBlockedApp_->bundleID != *front) {
    const auto name = runtime_.appName ? runtime_.appName(*front) : std::nullopt;
    reportBlocked(*front, name ? *name : *front);
  }
  requestRefocus(*front);
}

void FocusEnforcer::systemWillSleep() { appFocusTime_.flushCurrentAppTime(); }

void FocusEnforcer::systemDidWake() {
  if (!isEnforcing_) return;
  if (const auto front = frontmost(); front && isAcceptable(*front)) recordAllowedActivation(*front);
  requestRefocus(std::nullopt);
}

void FocusEnforcer::reportBlocked(const QString& bundleID, const QString& name) {
  reportedBlockedApp_ = ReportedApp{bundleID, name};
  if (runtime_.reportBlock) runtime_.reportBlock(BlockFeedbackEvent::appBlocked(bundleID, name));
}

// Ends the chase once an acceptable app is in front, and notes what a later refocus should return
// to. Cancelling bumps the request version, so a performRefocus that called this stops at its next
// check.
void FocusEnforcer::recordAllowedActivation(const QString& bundleID) {
  cancelPendingRefocus();
  using D = FocusAppAccessPolicy::Disposition;
  switch (disposition(bundleID)) {
    // A later refocus returns to the program itself, while lastActiveAllowedBundleID_ keeps the
    // app before it. The notice stays; it goes when an allowed app comes forward.
    case D::kelvoApp:
      finishActivationStreak(bundleID);
      lastAllowedFocusWasKelvo_ = true;
      reportedBlockedApp_.reset();
      appFocusTime_.flushCurrentAppTime();
      break;
    // System UI that comes and goes leaves both return targets alone: the next refocus goes where
    // it would have gone without it.
    case D::approvedTransientSystemUI:
      if (runtime_.cancelKelvoForeground) runtime_.cancelKelvoForeground();
      finishActivationStreak(bundleID);
      reportedBlockedApp_.reset();
      appFocusTime_.flushCurrentAppTime();
      break;
    case D::allowedOrdinaryApp:
    case D::allowedSystemApp: {
      // Saved before it is overwritten: the redirect below needs the allowed app remembered before
      // this landing.
      const std::optional<QString> previous = lastActiveAllowedBundleID_;
      if (runtime_.cancelKelvoForeground) runtime_.cancelKelvoForeground();
      finishActivationStreak(bundleID);
      lastActiveAllowedBundleID_ = bundleID;
      lastAllowedFocusWasKelvo_ = false;
      reportedBlockedApp_.reset();
      appFocusTime_.trackAppSwitch(bundleID);
      setNotice(std::nullopt);
      // Must follow finishActivationStreak, which would otherwise wipe the activation request that
      // the redirect records.
      redirectWindowlessLandingIfNeeded(bundleID, previous);
      break;
    }
    case D::excludedSystemApp:
    case D::blockedOrdinaryApp:
      break;
  }
}

// Credits the mechanism only if the app reached is the one last asked for; if the user switched to
// another allowed app, the streak ends without a verdict. Either way the next attempt counts from
// 0 again.
void FocusEnforcer::finishActivationStreak(const QString& reached) {
  if (lastActivationRequest_ && lastActivationRequest_->bundleID == reached) {
    log([&] {
      return line("activate VERIFIED desired=") + reached + line(" mechanism=") + raw(lastActivationRequest_->mechanism) +
             line(" after ") + QString::number(activationAttemptStreak_) + line(" attempt(s)");
    });
    preferredActivationMechanism_ = lastActivationRequest_->mechanism;
  }
  lastActivationRequest_.reset();
  activationAttemptStreak_ = 0;
  nextActivationMechanismIndex_.reset();
}

// ---------------------------------------------------------------- refocus

void FocusEnforcer::requestRefocus(const std::optional<QString>& reasonBundleID) {
  if (!isEnforcing_) return;
  const auto front = frontmost();
  if (!front) {
    cancelPendingRefocus();
    return;
  }
  if (isAcceptable(*front)) {
    recordAllowedActivation(*front);
    return;
  }

  const int n = std::max<int>(1, int(runtime_.activationMechanisms.size()));
  const int s = activationAttemptStreak_;
  // Two rounds of the mechanisms run at the minimum interval, then it doubles up to the maximum.
  // With three mechanisms, streaks 0 to 6 wait the minimum, 7 twice that, 8 four times. The
  // exponent stops at 16 to keep the number small in a long streak.
  const double delay = s <= 2 * n ? minimumActivationInterval
                                  : std::min(minimumActivationInterval * std::pow(2.0, std::min(s - 2 * n, 16)),
                                             maximumActivationInterval);
  const double now = uptime();
  // The first attempt of a run goes at once.
  const double due = lastRefocusAttemptUptime_ ? *lastRefocusAttemptUptime_ + delay : now;
  // The delay runs from the last attempt, not from this request: a delay of 0.5 s, for instance,
  // with an attempt 0.2 s ago leaves 0.3 s, and an attempt long past leaves 0.
  const double wait = std::max(due - now, 0.0);
  const double fire = now + wait;

  // Repeated requests never postpone a pending refocus; one overdue by more
  // than a second is replaced.
  if (pendingRefocusCancellation_ && pendingRefocusFireUptime_ && *pendingRefocusFireUptime_ <= fire + 0.001 &&
      *pendingRefocusFireUptime_ >= now - 1.0)
    return;
  cancelPendingRefocus();

  const quint64 version = ++refocusRequestVersion_;
  pendingRefocusFireUptime_ = fire;
  std::weak_ptr<FocusEnforcer> weak = weak_from_this();
  pendingRefocusCancellation_ = runtime_.schedule(wait, [weak, version] {
    auto self = weak.lock();
    if (!self || self->refocusRequestVersion_ != version) return;
    // Cleared by hand: cancelPendingRefocus would bump the version, and performRefocus would then
    // refuse to run.
    self->pendingRefocusCancellation_ = nullptr;
    self->pendingRefocusFireUptime_.reset();
    self->performRefocus(version);
  });
  log([&] {
    return line("requestRefocus delay=") + QString::asprintf("%.3f", wait) + line(" reason=") +
           (reasonBundleID ? *reasonBundleID : line("-")) + line(" attempt=") + QString::number(s);
  });
}

// Makes one attempt. It goes back to the program if that was the last acceptable app, else to an
// allowed app by the first mechanism that takes the request, and to the program again if there is
// no target, every mechanism refuses or too many attempts have failed.
void FocusEnforcer::performRefocus(quint64 requestVersion) {
  if (!isEnforcing_ || requestVersion != refocusRequestVersion_) return;
  const auto front = frontmost();
  if (!front) return;
  if (isAcceptable(*front)) {
    recordAllowedActivation(*front);
    return;
  }

  lastRefocusAttemptUptime_ = uptime();
  // The number of attempts before this one. Counting up before the outcome is known makes the
  // fallbacks to the program lengthen the delay as well.
  const int d = activationAttemptStreak_;
  ++activationAttemptStreak_;
  ++activationAttemptID_;

  if (runtime_.isAccessibilityTrusted && !runtime_.isAccessibilityTrusted()) {
    log([] { return line("Accessibility permission is off; pausing the session"); });
    if (runtime_.accessibilityWasLost) runtime_.accessibilityWasLost();
    return;
  }

  if (lastAllowedFocusWasKelvo_) {
    log([&] { return line("returning to Kelvo, the last allowed app in front attempt=") + QString::number(d); });
    // Comes before focusKelvo, because the notice names the app in front and that may change at
    // once.
    showBlockedNotice();
    focusKelvo(requestVersion);
    scheduleVerification();
    return;
  }

  const std::optional<QString> destination = pickBundleIDToRefocus();
  if (!destination || !canActivateTarget(*destination, requestVersion)) {
    fallBackToKelvo(requestVersion);
    scheduleVerification();
    return;
  }

  const QList<FocusActivationMechanism>& mechanisms = runtime_.activationMechanisms;
  const int n = std::max<int>(1, int(mechanisms.size()));
  // With three mechanisms, attempts 0 to 5 try to activate the target; from attempt 6 on the
  // program is brought forward instead, at growing intervals.
  if (d >= 2 * n) {
    reportActivationFailure(*destination, d);
    focusKelvo(requestVersion);
    scheduleVerification();
    return;
  }

  int start = 0;
  // After a request that was taken but had no effect, the next mechanism goes first; without such
  // a request, the preferred one does.
  if (nextActivationMechanismIndex_)
    start = *nextActivationMechanismIndex_;
  else if (preferredActivationMechanism_ && mechanisms.contains(*preferredActivationMechanism_))
    start = int(mechanisms.indexOf(*preferredActivationMechanism_));

  for (FocusActivationMechanism m : activationOrder(mechanisms, start)) {
    // Anything may have changed since the last mechanism: stop without verifying.
    if (!isEnforcing_ || requestVersion != refocusRequestVersion_) return;
    const auto now = frontmost();
    if (!now) return;
    if (isAcceptable(*now)) {
      recordAllowedActivation(*now);
      return;
    }
    if (!isAllowed(*destination)) return;
    if (!(runtime_.runningBundleIDs ? runtime_.runningBundleIDs() : QStringList()).contains(*destination)) return;

    // A true result means the request was taken, not that the app is in front; the verification
    // finds that out.
    if (runtime_.activateBundleID && runtime_.activateBundleID(*destination, m)) {
      lastActivationRequest_ = ActivationRequest{*destination, m};
      // May equal the number of mechanisms: activationOrder wraps it back to 0.
      nextActivationMechanismIndex_ = int(mechanisms.indexOf(m)) + 1;
      log([&] {
        return line("activate requested desired=") + *destination + line(" mechanism=") + raw(m) + line(" attempt=") +
               QString::number(d);
      });
      scheduleVerification();
      return;
    }
    log([&] {
      return line("activate REFUSED desired=") + *destination + line(" mechanism=") + raw(m) + line(" attempt=") +
             QString::number(d);
    });
  }

  // An older request must not be credited if its app now comes forward some other way.
  lastActivationRequest_.reset();
  log([&] {
    return line("activate FAILED desired=") + *destination + line(" frontmost=") + orUnknown(frontmost()) +
           line(": every mechanism refused; focusing Kelvo");
  });
  focusKelvo(requestVersion);
  scheduleVerification();
}

// canActivateTarget may have just recorded an acceptable front. That bumped the version, so this
// returns without showing a notice or taking the front.
void FocusEnforcer::fallBackToKelvo(quint64 requestVersion) {
  if (!isEnforcing_ || requestVersion != refocusRequestVersion_) return;
  const auto front = frontmost();
  if (front && isAcceptable(*front)) {
    recordAllowedActivation(*front);
    return;
  }
  showBlockedNotice();
  focusKelvo(requestVersion);
}

void FocusEnforcer::scheduleVerification() {
  if (!runtime_.schedule) return;
  const quint64 attempt = activationAttemptID_;
  std::weak_ptr<FocusEnforcer> weak = weak_from_this();
  // Not kept: the attempt id decides whether it still applies.
  runtime_.schedule(activationVerifyDelay, [weak, attempt] {
    auto self = weak.lock();
    if (!self || !self->isEnforcing_ || self->activationAttemptID_ != attempt) return;
    self->verifyFrontmost();
  });
}

// Closes the loop: a front that is still wrong counts as a failure and asks for the next refocus,
// whose delay follows from the streak.
void FocusEnforcer::verifyFrontmost() {
  const auto front = frontmost();
  if (!front) return;
  if (isAcceptable(*front)) {
    recordAllowedActivation(*front);
    refocusFailureCount_ = 0;
    return;
  }
  ++refocusFailureCount_;
  if (lastActivationRequest_)
    log([&] {
      return line("activate did not take effect desired=") + lastActivationRequest_->bundleID + line(" mechanism=") +
             raw(lastActivationRequest_->mechanism) + line(" frontmost=") + *front;
    });
  rateLimitedFailureLog(uptime(), lastActiveAllowedBundleID_, front);
  requestRefocus(front);
}

void FocusEnforcer::rateLimitedFailureLog(double nowUptime, const std::optional<QString>& desiredID,
                                          const std::optional<QString>& frontmostID) {
  if (refocusFailureCount_ <= 0) return;
  // Silent in the first second of enforcement, then at most one line a second. Started at 100.0,
  // failures at 100.4, 101.2, 101.9 and 102.3 log the second and the fourth.
  if (enforcingStartUptime_ && nowUptime - *enforcingStartUptime_ < 1.0) return;
  if (lastFailureLogUptime_ && nowUptime - *lastFailureLogUptime_ < 1.0) return;
  lastFailureLogUptime_ = nowUptime;
  log([&] {
    return line("Retrying to focus an allowed app (") + orUnknown(desiredID) + line("). Frontmost: ") +
           (frontmostID ? *frontmostID : orUnknown(frontmost()));
  });
}

void FocusEnforcer::reportActivationFailure(const QString& desiredID, int attempts) {
  log([&] {
    QStringList names;
    for (FocusActivationMechanism m : runtime_.activationMechanisms) names.append(raw(m));
    return line("activation of ") + desiredID + line(" did not take effect after ") + QString::number(attempts) +
           line(" attempts (") + names.join(line(", ")) + line("); focusing Kelvo");
  });
  // Set on each call, though an equal notice changes nothing; the notification goes out once,
  // until startEnforcing or stopEnforcing clears the flag.
  setNotice(FocusEnforcementNotice::activationRefused());
  if (!hasReportedActivationFailure_) {
    hasReportedActivationFailure_ = true;
    if (runtime_.notifyActivationFailure) runtime_.notifyActivationFailure(activationFailureBody);
  }
}

// Chooses the target and remembers it, so later attempts stay with the same app while it remains a
// candidate. If none is found, the remembered app is kept.
std::optional<QString> FocusEnforcer::pickBundleIDToRefocus() {
  // No list means the windows are unknown and any allowed running app will do; an empty list means
  // no window is on screen and leaves no target.
  const std::optional<QStringList> onScreen =
      runtime_.bundleIDsWithOnScreenWindows ? runtime_.bundleIDsWithOnScreenWindows() : std::nullopt;
  const QStringList running = runtime_.runningBundleIDs ? runtime_.runningBundleIDs() : QStringList();
  const auto destination = refocusDestination(running, lastActiveAllowedBundleID_, policy_, onScreen);
  if (destination) {
    if (onScreen) log([&] { return line("refocus target=") + *destination + line(" (window on screen)"); });
    lastActiveAllowedBundleID_ = destination;
  } else {
    log([] { return line("refocus target=Kelvo (no allowed window on screen)"); });
  }
  return destination;
}

// Prefers the last allowed app, else takes the first allowed candidate in list order. With a, b
// and c running, c and b on screen in that order and a last used, a is no candidate and c is
// chosen if allowed.
std::optional<QString> FocusEnforcer::refocusDestination(const QStringList& runningBundleIDs,
                                                         const std::optional<QString>& lastActiveAllowedBundleID,
                                                         const FocusAppAccessPolicy& policy,
                                                         const std::optional<QStringList>& onScreenWindowBundleIDs) {
  QStringList candidates;
  if (onScreenWindowBundleIDs) {
    for (const QString& id : *onScreenWindowBundleIDs)
      if (runningBundleIDs.contains(id)) candidates.append(id);
  } else {
    candidates = runningBundleIDs;
  }
  const auto allowed = [&policy](const QString& id) {
    return FocusAppAccessPolicy::mayBeReturnedTo(policy.disposition(id));
  };
  if (lastActiveAllowedBundleID && allowed(*lastActiveAllowedBundleID) &&
      candidates.contains(*lastActiveAllowedBundleID))
    return lastActiveAllowedBundleID;
  for (const QString& id : candidates)
    if (allowed(id)) return id;
  return std::nullopt;
}

// All mechanisms once, from startingAt round to the one before it. Of three, a start at 2 gives 2,
// 0, 1; 3 wraps to 0, and -1 to 2.
QList<FocusActivationMechanism> FocusEnforcer::activationOrder(const QList<FocusActivationMechanism>& mechanisms,
                                                               int startingAt) {
  QList<FocusActivationMechanism> order;
  const int n = int(mechanisms.size());
  if (n == 0) return order;
  const int first = ((startingAt % n) + n) % n;
  for (int i = 0; i < n; ++i) order.append(mechanisms.at((first + i) % n));
  return order;
}

bool FocusEnforcer::canActivateTarget(const QString& bundleID, quint64 requestVersion) {
  if (!isEnforcing_ || requestVersion != refocusRequestVersion_) return false;
  const auto front = frontmost();
  if (!front) return false;
  if (isAcceptable(*front)) {
    recordAllowedActivation(*front);
    return false;
  }
  if (!isAllowed(bundleID)) return false;
  return (runtime_.runningBundleIDs ? runtime_.runningBundleIDs() : QStringList()).contains(bundleID);
}

void FocusEnforcer::focusKelvo(quint64 requestVersion) {
  if (!policy_.kelvoBundleID || disposition(*policy_.kelvoBundleID) != FocusAppAccessPolicy::Disposition::kelvoApp)
    return;
  if (!isEnforcing_ || requestVersion != refocusRequestVersion_) return;
  const auto front = frontmost();
  if (!front) return;
  if (isAcceptable(*front)) {
    recordAllowedActivation(*front);
    return;
  }
  if (!runtime_.activateKelvo) return;
  std::weak_ptr<FocusEnforcer> weak = weak_from_this();
  // The function handed over answers whether coming forward is still needed: true only while
  // enforcement is on and a known, unacceptable app is in front. It holds the enforcer weakly, so
  // it can be asked after the enforcer is gone.
  runtime_.activateKelvo([weak] {
    auto self = weak.lock();
    if (!self || !self->isEnforcing_) return false;
    const auto now = self->frontmost();
    return now && !self->isAcceptable(*now);
  });
}

// ---------------------------------------------------------------- notice

void FocusEnforcer::showBlockedNotice() {
  // A refusal outranks the plain blocked notice; it stays until an allowed app comes forward or
  // the attempts are reset.
  if (notice_ && notice_->kind == FocusEnforcementNotice::Kind::activationRefused) return;
  const auto front = frontmost();
  if (!front || isAcceptable(*front)) return;
  QString name;
  if (reportedBlockedApp_ && reportedBlockedApp_->bundleID == *front) {
    name = reportedBlockedApp_->name;
  } else {
    const auto resolved = runtime_.appName ? runtime_.appName(*front) : std::nullopt;
    name = resolved ? *resolved : *front;
  }
  setNotice(FocusEnforcementNotice::blocked(*front, name));
}

// The one place notice_ changes. It is stored before the post, so listeners read the new value,
// and an equal notice posts nothing.
void FocusEnforcer::setNotice(const std::optional<FocusEnforcementNotice>& notice) {
  if (notice == notice_) return;
  notice_ = notice;
  deps_.center.post(Notifications::focusEnforcementStatusDidChange);
}

QString FocusEnforcer::blockedAppName(const QString& bundleID, const std::optional<QString>& hint) const {
  if (hint) {
    const QString trimmed = hint->trimmed();
    if (!trimmed.isEmpty()) return trimmed;
  }
  if (reportedBlockedApp_ && reportedBlockedApp_->bundleID == bundleID) return reportedBlockedApp_->name;
  if (runtime_.appName)
    if (const auto name = runtime_.appName(bundleID)) return *name;
  return bundleID;
}

// ---------------------------------------------------------------- windowless landing

void FocusEnforcer::redirectWindowlessLandingIfNeeded(const QString& bundleID,
                                                      const std::optional<QString>& previousAllowedBundleID) {
  // Handles a landing on a desktop-drawing app just after a block: if it has no window on screen
  // and another allowed app does, the front is sent on to that one.
  if (!isEnforcing_ || !windowlessLandingBundleIDs().contains(bundleID) || !lastBlockedFrontmostUptime_) return;
  const double blockUptime = *lastBlockedFrontmostUptime_;
  // The time of the block serves as its key. A block at 50.0 is redirected once; polls that record
  // the same landing again find 50.0 stored and leave it alone, so the user can stay there.
  if (redirectedLandingForBlockUptime_ == blockUptime || uptime() - blockUptime > windowlessLandingWindow) return;

  const std::optional<QStringList> onScreen =
      runtime_.bundleIDsWithOnScreenWindows ? runtime_.bundleIDsWithOnScreenWindows() : std::nullopt;
  // An unknown window list gives no ground for a redirect, and a window of its own makes the
  // landing a real one.
  if (!onScreen || onScreen->contains(bundleID)) return;
  const QStringList running = runtime_.runningBundleIDs ? runtime_.runningBundleIDs() : QStringList();
  // The earlier app is passed in, as lastActiveAllowedBundleID_ already names the landing itself.
  const auto destination = refocusDestination(running, previousAllowedBundleID, policy_, onScreen);
  if (!destination || *destination == bundleID) return;

  // Marked before trying, so a refused redirect is not repeated for the same block.
  redirectedLandingForBlockUptime_ = blockUptime;
  log([&] {
    return line("refocus target=") + *destination + line(" (window on screen; ") + bundleID + line(" in front has none)");
  });

  const QList<FocusActivationMechanism>& mechanisms = runtime_.activationMechanisms;
  int start = 0;
  if (preferredActivationMechanism_ && mechanisms.contains(*preferredActivationMechanism_))
    start = int(mechanisms.indexOf(*preferredActivationMechanism_));
  for (FocusActivationMechanism m : activationOrder(mechanisms, start)) {
    if (runtime_.activateBundleID && runtime_.activateBundleID(*destination, m)) {
      // Lets finishActivationStreak credit the mechanism if the destination comes forward next. No
      // verification follows, since the landing app may stay in front itself.
      lastActivationRequest_ = ActivationRequest{*destination, m};
      log([&] {
        return line("activate requested desired=") + *destination + line(" mechanism=") + raw(m) +
               line(" (windowless landing)");
      });
      return;
    }
  }
  log([&] {
    return line("activate FAILED desired=") + *destination + line(" (windowless landing): every mechanism refused");
  });
}
