#include "ui/whatsnew/WNStageCorners.h"

#include <QPainter>
#include <QPainterPath>

WNStageCorners::WNStageCorners(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void WNStageCorners::setRadius(qreal radius) {
  if (qFuzzyCompare(radius, radius_)) return;
  radius_ = radius;
  emit radiusChanged();
  update();
}

void WNStageCorners::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  emit colorChanged();
  update();
}

void WNStageCorners::paint(QPainter* painter) {
  const QRectF box(0, 0, width(), height());
  QPainterPath outside;
  outside.setFillRule(Qt::OddEvenFill);
  outside.addRect(box);
  outside.addRoundedRect(box, radius_, radius_);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillPath(outside, color_);
}
