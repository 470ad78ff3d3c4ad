#pragma once
// Clock and timers: the wall clock, the monotonic uptime, and timers on the
// main thread. Live on QTimer; ManualClock is the fake whose time tests advance
// by hand (no test sleeps).
#include <QDateTime>
#include <functional>
#include <memory>

// A scheduled timer or work item. Destroying the handle cancels it.
class TimerHandle {
 public:
  virtual ~TimerHandle() = default;
  virtual void cancel() = 0;
  virtual bool isActive() const = 0;
};
using Timer = std::unique_ptr<TimerHandle>;

class Clock {
 public:
  virtual ~Clock() = default;

  // Wall clock (jumps with the system clock; counts sleep).
  virtual QDateTime now() const = 0;
  // Monotonic seconds; does not jump and does not advance during sleep.
  virtual double uptime() const = 0;

  // Runs fire after `seconds` (and every `seconds` when repeating) on the main thread.
  virtual Timer schedule(double seconds, bool repeats, std::function<void()> fire, double tolerance = 0) = 0;
  // Runs fn on a later turn of the main loop; cannot be cancelled.
  virtual void post(std::function<void()> fn) = 0;

  Timer after(double seconds, std::function<void()> fire) { return schedule(seconds, false, std::move(fire)); }
  Timer every(double seconds, std::function<void()> fire, double tolerance = 0) {
    return schedule(seconds, true, std::move(fire), tolerance);
  }

  // The live clock, unless a test or test driver installed another.
  static Clock& shared();
  static void setShared(std::shared_ptr<Clock> clock);
};

class LiveClock : public Clock {
 public:
  QDateTime now() const override;
  double uptime() const override;
  Timer schedule(double seconds, bool repeats, std::function<void()> fire, double tolerance = 0) override;
  void post(std::function<void()> fn) override;
};

// Virtual time. advance() moves the wall clock and the uptime together and fires
// every timer that falls due, in order of due time (ties in the order they were
// scheduled); a repeating timer fires once per period passed.
class ManualClock : public Clock {
 public:
  explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC), double uptime = 1000.0);
  ~ManualClock() override;

  QDateTime now() const override { return now_; }
  double uptime() const override { return uptime_; }
  Timer schedule(double seconds, bool repeats, std::function<void()> fire, double tolerance = 0) override;
  void post(std::function<void()> fn) override;

  void advance(double seconds);
  // Runs posted work and zero-delay timers without moving time.
  void runPending() { advance(0); }
  // A sleep: the wall clock moves on, the uptime stands still, nothing fires.
  void sleep(double seconds) { now_ = now_.addMSecs(qint64(seconds * 1000.0)); }
  // Sets the wall clock only (as the user changing the system time would).
  void setNow(const QDateTime& now) { now_ = now; }

  int pendingTimerCount() const;

 private:
  struct Entry;
  class Handle;
  QDateTime now_;
  double uptime_;
  quint64 nextSequence_ = 0;
  std::vector<std::shared_ptr<Entry>> entries_;
};
