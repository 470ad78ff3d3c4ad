#pragma once
// The program's own icon as the running application reports it, fitted into
// the item and clipped to a rounded rectangle.
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class KelvoApplicationIcon : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
 public:
  explicit KelvoApplicationIcon(QQuickItem* parent = nullptr);
  qreal cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(qreal radius);
  void paint(QPainter* painter) override;
 signals:
  void cornerRadiusChanged();

 private:
  qreal cornerRadius_ = 0;
};
