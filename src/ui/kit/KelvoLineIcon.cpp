/*
 * Paints one tinted SVG icon, parsed on demand and kept between paints. Changes of symbol, colour
 * or weight drop the parsed renderer; changes of size or frame width keep it and only lay out and
 * repaint.
 */
#include "ui/kit/KelvoLineIcon.h"

#include "ui/kit/KelvoUI.h"

#include <QPainter>
#include <QSvgRenderer>

KelvoLineIcon::KelvoLineIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  updateImplicitSize();
}

// Defined here because the unique_ptr needs the complete QSvgRenderer, which the header only
// declares.
KelvoLineIcon::~KelvoLineIcon() = default;

void KelvoLineIcon::setSymbolName(const QString& name) {
  if (symbolName_ == name) return;
  symbolName_ = name;
  // Resolved before the signal, since iconName notifies through symbolNameChanged too.
  iconName_ = LineIcons::resolve(name);
  invalidate();
  emit symbolNameChanged();
}

void KelvoLineIcon::setSize(qreal size) {
  if (qFuzzyCompare(size_, size)) return;
  size_ = size;
  updateImplicitSize();
  update();
  emit sizeChanged();
}

void KelvoLineIcon::setFrameWidth(qreal width) {
  if (qFuzzyCompare(frameWidth_, width)) return;
  frameWidth_ = width;
  updateImplicitSize();
  update();
  emit frameWidthChanged();
}

void KelvoLineIcon::setColor(const QColor& color) {
  if (color_ == color) return;
  color_ = color;
  invalidate();
  emit colorChanged();
}

void KelvoLineIcon::setWeight(KelvoIconWeight::Weight weight) {
  if (weight_ == weight) return;
  weight_ = weight;
  invalidate();
  emit weightChanged();
}

void KelvoLineIcon::updateImplicitSize() {
  // With size 16 and frame width 24 the item is 24 by 16, and paint() puts the square at x = 4.
  setImplicitWidth(frameWidth_ > 0 ? frameWidth_ : size_);
  setImplicitHeight(size_);
}

void KelvoLineIcon::invalidate() {
  // The next paint rebuilds it, so several changes before then cost one parse.
  renderer_.reset();
  update();
}

void KelvoLineIcon::paint(QPainter* painter) {
  if (!renderer_) {
    const QColor ink = color_.isValid() ? color_ : KelvoUI::productDefault();
    QByteArray svg = LineIcons::tintedSvg(iconName_, weight_, ink);
    // A name that yields no drawing shows as a circle.
    if (svg.isEmpty()) svg = LineIcons::tintedSvg(QStringLiteral("circle"), weight_, ink);
    renderer_ = std::make_unique<QSvgRenderer>(svg);
  }
  if (!renderer_->isValid()) return;
  // The square of `size`, centred in whatever the item was given.
  const QRectF square((width() - size_) / 2, (height() - size_) / 2, size_, size_);
  renderer_->setAspectRatioMode(Qt::KeepAspectRatio);
  renderer_->render(painter, square);
}
