#include "platform/linux/LiveClock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <ctime>

namespace {
class QtTimerHandle : public TimerHandle {
 public:
  QtTimerHandle(double seconds, bool repeats, std::function<void()> fire, double tolerance)
      : timer_(new QTimer) {
    timer_->setSingleShot(!repeats);
    timer_->setInterval(std::max(0, int(std::lround(seconds * 1000.0))));
    // A tolerance only allows a late firing. Qt's coarse timers also fire early
    // (up to 5%, toward whole and half seconds), which a clock counting seconds
    // cannot take: it shows a second twice or skips one. So every timer is precise;
    // a precise repeating timer keeps to its start's phase and does not drift.
    (void)tolerance;
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_, &QTimer::timeout, timer_, [this, fire = std::move(fire)] {
      if (timer_->isSingleShot()) fired_ = true;
      fire();  // may destroy this handle
    });
    timer_->start();
  }
  ~QtTimerHandle() override { cancel(); }
  void cancel() override {
    if (timer_) {
      timer_->stop();
      timer_->deleteLater();
      timer_ = nullptr;
    }
  }
  bool isActive() const override { return timer_ && !fired_ && timer_->isActive(); }

 private:
  QTimer* timer_;
  bool fired_ = false;
};
}  // namespace

QDateTime LiveClock::now() const { return QDateTime::currentDateTimeUtc(); }

double LiveClock::uptime() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);  // stops during suspend on Linux
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

Timer LiveClock::schedule(double seconds, bool repeats, std::function<void()> fire, double tolerance) {
  return std::make_unique<QtTimerHandle>(seconds, repeats, std::move(fire), tolerance);
}

void LiveClock::post(std::function<void()> fn) {
  QTimer::singleShot(0, QCoreApplication::instance(), std::move(fn));
}
