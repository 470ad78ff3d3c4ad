#include "ui/kit/KelvoDropShadow.h"

#include <QPainter>
#include <QPainterPath>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QSGImageNode>
#include <cmath>

namespace {

// One pass of a box blur of width 2 * r + 1 over the alpha bytes of a line.
void boxBlurLine(const uchar* in, uchar* out, int count, int stride, int r) {
  if (r <= 0) {
    for (int i = 0; i < count; ++i) out[i * stride] = in[i * stride];
    return;
  }
  const int width = 2 * r + 1;
  int sum = 0;
  for (int i = -r; i <= r; ++i)
    if (i >= 0 && i < count) sum += in[i * stride];
  for (int i = 0; i < count; ++i) {
    out[i * stride] = uchar((sum + width / 2) / width);
    const int leaving = i - r, entering = i + r + 1;
    if (leaving >= 0) sum -= in[leaving * stride];
    if (entering < count) sum += in[entering * stride];
  }
}

// Three box blurs, a close match of a gaussian of deviation `sigma`, over an
// 8-bit alpha image.
void gaussianBlur(QImage& alpha, double sigma) {
  if (sigma <= 0.3) return;
  // The box sizes whose three passes give that deviation.
  const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int lower = int(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  const int upper = lower + 2;
  const int m = int(std::lround((12 * sigma * sigma - 3 * lower * lower - 12 * lower - 9) / (-4.0 * lower - 4)));
  const int w = alpha.width(), h = alpha.height();
  QImage scratch(alpha.size(), QImage::Format_Alpha8);
  for (int pass = 0; pass < 3; ++pass) {
    const int r = ((pass < m ? lower : upper) - 1) / 2;
    for (int y = 0; y < h; ++y) boxBlurLine(alpha.constScanLine(y), scratch.scanLine(y), w, 1, r);
    const qsizetype stride = scratch.bytesPerLine();
    for (int x = 0; x < w; ++x)
      boxBlurLine(scratch.constBits() + x, alpha.bits() + x, h, int(stride), r);
  }
}

QPainterPath roundedRect(const QRectF& rect, qreal radius) {
  QPainterPath path;
  const qreal r = std::min(radius, std::min(rect.width(), rect.height()) / 2);
  path.addRoundedRect(rect, r, r);
  return path;
}

}  // namespace

KelvoDropShadow::KelvoDropShadow(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents);
  connect(this, &KelvoDropShadow::shapeChanged, this, &KelvoDropShadow::invalidate);
}

void KelvoDropShadow::setSource(QQuickItem* source) {
  if (source_ == source) return;
  if (source_) disconnect(source_, nullptr, this, nullptr);
  source_ = source;
  if (source_) {
    for (const char* name : {"radius", "color"}) {
      const QQmlProperty property(source_, QLatin1String(name));
      if (property.hasNotifySignal()) property.connectNotifySignal(this, SLOT(invalidate()));
    }
  }
  emit shapeChanged();
}

void KelvoDropShadow::setHorizontalOffset(qreal offset) {
  if (qFuzzyCompare(horizontalOffset_, offset)) return;
  horizontalOffset_ = offset;
  emit shapeChanged();
}

void KelvoDropShadow::setVerticalOffset(qreal offset) {
  if (qFuzzyCompare(verticalOffset_, offset)) return;
  verticalOffset_ = offset;
  emit shapeChanged();
}

void KelvoDropShadow::setRadius(qreal radius) {
  if (qFuzzyCompare(radius_, radius)) return;
  radius_ = radius;
  emit shapeChanged();
}

void KelvoDropShadow::setColor(const QColor& color) {
  if (color_ == color) return;
  color_ = color;
  emit shapeChanged();
}

void KelvoDropShadow::invalidate() {
  dirty_ = true;
  update();
}

void KelvoDropShadow::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) invalidate();
}

void KelvoDropShadow::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) invalidate();
}

KelvoDropShadow::Picture KelvoDropShadow::paint(const QSizeF& size, qreal cornerRadius, const QColor& fill,
                                                const QPointF& offset, qreal blurRadius, const QColor& color,
                                                qreal dpr) {
  const qreal reach = std::ceil(std::max<qreal>(blurRadius, 0)) + 1;
  const QRectF shape(QPointF(), size);
  const QRectF shadow = shape.translated(offset);
  const QRectF bounds = shape.united(shadow).adjusted(-reach, -reach, reach, reach);
  const QSize pixels(int(std::ceil(bounds.width() * dpr)), int(std::ceil(bounds.height() * dpr)));

  QImage alpha(pixels, QImage::Format_Alpha8);
  alpha.fill(0);
  {
    QPainter painter(&alpha);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(dpr, dpr);
    painter.translate(-bounds.topLeft());
    painter.fillPath(roundedRect(shadow, cornerRadius), Qt::black);
  }
  gaussianBlur(alpha, (blurRadius + 1) / 3.3333 * dpr);

  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  const double a = color.alphaF();
  const double r = color.redF() * a, g = color.greenF() * a, b = color.blueF() * a;
  for (int y = 0; y < pixels.height(); ++y) {
    const uchar* in = alpha.constScanLine(y);
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < pixels.width(); ++x) {
      const double coverage = in[x] / 255.0;
      out[x] = qRgba(int(std::lround(255 * r * coverage)), int(std::lround(255 * g * coverage)),
                     int(std::lround(255 * b * coverage)), int(std::lround(255 * a * coverage)));
    }
  }
  if (fill.alpha() > 0) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(dpr, dpr);
    painter.translate(-bounds.topLeft());
    painter.fillPath(roundedRect(shape, cornerRadius), fill);
  }
  image.setDevicePixelRatio(dpr);
  return {image, QRectF(bounds.topLeft(), image.deviceIndependentSize())};
}

QSGNode* KelvoDropShadow::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  QQuickWindow* const w = window();
  if (!w || width() <= 0 || height() <= 0 || color_.alpha() == 0) {
    delete old;
    dirty_ = true;
    return nullptr;
  }
  auto* node = static_cast<QSGImageNode*>(old);
  if (!node) {
    node = w->createImageNode();
    node->setOwnsTexture(true);
    dirty_ = true;
  }
  if (dirty_) {
    dirty_ = false;
    qreal cornerRadius = cornerRadius_;
    QColor fill = Qt::transparent;
    if (source_) {
      cornerRadius = source_->property("radius").toReal();
      fill = source_->property("color").value<QColor>();
    }
    const Picture picture = paint(size(), cornerRadius, fill, QPointF(horizontalOffset_, verticalOffset_), radius_,
                                  color_, w->effectiveDevicePixelRatio());
    node->setTexture(w->createTextureFromImage(picture.image));
    node->setRect(picture.rect);
    node->setFiltering(QSGTexture::Linear);
  }
  return node;
}
