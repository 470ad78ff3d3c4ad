#include "ui/kit/KelvoDropShadow.h"

#include <QPainter>
#include <QPainterPath>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QSGTransformNode>
#include <array>
#include <cmath>
#include <memory>

namespace {

// One pass of a box blur of width 2 * r + 1 over the alpha bytes of a line.
// The mean is taken by a multiply and a shift: a division per pixel was most
// of a shadow's cost.
void boxBlurLine(const uchar* in, uchar* out, int count, int stride, int r) {
  if (r <= 0) {
    for (int i = 0; i < count; ++i) out[i * stride] = in[i * stride];
    return;
  }
  const int width = 2 * r + 1;
  const quint32 reciprocal = (quint32(1) << 24) / quint32(width) + 1;
  quint32 sum = 0;
  for (int i = -r; i <= r; ++i)
    if (i >= 0 && i < count) sum += in[i * stride];
  for (int i = 0; i < count; ++i) {
    out[i * stride] = uchar((quint64(sum) * reciprocal + (quint64(1) << 23)) >> 24);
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
  // Drawn when first seen: a hidden card (settings, sign-in, the tour) costs nothing at launch.
  if (change == ItemVisibleHasChanged && value.boolValue && dirty_) update();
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

  // One colour per coverage level: the shadow's colour at that strength.
  std::array<QRgb, 256> shade;
  const double a = color.alphaF();
  const double r = color.redF() * a, g = color.greenF() * a, b = color.blueF() * a;
  for (int level = 0; level < 256; ++level) {
    const double coverage = level / 255.0;
    shade[level] = qRgba(int(std::lround(255 * r * coverage)), int(std::lround(255 * g * coverage)),
                         int(std::lround(255 * b * coverage)), int(std::lround(255 * a * coverage)));
  }
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < pixels.height(); ++y) {
    const uchar* in = alpha.constScanLine(y);
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < pixels.width(); ++x) out[x] = shade[in[x]];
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

namespace {

// How one axis of the picture is cut: the full picture's start and length
// (points), the stretch-free parts at either end and what the middle loses.
struct Cut {
  qreal start = 0;        // points, from the rectangle's leading edge
  int lengthPixels = 0;   // of the full picture
  int leadPixels = 0;     // kept as drawn
  int trailPixels = 0;    // kept as drawn
  int shrinkPixels = 0;   // taken out of the middle; 0: the axis is drawn whole
};

// The middle drawn of a stretched axis, in pixels; only its inner half is
// stretched, so smooth scaling reads nothing but the uniform middle.
constexpr int kMiddlePixels = 4;

Cut cutAxis(qreal length, qreal offset, qreal cornerRadius, qreal reach, qreal dpr) {
  Cut cut;
  const qreal corner = std::min(cornerRadius, length / 2);
  cut.start = std::min<qreal>(0, offset) - reach;
  const qreal end = std::max(length, length + offset) + reach;
  cut.lengthPixels = int(std::ceil((end - cut.start) * dpr));
  // Everything within a corner and the blur's reach of an edge, of the
  // shadow or of the fill over it, changes along the axis; the rest does not.
  const qreal leadChanging = std::max<qreal>(offset, 0) + corner + reach + 1 - cut.start;
  const qreal trailChanging = end - (std::min(length, length + offset) - corner - reach - 1);
  cut.leadPixels = int(std::ceil(leadChanging * dpr));
  cut.trailPixels = int(std::ceil(trailChanging * dpr));
  cut.shrinkPixels = std::max(0, cut.lengthPixels - cut.leadPixels - kMiddlePixels - cut.trailPixels);
  return cut;
}

// The parts of one axis: source (pixels of the small image) and target (points).
QList<std::pair<std::pair<qreal, qreal>, std::pair<qreal, qreal>>> axisParts(const Cut& cut, int drawnPixels,
                                                                              qreal dpr) {
  if (cut.shrinkPixels == 0) return {{{0, drawnPixels}, {cut.start, cut.start + drawnPixels / dpr}}};
  const qreal shrink = cut.shrinkPixels / dpr;
  const int trailFrom = drawnPixels - cut.trailPixels;
  const qreal lead = cut.start + cut.leadPixels / dpr;
  const qreal trail = cut.start + trailFrom / dpr + shrink;
  return {{{0, cut.leadPixels}, {cut.start, lead}},
          {{cut.leadPixels + 1, trailFrom - 1}, {lead, trail}},
          {{trailFrom, drawnPixels}, {trail, cut.start + drawnPixels / dpr + shrink}}};
}

// The node of the pieces: one texture, shared by the image nodes it holds. A
// transform node, though it moves nothing: the software renderer places a
// piece added later from the state it keeps for transform nodes only, and
// under a plain node would draw it at the window's origin.
class PiecesNode : public QSGTransformNode {
 public:
  ~PiecesNode() override {
    while (QSGNode* child = firstChild()) {
      removeChildNode(child);
      delete child;
    }
  }
  std::unique_ptr<QSGTexture> texture;
};

}  // namespace

KelvoDropShadow::Pieces KelvoDropShadow::paintPieces(const QSizeF& size, qreal cornerRadius, const QColor& fill,
                                                     const QPointF& offset, qreal blurRadius, const QColor& color,
                                                     qreal dpr) {
  const qreal reach = std::ceil(std::max<qreal>(blurRadius, 0)) + 1;
  const Cut across = cutAxis(size.width(), offset.x(), cornerRadius, reach, dpr);
  const Cut down = cutAxis(size.height(), offset.y(), cornerRadius, reach, dpr);
  // The same rounded rectangle with the stretchable middle taken out.
  const QSizeF small(size.width() - across.shrinkPixels / dpr, size.height() - down.shrinkPixels / dpr);
  Picture picture = paint(small, cornerRadius, fill, offset, blurRadius, color, dpr);
  Pieces pieces;
  const auto columns = axisParts(across, picture.image.width(), dpr);
  const auto rows = axisParts(down, picture.image.height(), dpr);
  for (const auto& [rowSource, rowTarget] : rows)
    for (const auto& [columnSource, columnTarget] : columns)
      pieces.pieces.append({QRectF(QPointF(columnSource.first, rowSource.first),
                                   QPointF(columnSource.second, rowSource.second)),
                            QRectF(QPointF(columnTarget.first, rowTarget.first),
                                   QPointF(columnTarget.second, rowTarget.second))});
  pieces.image = std::move(picture.image);
  return pieces;
}

QSGNode* KelvoDropShadow::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  QQuickWindow* const w = window();
  if (!w || width() <= 0 || height() <= 0 || color_.alpha() == 0) {
    delete old;
    dirty_ = true;
    return nullptr;
  }
  auto* node = static_cast<PiecesNode*>(old);
  if (!node) {
    node = new PiecesNode;
    dirty_ = true;
  }
  if (dirty_ && isVisible()) {
    dirty_ = false;
    qreal cornerRadius = cornerRadius_;
    QColor fill = Qt::transparent;
    if (source_) {
      cornerRadius = source_->property("radius").toReal();
      fill = source_->property("color").value<QColor>();
    }
    const Pieces pieces = paintPieces(size(), cornerRadius, fill, QPointF(horizontalOffset_, verticalOffset_),
                                      radius_, color_, w->effectiveDevicePixelRatio());
    // The pieces' nodes are kept and changed in place; only a change in
    // their number adds or removes one.
    std::unique_ptr<QSGTexture> texture(w->createTextureFromImage(pieces.image));
    int index = 0;
    for (const auto& [source, target] : pieces.pieces) {
      auto* piece = static_cast<QSGImageNode*>(node->childAtIndex(index++));
      const bool added = !piece;
      if (added) {
        piece = w->createImageNode();
        piece->setOwnsTexture(false);
        piece->setFiltering(QSGTexture::Linear);
      }
      piece->setTexture(texture.get());
      piece->setSourceRect(source);
      piece->setRect(target);
      // Whole before the renderer sees it.
      if (added) node->appendChildNode(piece);
    }
    while (node->childCount() > index) {
      QSGNode* extra = node->lastChild();
      node->removeChildNode(extra);
      delete extra;
    }
    node->texture = std::move(texture);
  }
  return node;
}
