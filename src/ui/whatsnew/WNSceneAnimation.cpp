#include "ui/whatsnew/WNSceneAnimation.h"

#include "ui/kit/KelvoMotion.h"

int WNSceneAnimation::easingType() const {
  switch (kind) {
    case Kind::none: return QEasingCurve::Linear;
    case Kind::easeOut:
    case Kind::easeInOut: return QEasingCurve::BezierSpline;
    case Kind::spring: return QEasingCurve::OutBack;
  }
  return QEasingCurve::Linear;
}

QVariantList WNSceneAnimation::bezierCurve() const {
  return kind == Kind::easeInOut ? KelvoMotion::easeInOutCurve() : KelvoMotion::easeOutCurve();
}
