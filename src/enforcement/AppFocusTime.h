#pragma once
// How long each allowed application stays in front during a session, split
// by local day and written to the focus history in whole seconds. Gaps are
// measured on the uptime (so a wall-clock change counts nothing); days are
// assigned on the wall clock. A gap between two observations longer than
// 1.5 s (sleep, a stalled main thread) is not counted. Each day's share is
// rounded down on its own; fractions are dropped at a flush. Main thread only.
#include "platform/Calendar.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>

class Clock;

class AppFocusTimeTracker {
 public:
  // Adds whole seconds of an application to the day that starts at dayStart.
  using Sink = std::function<void(const QString& bundleID, qint64 seconds, const QDateTime& dayStart)>;

  static constexpr double kMaximumObservationGap = 1.5;

  AppFocusTimeTracker(Clock& clock, std::function<Calendar()> calendar, Sink sink);

  // The application is (still) in front: observes it, or flushes the one
  // timed so far and starts timing this one.
  void trackAppSwitch(const QString& bundleID);
  void recordCurrentAppObservation(double nowUptime, const QDateTime& nowDate);
  // Observes now, writes what was counted and forgets the application.
  void flushCurrentAppTime();

  const std::optional<QString>& currentAppBundleID() const { return currentAppBundleID_; }
  double currentAppAccumulatedTime() const { return currentAppAccumulatedTime_; }
  const QMap<QDateTime, double>& currentAppAccumulatedTimeByDay() const { return currentAppAccumulatedTimeByDay_; }

 private:
  void reset();

  Clock& clock_;
  std::function<Calendar()> calendar_;
  Sink sink_;
  std::optional<QString> currentAppBundleID_;
  double currentAppAccumulatedTime_ = 0;
  std::optional<double> currentAppLastObservationUptime_;
  QMap<QDateTime, double> currentAppAccumulatedTimeByDay_;
};
