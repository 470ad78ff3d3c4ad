#pragma once
// The outline of a rounded rectangle in one colour that fades out towards
// the bottom, reaching nothing at `fadeEnd` (a fraction of the height).
// Painted once per size: it draws on every scene graph, the software one
// included, where a masking effect draws nothing.
#include <QColor>
#include <QQuickPaintedItem>

class KelvoFadingOutline : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal radius MEMBER radius_ NOTIFY appearanceChanged)
  Q_PROPERTY(qreal lineWidth MEMBER lineWidth_ NOTIFY appearanceChanged)
  Q_PROPERTY(QColor color MEMBER color_ NOTIFY appearanceChanged)
  Q_PROPERTY(qreal fadeEnd MEMBER fadeEnd_ NOTIFY appearanceChanged)

 public:
  explicit KelvoFadingOutline(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;

 signals:
  void appearanceChanged();

 private:
  qreal radius_ = 0;
  qreal lineWidth_ = 1;
  QColor color_ = Qt::white;
  qreal fadeEnd_ = 1;
};
