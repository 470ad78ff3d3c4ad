#include "ui/whatsnew/WNIconItems.h"

#include "enforcement/SessionAppIconCache.h"
#include "suggestions/WebsiteFaviconImageCache.h"
#include "ui/kit/KelvoUI.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {
WNAppIconItem::IconLookup& iconLookup() {
  static WNAppIconItem::IconLookup lookup = [](const QString& id) { return SessionAppIconCache::icon(id); };
  return lookup;
}
WNSiteBadgeItem::ImageLookup& imageLookup() {
  static WNSiteBadgeItem::ImageLookup lookup = [](const QString& domain) {
    return WebsiteFaviconImageCache::shared().cachedImage(domain);
  };
  return lookup;
}
}  // namespace

WNAppIconItem::WNAppIconItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setImplicitSize(size_, size_);
}

void WNAppIconItem::setIconLookup(IconLookup lookup) { iconLookup() = std::move(lookup); }

void WNAppIconItem::setBundleID(const QString& bundleID) {
  if (bundleID == bundleID_) return;
  bundleID_ = bundleID;
  icon_ = bundleID_.isEmpty() || !iconLookup() ? QPixmap() : iconLookup()(bundleID_);
  emit bundleIDChanged();
  update();
}

void WNAppIconItem::setSize(qreal size) {
  if (qFuzzyCompare(size, size_)) return;
  size_ = size;
  setImplicitSize(size_, size_);
  emit sizeChanged();
  update();
}

void WNAppIconItem::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF square((width() - size_) / 2, (height() - size_) / 2, size_, size_);
  if (!icon_.isNull()) {
    // Scaled to fit, the aspect ratio kept.
    QSizeF fitted = QSizeF(icon_.size()).scaled(square.size(), Qt::KeepAspectRatio);
    painter->drawPixmap(QRectF(square.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), icon_,
                        QRectF(icon_.rect()));
    return;
  }
  // No such application here: an empty tile of the icon's size, never a gap.
  painter->setPen(Qt::NoPen);
  painter->setBrush(KelvoUI::productSelected());
  painter->drawRoundedRect(square, size_ * 0.24, size_ * 0.24);
}

WNSiteBadgeItem::WNSiteBadgeItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setImplicitSize(size_, size_);
}

void WNSiteBadgeItem::setImageLookup(ImageLookup lookup) { imageLookup() = std::move(lookup); }

void WNSiteBadgeItem::setDomain(const QString& domain) {
  if (domain == domain_) return;
  domain_ = domain;
  image_ = QImage();
  if (!domain_.isEmpty() && imageLookup())
    if (auto image = imageLookup()(domain_)) image_ = *image;
  emit domainChanged();
  update();
}

void WNSiteBadgeItem::setSize(qreal size) {
  if (qFuzzyCompare(size, size_)) return;
  size_ = size;
  setImplicitSize(size_, size_);
  emit sizeChanged();
  update();
}

QString WNSiteBadgeItem::letter() const {
  if (domain_.isEmpty()) return {};
  // One character as the user sees it, also outside the basic plane.
  const qsizetype length = domain_.at(0).isHighSurrogate() && domain_.size() > 1 ? 2 : 1;
  return domain_.left(length).toUpper();
}

void WNSiteBadgeItem::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF square((width() - size_) / 2, (height() - size_) / 2, size_, size_);
  const qreal radius = std::max(size_ * 0.22, 3.0);
  QPainterPath clip;
  clip.addRoundedRect(square, radius, radius);
  painter->setClipPath(clip);
  if (!image_.isNull()) {
    QSizeF fitted = QSizeF(image_.size()).scaled(square.size(), Qt::KeepAspectRatio);
    painter->drawImage(QRectF(square.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), image_);
    return;
  }
  painter->fillRect(square, KelvoUI::productSelected());
  QFont font = painter->font();
  font.setPixelSize(std::max(1, int(std::max(size_ * 0.6, 8.0) + 0.5)));
  font.setBold(true);
  painter->setFont(font);
  painter->setPen(KelvoUI::productDefault());
  painter->drawText(square, Qt::AlignCenter, letter());
}
