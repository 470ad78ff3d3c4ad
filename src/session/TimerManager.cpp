/*
 * Drives one run at a time from a repeating timer, but computes the times from clock readings
 * rather than by counting ticks. Elapsed time is the sum kept from earlier stretches plus the wall
 * time since currentRunStartedAt_, which is empty while paused, stopped or finished. An optional
 * deadline takes over the remaining time and makes the planned length follow from it. Operations
 * settle their state before calling the owner, and recheck the generation if they still have work
 * afterwards.
 */
#include "session/TimerManager.h"

#include "platform/Workspace.h"

#include <algorithm>
#include <cmath>

namespace {
// NaN needs its own test because it compares false with 0.
double nonNegative(double value) { return (std::isnan(value) || value < 0) ? 0.0 : value; }
double secondsBetween(const QDateTime& from, const QDateTime& to) { return double(from.msecsTo(to)) / 1000.0; }
}  // namespace

TimerManager::TimerManager(Clock& clock, NotificationCenter* sleepWakeEvents) : clock_(clock) {
  if (sleepWakeEvents) {
    willSleepObserver_ = sleepWakeEvents->addObserver(WorkspaceNotifications::willSleep,
                                                      [this](const Notification&) { systemWillSleep(); });
    didWakeObserver_ = sleepWakeEvents->addObserver(WorkspaceNotifications::didWake,
                                                    [this](const Notification&) { systemDidWake(); });
  }
}

TimerManager::~TimerManager() = default;

void TimerManager::notifyTick(qint64 observedActiveSeconds) {
  // Rounding up here and down below keeps the two in step: 10.4 s into 1500 s gives 1490 remaining
  // and 10 elapsed. A run without a length reports 0 remaining.
  const qint64 remaining = totalDuration_ > 0 ? qint64(std::max(0.0, std::ceil(remainingTime_))) : 0;
  const qint64 elapsed = qint64(std::max(0.0, std::floor(elapsedTime_)));
  if (onTick) onTick(remaining, elapsed, std::max<qint64>(0, observedActiveSeconds));
}

void TimerManager::startTimer() {
  timer_.reset();
  timer_ = clock_.every(kTickInterval, [this] { tick(); }, kTickTolerance);
}

void TimerManager::updateTimesFromWallClock(const std::optional<QDateTime>& at) {
  // Between stretches the times stay frozen.
  if (!currentRunStartedAt_) return;
  const QDateTime now = at ? *at : clock_.now();
  // The clamp covers a wall clock that was set back past the start of the stretch.
  elapsedTime_ = std::max(0.0, accumulatedElapsedBeforeCurrentRun_ + secondsBetween(*currentRunStartedAt_, now));
  if (!scheduledDeadline_) {
    remainingTime_ = totalDuration_ > 0 ? std::max(0.0, totalDuration_ - elapsedTime_) : 0;
  } else {
    // Must follow the elapsed time, from which the planned length is derived.
    synchronizeScheduledDeadline(now);
  }
}

qint64 TimerManager::takeObservedActiveSeconds(double nowUptime) {
  if (isSystemSleeping_ || !lastObservedTickUptime_) {
    // The first reading only sets the baseline.
    lastObservedTickUptime_ = nowUptime;
    return 0;
  }
  const double delta = nonNegative(nowUptime - *lastObservedTickUptime_);
  lastObservedTickUptime_ = nowUptime;
  // A gap of 2.4 s counts as 2, one of 3 s as 0. The baseline has moved either way, so a skipped
  // gap is not counted later.
  if (delta > kMaxObservationGap) return 0;
  return std::max<qint64>(0, std::llround(delta));  // halves away from zero
}

void TimerManager::synchronizeScheduledDeadline(const QDateTime& at) {
  if (!scheduledDeadline_) return;
  remainingTime_ = std::max(0.0, secondsBetween(at, *scheduledDeadline_));
  // With 600 s elapsed and the deadline 900 s away the length is 1500. After a 300 s pause only
  // 600 s remain, so it shrinks to 1200.
  totalDuration_ = std::max(elapsedTime_, elapsedTime_ + remainingTime_);
}

bool TimerManager::hasReachedCompletion() const {
  if (scheduledDeadline_) return remainingTime_ <= 0;
  // A run of length 0 without a deadline never completes by itself.
  return totalDuration_ > 0 && elapsedTime_ >= totalDuration_;
}

void TimerManager::start(double duration) {
  ++generation_;
  timer_.reset();
  totalDuration_ = nonNegative(duration);
  remainingTime_ = totalDuration_;
  elapsedTime_ = 0;
  isPaused_ = false;
  accumulatedElapsedBeforeCurrentRun_ = 0;
  scheduledDeadline_.reset();
  currentRunStartedAt_ = clock_.now();
  lastObservedTickUptime_ = clock_.uptime();
  isSystemSleeping_ = false;

  const quint64 run = generation_;
  // The owner hears of the start before the timer is armed, so isRunning() is still false in this
  // callback. If it starts or stops the clock there, the generation differs and this call arms
  // nothing.
  notifyTick(0);
  if (run == generation_) startTimer();
}

void TimerManager::tick() {
  if (!timer_) return;
  const quint64 run = generation_;
  updateTimesFromWallClock();
  const qint64 observed = takeObservedActiveSeconds(clock_.uptime());
  if (!hasReachedCompletion()) {
    notifyTick(observed);
    return;
  }
  // A late tick never reports more than the planned length.
  if (!scheduledDeadline_) elapsedTime_ = totalDuration_;
  // With a deadline the elapsed time keeps its measured value; only a planned length caps it.
  remainingTime_ = 0;
  accumulatedElapsedBeforeCurrentRun_ = elapsedTime_;
  currentRunStartedAt_.reset();
  notifyTick(observed);
  // pause() clears the timer without changing the generation, hence both tests. A run paused in
  // this callback reports its end from resume() instead.
  if (run != generation_ || !timer_) return;
  // Cleared before the report, so the owner sees a stopped clock and may start the next run from
  // the callback.
  timer_.reset();
  isPaused_ = false;
  reportCompletion();
}

void TimerManager::reportCompletion() {
  if (onCompleted) onCompleted(qint64(std::floor(elapsedTime_)));
}

void TimerManager::pause() {
  if (!timer_) return;
  // The open stretch must be added up before its start is cleared, or its time would be lost.
  updateTimesFromWallClock();
  const qint64 observed = takeObservedActiveSeconds(clock_.uptime());
  accumulatedElapsedBeforeCurrentRun_ = elapsedTime_;
  currentRunStartedAt_.reset();
  timer_.reset();
  isPaused_ = true;
  lastObservedTickUptime_.reset();
  notifyTick(observed);
}

void TimerManager::resume() {
  if (!isPaused_) return;
  const quint64 run = generation_;
  // A deadline keeps approaching during a pause, so it may already have passed; the run then ends
  // here without arming a timer.
  synchronizeScheduledDeadline(clock_.now());
  const bool reached = hasReachedCompletion();
  isPaused_ = false;
  if (reached) {
    remainingTime_ = 0;
    notifyTick(0);
    if (run == generation_) reportCompletion();
    return;
  }
  currentRunStartedAt_ = clock_.now();
  lastObservedTickUptime_ = clock_.uptime();
  startTimer();
  notifyTick(0);
}

// Reports a final tick of zeros but no completion.
void TimerManager::stop() {
  ++generation_;
  timer_.reset();
  isPaused_ = false;
  currentRunStartedAt_.reset();
  accumulatedElapsedBeforeCurrentRun_ = 0;
  lastObservedTickUptime_.reset();
  totalDuration_ = 0;
  remainingTime_ = 0;
  elapsedTime_ = 0;
  scheduledDeadline_.reset();
  notifyTick(0);
}

void TimerManager::restore(double duration, double elapsed, bool paused) {
  ++generation_;
  timer_.reset();
  scheduledDeadline_.reset();
  totalDuration_ = nonNegative(duration);
  double e = nonNegative(elapsed);
  if (totalDuration_ > 0) {
    // A saved 2000 s of a 1500 s session becomes 1500 with 0 remaining; completion then comes with
    // the first tick, or with resume() if restored paused.
    e = std::min(e, totalDuration_);
    remainingTime_ = std::max(0.0, totalDuration_ - e);
  } else {
    remainingTime_ = 0;
  }
  elapsedTime_ = e;
  accumulatedElapsedBeforeCurrentRun_ = e;
  isPaused_ = paused;
  isSystemSleeping_ = false;
  if (!paused) {
    currentRunStartedAt_ = clock_.now();
    lastObservedTickUptime_ = clock_.uptime();
    startTimer();
  } else {
    currentRunStartedAt_.reset();
    lastObservedTickUptime_.reset();
  }
  notifyTick(0);
}

// Call this after start() or restore(), since both drop the deadline. One already past sets the
// remaining time to 0 here, but completion waits for the next tick or resume().
void TimerManager::setScheduledDeadline(const QDateTime& deadline) {
  scheduledDeadline_ = deadline;
  synchronizeScheduledDeadline(clock_.now());
  notifyTick(0);
}

void TimerManager::systemWillSleep() {
  if (!timer_ || isPaused_) return;
  updateTimesFromWallClock();
  // Takes the active time up to this moment, before the flag makes further observations count 0.
  const qint64 observed = takeObservedActiveSeconds(clock_.uptime());
  isSystemSleeping_ = true;
  lastObservedTickUptime_.reset();
  notifyTick(observed);
}

void TimerManager::systemDidWake() {
  // Awake again whatever the clock does now: a run paused during the sleep
  // must count its time once it resumes.
  isSystemSleeping_ = false;
  if (!timer_ || isPaused_) return;
  // A fresh baseline keeps the sleep out of the active seconds, while the tick below adds it to
  // the elapsed time and completes a run whose end passed meanwhile.
  lastObservedTickUptime_ = clock_.uptime();
  tick();
}
