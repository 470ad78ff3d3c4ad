#include "ui/kit/KelvoDiagonalGradient.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

KelvoDiagonalGradient::KelvoDiagonalGradient(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  connect(this, &KelvoDiagonalGradient::appearanceChanged, this, [this] { update(); });
}

void KelvoDiagonalGradient::paint(QPainter* painter) {
  QLinearGradient gradient(0, 0, width(), height());
  gradient.setColorAt(0, startColor_);
  gradient.setColorAt(1, endColor_);
  QPainterPath path;
  const qreal r = std::min(radius_, std::min(width(), height()) / 2);
  path.addRoundedRect(QRectF(0, 0, width(), height()), r, r);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillPath(path, gradient);
}
