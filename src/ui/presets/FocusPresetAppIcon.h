#pragma once
// An application's icon for a chip, from the session's icon cache; an
// application without an icon shows a rounded square in the selected tint.
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class FocusPresetAppIcon : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString bundleID READ bundleID WRITE setBundleID NOTIFY bundleIDChanged)
  Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
  Q_PROPERTY(bool hasIcon READ hasIcon NOTIFY bundleIDChanged)

 public:
  explicit FocusPresetAppIcon(QQuickItem* parent = nullptr);
  QString bundleID() const { return bundleID_; }
  void setBundleID(const QString& id);
  qreal size() const { return size_; }
  void setSize(qreal size);
  bool hasIcon() const;

  void paint(QPainter* painter) override;

 signals:
  void bundleIDChanged();
  void sizeChanged();

 private:
  QString bundleID_;
  qreal size_ = 16;
};
