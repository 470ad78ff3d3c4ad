#pragma once
// The painted parts of the onboarding mascot and its sky card. Each keeps its
// picture and paints again only when its size (or, for an eye, its height)
// changes: the mascot moves by moving these items, not by repainting them.
#include "ui/onboarding/OnboardingArtwork.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QQuickPaintedItem>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <atomic>

namespace KelvoOnboardingPainting {
// Gaussian-like blur of a premultiplied ARGB image; outside the image is transparent.
void blur(QImage& image, double sigma);
// The shadow alone that `content` casts: its alpha in `color`, blurred by
// `radius` (a blur radius, twice the deviation) and moved by `offset`, in pixels.
QImage dropShadow(const QImage& content, const QColor& color, double radius, QPointF offset);

// Pictures at a device pixel ratio; sizes are in device-independent pixels.
QImage renderCloud(double side, double dpr);
QImage renderEye(const KelvoOnboardingArtwork::Eye& eye, double side, double dpr);
QImage renderSkyCard(QSizeF card, double dpr);
QImage renderSkyCardShadow(QSizeF card, double margin, double dpr);
// The sky-with-clouds backdrop, drawn once and kept.
const QImage& cloudsBackdrop();
// Room an eye's picture keeps around the ellipse for its shadows and stroke.
double eyeMargin(double side);

// The items' pictures as above, each drawn once for what it is drawn from and
// kept for the process within a bound (the least recently used go first): a
// window opened again at a size and pixel ratio already drawn blurs nothing.
QImage cloudPicture(double side, double dpr);
QImage eyePicture(const KelvoOnboardingArtwork::Eye& eye, double side, double dpr);
QImage skyCardPicture(QSizeF card, double dpr);
QImage skyCardShadowPicture(QSizeF card, double margin, double dpr);
// How many of those pictures were drawn rather than found kept.
int picturesDrawn();
}  // namespace KelvoOnboardingPainting

// The cloud body with its two shadows and its shine, filling a square item.
class KelvoOnboardingLogoCloudItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(KelvoOnboardingLogoCloud)

 public:
  explicit KelvoOnboardingLogoCloudItem(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;

 private:
  QImage picture_;
};

// One eye for a stack of side `side`. Its implicit size is the ellipse plus
// a margin on every side, so its centre is the eye's centre.
class KelvoOnboardingLogoEyeItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(KelvoOnboardingLogoEye)
  Q_PROPERTY(double side READ side WRITE setSide NOTIFY shapeChanged)
  Q_PROPERTY(double rx READ rx WRITE setRx NOTIFY shapeChanged)
  Q_PROPERTY(double ry READ ry WRITE setRy NOTIFY shapeChanged)

 public:
  explicit KelvoOnboardingLogoEyeItem(QQuickItem* parent = nullptr);
  double side() const { return side_; }
  void setSide(double side);
  double rx() const { return eye_.rx; }
  void setRx(double rx);
  double ry() const { return eye_.ry; }
  void setRy(double ry);
  // How many pictures it took (drawn or kept from before): a still eye takes
  // none. Painting may run on the render thread, hence no signal.
  int paintCount() const { return paintCount_.load(); }
  void paint(QPainter* painter) override;

 signals:
  void shapeChanged();

 private:
  void reshape();
  double side_ = 0;
  KelvoOnboardingArtwork::Eye eye_;
  QImage picture_;
  double pictureDpr_ = 0;
  std::atomic<int> paintCount_ = 0;
};

// The sky card without the mascot: backdrop, tint, glow and the two borders.
class KelvoOnboardingSkyCardItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(KelvoOnboardingSkyCard)

 public:
  explicit KelvoOnboardingSkyCardItem(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;

 private:
  QImage picture_;
};

// The card's two shadows; the card fills this item less `inset` on every side.
class KelvoOnboardingSkyCardShadowItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(KelvoOnboardingSkyCardShadow)
  Q_PROPERTY(double inset READ inset WRITE setInset NOTIFY insetChanged)

 public:
  explicit KelvoOnboardingSkyCardShadowItem(QQuickItem* parent = nullptr);
  double inset() const { return inset_; }
  void setInset(double inset);
  void paint(QPainter* painter) override;

 signals:
  void insetChanged();

 private:
  double inset_ = 0;
  QImage picture_;
};

// The artwork's arithmetic for QML.
class KelvoOnboardingArt : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  // leftX, leftY, leftRy, leftRotation, rightX, rightY, rightRy, rightRotation:
  // eye centres in design units. `pointerMovedAt` is in milliseconds since
  // 1970 and 0 while the window has not seen the pointer yet.
  Q_INVOKABLE static QVariantMap logoPose(const QRectF& frame, double nowMsecs, const QPointF& pointer,
                                          bool isPointerActive, double pointerMovedAt);
  Q_INVOKABLE static QRectF stackRect(double width, double height);
  Q_INVOKABLE static double eyeStretch(double rotation);
  Q_INVOKABLE static double mascotSide(double width, double height);
};
