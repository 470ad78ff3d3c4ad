#pragma once
// An application icon handed over as a pixmap by the statistics model, drawn
// fitted (aspect kept) and centred in the item. Nothing is drawn without one.
#include <QPixmap>
#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class AppIconImage : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  // A QPixmap, or nothing.
  Q_PROPERTY(QVariant icon READ icon WRITE setIcon NOTIFY iconChanged)

 public:
  explicit AppIconImage(QQuickItem* parent = nullptr);
  QVariant icon() const { return icon_; }
  void setIcon(const QVariant& icon);
  void paint(QPainter* painter) override;

 signals:
  void iconChanged();

 private:
  QVariant icon_;
  QPixmap pixmap_;
};
