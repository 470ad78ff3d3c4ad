#include "ui/kit/KelvoMotion.h"

#include "platform/DesktopAppearance.h"

#include <QPointF>
#include <QQmlEngine>

#include <algorithm>
#include <cmath>
#include <numbers>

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

namespace KelvoSpring {
namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;
// How near its end a critically damped spring is after 1.2 times its response.
const double kSettled = std::exp(-kTwoPi * 1.2) * (1 + kTwoPi * 1.2);
// Qt's Bezier easing holds at most ten pieces (more corrupt its memory);
// ten follow the spring within a thousandth.
constexpr int kSegments = 10;

// Its speed at `seconds`, in distance per second.
double speed(double seconds, double response, double damping) {
  const double w = kTwoPi / response;
  if (damping >= 1) return w * w * seconds * std::exp(-w * seconds);
  const double root = std::sqrt(1 - damping * damping);
  return w / root * std::exp(-damping * w * seconds) * std::sin(w * root * seconds);
}

struct Point {
  double x, y;
};

// Cubic pieces through the spring's position at evenly spaced times, each
// leaving and reaching its ends with the spring's own speed.
QList<std::pair<Point, Point>> controls(double response, double damping, QList<Point>* ends) {
  const double length = durationMs(response, damping) / 1000.0;
  // The last piece takes it the last little way (within kSettled) to 1, so
  // the swing past the end stays as the spring has it.
  const auto y = [&](double p) { return position(p * length, response, damping); };
  const auto slope = [&](double p) { return length * speed(p * length, response, damping); };
  QList<std::pair<Point, Point>> pieces;
  for (int i = 0; i < kSegments; ++i) {
    const double p0 = double(i) / kSegments, p1 = double(i + 1) / kSegments, third = (p1 - p0) / 3;
    const double y1 = i + 1 == kSegments ? 1.0 : y(p1);
    pieces.append({{p0 + third, y(p0) + third * slope(p0)}, {p1 - third, y1 - third * slope(p1)}});
    ends->append({p1, y1});
  }
  return pieces;
}
}  // namespace

double position(double seconds, double response, double damping) {
  const double w = kTwoPi / response;
  if (damping >= 1) return 1 - std::exp(-w * seconds) * (1 + w * seconds);
  const double root = std::sqrt(1 - damping * damping);
  const double wd = w * root;
  return 1 - std::exp(-damping * w * seconds) * (std::cos(wd * seconds) + damping / root * std::sin(wd * seconds));
}

int durationMs(double response, double damping) {
  if (damping >= 1) return durationMs(response);
  // The last millisecond it is still farther than that from its end.
  int last = 0;
  for (int ms = 1; ms <= int(response * 10000); ++ms)
    if (std::abs(position(ms / 1000.0, response, damping) - 1) > kSettled) last = ms;
  return last;
}

QEasingCurve curve(double response, double damping) {
  QList<Point> ends;
  const auto pieces = controls(response, damping, &ends);
  QEasingCurve result(QEasingCurve::BezierSpline);
  for (qsizetype i = 0; i < pieces.size(); ++i)
    result.addCubicBezierSegment(QPointF(pieces[i].first.x, pieces[i].first.y),
                                 QPointF(pieces[i].second.x, pieces[i].second.y), QPointF(ends[i].x, ends[i].y));
  return result;
}

QVariantList bezierList(double response, double damping) {
  QList<Point> ends;
  const auto pieces = controls(response, damping, &ends);
  QVariantList list;
  for (qsizetype i = 0; i < pieces.size(); ++i)
    list << pieces[i].first.x << pieces[i].first.y << pieces[i].second.x << pieces[i].second.y << ends[i].x
         << ends[i].y;
  return list;
}
}  // namespace KelvoSpring
