#pragma once
// The named animation curves and lengths of every screen, and whether the
// desktop asks for reduced motion. QML reads them as the `KelvoMotion`
// singleton: `easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve`.
#include <QEasingCurve>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
class DesktopAppearance;

class KelvoMotion : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
  Q_PROPERTY(QVariantList easeOutCurve READ easeOutCurve CONSTANT)
  Q_PROPERTY(QVariantList easeInOutCurve READ easeInOutCurve CONSTANT)
  // Hover and press of buttons and the close control.
  Q_PROPERTY(int controlMs READ controlDuration CONSTANT)
  Q_PROPERTY(int buttonMs READ buttonDuration CONSTANT)
  Q_PROPERTY(int cardHoverMs READ cardHoverDuration CONSTANT)
  // Changes of a value such as the chosen duration.
  Q_PROPERTY(int valueMs READ valueDuration CONSTANT)

 public:
  explicit KelvoMotion(DesktopAppearance& appearance, QObject* parent = nullptr);
  static KelvoMotion& shared();
  static KelvoMotion* create(QQmlEngine*, QJSEngine*);

  bool reduceMotion() const;
  static QEasingCurve easeOut();
  static QEasingCurve easeInOut();
  static QVariantList easeOutCurve();
  static QVariantList easeInOutCurve();

  static constexpr int controlMs = 120;
  static constexpr int buttonMs = 130;
  static constexpr int cardHoverMs = 170;
  static constexpr int valueMs = 200;
  int controlDuration() const { return controlMs; }
  int buttonDuration() const { return buttonMs; }
  int cardHoverDuration() const { return cardHoverMs; }
  int valueDuration() const { return valueMs; }

 signals:
  void reduceMotionChanged();

 private:
  DesktopAppearance& appearance_;
};
