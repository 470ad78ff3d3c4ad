#pragma once
// The clock of one focus session: planned length, elapsed and remaining time,
// a one-second tick and one completion report.
//
// Elapsed time comes from the wall clock, so a session keeps running while
// the machine sleeps; pauses never count. Beside it the clock measures
// observed active seconds on the uptime: time it actually watched pass in
// small steps, the only time that may become focused time.
//
// The owner's callbacks run synchronously inside the clock's operations and
// may start, stop or restore the clock again; a generation counter keeps a
// replaced run from arming its timer or reporting its end. Main thread only.
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"

#include <QDateTime>
#include <functional>
#include <optional>

class TimerManager {
 public:
  using TickHandler = std::function<void(qint64 remaining, qint64 elapsed, qint64 observedActiveSeconds)>;
  using CompletionHandler = std::function<void(qint64 elapsedSeconds)>;

  static constexpr double kTickInterval = 1.0;
  static constexpr double kTickTolerance = 0.1;
  // Observations further apart than this are not counted at all.
  static constexpr double kMaxObservationGap = 2.5;

  // sleepWakeEvents: a centre that posts WorkspaceNotifications::willSleep and
  // didWake; without one the owner calls systemWillSleep()/systemDidWake().
  explicit TimerManager(Clock& clock, NotificationCenter* sleepWakeEvents = nullptr);
  ~TimerManager();
  TimerManager(const TimerManager&) = delete;
  TimerManager& operator=(const TimerManager&) = delete;

  void start(double duration);
  void pause();
  void resume();
  void stop();
  void restore(double duration, double elapsed, bool paused);
  void tick();
  void setScheduledDeadline(const QDateTime& deadline);

  void systemWillSleep();
  void systemDidWake();

  double totalDuration() const { return totalDuration_; }
  double remainingTime() const { return remainingTime_; }
  double elapsedTime() const { return elapsedTime_; }
  bool isPaused() const { return isPaused_; }
  bool isRunning() const { return static_cast<bool>(timer_); }
  const std::optional<QDateTime>& scheduledDeadline() const { return scheduledDeadline_; }
  quint64 generation() const { return generation_; }

  TickHandler onTick;
  CompletionHandler onCompleted;

 private:
  void startTimer();
  void notifyTick(qint64 observedActiveSeconds);
  void updateTimesFromWallClock(const std::optional<QDateTime>& at = std::nullopt);
  qint64 takeObservedActiveSeconds(double nowUptime);
  void synchronizeScheduledDeadline(const QDateTime& at);
  bool hasReachedCompletion() const;
  void reportCompletion();

  Clock& clock_;
  double totalDuration_ = 0;
  double remainingTime_ = 0;
  double elapsedTime_ = 0;
  Timer timer_;
  bool isPaused_ = false;
  std::optional<QDateTime> currentRunStartedAt_;
  double accumulatedElapsedBeforeCurrentRun_ = 0;
  quint64 generation_ = 0;
  std::optional<double> lastObservedTickUptime_;
  bool isSystemSleeping_ = false;
  std::optional<QDateTime> scheduledDeadline_;
  ObserverToken willSleepObserver_;
  ObserverToken didWakeObserver_;
};
