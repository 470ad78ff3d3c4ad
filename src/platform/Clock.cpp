#include "platform/Clock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <ctime>

namespace {
std::shared_ptr<Clock>& sharedSlot() {
  static std::shared_ptr<Clock> slot;
  return slot;
}
}  // namespace

Clock& Clock::shared() {
  auto& slot = sharedSlot();
  if (!slot) slot = std::make_shared<LiveClock>();
  return *slot;
}

void Clock::setShared(std::shared_ptr<Clock> clock) { sharedSlot() = std::move(clock); }

// ---------------------------------------------------------------- live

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

// ---------------------------------------------------------------- manual

struct ManualClock::Entry {
  double due;
  double interval;
  bool repeats;
  quint64 sequence;
  bool active = true;
  std::function<void()> fire;
};

class ManualClock::Handle : public TimerHandle {
 public:
  explicit Handle(std::weak_ptr<Entry> entry) : entry_(std::move(entry)) {}
  ~Handle() override { cancel(); }
  void cancel() override {
    if (auto e = entry_.lock()) e->active = false;
  }
  bool isActive() const override {
    auto e = entry_.lock();
    return e && e->active;
  }

 private:
  std::weak_ptr<Entry> entry_;
};

ManualClock::ManualClock(QDateTime start, double uptime) : now_(std::move(start)), uptime_(uptime) {}
ManualClock::~ManualClock() = default;

Timer ManualClock::schedule(double seconds, bool repeats, std::function<void()> fire, double) {
  auto entry = std::make_shared<Entry>();
  entry->due = uptime_ + std::max(0.0, seconds);
  entry->interval = std::max(0.0, seconds);
  entry->repeats = repeats && seconds > 0;
  entry->sequence = nextSequence_++;
  entry->fire = std::move(fire);
  entries_.push_back(entry);
  return std::make_unique<Handle>(entry);
}

void ManualClock::post(std::function<void()> fn) {
  auto entry = std::make_shared<Entry>();
  entry->due = uptime_;
  entry->interval = 0;
  entry->repeats = false;
  entry->sequence = nextSequence_++;
  entry->fire = std::move(fn);
  entries_.push_back(entry);
}

void ManualClock::advance(double seconds) {
  const double target = uptime_ + std::max(0.0, seconds);
  for (;;) {
    std::erase_if(entries_, [](const auto& e) { return !e->active; });
    std::shared_ptr<Entry> next;
    for (const auto& e : entries_) {
      if (e->due > target + 1e-9) continue;
      if (!next || e->due < next->due - 1e-9 ||
          (std::abs(e->due - next->due) <= 1e-9 && e->sequence < next->sequence))
        next = e;
    }
    if (!next) break;
    const double step = next->due - uptime_;
    if (step > 0) {
      uptime_ = next->due;
      now_ = now_.addMSecs(qint64(std::llround(step * 1000.0)));
    }
    if (next->repeats) {
      next->due += next->interval;
      next->sequence = nextSequence_++;
    } else {
      next->active = false;
    }
    auto fire = next->fire;  // the callback may cancel or destroy its own handle
    fire();
  }
  const double rest = target - uptime_;
  if (rest > 0) {
    uptime_ = target;
    now_ = now_.addMSecs(qint64(std::llround(rest * 1000.0)));
  }
}

int ManualClock::pendingTimerCount() const {
  return int(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->active; }));
}
