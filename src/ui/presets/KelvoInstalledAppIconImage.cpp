#include "ui/presets/KelvoInstalledAppIconImage.h"

#include "ui/presets/KelvoAppPicker.h"

#include <QPainter>
#include <QQuickWindow>

KelvoInstalledAppIconImage::KelvoInstalledAppIconImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
}

void KelvoInstalledAppIconImage::setPicker(KelvoAddAppsModel* picker) {
  if (picker == picker_) return;
  if (picker_) disconnect(picker_, nullptr, this, nullptr);
  picker_ = picker;
  if (picker_) connect(picker_, &KelvoAddAppsModel::listChanged, this, [this] { update(); });
  emit sourceChanged();
  update();
}

void KelvoInstalledAppIconImage::setBundleID(const QString& id) {
  if (id == bundleID_) return;
  bundleID_ = id;
  emit sourceChanged();
  update();
}

bool KelvoInstalledAppIconImage::hasIcon() const { return picker_ && !picker_->iconFor(bundleID_).isNull(); }

void KelvoInstalledAppIconImage::paint(QPainter* painter) {
  if (!picker_) return;
  const QIcon icon = picker_->iconFor(bundleID_);
  if (icon.isNull()) return;
  const qreal side = std::min(width(), height());
  const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  const QPixmap pixmap = icon.pixmap(QSize(int(side), int(side)), dpr);
  if (pixmap.isNull()) return;
  QSizeF size = pixmap.deviceIndependentSize();
  size.scale(QSizeF(width(), height()), Qt::KeepAspectRatio);
  const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}
