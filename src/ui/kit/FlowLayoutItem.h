#pragma once
// A flow of child items (chips) that wrap onto as many rows as the width needs.
// Children keep their implicit sizes; the flow's implicit height follows its width.
#include "ui/kit/FlowRows.h"

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class FlowLayoutItem : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(RiviraFlowLayout)
  Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
  Q_PROPERTY(qreal rowSpacing READ rowSpacing WRITE setRowSpacing NOTIFY rowSpacingChanged)

 public:
  explicit FlowLayoutItem(QQuickItem* parent = nullptr);

  qreal spacing() const { return spacing_; }
  void setSpacing(qreal spacing);
  qreal rowSpacing() const { return rowSpacing_; }
  void setRowSpacing(qreal spacing);

  // Lays the children out now instead of on the next polish.
  Q_INVOKABLE void relayout();

 signals:
  void spacingChanged();
  void rowSpacingChanged();

 protected:
  void updatePolish() override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void componentComplete() override;

 private:
  QList<QQuickItem*> laidOutChildren() const;

  qreal spacing_ = 8;
  qreal rowSpacing_ = 8;
};
