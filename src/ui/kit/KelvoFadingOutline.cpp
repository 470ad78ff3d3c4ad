#include "ui/kit/KelvoFadingOutline.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

KelvoFadingOutline::KelvoFadingOutline(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  connect(this, &KelvoFadingOutline::appearanceChanged, this, [this] { update(); });
}

void KelvoFadingOutline::paint(QPainter* painter) {
  // The stroke sits inside the edge, as a Rectangle's border does.
  const qreal inset = lineWidth_ / 2;
  const QRectF rect = QRectF(0, 0, width(), height()).adjusted(inset, inset, -inset, -inset);
  const qreal r = std::max<qreal>(0, std::min(radius_ - inset, std::min(rect.width(), rect.height()) / 2));
  QLinearGradient fade(0, 0, 0, height());
  QColor clear = color_;
  clear.setAlpha(0);
  fade.setColorAt(0, color_);
  fade.setColorAt(std::clamp<qreal>(fadeEnd_, 0.001, 1), clear);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(QPen(QBrush(fade), lineWidth_));
  painter->setBrush(Qt::NoBrush);
  painter->drawRoundedRect(rect, r, r);
}
