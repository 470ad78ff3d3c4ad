/*
 * Paints one candidate's icon out of the pop-over model's current list, looked up by bundle
 * identifier. It stores no image of its own: `hasIcon` and `paint` each ask the model again, so a
 * new model, a new identifier or a changed candidate list only has to emit `sourceChanged` and
 * schedule a repaint.
 */
#include "ui/session/SessionAppsCatalogIcon.h"

#include "ui/session/SessionAppsPopoverModel.h"

#include <QPainter>
#include <QQuickWindow>

SessionAppsCatalogIcon::SessionAppsCatalogIcon(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void SessionAppsCatalogIcon::setPopover(SessionAppsPopoverModel* popover) {
  if (popover == popover_) return;
  // Without this, candidate changes in the old model would go on repainting this item.
  if (popover_) disconnect(popover_, nullptr, this, nullptr);
  popover_ = popover;
  if (popover_)
    connect(popover_, &SessionAppsPopoverModel::candidatesChanged, this, [this] {
      emit sourceChanged();
      update();
    });
  emit sourceChanged();
  update();
}

void SessionAppsCatalogIcon::setBundleID(const QString& id) {
  if (id == bundleID_) return;
  bundleID_ = id;
  emit sourceChanged();
  update();
}

bool SessionAppsCatalogIcon::hasIcon() const { return popover_ && !popover_->catalogIcon(bundleID_).isNull(); }

void SessionAppsCatalogIcon::paint(QPainter* painter) {
  if (!popover_) return;
  const QIcon icon = popover_->catalogIcon(bundleID_);
  if (icon.isNull()) return;
  const qreal side = std::min(width(), height());
  const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  const QPixmap pixmap = icon.pixmap(QSize(int(side), int(side)), dpr);
  if (pixmap.isNull()) return;
  // The icon may hold nothing as large as asked, so the size is scaled up or down to fit and
  // centred. In a 40 by 30 item `side` is 30; a 16 by 16 pixmap is drawn at 30 by 30, starting at
  // x 5, y 0.
  QSizeF size = pixmap.deviceIndependentSize();
  size.scale(QSizeF(width(), height()), Qt::KeepAspectRatio);
  const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}
