/*
 * Adds up the uptime between successive observations of the front application and passes whole
 * seconds per day to a sink. Repeated calls with the same identifier extend the count, while a
 * different one flushes it and starts afresh. A flush observes once more before writing, so the
 * last stretch is included.
 */
#include "enforcement/AppFocusTime.h"

#include "platform/Clock.h"
#include "session/FocusHistoryManager.h"

#include <cmath>

AppFocusTimeTracker::AppFocusTimeTracker(Clock& clock, std::function<Calendar()> calendar, Sink sink)
    : clock_(clock), calendar_(calendar ? std::move(calendar) : &Calendar::current), sink_(std::move(sink)) {}

void AppFocusTimeTracker::trackAppSwitch(const QString& bundleID) {
  if (currentAppBundleID_ == bundleID) {
    recordCurrentAppObservation(clock_.uptime(), clock_.now());
    return;
  }
  flushCurrentAppTime();
  currentAppBundleID_ = bundleID;
  currentAppAccumulatedTime_ = 0;
  currentAppLastObservationUptime_ = clock_.uptime();
  currentAppAccumulatedTimeByDay_.clear();
}

void AppFocusTimeTracker::recordCurrentAppObservation(double nowUptime, const QDateTime& nowDate) {
  if (!currentAppBundleID_ || !currentAppLastObservationUptime_) return;
  const double gap = std::max(0.0, nowUptime - *currentAppLastObservationUptime_);
  // Moved forward even when the gap is then discarded, so a long sleep is not measured again next
  // time.
  currentAppLastObservationUptime_ = nowUptime;
  if (gap > kMaximumObservationGap) return;  // asleep or stalled: not time in front
  currentAppAccumulatedTime_ += gap;

  const Calendar calendar = calendar_();
  // The start is derived from the uptime gap: 1.0 s ending at 00:00:00.4 began at 23:59:59.4,
  // giving 0.6 s to the old day and 0.4 s to the new.
  const QDateTime from = nowDate.addMSecs(-qint64(std::llround(gap * 1000.0)));
  for (const auto& piece : FocusHistoryManager::dailySegments(from, nowDate, calendar))
    currentAppAccumulatedTimeByDay_[calendar.startOfDay(piece.date)] += piece.duration;
}

void AppFocusTimeTracker::flushCurrentAppTime() {
  recordCurrentAppObservation(clock_.uptime(), clock_.now());
  if (!currentAppBundleID_) return;
  if (std::floor(currentAppAccumulatedTime_) >= 1 && sink_) {
    for (auto it = currentAppAccumulatedTimeByDay_.cbegin(); it != currentAppAccumulatedTimeByDay_.cend(); ++it) {
      const auto seconds = qint64(std::floor(it.value()));
      if (seconds >= 1) sink_(*currentAppBundleID_, seconds, it.key());
    }
  }
  reset();
}

void AppFocusTimeTracker::reset() {
  currentAppBundleID_.reset();
  currentAppAccumulatedTime_ = 0;
  currentAppLastObservationUptime_.reset();
  currentAppAccumulatedTimeByDay_.clear();
}
