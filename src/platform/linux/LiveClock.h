#pragma once
// The live clock: wall time from the system clock, uptime from
// CLOCK_MONOTONIC (which stops while the machine sleeps), timers on QTimer.
#include "platform/Clock.h"

class LiveClock : public Clock {
 public:
  QDateTime now() const override;
  double uptime() const override;
  Timer schedule(double seconds, bool repeats, std::function<void()> fire, double tolerance = 0) override;
  void post(std::function<void()> fn) override;
};
