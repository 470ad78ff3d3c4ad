#pragma once
// The what's-new stage's rounded clip: paints `color` over the corners outside
// a rounded rectangle of the item's size. Laid over the sliding pictures in
// the panel's colour, it ends them at the stage's rounded edge on every scene
// graph backend, without an offscreen layer redrawn every frame.
#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class WNStageCorners : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

 public:
  explicit WNStageCorners(QQuickItem* parent = nullptr);
  qreal radius() const { return radius_; }
  void setRadius(qreal radius);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  void paint(QPainter* painter) override;

 signals:
  void radiusChanged();
  void colorChanged();

 private:
  qreal radius_ = 0;
  QColor color_;
};
