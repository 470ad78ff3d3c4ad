#pragma once
// A still picture of what another item showed at one moment, drawn in place:
// a change that rebuilds content can fade the old look out while the new one
// fades in, though the items that drew the old look already show the new.
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class KelvoSnapshot : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)

 public:
  explicit KelvoSnapshot(QQuickItem* parent = nullptr);
  bool hasImage() const { return !image_.isNull(); }
  QImage image() const { return image_; }
  // Takes the picture of `source` as its window shows it now; the window
  // renders a frame for it, so this is for a moment such as a step change,
  // not for every frame. False, with no picture, when there is no window.
  Q_INVOKABLE bool capture(QQuickItem* source);
  Q_INVOKABLE void clear();
  void paint(QPainter* painter) override;

 signals:
  void imageChanged();

 private:
  QImage image_;
};
