#include "ui/kit/FlowLayoutItem.h"

FlowLayoutItem::FlowLayoutItem(QQuickItem* parent) : QQuickItem(parent) {}

void FlowLayoutItem::setSpacing(qreal spacing) {
  if (qFuzzyCompare(spacing_, spacing)) return;
  spacing_ = spacing;
  polish();
  emit spacingChanged();
}

void FlowLayoutItem::setRowSpacing(qreal spacing) {
  if (qFuzzyCompare(rowSpacing_, spacing)) return;
  rowSpacing_ = spacing;
  polish();
  emit rowSpacingChanged();
}

namespace {
bool isLeaving(const QQuickItem* item) { return item->property("leaving").toBool(); }
}  // namespace

QList<QQuickItem*> FlowLayoutItem::laidOutChildren() const {
  QList<QQuickItem*> items;
  for (QQuickItem* child : childItems())
    if (child->isVisible() && !isLeaving(child)) items.append(child);
  return items;
}

void FlowLayoutItem::polishAfterChange() {
  childrenChanged_ = true;
  polish();
}

void FlowLayoutItem::stopMove(QQuickItem* item) {
  if (QPointer<QVariantAnimation> move = moves_.take(item)) {
    move->stop();
    delete move;
    if (moves_.isEmpty()) emit movingChanged();
  }
}

void FlowLayoutItem::place(QQuickItem* item, const QPointF& target, bool animate) {
  if (auto running = moves_.value(item); running && running->endValue().toPointF() == target) return;
  stopMove(item);
  if (!animate || item->position() == target) {
    item->setPosition(target);
    return;
  }
  auto* move = new QVariantAnimation(this);
  QEasingCurve curve{QEasingCurve::Type(moveEasingType_)};
  curve.setOvershoot(moveOvershoot_);
  if (curve.type() == QEasingCurve::BezierSpline) {
    // Segments of three points each, the last ending at (1, 1).
    for (qsizetype i = 0; i + 5 < moveBezierCurve_.size(); i += 6)
      curve.addCubicBezierSegment(QPointF(moveBezierCurve_[i].toReal(), moveBezierCurve_[i + 1].toReal()),
                                  QPointF(moveBezierCurve_[i + 2].toReal(), moveBezierCurve_[i + 3].toReal()),
                                  QPointF(moveBezierCurve_[i + 4].toReal(), moveBezierCurve_[i + 5].toReal()));
    if (moveBezierCurve_.size() < 6) curve = QEasingCurve(QEasingCurve::Linear);
  }
  move->setEasingCurve(curve);
  move->setDuration(moveDuration_);
  move->setStartValue(item->position());
  move->setEndValue(target);
  QPointer<QQuickItem> guarded(item);
  connect(move, &QVariantAnimation::valueChanged, item, [guarded](const QVariant& value) {
    if (guarded) guarded->setPosition(value.toPointF());
  });
  connect(move, &QVariantAnimation::finished, this, [this, item, move] {
    if (moves_.value(item) != move) return;
    moves_.remove(item);
    move->deleteLater();
    if (moves_.isEmpty()) emit movingChanged();
  });
  const bool wasMoving = isMoving();
  moves_.insert(item, move);
  move->start();
  if (!wasMoving) emit movingChanged();
}

void FlowLayoutItem::relayout() {
  const QList<QQuickItem*> items = laidOutChildren();
  QList<QSizeF> sizes;
  for (QQuickItem* item : items) sizes.append({item->implicitWidth(), item->implicitHeight()});

  // The one-row measure sets the implicit width; the rows at the given width set the height.
  setImplicitWidth(FlowRows::naturalWidth(sizes, spacing_));
  const FlowRows rows =
      FlowRows::layout(sizes, spacing_, rowSpacing_, widthValid() ? std::optional<double>(width()) : std::nullopt);
  const bool animate = childrenChanged_ && moveDuration_ > 0;
  childrenChanged_ = false;
  QSet<QQuickItem*> placed;
  for (qsizetype i = 0; i < items.size(); ++i) {
    place(items[i], rows.positions[i], animate && placed_.contains(items[i]));
    items[i]->setSize(sizes[i]);
    placed.insert(items[i]);
  }
  // A leaving child stays where it is; a hidden one is put in place when it shows again.
  for (QQuickItem* child : childItems())
    if (child->isVisible() && isLeaving(child) && placed_.contains(child)) placed.insert(child);
  for (QQuickItem* gone : placed_ - placed) stopMove(gone);
  placed_ = placed;
  setImplicitHeight(rows.size.height());
}

void FlowLayoutItem::updatePolish() { relayout(); }

void FlowLayoutItem::componentComplete() {
  QQuickItem::componentComplete();
  polish();
}

void FlowLayoutItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.width() != oldGeometry.width()) polish();
}

void FlowLayoutItem::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemChildAddedChange && value.item) {
    QQuickItem* child = value.item;
    connect(child, &QQuickItem::implicitWidthChanged, this, &FlowLayoutItem::polishAfterChange);
    connect(child, &QQuickItem::implicitHeightChanged, this, &FlowLayoutItem::polishAfterChange);
    connect(child, &QQuickItem::visibleChanged, this, &FlowLayoutItem::polishAfterChange);
    const QMetaObject* meta = child->metaObject();
    if (const int leaving = meta->indexOfProperty("leaving"); leaving >= 0) {
      const QMetaProperty property = meta->property(leaving);
      if (property.hasNotifySignal())
        connect(child, property.notifySignal(), this,
                metaObject()->method(metaObject()->indexOfMethod("polishAfterChange()")));
    }
    polishAfterChange();
  } else if (change == ItemChildRemovedChange && value.item) {
    disconnect(value.item, nullptr, this, nullptr);
    stopMove(value.item);
    placed_.remove(value.item);
    polishAfterChange();
  }
}
