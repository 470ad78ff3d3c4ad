#pragma once
// A flow of child items (chips) that wrap onto as many rows as the width needs.
// Children keep their implicit sizes; the flow's implicit height follows its width.
//
// With a `moveDuration` the children that stay glide to their new places when
// a child comes, goes or changes size (not when the flow's own width changes).
// A child whose `leaving` property is true keeps its place and takes no room,
// so the rest close up while it plays its exit.
#include "ui/kit/FlowRows.h"

#include <QHash>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

class FlowLayoutItem : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(RiviraFlowLayout)
  Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
  Q_PROPERTY(qreal rowSpacing READ rowSpacing WRITE setRowSpacing NOTIFY rowSpacingChanged)
  // Milliseconds of a move; 0 places at once.
  Q_PROPERTY(int moveDuration MEMBER moveDuration_ NOTIFY moveChanged)
  // The move's curve, as QML's Easing types, and an OutBack's overshoot.
  Q_PROPERTY(int moveEasingType MEMBER moveEasingType_ NOTIFY moveChanged)
  Q_PROPERTY(qreal moveOvershoot MEMBER moveOvershoot_ NOTIFY moveChanged)
  // A Bezier move's control points, as QML's easing.bezierCurve.
  Q_PROPERTY(QVariantList moveBezierCurve MEMBER moveBezierCurve_ NOTIFY moveChanged)
  Q_PROPERTY(bool moving READ isMoving NOTIFY movingChanged)

 public:
  explicit FlowLayoutItem(QQuickItem* parent = nullptr);

  qreal spacing() const { return spacing_; }
  void setSpacing(qreal spacing);
  qreal rowSpacing() const { return rowSpacing_; }
  void setRowSpacing(qreal spacing);

  bool isMoving() const { return !moves_.isEmpty(); }

  // Lays the children out now instead of on the next polish.
  Q_INVOKABLE void relayout();

 signals:
  void spacingChanged();
  void rowSpacingChanged();
  void moveChanged();
  void movingChanged();

 protected:
  void updatePolish() override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void componentComplete() override;

 private slots:
  void polishAfterChange();

 private:
  QList<QQuickItem*> laidOutChildren() const;
  void place(QQuickItem* item, const QPointF& target, bool animate);
  void stopMove(QQuickItem* item);

  qreal spacing_ = 8;
  qreal rowSpacing_ = 8;
  int moveDuration_ = 0;
  int moveEasingType_ = QEasingCurve::OutCubic;
  qreal moveOvershoot_ = 1.70158;
  QVariantList moveBezierCurve_;
  // Children already placed once (they move; a new one is put in place), and
  // whether the coming layout follows a change of the children.
  QSet<QQuickItem*> placed_;
  bool childrenChanged_ = false;
  QHash<QQuickItem*, QPointer<QVariantAnimation>> moves_;
};
