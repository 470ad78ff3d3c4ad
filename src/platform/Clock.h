#pragma once
// Clock and timers: the wall clock, the monotonic uptime, and timers on the
// main thread. Live: LiveClock (platform/linux/LiveClock.h) on QTimer; fake:
// ManualClock (platform/fake/ManualClock.h), whose time tests advance by hand.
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
