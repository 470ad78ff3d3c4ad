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
// A spring of a response (the period of its undamped swing, in seconds) and a
// damping fraction. Critically damped it settles in 1.2 times its response and
// is drawn as an OutCubic of that length.
constexpr int durationMs(double responseSeconds) { return int(responseSeconds * 1200.0 + 0.5); }
// Below critical damping it swings past its end and back: the distance covered
// at `seconds` (0 to 1 and beyond), from rest, as a damped spring moves.
double position(double seconds, double responseSeconds, double damping);
// How long it takes to come, and stay, as near its end as a critically damped
// spring is after 1.2 times its response (so damping 1 gives durationMs above).
int durationMs(double responseSeconds, double damping);
// That motion over that length as an easing curve, for any animation.
QEasingCurve curve(double responseSeconds, double damping);
// The same as QML's `easing.bezierCurve` list (with `easing.type: Easing.Bezier`).
QVariantList bezierList(double responseSeconds, double damping);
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
  Q_PROPERTY(QVariantList editModeCurve READ editModeCurve CONSTANT)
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

  // The length of a spring of this response (KelvoSpring), and of one damped
  // below 1, which plays along springCurve().
  Q_INVOKABLE int spring(double responseSeconds) const { return KelvoSpring::durationMs(responseSeconds); }
  Q_INVOKABLE int spring(double responseSeconds, double damping) const {
    return KelvoSpring::durationMs(responseSeconds, damping);
  }
  Q_INVOKABLE QVariantList springCurve(double responseSeconds, double damping) const {
    return KelvoSpring::bezierList(responseSeconds, damping);
  }
  // Edit mode's spring: response 0.38 s, damping 0.88.
  static constexpr double editModeResponse = 0.38;
  static constexpr double editModeDamping = 0.88;
  static constexpr int editModeReducedMs = 150;
  int editModeDuration() const { return KelvoSpring::durationMs(editModeResponse, editModeDamping); }
  int editModeReducedDuration() const { return editModeReducedMs; }
  QVariantList editModeCurve() const { return KelvoSpring::bezierList(editModeResponse, editModeDamping); }

 signals:
  void reduceMotionChanged();

 private:
  DesktopAppearance& appearance_;
};
