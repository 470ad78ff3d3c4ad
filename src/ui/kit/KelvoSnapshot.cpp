#include "ui/kit/KelvoSnapshot.h"

#include <QPainter>
#include <QQuickWindow>

KelvoSnapshot::KelvoSnapshot(QQuickItem* parent) : QQuickPaintedItem(parent) {}

bool KelvoSnapshot::capture(QQuickItem* source) {
  // A window nobody sees has no look to keep (and would be rendered apart).
  QQuickWindow* window = source ? source->window() : nullptr;
  const QImage frame = window && window->isExposed() ? window->grabWindow() : QImage();
  if (frame.isNull() || source->width() <= 0 || source->height() <= 0) {
    clear();
    return false;
  }
  const qreal dpr = window->effectiveDevicePixelRatio();
  const QRectF area = source->mapRectToScene(QRectF(0, 0, source->width(), source->height()));
  const QRect pixels = QRectF(area.topLeft() * dpr, area.size() * dpr).toAlignedRect().intersected(frame.rect());
  image_ = frame.copy(pixels);
  image_.setDevicePixelRatio(dpr);
  emit imageChanged();
  update();
  return true;
}

void KelvoSnapshot::clear() {
  if (image_.isNull()) return;
  image_ = QImage();
  emit imageChanged();
  update();
}

void KelvoSnapshot::paint(QPainter* painter) {
  if (image_.isNull()) return;
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(QRectF(0, 0, width(), height()), image_);
}
