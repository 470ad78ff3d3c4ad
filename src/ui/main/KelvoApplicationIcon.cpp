#include "ui/main/KelvoApplicationIcon.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

KelvoApplicationIcon::KelvoApplicationIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
}

void KelvoApplicationIcon::setCornerRadius(qreal radius) {
  if (qFuzzyCompare(cornerRadius_, radius)) return;
  cornerRadius_ = radius;
  emit cornerRadiusChanged();
  update();
}

void KelvoApplicationIcon::paint(QPainter* painter) {
  const QIcon icon = QGuiApplication::windowIcon();
  if (icon.isNull()) return;
  const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  const QSizeF box = size();
  const QSize wanted = (box * dpr).toSize();
  QPixmap pixmap = icon.pixmap(wanted);
  if (pixmap.isNull()) return;
  QSizeF fitted = QSizeF(pixmap.size()).scaled(box, Qt::KeepAspectRatio);
  const QRectF target((box.width() - fitted.width()) / 2, (box.height() - fitted.height()) / 2, fitted.width(),
                      fitted.height());
  QPainterPath clip;
  clip.addRoundedRect(target, cornerRadius_, cornerRadius_);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->setClipPath(clip);
  painter->drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}
