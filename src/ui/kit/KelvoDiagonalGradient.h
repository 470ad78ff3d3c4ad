#pragma once
// A rounded rectangle filled with a gradient from its top-left to its
// bottom-right corner, painted once per size: it draws on every scene graph,
// the software one included, where shader effects draw nothing.
#include <QColor>
#include <QQuickPaintedItem>

class KelvoDiagonalGradient : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal radius MEMBER radius_ NOTIFY appearanceChanged)
  Q_PROPERTY(QColor startColor MEMBER startColor_ NOTIFY appearanceChanged)
  Q_PROPERTY(QColor endColor MEMBER endColor_ NOTIFY appearanceChanged)

 public:
  explicit KelvoDiagonalGradient(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;

 signals:
  void appearanceChanged();

 private:
  qreal radius_ = 0;
  QColor startColor_ = Qt::white;
  QColor endColor_ = Qt::white;
};
