/*
 * Paints either a site's icon or its initial, and keeps the picture in step with the domain. A new
 * lookup key first takes whatever the cache already holds; if that is nothing and fetching is
 * allowed, load() asks the cache for the image and repaints when it arrives. An answer counts only
 * while no newer load() has begun, which the load generation tells.
 */
#include "ui/suggestions/WebsiteFaviconBadgeItem.h"

#include "suggestions/WebsiteFaviconImageCache.h"
#include "ui/kit/KelvoUI.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {
WebsiteFaviconImageCache* installedCache = nullptr;
}  // namespace

WebsiteFaviconBadgeItem::WebsiteFaviconBadgeItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setImplicitWidth(size_);
  setImplicitHeight(size_);
  key_ = WebsiteFavicon::lookupKey(domain_);
}

void WebsiteFaviconBadgeItem::setImageCache(WebsiteFaviconImageCache* cache) { installedCache = cache; }

WebsiteFaviconImageCache& WebsiteFaviconBadgeItem::cache() {
  return installedCache ? *installedCache : WebsiteFaviconImageCache::shared();
}

void WebsiteFaviconBadgeItem::setDomain(const QString& domain) {
  if (domain == domain_) return;
  domain_ = domain;
  const QString key = WebsiteFavicon::lookupKey(domain);
  // Two domains may share a lookup key; then domainChanged goes out, but the image and a load
  // under way stay as they are.
  const bool keyChanged = key != key_;
  key_ = key;
  emit domainChanged();
  if (!keyChanged) return;
  const bool had = hasImage();
  image_ = cache().cachedImage(key_).value_or(QImage());
  if (had != hasImage()) emit hasImageChanged();
  update();
  // Until completion QML may still be setting properties; leaving the first load to
  // componentComplete() keeps a request from going out before fetchesIcon has its value.
  if (isComponentComplete()) load();
}

void WebsiteFaviconBadgeItem::setFetchesIcon(bool fetches) {
  if (fetches == fetchesIcon_) return;
  fetchesIcon_ = fetches;
  emit fetchesIconChanged();
  if (isComponentComplete()) load();
}

void WebsiteFaviconBadgeItem::setSize(qreal size) {
  if (qFuzzyCompare(size, size_)) return;
  size_ = size;
  setImplicitWidth(size);
  setImplicitHeight(size);
  emit sizeChanged();
  update();
}

QString WebsiteFaviconBadgeItem::initial() const { return WebsiteFavicon::initial(key_); }

void WebsiteFaviconBadgeItem::componentComplete() {
  QQuickPaintedItem::componentComplete();
  load();
}

void WebsiteFaviconBadgeItem::load() {
  // Counted up even when nothing is fetched, so that turning fetchesIcon off also drops an answer
  // still under way.
  const quint64 generation = ++loadGeneration_;
  if (hasImage() || !fetchesIcon_) return;
  QPointer<WebsiteFaviconBadgeItem> self(this);
  cache().image(key_, [self, generation](std::optional<QImage> image) {
    if (!self || self->loadGeneration_ != generation || !image) return;
    self->image_ = *image;
    emit self->hasImageChanged();
    self->update();
  });
}

void WebsiteFaviconBadgeItem::paint(QPainter* painter) {
  const QRectF square((width() - size_) / 2, (height() - size_) / 2, size_, size_);
  const qreal radius = WebsiteFavicon::cornerRadius(size_);
  QPainterPath clip;
  clip.addRoundedRect(square, radius, radius);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setClipPath(clip);
  if (!image_.isNull()) {
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Keeps the icon's proportions: 32 by 16 in a square of 16 becomes 16 by 8, centred.
    QSizeF fitted = QSizeF(image_.size()).scaled(square.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), fitted);
    target.moveCenter(square.center());
    painter->drawImage(target, image_);
    return;
  }
  QFont font = painter->font();
  // Its size as it is (10.24 at 16): pixel sizes are whole numbers, point sizes are not.
  const qreal dpi = painter->device() ? painter->device()->logicalDpiY() : 96;
  // At 96 dpi the 10.24 pixels become 10.24 * 72 / 96 = 7.68 points.
  font.setPointSizeF(WebsiteFavicon::letterPointSize(size_) * 72 / dpi);
  font.setBold(true);
  painter->setFont(font);
  painter->setPen(KelvoUI::productDefault());
  painter->drawText(square, Qt::AlignCenter, initial());
}
