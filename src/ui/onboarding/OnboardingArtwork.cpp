#include "ui/onboarding/OnboardingArtwork.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace KelvoOnboardingArtwork {
namespace {

// 2001-01-01 00:00:00 UTC in seconds since 1970.
constexpr double referenceEpoch = 978307200.0;

constexpr std::array<Keyframe, 12> horizontalGlances{{{0, 0},
                                                      {0.42, 0},
                                                      {0.58, -0.34},
                                                      {1.34, -0.34},
                                                      {1.52, 0.18},
                                                      {2.02, 0.18},
                                                      {2.2, 0},
                                                      {4.12, 0},
                                                      {4.25, 0.28},
                                                      {4.54, 0.28},
                                                      {4.7, 0},
                                                      {6.8, 0}}};
constexpr std::array<Keyframe, 12> verticalGlances{{{0, 0},
                                                    {0.42, 0},
                                                    {0.58, 0.05},
                                                    {1.34, 0.05},
                                                    {1.52, -0.04},
                                                    {2.02, -0.04},
                                                    {2.2, 0},
                                                    {4.12, 0},
                                                    {4.25, 0.03},
                                                    {4.54, 0.03},
                                                    {4.7, 0},
                                                    {6.8, 0}}};

// t modulo period, in [0, period) also for moments before the reference date.
double phase(double t, double period) {
  double p = std::fmod(t, period);
  return p < 0 ? p + period : p;
}

double shaped(double v, double exponent) {
  if (v == 0) return 0;
  return std::copysign(std::pow(std::abs(v), exponent), v);
}

}  // namespace

double referenceSeconds(qint64 msecsSinceEpoch) { return double(msecsSinceEpoch) / 1000.0 - referenceEpoch; }

double designScale(QSizeF view) { return std::max(0.0, std::min(view.width(), view.height())) / designSide; }

QPointF designToView(QPointF design, QSizeF view) {
  const double s = designScale(view);
  return {(view.width() - designSide * s) / 2 + design.x() * s, (view.height() - designSide * s) / 2 + design.y() * s};
}

double smoothKeyframe(std::span<const Keyframe> table, double p) {
  if (table.empty()) return 0;
  if (p <= table.front().time) return table.front().value;
  for (size_t i = 1; i < table.size(); ++i) {
    if (table[i].time < p) continue;
    const double span = table[i].time - table[i - 1].time;
    if (span <= 0) return table[i].value;
    const double u = std::clamp((p - table[i - 1].time) / span, 0.0, 1.0);
    return table[i - 1].value + (table[i].value - table[i - 1].value) * u * u * (3 - 2 * u);
  }
  return table.back().value;
}

std::span<const Keyframe> idleHorizontalGlances() { return horizontalGlances; }
std::span<const Keyframe> idleVerticalGlances() { return verticalGlances; }

LogoGaze gazeVector(const QRectF& frame, double t, const Pointer& pointer) {
  double x = 0;
  double y = 0;
  const bool followsPointer = pointer.location && (pointer.isActive || t - pointer.movedAt < 1.4);
  if (followsPointer) {
    // A frame with no size has no centre to aim from: look straight ahead.
    if (frame.width() > 0) x = (pointer.location->x() - frame.center().x()) / (frame.width() * 0.46);
    if (frame.height() > 0) y = (pointer.location->y() - frame.center().y()) / (frame.height() * 0.42);
  } else {
    const double p = phase(t, 6.8);
    x = 0.18 * std::sin(0.42 * t) + 0.12 * std::sin(0.16 * t + 1.8) + smoothKeyframe(horizontalGlances, p);
    y = 0.1 * std::sin(0.34 * t + 1.2) + 0.025 * std::sin(0.92 * t) + smoothKeyframe(verticalGlances, p);
  }
  const double gx = shaped(std::clamp(x, -1.0, 1.0), 0.72);
  const double gy = shaped(std::clamp(y, -1.0, 1.0), 0.78);

  const double w = std::max(1 - 0.28 * std::abs(gx) - 0.16 * std::abs(gy), 0.34);
  const double jx = 2.35 * w * (std::sin(13.1 * t) + 0.45 * std::sin(17.3 * t));
  const double jy = 1.55 * w * (std::sin(11.7 * t + 1.4) + 0.35 * std::sin(19.1 * t));

  const double c = 0.06 * gx;
  const double nearFactor = std::clamp(1 - c, 0.94, 1.06);
  const double farFactor = std::clamp(1 + c, 0.94, 1.06);

  LogoGaze gaze;
  gaze.leftEyeOffset = {jx + 58 * gx * nearFactor, 36 * gy + jy};
  gaze.rightEyeOffset = {0.9 * jx + 53 * gx * farFactor, 33 * gy + 0.92 * jy};
  gaze.tilt = 0.45 * gy + 2.1 * gx + 0.1 * w * std::sin(8.4 * t);
  return gaze;
}

double blinkAmount(double t) {
  const double p = phase(t, 4.8);
  if (p < 0.18) return std::sin(std::numbers::pi * std::clamp(p / 0.18, 0.0, 1.0));
  if (p > 3.14 && p < 3.32) return 0.72 * std::sin(std::numbers::pi * std::clamp((p - 3.14) / 0.18, 0.0, 1.0));
  return 0;
}

LogoPose logoPose(const QRectF& frame, double t, const Pointer& pointer) {
  const LogoGaze gaze = gazeVector(frame, t, pointer);
  const double openness = 1 - 0.94 * blinkAmount(t);
  LogoPose pose;
  pose.left = {QPointF(518, 639) + gaze.leftEyeOffset, 74, std::max(103 * openness, 5.0), gaze.tilt - 6};
  pose.right = {QPointF(739, 624) + gaze.rightEyeOffset, 68, std::max(96 * openness, 5.0), 0.88 * gaze.tilt - 7};
  return pose;
}

QPainterPath cloudPath(QSizeF view) {
  const auto p = [view](double x, double y) { return designToView({x, y}, view); };
  QPainterPath path;
  path.moveTo(p(304, 948));
  path.cubicTo(p(190, 948), p(108, 875), p(108, 686));
  path.cubicTo(p(108, 542), p(217, 414), p(348, 388));
  path.cubicTo(p(400, 296), p(492, 239), p(593, 239));
  path.cubicTo(p(698, 239), p(790, 298), p(835, 390));
  path.cubicTo(p(970, 414), p(1060, 476), p(1060, 684));
  path.cubicTo(p(1060, 853), p(966, 948), p(847, 948));
  path.lineTo(p(304, 948));
  path.closeSubpath();
  return path;
}

QRectF stackRect(QSizeF view) {
  const double side = std::max(0.0, std::min(view.width(), view.height()));
  const double scaled = side * stackScale;
  return {(view.width() - scaled) / 2, (view.height() - scaled) / 2 - 0.018 * side, scaled, scaled};
}

QSizeF eyeSize(const Eye& eye, double side) {
  const double s = side / designSide;
  return {2 * eye.rx * s, 2 * eye.ry * s};
}

double eyeStretch(double rotation) { return 1 + std::min(0.003 * std::abs(rotation), 0.02); }

double skyCornerRadius(double width) { return std::min(std::max(0.06 * width, 34.0), 52.0); }

double mascotSide(QSizeF card) {
  return std::min(0.555 * std::max(0.0, std::min(card.width(), card.height())), 294.0);
}

QPainterPath continuousRoundedRect(const QRectF& rect, double radius) {
  QPainterPath path;
  if (rect.isEmpty()) return path;
  // The corner curve reaches this many radii along each edge; a small
  // rectangle gets a smaller radius rather than overlapping corners.
  constexpr double reach = 1.52866483;
  const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2 / reach);
  if (r <= 0) {
    path.addRect(rect);
    return path;
  }
  // One corner: `corner` is its vertex, `in` the direction of the edge that
  // arrives there, `out` the direction of the edge that leaves it. Each
  // point is (back along `in`, forward along `out`) in radii.
  const auto addCorner = [&path, r](QPointF corner, QPointF in, QPointF out) {
    const auto at = [&](double back, double forward) { return corner - in * (back * r) + out * (forward * r); };
    path.lineTo(at(reach, 0));
    path.cubicTo(at(1.08849323, 0), at(0.86840689, 0), at(0.66993427, 0.06549600));
    path.lineTo(at(0.63149399, 0.07491100));
    path.cubicTo(at(0.37282392, 0.16905899), at(0.16906013, 0.37282401), at(0.07491100, 0.63149399));
    path.lineTo(at(0.06549600, 0.66993427));
    path.cubicTo(at(0, 0.86840689), at(0, 1.08849323), at(0, reach));
  };
  path.moveTo(rect.left() + reach * r, rect.top());
  addCorner(rect.topRight(), {1, 0}, {0, 1});
  addCorner(rect.bottomRight(), {0, 1}, {-1, 0});
  addCorner(rect.bottomLeft(), {-1, 0}, {0, -1});
  addCorner(rect.topLeft(), {0, -1}, {1, 0});
  path.closeSubpath();
  return path;
}

}  // namespace KelvoOnboardingArtwork
