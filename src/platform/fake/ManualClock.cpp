#include "platform/fake/ManualClock.h"

#include <algorithm>
#include <cmath>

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
