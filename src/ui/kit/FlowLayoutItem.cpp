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

QList<QQuickItem*> FlowLayoutItem::laidOutChildren() const {
  QList<QQuickItem*> items;
  for (QQuickItem* child : childItems())
    if (child->isVisible()) items.append(child);
  return items;
}

void FlowLayoutItem::relayout() {
  const QList<QQuickItem*> items = laidOutChildren();
  QList<QSizeF> sizes;
  for (QQuickItem* item : items) sizes.append({item->implicitWidth(), item->implicitHeight()});

  // The one-row measure sets the implicit width; the rows at the given width set the height.
  setImplicitWidth(FlowRows::naturalWidth(sizes, spacing_));
  const FlowRows rows =
      FlowRows::layout(sizes, spacing_, rowSpacing_, widthValid() ? std::optional<double>(width()) : std::nullopt);
  for (qsizetype i = 0; i < items.size(); ++i) {
    items[i]->setPosition(rows.positions[i]);
    items[i]->setSize(sizes[i]);
  }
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
    connect(value.item, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish);
    connect(value.item, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
    connect(value.item, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
    polish();
  } else if (change == ItemChildRemovedChange && value.item) {
    disconnect(value.item, nullptr, this, nullptr);
    polish();
  }
}
