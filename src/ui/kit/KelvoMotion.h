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

namespace KelvoSpring {
// A spring drawn as an ease-out: it settles in about 1.2 times its response.
// Critically damped it is an OutCubic of that length; below that an OutBack.
constexpr int durationMs(double responseSeconds) { return int(responseSeconds * 1200.0 + 0.5); }
}  // namespace KelvoSpring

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
  // Entering and leaving edit mode, and its reduced-motion ease-out.
  Q_PROPERTY(int editModeMs READ editModeDuration CONSTANT)
  Q_PROPERTY(int editModeReducedMs READ editModeReducedDuration CONSTANT)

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

  // The length of a spring of this response (KelvoSpring).
  Q_INVOKABLE int spring(double responseSeconds) const { return KelvoSpring::durationMs(responseSeconds); }
  static constexpr int editModeMs = KelvoSpring::durationMs(0.38);
  static constexpr int editModeReducedMs = 150;
  int editModeDuration() const { return editModeMs; }
  int editModeReducedDuration() const { return editModeReducedMs; }

 signals:
  void reduceMotionChanged();

 private:
  DesktopAppearance& appearance_;
};
