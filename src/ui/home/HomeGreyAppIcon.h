#pragma once
// The program's own icon, fully grey with its contrast lowered, fitted into the
// item and clipped to a rounded rectangle: the picture of the empty home screen.
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class HomeGreyAppIcon : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
  Q_PROPERTY(qreal contrast READ contrast WRITE setContrast NOTIFY contrastChanged)
 public:
  explicit HomeGreyAppIcon(QQuickItem* parent = nullptr);
  qreal cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(qreal radius);
  qreal contrast() const { return contrast_; }
  void setContrast(qreal contrast);
  void paint(QPainter* painter) override;

  // Luminance only (no saturation left), pulled towards mid-grey by `contrast` (1 keeps it); alpha kept.
  static QImage greyed(const QImage& image, qreal contrast);

 signals:
  void cornerRadiusChanged();
  void contrastChanged();

 private:
  qreal cornerRadius_ = 0;
  qreal contrast_ = 1;
};
