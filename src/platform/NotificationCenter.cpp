#include "platform/NotificationCenter.h"

#include <QStringList>

struct ObserverToken::Entry {
  QString name;
  NotificationCenter::Handler handler;
  bool active = true;
  std::weak_ptr<void> center;  // the center's state; gone when the center is destroyed
  std::function<void(Entry*)> unregister;
};

struct NotificationCenter::State {
  std::vector<std::weak_ptr<ObserverToken::Entry>> entries;
};

ObserverToken::ObserverToken(ObserverToken&& other) noexcept : entry_(std::move(other.entry_)) {}

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
  if (this != &other) {
    reset();
    entry_ = std::move(other.entry_);
  }
  return *this;
}

ObserverToken::~ObserverToken() { reset(); }

void ObserverToken::reset() {
  if (!entry_) return;
  entry_->active = false;
  if (!entry_->center.expired() && entry_->unregister) entry_->unregister(entry_.get());
  entry_.reset();
}

NotificationCenter::NotificationCenter() : state_(std::make_shared<State>()) {}
NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter center;
  return center;
}

ObserverToken NotificationCenter::addObserver(const QString& name, Handler handler) {
  auto entry = std::make_shared<ObserverToken::Entry>();
  entry->name = name;
  entry->handler = std::move(handler);
  entry->center = state_;
  std::weak_ptr<State> weakState = state_;
  entry->unregister = [weakState](ObserverToken::Entry* e) {
    auto state = weakState.lock();
    if (!state) return;
    auto& list = state->entries;
    std::erase_if(list, [e](const auto& w) {
      auto p = w.lock();
      return !p || p.get() == e;
    });
  };
  state_->entries.push_back(entry);
  return ObserverToken(entry);
}

void NotificationCenter::post(const QString& name, const QVariant& object, const QVariantMap& userInfo) {
  // Copy first: observers may add or remove observers while they run.
  std::vector<std::shared_ptr<ObserverToken::Entry>> targets;
  for (const auto& weak : state_->entries)
    if (auto e = weak.lock(); e && e->name == name) targets.push_back(e);
  const Notification note{name, object, userInfo};
  for (const auto& e : targets)
    if (e->active) e->handler(note);
}
