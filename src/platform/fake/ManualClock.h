#pragma once
#include "platform/Clock.h"

#include <vector>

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
