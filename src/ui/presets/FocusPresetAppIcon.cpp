#include "ui/presets/FocusPresetAppIcon.h"

#include "enforcement/SessionAppIconCache.h"
#include "ui/kit/KelvoUI.h"

#include <QPainter>
#include <QPainterPath>

FocusPresetAppIcon::FocusPresetAppIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setImplicitSize(size_, size_);
  setAntialiasing(true);
}

void FocusPresetAppIcon::setBundleID(const QString& id) {
  if (bundleID_ == id) return;
  bundleID_ = id;
  emit bundleIDChanged();
  update();
}

void FocusPresetAppIcon::setSize(qreal size) {
  if (qFuzzyCompare(size_, size)) return;
  size_ = size;
  setImplicitSize(size, size);
  emit sizeChanged();
  update();
}

bool FocusPresetAppIcon::hasIcon() const { return !SessionAppIconCache::icon(bundleID_).isNull(); }

void FocusPresetAppIcon::paint(QPainter* painter) {
  const QRectF frame(0, 0, size_, size_);
  const QPixmap pixmap = SessionAppIconCache::icon(bundleID_);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->setRenderHint(QPainter::Antialiasing);
  if (!pixmap.isNull()) {
    QSizeF fitted = pixmap.size().scaled(frame.size().toSize(), Qt::KeepAspectRatio);
    painter->drawPixmap(QRectF(QPointF((size_ - fitted.width()) / 2, (size_ - fitted.height()) / 2), fitted), pixmap,
                        pixmap.rect());
    return;
  }
  QPainterPath square;
  square.addRoundedRect(frame, size_ * 0.24, size_ * 0.24);
  painter->fillPath(square, KelvoUI::productSelected());
}
