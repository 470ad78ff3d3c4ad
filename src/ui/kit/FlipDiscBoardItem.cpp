#include "ui/kit/FlipDiscBoardItem.h"

#include "ui/kit/KelvoMotion.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGImageNode>
#include <QSGTransformNode>
#include <QSGVertexColorMaterial>
#include <QVariantAnimation>
#include <array>
#include <cmath>
#include <numbers>

namespace {

// The outline of a disc is a polygon of as few sides as keep it within a
// quarter of a pixel of the circle: small discs make fewer triangles.
constexpr std::array<int, 5> kSideCounts{16, 24, 32, 48, 64};
constexpr double kTolerance = 0.25;

struct UnitCircle {
  QList<float> cos, sin;
  explicit UnitCircle(int sides) {
    for (int s = 0; s < sides; ++s) {
      const double angle = 2 * std::numbers::pi * s / sides;
      cos.append(float(std::cos(angle)));
      sin.append(float(std::sin(angle)));
    }
  }
};

const UnitCircle& unitCircle(int sides) {
  static const std::array<UnitCircle, kSideCounts.size()> circles = [] {
    return std::array<UnitCircle, kSideCounts.size()>{UnitCircle(kSideCounts[0]), UnitCircle(kSideCounts[1]),
                                                        UnitCircle(kSideCounts[2]), UnitCircle(kSideCounts[3]),
                                                        UnitCircle(kSideCounts[4])};
  }();
  for (size_t k = 0; k < kSideCounts.size(); ++k)
    if (kSideCounts[k] == sides) return circles[k];
  return circles.back();
}

int sidesFor(double radiusInPixels) {
  for (int sides : kSideCounts)
    if (radiusInPixels * (1 - std::cos(std::numbers::pi / sides)) <= kTolerance) return sides;
  return kSideCounts.back();
}

}  // namespace

void writeFlipDiscMesh(QSGGeometry& geometry, const QList<FlipDiscDisc>& discs, double fringe) {
  double largest = 0;
  for (const FlipDiscDisc& disc : discs) largest = std::max({largest, disc.rect.width(), disc.rect.height()});
  const int sides = sidesFor(largest / 2 / fringe);
  const int verticesPerDisc = 1 + 2 * sides;
  const int indicesPerDisc = 9 * sides;
  geometry.allocate(int(discs.size()) * verticesPerDisc, int(discs.size()) * indicesPerDisc);
  QSGGeometry::ColoredPoint2D* vertex = geometry.vertexDataAsColoredPoint2D();
  quint32* index = geometry.indexDataAsUInt();
  const UnitCircle& circle = unitCircle(sides);
  const double half = fringe / 2;
  quint32 base = 0;
  for (const FlipDiscDisc& disc : discs) {
    const QPointF centre = disc.rect.center();
    const double rx = disc.rect.width() / 2, ry = disc.rect.height() / 2;
    // A disc thinner than the fringe covers only part of its middle pixels.
    const double coverage = std::min(1.0, rx / half) * std::min(1.0, ry / half);
    const double alpha = disc.colour.alphaF() * coverage;
    const auto channel = [alpha](double c) { return uchar(std::lround(255 * c * alpha)); };
    const uchar r = channel(disc.colour.redF()), g = channel(disc.colour.greenF()), b = channel(disc.colour.blueF()),
                a = uchar(std::lround(255 * alpha));
    const double innerX = std::max(rx - half, 0.0), innerY = std::max(ry - half, 0.0);
    const double outerX = rx + half, outerY = ry + half;
    vertex[0].set(float(centre.x()), float(centre.y()), r, g, b, a);
    for (int s = 0; s < sides; ++s) {
      vertex[1 + s].set(float(centre.x() + innerX * circle.cos[s]), float(centre.y() + innerY * circle.sin[s]), r, g,
                        b, a);
      vertex[1 + sides + s].set(float(centre.x() + outerX * circle.cos[s]), float(centre.y() + outerY * circle.sin[s]),
                                0, 0, 0, 0);
    }
    for (int s = 0; s < sides; ++s) {
      const quint32 inner = base + 1 + s, nextInner = base + 1 + (s + 1) % sides;
      const quint32 outer = inner + sides, nextOuter = nextInner + sides;
      const quint32 triangles[9] = {base, inner, nextInner, inner, outer, nextInner, nextInner, outer, nextOuter};
      index = std::copy(std::begin(triangles), std::end(triangles), index);
    }
    vertex += verticesPerDisc;
    base += verticesPerDisc;
  }
}

FlipDiscBoardItem::FlipDiscBoardItem(QQuickItem* parent)
    : QQuickItem(parent), flip_(new QVariantAnimation(this)), fade_(new QVariantAnimation(this)) {
  setFlag(ItemHasContents);
  flip_->setDuration(flipDurationMs);
  flip_->setEasingCurve(KelvoMotion::easeInOut());
  fade_->setDuration(pauseFadeDurationMs);
  fade_->setEasingCurve(KelvoMotion::easeOut());
  // A window minimised or hidden mid-animation skips to the end: no frames
  // are drawn there, so none are computed.
  connect(flip_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    state_.raw = isOnScreen() ? value.toDouble() : flip_->endValue().toDouble();
    if (!isOnScreen()) flip_->stop();
    update();
  });
  connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    state_.pausedAmount = isOnScreen() ? value.toDouble() : fade_->endValue().toDouble();
    if (!isOnScreen()) fade_->stop();
    update();
  });
  for (auto* animation : {flip_, fade_})
    connect(animation, &QAbstractAnimation::stateChanged, this, &FlipDiscBoardItem::animatingChanged);
}

void FlipDiscBoardItem::componentComplete() {
  QQuickItem::componentComplete();
  completed_ = true;
}

void FlipDiscBoardItem::setText(const QString& text) {
  if (text == state_.current) return;
  if (!completed_) {
    // A new clock shows its first text at once.
    state_.previous = state_.current = text;
  } else {
    // Off screen the new text shows at once, as with reduced motion.
    const double target = state_.advance(text, reduceMotion_ || !isOnScreen());
    flip_->stop();
    if (target >= 0) {
      flip_->setStartValue(state_.raw);
      flip_->setEndValue(target);
      flip_->start();
    } else {
      state_.raw = state_.reversed ? 0 : 1;
    }
  }
  update();
  emit textChanged();
  emit accessibleLabelChanged();
}

void FlipDiscBoardItem::setPaused(bool paused) {
  if (paused_ == paused) return;
  paused_ = paused;
  const double target = paused ? 1 : 0;
  fade_->stop();
  if (!completed_ || reduceMotion_ || !isOnScreen()) {
    state_.pausedAmount = target;
  } else {
    fade_->setStartValue(state_.pausedAmount);
    fade_->setEndValue(target);
    fade_->start();
  }
  update();
  emit pausedChanged();
  emit accessibleLabelChanged();
}

void FlipDiscBoardItem::setReduceMotion(bool reduce) {
  if (reduceMotion_ == reduce) return;
  reduceMotion_ = reduce;
  emit reduceMotionChanged();
}

QString FlipDiscBoardItem::accessibleLabel() const {
  return paused_ ? QStringLiteral("Paused at ") + state_.current : state_.current;
}

bool FlipDiscBoardItem::isOnScreen() const {
  const QQuickWindow* w = window();
  return w && w->isExposed() && w->visibility() != QWindow::Minimized && w->visibility() != QWindow::Hidden;
}

bool FlipDiscBoardItem::isAnimating() const {
  return flip_->state() == QAbstractAnimation::Running || fade_->state() == QAbstractAnimation::Running;
}

void FlipDiscBoardItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) update();
}

namespace {

QImage paintedDiscs(const QSizeF& size, qreal dpr, const QList<FlipDiscDisc>& discs) {
  // Whole pixels, rounded up and drawn at their own size: a stretched image
  // would blur the discs.
  QImage image(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paintFlipDiscs(painter, discs);
  return image;
}

// The GPU scene graph's board: the discs that stay as they are, painted into
// an image only when they change (a new text, the end of a flip, the pause
// fade, a new size), and over it the discs that turn, as a mesh.
class BoardNode : public QSGNode {
 public:
  explicit BoardNode(QQuickWindow* window) : still(window->createImageNode()) {
    still->setOwnsTexture(true);
    still->setFlag(QSGNode::OwnedByParent);
    appendChildNode(still);
    auto* geometry =
        new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0, 0, QSGGeometry::UnsignedIntType);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    turning.setGeometry(geometry);
    turning.setFlag(QSGNode::OwnsGeometry);
    turning.setMaterial(new QSGVertexColorMaterial);
    turning.setFlag(QSGNode::OwnsMaterial);
    turning.setFlag(QSGNode::OwnedByParent, false);
  }
  ~BoardNode() override {
    if (turning.parent()) removeChildNode(&turning);
  }

  // In the tree only while some disc turns: the renderer leaves out a mesh
  // that was empty when added, even after vertices arrive.
  void setTurning(const QList<FlipDiscDisc>& discs, double fringe) {
    if (discs.isEmpty()) {
      if (turning.parent()) removeChildNode(&turning);
      return;
    }
    writeFlipDiscMesh(*turning.geometry(), discs, fringe);
    turning.markDirty(QSGNode::DirtyGeometry);
    if (!turning.parent()) appendChildNode(&turning);
  }

  QSGImageNode* still;
  QSGGeometryNode turning;
  // What the still image shows.
  QString current, previous;
  bool flipping = false;
  double pausedAmount = -1;
  QSizeF size;
  qreal dpr = 0;
};

// The software scene graph's board: the discs that stay as one image, painted
// when they change, and the turning discs as a second image over the box they
// cover, painted for every frame of a flip. A transform node, though it moves
// nothing: the software renderer places a child added or changed later from
// the state it keeps for transform nodes only, and under a plain node would
// draw the turning discs at the window's origin.
class SoftwareBoardNode : public QSGTransformNode {
 public:
  explicit SoftwareBoardNode(QQuickWindow* window) : still(window->createImageNode()), turning(window->createImageNode()) {
    for (QSGImageNode* image : {still, turning}) image->setOwnsTexture(true);
    still->setFlag(QSGNode::OwnedByParent);
    appendChildNode(still);
    turning->setFlag(QSGNode::OwnedByParent, false);
  }
  ~SoftwareBoardNode() override {
    if (turning->parent()) removeChildNode(turning);
    delete turning;
  }

  void update(QQuickWindow* w, const QSizeF& boardSize, qreal boardDpr, const FlipDiscBoardState& state,
              const QList<FlipDiscDisc>& discs) {
    const bool isFlipping = state.previous != state.current && state.progress() < 1;
    QList<FlipDiscDisc> stay, turn;
    for (const FlipDiscDisc& disc : discs) (isFlipping && disc.turns ? turn : stay).append(disc);
    if (current != state.current || previous != state.previous || flipping != isFlipping ||
        pausedAmount != state.pausedAmount || size != boardSize || dpr != boardDpr) {
      const QImage image = paintedDiscs(boardSize, boardDpr, stay);
      still->setTexture(w->createTextureFromImage(image));
      still->setRect(QRectF(QPointF(), image.deviceIndependentSize()));
      current = state.current;
      previous = state.previous;
      flipping = isFlipping;
      pausedAmount = state.pausedAmount;
      size = boardSize;
      dpr = boardDpr;
    }
    if (turn.isEmpty()) {
      if (turning->parent()) removeChildNode(turning);
      return;
    }
    // The box of the turning discs at their full height, in whole pixels.
    QRectF box;
    for (const FlipDiscDisc& disc : turn) {
      const double d = disc.rect.width();
      box |= QRectF(disc.rect.left(), disc.rect.center().y() - d / 2, d, d);
    }
    const QRect pixels = QRectF(box.topLeft() * boardDpr, box.size() * boardDpr).adjusted(-1, -1, 1, 1).toAlignedRect();
    QImage image(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      painter.translate(-pixels.topLeft());
      painter.scale(boardDpr, boardDpr);
      paintFlipDiscs(painter, turn);
    }
    image.setDevicePixelRatio(boardDpr);
    turning->setTexture(w->createTextureFromImage(image));
    turning->setRect(QRectF(QPointF(pixels.topLeft()) / boardDpr, image.deviceIndependentSize()));
    if (!turning->parent()) appendChildNode(turning);
  }

  QSGImageNode* still;
  QSGImageNode* turning;
  QString current, previous;
  bool flipping = false;
  double pausedAmount = -1;
  QSizeF size;
  qreal dpr = 0;
};

}  // namespace

QSGNode* FlipDiscBoardItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  QQuickWindow* const w = window();
  if (!w || width() <= 0 || height() <= 0) {
    delete old;
    return nullptr;
  }
  const qreal dpr = w->effectiveDevicePixelRatio();
  const QList<FlipDiscDisc> discs = layOutFlipDiscBoard(size(), state_, FlipDiscInks::standard());
  if (QSGRendererInterface::isApiRhiBased(w->rendererInterface()->graphicsApi())) {
    auto* node = dynamic_cast<BoardNode*>(old);
    if (!node) {
      delete old;
      node = new BoardNode(w);
    }
    const bool flipping = state_.previous != state_.current && state_.progress() < 1;
    QList<FlipDiscDisc> still, turning;
    for (const FlipDiscDisc& disc : discs) (flipping && disc.turns ? turning : still).append(disc);
    if (node->current != state_.current || node->previous != state_.previous || node->flipping != flipping ||
        node->pausedAmount != state_.pausedAmount || node->size != size() || node->dpr != dpr) {
      const QImage image = paintedDiscs(size(), dpr, still);
      node->still->setTexture(w->createTextureFromImage(image));
      node->still->setRect(QRectF(QPointF(), image.deviceIndependentSize()));
      node->current = state_.current;
      node->previous = state_.previous;
      node->flipping = flipping;
      node->pausedAmount = state_.pausedAmount;
      node->size = size();
      node->dpr = dpr;
    }
    node->setTurning(turning, 1 / dpr);
    return node;
  }
  // The software scene graph draws no meshes: the turning discs are a second
  // image, painted per frame over only their own box, which is all the
  // renderer then redraws.
  auto* node = dynamic_cast<SoftwareBoardNode*>(old);
  if (!node) {
    delete old;
    node = new SoftwareBoardNode(w);
  }
  node->update(w, size(), dpr, state_, discs);
  return node;
}
