#include "ui/kit/KelvoMotion.h"

#include "platform/DesktopAppearance.h"

#include <QPointF>
#include <QQmlEngine>

namespace {
// The common ease-out and ease-in-out cubic curves.
constexpr QPointF easeOutPoints[] = {{0.0, 0.0}, {0.58, 1.0}};
constexpr QPointF easeInOutPoints[] = {{0.42, 0.0}, {0.58, 1.0}};

QEasingCurve bezier(const QPointF (&points)[2]) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(points[0], points[1], QPointF(1, 1));
  return curve;
}

QVariantList qmlCurve(const QPointF (&points)[2]) {
  return {points[0].x(), points[0].y(), points[1].x(), points[1].y(), 1.0, 1.0};
}
}  // namespace

KelvoMotion::KelvoMotion(DesktopAppearance& appearance, QObject* parent) : QObject(parent), appearance_(appearance) {
  connect(&appearance_, &DesktopAppearance::reduceMotionChanged, this, &KelvoMotion::reduceMotionChanged);
}

KelvoMotion& KelvoMotion::shared() {
  static KelvoMotion* instance = new KelvoMotion(DesktopAppearance::shared());
  return *instance;
}

KelvoMotion* KelvoMotion::create(QQmlEngine*, QJSEngine*) {
  KelvoMotion* instance = &shared();
  QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
  return instance;
}

bool KelvoMotion::reduceMotion() const { return appearance_.reduceMotion(); }
QEasingCurve KelvoMotion::easeOut() { return bezier(easeOutPoints); }
QEasingCurve KelvoMotion::easeInOut() { return bezier(easeInOutPoints); }
QVariantList KelvoMotion::easeOutCurve() { return qmlCurve(easeOutPoints); }
QVariantList KelvoMotion::easeInOutCurve() { return qmlCurve(easeInOutPoints); }
