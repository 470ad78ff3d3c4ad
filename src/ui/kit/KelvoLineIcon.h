#pragma once
// One line icon, drawn at a size, colour and weight. `symbolName` may be a
// system-style name ("person.fill") or an icon name; it is resolved by
// LineIcons::resolve. Decoration only: the control holding it carries the label.
#include "ui/kit/LineIcons.h"

#include <QQuickPaintedItem>
#include <memory>

class QSvgRenderer;

class KelvoLineIcon : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString symbolName READ symbolName WRITE setSymbolName NOTIFY symbolNameChanged)
  Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
  // When positive, an outer frame of this width around the square (aligns rows of icons).
  Q_PROPERTY(qreal frameWidth READ frameWidth WRITE setFrameWidth NOTIFY frameWidthChanged)
  // Unset (invalid) means KelvoUI.productDefault.
  Q_PROPERTY(QColor color READ color WRITE setColor RESET resetColor NOTIFY colorChanged)
  Q_PROPERTY(KelvoIconWeight::Weight weight READ weight WRITE setWeight NOTIFY weightChanged)
  Q_PROPERTY(QString iconName READ iconName NOTIFY symbolNameChanged)

 public:
  explicit KelvoLineIcon(QQuickItem* parent = nullptr);
  ~KelvoLineIcon() override;

  QString symbolName() const { return symbolName_; }
  void setSymbolName(const QString& name);
  qreal size() const { return size_; }
  void setSize(qreal size);
  qreal frameWidth() const { return frameWidth_; }
  void setFrameWidth(qreal width);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  void resetColor() { setColor(QColor()); }
  KelvoIconWeight::Weight weight() const { return weight_; }
  void setWeight(KelvoIconWeight::Weight weight);
  QString iconName() const { return iconName_; }

  void paint(QPainter* painter) override;

 signals:
  void symbolNameChanged();
  void sizeChanged();
  void frameWidthChanged();
  void colorChanged();
  void weightChanged();

 private:
  void updateImplicitSize();
  void invalidate();

  QString symbolName_;
  QString iconName_ = QStringLiteral("circle");
  qreal size_ = 16;
  qreal frameWidth_ = 0;
  QColor color_;
  KelvoIconWeight::Weight weight_ = KelvoIconWeight::Regular;
  std::unique_ptr<QSvgRenderer> renderer_;
};
