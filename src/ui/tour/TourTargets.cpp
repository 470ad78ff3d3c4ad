#include "TourTargets.h"

#include "FirstRunTourController.h"

TourTargetRegistry& TourTargetRegistry::shared() {
  static TourTargetRegistry registry;
  return registry;
}

void TourTargetRegistry::add(TourTargetID id, QQuickItem* item) {
  auto& list = items_[id];
  list.removeAll(item);
  list.append(item);
  // Queued: an item hidden while it is being destroyed is read only once it is gone.
  connect(item, &QQuickItem::visibleChanged, this, &TourTargetRegistry::changed,
          Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
  emit changed();
}

void TourTargetRegistry::remove(TourTargetID id, QQuickItem* item) {
  auto it = items_.find(id);
  if (it == items_.end()) return;
  it->removeAll(item);
  it->removeAll(nullptr);
  if (it->isEmpty()) items_.erase(it);
  emit changed();
}

QMap<TourTargetID, QRectF> TourTargetRegistry::frames(const QQuickItem* space) const {
  QMap<TourTargetID, QRectF> out;
  if (!space) return out;
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    for (qsizetype i = it->size() - 1; i >= 0; --i) {
      QQuickItem* item = it->at(i);
      if (!item || !item->isVisible() || item->window() != space->window()) continue;
      out.insert(it.key(), item->mapRectToItem(space, QRectF(0, 0, item->width(), item->height())));
      break;
    }
  }
  return out;
}

TourTargetAttached::TourTargetAttached(QObject* parent) : QObject(parent) {}

TourTargetAttached::~TourTargetAttached() { detach(); }

void TourTargetAttached::setId(const QString& id) {
  if (id == id_) return;
  detach();
  id_ = id;
  attach();
  emit idChanged();
}

void TourTargetAttached::setAction(const QJSValue& action) {
  detach();
  action_ = action;
  attach();
  emit actionChanged();
}

void TourTargetAttached::attach() {
  auto* item = qobject_cast<QQuickItem*>(parent());
  registered_ = Tour::targetFromRaw(id_);
  if (!registered_ || !item) return;
  TourTargetRegistry::shared().add(*registered_, item);
  if (action_.isCallable())
    if (auto* tour = FirstRunTourController::shared()) {
      QJSValue action = action_;
      tour->registerAction(*registered_, token_, [action]() mutable { action.call(); });
    }
}

void TourTargetAttached::detach() {
  if (!registered_) return;
  if (auto* item = qobject_cast<QQuickItem*>(parent())) TourTargetRegistry::shared().remove(*registered_, item);
  if (auto* tour = FirstRunTourController::shared()) tour->unregisterAction(*registered_, token_);
  registered_.reset();
}

TourEventBridge::TourEventBridge(QObject* parent) : QObject(parent) {}

FirstRunTourController* TourEventBridge::controller() const {
  return controller_ ? controller_.data() : FirstRunTourController::shared();
}

void TourEventBridge::setTab(int tab) {
  if (tab_ == tab) return;
  const bool first = !tab_;
  tab_ = tab;
  emit tabChanged();
  auto* tour = controller();
  if (first || !tour) return;
  if (tab == 1) tour->targetActivated(TourTargetID::scheduleTab);
  if (tab == 3 && tour->targetActivated(TourTargetID::settingsTab)) emit openAccountSettingsRequested();
}

void TourEventBridge::setSessionIdle(bool idle) {
  if (idle_ == idle) return;
  const bool first = !idle_;
  idle_ = idle;
  emit sessionIdleChanged();
  auto* tour = controller();
  if (!first && !idle && tour && !tour->phase().isInactive()) tour->finish(true);
}
