#pragma once
// The shadow of a rounded rectangle (the `source`, a Rectangle the size of
// this item), drawn as an image once per size, colour and blur: nothing is
// computed per frame, and it draws on every scene graph, the software one
// included, where shader effects draw nothing. Like the effect it stands in
// for, it draws the source's fill over its shadow. Without a source it is the
// glow of a rounded rectangle of `cornerRadius` filling the item.
//
// Along a straight edge the picture does not change, so only its corners and
// a thin middle are drawn, and nine pieces of that small image are stretched
// over the item: a window-sized card costs a few kilobytes, not megabytes,
// and no time at launch.
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QQuickItem>

class KelvoDropShadow : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* source READ source WRITE setSource NOTIFY shapeChanged)
  Q_PROPERTY(qreal horizontalOffset MEMBER horizontalOffset_ WRITE setHorizontalOffset NOTIFY shapeChanged)
  Q_PROPERTY(qreal verticalOffset MEMBER verticalOffset_ WRITE setVerticalOffset NOTIFY shapeChanged)
  // The blur's reach in points; its deviation is (radius + 1) / 3.33.
  Q_PROPERTY(qreal radius MEMBER radius_ WRITE setRadius NOTIFY shapeChanged)
  Q_PROPERTY(QColor color MEMBER color_ WRITE setColor NOTIFY shapeChanged)
  Q_PROPERTY(qreal cornerRadius MEMBER cornerRadius_ NOTIFY shapeChanged)
  // Kept so the effect's settings read the same; the image always has room
  // for the blur and is always drawn once.
  Q_PROPERTY(int samples MEMBER samples_ NOTIFY shapeChanged)
  Q_PROPERTY(bool transparentBorder MEMBER transparentBorder_ NOTIFY shapeChanged)
  Q_PROPERTY(bool cached MEMBER cached_ NOTIFY shapeChanged)

 public:
  explicit KelvoDropShadow(QQuickItem* parent = nullptr);

  QQuickItem* source() const { return source_; }
  void setSource(QQuickItem* source);
  void setHorizontalOffset(qreal offset);
  void setVerticalOffset(qreal offset);
  void setRadius(qreal radius);
  void setColor(const QColor& color);

  // The image for a rounded rectangle of `size` (points) and its placement
  // around the rectangle's top-left corner, in points.
  struct Picture {
    QImage image;
    QRectF rect;
  };
  static Picture paint(const QSizeF& size, qreal cornerRadius, const QColor& fill, const QPointF& offset,
                       qreal blurRadius, const QColor& color, qreal dpr);

  // The same picture as nine pieces of a small image: `image` holds the
  // corners and a thin middle; `pieces` pairs each part of it (pixels) with
  // where it goes around the rectangle's top-left corner (points).
  struct Pieces {
    QImage image;
    QList<std::pair<QRectF, QRectF>> pieces;  // source in the image, target
  };
  static Pieces paintPieces(const QSizeF& size, qreal cornerRadius, const QColor& fill, const QPointF& offset,
                            qreal blurRadius, const QColor& color, qreal dpr);

 signals:
  void shapeChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private slots:
  void invalidate();

 private:
  QPointer<QQuickItem> source_;
  qreal horizontalOffset_ = 0;
  qreal verticalOffset_ = 0;
  qreal radius_ = 4;
  QColor color_ = Qt::black;
  qreal cornerRadius_ = 0;
  int samples_ = 9;
  bool transparentBorder_ = true;
  bool cached_ = false;
  bool dirty_ = true;
};
