#include "ui/presets/KelvoInstalledAppIconImage.h"

#include <QPainter>
#include <QQuickWindow>

KelvoInstalledAppIconImage::KelvoInstalledAppIconImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
}

void KelvoInstalledAppIconImage::setIconSource(QObject* source) {
  if (source == source_) return;
  disconnect(changes_);
  source_ = source;
  icons_ = dynamic_cast<InstalledAppIcons*>(source);
  if (icons_)
    changes_ = icons_->onInstalledAppIconsChanged(this, [this] {
      emit sourceChanged();
      update();
    });
  emit sourceChanged();
  update();
}

void KelvoInstalledAppIconImage::setBundleID(const QString& id) {
  if (id == bundleID_) return;
  bundleID_ = id;
  emit sourceChanged();
  update();
}

void KelvoInstalledAppIconImage::setCornerRadius(qreal radius) {
  if (qFuzzyCompare(radius, cornerRadius_)) return;
  cornerRadius_ = radius;
  emit cornerRadiusChanged();
  update();
}

QIcon KelvoInstalledAppIconImage::icon() const { return source_ && icons_ ? icons_->installedAppIcon(bundleID_) : QIcon(); }

bool KelvoInstalledAppIconImage::hasIcon() const { return !icon().isNull(); }

void KelvoInstalledAppIconImage::paint(QPainter* painter) {
  const QIcon icon = this->icon();
  if (icon.isNull()) return;
  const qreal side = std::min(width(), height());
  const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  const QPixmap pixmap = icon.pixmap(QSize(int(side), int(side)), dpr);
  if (pixmap.isNull()) return;
  QSizeF size = pixmap.deviceIndependentSize();
  size.scale(QSizeF(width(), height()), Qt::KeepAspectRatio);
  const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
  if (cornerRadius_ <= 0) {
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(target, pixmap, QRectF(pixmap.rect()));
    return;
  }
  // Drawn apart and cut with a smooth-edged mask: a clip path would leave the
  // rounded corners jagged.
  const QSize pixels = (QSizeF(width(), height()) * dpr).toSize();
  if (pixels.isEmpty()) return;
  QImage tile(pixels, QImage::Format_ARGB32_Premultiplied);
  tile.setDevicePixelRatio(dpr);
  tile.fill(Qt::transparent);
  QImage mask = tile;
  {
    QPainter shape(&mask);
    shape.setRenderHint(QPainter::Antialiasing);
    shape.setPen(Qt::NoPen);
    shape.setBrush(Qt::black);
    shape.drawRoundedRect(QRectF(0, 0, width(), height()), cornerRadius_, cornerRadius_);
  }
  {
    QPainter art(&tile);
    art.setRenderHint(QPainter::SmoothPixmapTransform);
    art.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
    art.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    art.drawImage(QPointF(0, 0), mask);
  }
  painter->drawImage(QRectF(0, 0, width(), height()), tile);
}
