#include "ui/onboarding/OnboardingArtworkItems.h"

#include <QCache>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>
#include <QQuickWindow>
#include <QRadialGradient>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace A = KelvoOnboardingArtwork;

namespace KelvoOnboardingPainting {
namespace {

QColor rgb(int r, int g, int b, double opacity = 1) { return QColor::fromRgbF(r / 255.0, g / 255.0, b / 255.0, opacity); }
QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, opacity); }

QImage blank(QSizeF logical, double dpr) {
  QImage image(std::max(1, int(std::ceil(logical.width() * dpr))), std::max(1, int(std::ceil(logical.height() * dpr))),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(dpr);
  return image;
}

// Three box passes approximate a Gaussian of this deviation.
std::array<int, 3> boxRadii(double sigma) {
  const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int lower = int(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  const int upper = lower + 2;
  const double mIdeal = (12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4);
  const int m = int(std::lround(mIdeal));
  std::array<int, 3> radii{};
  for (int i = 0; i < 3; ++i) radii[size_t(i)] = ((i < m ? lower : upper) - 1) / 2;
  return radii;
}

// One box pass over `count` pixels `stride` apart, four channels each.
void boxPass(uchar* line, int count, int stride, int radius, std::vector<int>& scratch) {
  if (radius <= 0 || count <= 0) return;
  scratch.assign(size_t(count) * 4, 0);
  const int window = 2 * radius + 1;
  for (int c = 0; c < 4; ++c) {
    int sum = 0;
    for (int i = 0; i <= std::min(radius, count - 1); ++i) sum += line[size_t(i) * size_t(stride) + size_t(c)];
    for (int i = 0; i < count; ++i) {
      scratch[size_t(i) * 4 + size_t(c)] = sum;
      const int add = i + radius + 1;
      const int drop = i - radius;
      if (add < count) sum += line[size_t(add) * size_t(stride) + size_t(c)];
      if (drop >= 0) sum -= line[size_t(drop) * size_t(stride) + size_t(c)];
    }
  }
  for (int i = 0; i < count; ++i)
    for (int c = 0; c < 4; ++c)
      line[size_t(i) * size_t(stride) + size_t(c)] = uchar((scratch[size_t(i) * 4 + size_t(c)] + window / 2) / window);
}

QImage shadowed(const QImage& content, const QColor& color, double radius, QPointF offset) {
  QImage result = dropShadow(content, color, radius, offset);
  QPainter p(&result);
  p.drawImage(QPoint(0, 0), content);
  return result;
}

// Clears whatever `p` has drawn outside `path`, with a soft edge (a clip path
// would cut it hard).
void keepInside(QPainter& p, const QPainterPath& path, QSizeF logical, double dpr) {
  QImage mask = blank(logical, dpr);
  {
    QPainter m(&mask);
    m.setRenderHint(QPainter::Antialiasing);
    m.fillPath(path, Qt::black);
  }
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  p.drawImage(QPointF(0, 0), mask);
  p.restore();
}

}  // namespace

void blur(QImage& image, double sigma) {
  if (sigma < 0.2 || image.isNull()) return;
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int w = image.width();
  const int h = image.height();
  const int bpl = int(image.bytesPerLine());
  std::vector<int> scratch;
  uchar* bits = image.bits();
  for (int radius : boxRadii(sigma)) {
    for (int y = 0; y < h; ++y) boxPass(bits + size_t(y) * size_t(bpl), w, 4, radius, scratch);
    for (int x = 0; x < w; ++x) boxPass(bits + size_t(x) * 4, h, bpl, radius, scratch);
  }
}

QImage dropShadow(const QImage& content, const QColor& color, double radius, QPointF offset) {
  QImage shadow(content.size(), QImage::Format_ARGB32_Premultiplied);
  shadow.fill(Qt::transparent);
  shadow.setDevicePixelRatio(1);
  {
    QPainter p(&shadow);
    QImage source = content;
    source.setDevicePixelRatio(1);
    p.drawImage(offset, source);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(shadow.rect(), color);
  }
  blur(shadow, radius / 2);
  shadow.setDevicePixelRatio(content.devicePixelRatio());
  return shadow;
}

double eyeMargin(double side) { return std::ceil(0.024 * side + 3); }

QImage renderCloud(double side, double dpr) {
  QImage body = blank({side, side}, dpr);
  const QPainterPath outline = A::cloudPath({side, side});
  {
    QPainter p(&body);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient fill(QPointF(0.51 * side, 0.6 * side), 0.48 * side);
    fill.setColorAt(0, rgb(111, 206, 245));
    fill.setColorAt(0.42, rgb(189, 241, 255));
    fill.setColorAt(0.72, rgb(246, 253, 255));
    fill.setColorAt(1, Qt::white);
    p.fillPath(outline, fill);
  }
  // Shadows work in pixels.
  body = shadowed(body, rgb(8, 127, 220, 0.2), 0.028 * side * dpr, QPointF(0, 0.018 * side * dpr));
  body = shadowed(body, white(0.14), 0.012 * side * dpr, QPointF(0, 0));
  QPainter p(&body);
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient shine(QPointF(0.67 * side, 0.36 * side), 0.36 * side);
  shine.setColorAt(0, white(0.82));
  shine.setColorAt(0.5, white(0.22));
  shine.setColorAt(1, white(0));
  p.fillPath(outline, shine);
  return body;
}

QImage renderEye(const A::Eye& eye, double side, double dpr) {
  const QSizeF size = A::eyeSize(eye, side);
  const double ew = size.width();
  const double eh = size.height();
  const double margin = eyeMargin(side);
  const QRectF frame(margin, margin, ew, eh);
  const QPointF mid = frame.center();

  QImage picture = blank({ew + 2 * margin, eh + 2 * margin}, dpr);
  {
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient whiteFill(frame.topLeft(), frame.bottomRight());
    whiteFill.setColorAt(0, Qt::white);
    whiteFill.setColorAt(0.45, rgb(247, 254, 255));
    whiteFill.setColorAt(1, rgb(221, 248, 255));
    p.setPen(Qt::NoPen);
    p.setBrush(whiteFill);
    p.drawEllipse(frame);

    QRadialGradient shade(QPointF(frame.left() + 0.56 * ew, frame.top() + 0.78 * eh), 0.6 * std::max(ew, eh));
    shade.setColorAt(0, white(0));
    shade.setColorAt(1, rgb(184, 239, 251, 0.24));
    p.setBrush(shade);
    p.drawEllipse(frame);

    QRectF sheen(0, 0, 0.86 * ew, std::max(0.42 * eh, 1.0));
    sheen.moveCenter(mid + QPointF(-0.03 * ew, -0.24 * eh));
    QLinearGradient sheenFill(sheen.topLeft(), sheen.bottomLeft());
    sheenFill.setColorAt(0, white(0.46));
    sheenFill.setColorAt(1, white(0));
    p.setBrush(sheenFill);
    p.drawEllipse(sheen);

    QImage glint = blank(picture.deviceIndependentSize(), dpr);
    {
      QPainter g(&glint);
      g.setRenderHint(QPainter::Antialiasing);
      QRectF spot(0, 0, std::max(0.38 * ew, 2.0), std::max(0.24 * eh, 1.5));
      spot.moveCenter(mid + QPointF(-0.18 * ew, -0.24 * eh));
      g.setPen(Qt::NoPen);
      g.setBrush(white(0.72));
      g.drawEllipse(spot);
    }
    blur(glint, std::max(0.0017 * side, 0.4) * dpr / 2);
    p.drawImage(QPointF(0, 0), glint);

    // Everything so far stays inside the eye's outline.
    QPainterPath outline;
    outline.addEllipse(frame);
    keepInside(p, outline, picture.deviceIndependentSize(), dpr);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(rgb(189, 239, 255, 0.5), std::max(0.0032 * side, 1.0)));
    p.drawEllipse(frame);
  }
  picture = shadowed(picture, rgb(119, 223, 244, 0.24), 0.01 * side * dpr, QPointF(0, 0.003 * side * dpr));
  picture = shadowed(picture, QColor::fromRgbF(0, 0, 0, 0.05), 0.004 * side * dpr, QPointF(0, 0.003 * side * dpr));
  return picture;
}

const QImage& cloudsBackdrop() {
  static const QImage backdrop = [] {
    constexpr int side = 768;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, side);
    sky.setColorAt(0, rgb(74, 158, 216));
    sky.setColorAt(0.5, rgb(132, 196, 234));
    sky.setColorAt(1, rgb(206, 234, 247));
    p.fillRect(image.rect(), sky);

    // A cumulus: puffs over a flat base (x, y, radius as fractions of its
    // width, the base at y = 0.17).
    struct Puff {
      double x, y, r;
    };
    static constexpr std::array<Puff, 8> puffs{{{-0.37, 0.05, 0.12},
                                                {-0.2, -0.01, 0.18},
                                                {0.01, -0.07, 0.24},
                                                {0.22, -0.02, 0.19},
                                                {0.38, 0.05, 0.12},
                                                {-0.06, 0.04, 0.17},
                                                {0.14, 0.05, 0.15},
                                                {-0.28, 0.08, 0.1}}};
    struct Cloud {
      double x, y, width;
      bool far;
    };
    static constexpr std::array<Cloud, 10> clouds{{{0.17, 0.17, 0.4, true},
                                                   {0.86, 0.3, 0.34, true},
                                                   {0.58, 0.07, 0.26, true},
                                                   {0.04, 0.6, 0.3, true},
                                                   {0.97, 0.66, 0.36, true},
                                                   {0.12, 0.86, 0.62, false},
                                                   {0.62, 0.9, 0.72, false},
                                                   {0.4, 0.8, 0.42, false},
                                                   {1.0, 0.86, 0.5, false},
                                                   {0.3, 1.0, 0.8, false}}};
    // Far clouds are fainter; each layer is drawn sharp, shaded from a white
    // top to a blue-grey base, then softened.
    for (const bool far : {true, false}) {
      QImage layer(side, side, QImage::Format_ARGB32_Premultiplied);
      layer.fill(Qt::transparent);
      {
        QPainter l(&layer);
        l.setRenderHint(QPainter::Antialiasing);
        l.setPen(Qt::NoPen);
        for (const Cloud& cloud : clouds) {
          if (cloud.far != far) continue;
          const double w = cloud.width * side;
          const QPointF at(cloud.x * side, cloud.y * side);
          const QRectF bounds(at.x() - 0.52 * w, at.y() - 0.32 * w, 1.04 * w, 0.49 * w);
          QPainterPath shape;
          for (const Puff& puff : puffs) shape.addEllipse(at + QPointF(puff.x, puff.y) * w, puff.r * w, puff.r * w);
          shape.addRoundedRect(QRectF(at.x() - 0.4 * w, at.y(), 0.8 * w, 0.17 * w), 0.06 * w, 0.06 * w);
          shape.setFillRule(Qt::WindingFill);
          QPainterPath base;
          base.addRect(bounds);
          QLinearGradient shade(bounds.topLeft(), bounds.bottomLeft());
          shade.setColorAt(0, Qt::white);
          shade.setColorAt(0.55, rgb(246, 251, 255));
          shade.setColorAt(1, rgb(196, 222, 242));
          l.fillPath(shape.intersected(base), shade);
        }
      }
      blur(layer, far ? 3.5 : 2.5);
      p.setOpacity(far ? 0.72 : 0.96);
      p.drawImage(0, 0, layer);
    }
    return image;
  }();
  return backdrop;
}

QImage renderSkyCard(QSizeF card, double dpr) {
  const double W = card.width();
  const double H = card.height();
  const double side = std::min(W, H);
  const QRectF bounds(0, 0, W, H);

  QImage sky = blank(card, dpr);
  {
    QPainter p(&sky);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage& backdrop = cloudsBackdrop();
    const double fill = std::max(W / backdrop.width(), H / backdrop.height());
    p.translate(W / 2 - 0.015 * W, H / 2 + 0.018 * H);
    p.scale(1.08 * fill, 1.08 * fill);
    p.drawImage(QPointF(-backdrop.width() / 2.0, -backdrop.height() / 2.0), backdrop);
    p.resetTransform();

    QLinearGradient wash(0, 0, 1, 1);
    wash.setCoordinateMode(QGradient::ObjectMode);
    wash.setColorAt(0, white(0.16));
    wash.setColorAt(0.52, white(0.02));
    wash.setColorAt(1, rgb(42, 168, 184, 0.08));
    p.fillRect(bounds, wash);

    // Stops are spread evenly from the start radius to the end radius.
    const double start = 0.08 * side;
    const double end = 0.4 * side;
    QRadialGradient glow(QPointF(0.52 * W, 0.5 * H), end);
    const double a = end > 0 ? start / end : 0;
    glow.setColorAt(0, rgb(46, 165, 186, 0.34));
    glow.setColorAt(a, rgb(46, 165, 186, 0.34));
    glow.setColorAt((a + 1) / 2, rgb(46, 165, 186, 0.12));
    glow.setColorAt(1, white(0));
    p.fillRect(bounds, glow);

    const double r = A::skyCornerRadius(W);
    p.setRenderHint(QPainter::Antialiasing);
    keepInside(p, A::continuousRoundedRect(bounds, r), card, dpr);

    // Both borders lie inside the edge: the hairline on the outermost point,
    // the rim on the outermost two, over it.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(white(0.36), 1));
    p.drawPath(A::continuousRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), r - 0.5));
    p.setPen(QPen(rgb(85, 199, 212, 0.14), 2));
    p.drawPath(A::continuousRoundedRect(bounds.adjusted(1, 1, -1, -1), r - 1));
  }
  return sky;
}

QImage renderSkyCardShadow(QSizeF card, double margin, double dpr) {
  // Shadows this soft lose nothing at half the resolution.
  const double scale = dpr / 2;
  const QSizeF whole = card + QSizeF(2 * margin, 2 * margin);
  QImage cardMask = blank(whole * scale, 1);
  {
    QPainter p(&cardMask);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.fillPath(A::continuousRoundedRect(QRectF(QPointF(margin, margin), card), A::skyCornerRadius(card.width())),
               Qt::black);
  }
  const QImage teal = dropShadow(cardMask, rgb(85, 199, 212, 0.16), 28 * scale, QPointF(0, 18 * scale));
  QImage withTeal = teal;
  {
    QPainter p(&withTeal);
    p.drawImage(QPoint(0, 0), cardMask);
  }
  QImage result = dropShadow(withTeal, QColor::fromRgbF(0, 0, 0, 0.28), 34 * scale, QPointF(0, 24 * scale));
  {
    QPainter p(&result);
    p.drawImage(QPoint(0, 0), teal);
  }
  result.setDevicePixelRatio(scale);
  return result;
}

namespace {

std::atomic<int> drawnCount = 0;

// Pictures by the numbers they were drawn from, within a bound in kilobytes.
// The items paint on the render thread, one per window.
class KeptPictures {
 public:
  explicit KeptPictures(int kilobytes) { pictures_.setMaxCost(kilobytes); }

  QImage take(const QList<double>& key, const std::function<QImage()>& draw) {
    {
      QMutexLocker lock(&mutex_);
      if (const QImage* kept = pictures_.object(key)) return *kept;
    }
    QImage picture = draw();
    ++drawnCount;
    QMutexLocker lock(&mutex_);
    pictures_.insert(key, new QImage(picture), std::max<qsizetype>(1, picture.sizeInBytes() / 1024));
    return picture;
  }

 private:
  QMutex mutex_;
  QCache<QList<double>, QImage> pictures_;
};

// The cloud, the card and its shadow: a few sizes at most, each a few
// megabytes at a high pixel ratio.
KeptPictures& bodies() {
  static KeptPictures kept(24 * 1024);
  return kept;
}
// Eyes apart: every frame of a blink is a picture of its own, and those must
// not push out the large ones.
KeptPictures& eyes() {
  static KeptPictures kept(2 * 1024);
  return kept;
}

enum class Body { cloud, skyCard, skyCardShadow };

}  // namespace

QImage cloudPicture(double side, double dpr) {
  return bodies().take({double(Body::cloud), side, dpr}, [=] { return renderCloud(side, dpr); });
}

QImage eyePicture(const A::Eye& eye, double side, double dpr) {
  return eyes().take({eye.center.x(), eye.center.y(), eye.rx, eye.ry, eye.rotation, side, dpr},
                     [=] { return renderEye(eye, side, dpr); });
}

QImage skyCardPicture(QSizeF card, double dpr) {
  return bodies().take({double(Body::skyCard), card.width(), card.height(), dpr},
                       [=] { return renderSkyCard(card, dpr); });
}

QImage skyCardShadowPicture(QSizeF card, double margin, double dpr) {
  return bodies().take({double(Body::skyCardShadow), card.width(), card.height(), margin, dpr},
                       [=] { return renderSkyCardShadow(card, margin, dpr); });
}

int picturesDrawn() { return drawnCount.load(); }

}  // namespace KelvoOnboardingPainting

namespace P = KelvoOnboardingPainting;

namespace {
double devicePixelRatio(const QQuickItem* item) {
  return item->window() ? item->window()->effectiveDevicePixelRatio() : 1.0;
}
bool stale(const QImage& picture, QSizeF size, double dpr) {
  return picture.isNull() || picture.devicePixelRatio() != dpr ||
         picture.size() != QSize(std::max(1, int(std::ceil(size.width() * dpr))),
                                 std::max(1, int(std::ceil(size.height() * dpr))));
}
}  // namespace

KelvoOnboardingLogoCloudItem::KelvoOnboardingLogoCloudItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void KelvoOnboardingLogoCloudItem::paint(QPainter* painter) {
  const double side = std::min(width(), height());
  if (side <= 0) return;
  const double dpr = devicePixelRatio(this);
  if (stale(picture_, {side, side}, dpr)) picture_ = P::cloudPicture(side, dpr);
  painter->drawImage(QRectF((width() - side) / 2, (height() - side) / 2, side, side), picture_);
}

KelvoOnboardingLogoEyeItem::KelvoOnboardingLogoEyeItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void KelvoOnboardingLogoEyeItem::setSide(double side) {
  if (side == side_) return;
  side_ = side;
  reshape();
}

void KelvoOnboardingLogoEyeItem::setRx(double rx) {
  if (rx == eye_.rx) return;
  eye_.rx = rx;
  reshape();
}

void KelvoOnboardingLogoEyeItem::setRy(double ry) {
  if (ry == eye_.ry) return;
  eye_.ry = ry;
  reshape();
}

void KelvoOnboardingLogoEyeItem::reshape() {
  const QSizeF size = A::eyeSize(eye_, side_);
  const double margin = P::eyeMargin(side_);
  setImplicitSize(size.width() + 2 * margin, size.height() + 2 * margin);
  picture_ = {};
  update();
  emit shapeChanged();
}

void KelvoOnboardingLogoEyeItem::paint(QPainter* painter) {
  if (side_ <= 0 || eye_.rx <= 0 || eye_.ry <= 0) return;
  const double dpr = devicePixelRatio(this);
  if (picture_.isNull() || pictureDpr_ != dpr) {
    picture_ = P::eyePicture(eye_, side_, dpr);
    pictureDpr_ = dpr;
    ++paintCount_;
  }
  // The picture is centred on the item, whose size follows the picture.
  const QSizeF size = picture_.deviceIndependentSize();
  painter->drawImage(QRectF((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height()),
                     picture_);
}

KelvoOnboardingSkyCardItem::KelvoOnboardingSkyCardItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void KelvoOnboardingSkyCardItem::paint(QPainter* painter) {
  if (width() <= 0 || height() <= 0) return;
  const double dpr = devicePixelRatio(this);
  if (stale(picture_, size(), dpr)) picture_ = P::skyCardPicture(size(), dpr);
  painter->drawImage(QRectF(QPointF(0, 0), size()), picture_);
}

KelvoOnboardingSkyCardShadowItem::KelvoOnboardingSkyCardShadowItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void KelvoOnboardingSkyCardShadowItem::setInset(double inset) {
  if (inset == inset_) return;
  inset_ = inset;
  picture_ = {};
  update();
  emit insetChanged();
}

void KelvoOnboardingSkyCardShadowItem::paint(QPainter* painter) {
  const QSizeF card(width() - 2 * inset_, height() - 2 * inset_);
  if (card.width() <= 0 || card.height() <= 0) return;
  const double dpr = devicePixelRatio(this);
  if (stale(picture_, size(), dpr / 2)) picture_ = P::skyCardShadowPicture(card, inset_, dpr);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(QRectF(QPointF(0, 0), size()), picture_);
}

QVariantMap KelvoOnboardingArt::logoPose(const QRectF& frame, double nowMsecs, const QPointF& pointer,
                                         bool isPointerActive, double pointerMovedAt) {
  A::Pointer facts;
  if (pointerMovedAt > 0) {
    facts.location = pointer;
    facts.isActive = isPointerActive;
    facts.movedAt = A::referenceSeconds(qint64(pointerMovedAt));
  }
  const A::LogoPose pose = A::logoPose(frame, A::referenceSeconds(qint64(nowMsecs)), facts);
  return {{QStringLiteral("leftX"), pose.left.center.x()},      {QStringLiteral("leftY"), pose.left.center.y()},
          {QStringLiteral("leftRy"), pose.left.ry},             {QStringLiteral("leftRotation"), pose.left.rotation},
          {QStringLiteral("rightX"), pose.right.center.x()},    {QStringLiteral("rightY"), pose.right.center.y()},
          {QStringLiteral("rightRy"), pose.right.ry},           {QStringLiteral("rightRotation"), pose.right.rotation}};
}

QRectF KelvoOnboardingArt::stackRect(double width, double height) { return A::stackRect({width, height}); }

double KelvoOnboardingArt::eyeStretch(double rotation) { return A::eyeStretch(rotation); }

double KelvoOnboardingArt::mascotSide(double width, double height) { return A::mascotSide({width, height}); }
