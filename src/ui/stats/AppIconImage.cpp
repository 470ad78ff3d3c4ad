#include "ui/stats/AppIconImage.h"

#include "ui/stats/KelvoAnalyticsViewModel.h"

#include <QPainter>

AppIconImage::AppIconImage(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

KelvoAnalyticsViewModel* AppIconImage::viewModel() const { return model_.data(); }

void AppIconImage::setViewModel(KelvoAnalyticsViewModel* model) {
  if (model == model_) return;
  QObject::disconnect(modelConnection_);
  model_ = model;
  if (model) modelConnection_ = connect(model, &KelvoAnalyticsViewModel::appItemsChanged, this, &AppIconImage::reload);
  emit viewModelChanged();
  reload();
}

void AppIconImage::setBundleID(const QString& id) {
  if (id == bundleID_) return;
  bundleID_ = id;
  emit bundleIDChanged();
  reload();
}

void AppIconImage::reload() {
  const QPixmap pixmap = model_ ? model_->appIcon(bundleID_) : QPixmap();
  if (pixmap.cacheKey() == pixmap_.cacheKey()) return;
  const bool had = hasIcon();
  pixmap_ = pixmap;
  if (had != hasIcon()) emit hasIconChanged();
  update();
}

void AppIconImage::paint(QPainter* painter) {
  if (pixmap_.isNull()) return;
  const QSizeF fitted = pixmap_.deviceIndependentSize().scaled(size(), Qt::KeepAspectRatio);
  const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawPixmap(target, pixmap_, QRectF(pixmap_.rect()));
}
