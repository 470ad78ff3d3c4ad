#include "ui/stats/AppIconImage.h"

#include <QPainter>

AppIconImage::AppIconImage(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void AppIconImage::setIcon(const QVariant& icon) {
  const QPixmap pixmap = icon.metaType() == QMetaType::fromType<QPixmap>() ? icon.value<QPixmap>() : QPixmap();
  if (pixmap.cacheKey() == pixmap_.cacheKey() && icon_.isValid() == icon.isValid()) return;
  icon_ = icon;
  pixmap_ = pixmap;
  emit iconChanged();
  update();
}

void AppIconImage::paint(QPainter* painter) {
  if (pixmap_.isNull()) return;
  const QSizeF fitted = pixmap_.deviceIndependentSize().scaled(size(), Qt::KeepAspectRatio);
  const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawPixmap(target, pixmap_, QRectF(pixmap_.rect()));
}
