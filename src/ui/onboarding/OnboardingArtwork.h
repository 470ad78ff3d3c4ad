#pragma once
// The onboarding mascot and its sky card as numbers: the cloud outline, where
// the eyes look and how far they are shut at a moment, and the card's layout.
// Each is a pure function of its inputs; the painted items and the QML only
// draw what these return. Artwork coordinates are units of a 1168-unit square.
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <span>

namespace KelvoOnboardingArtwork {

inline constexpr double designSide = 1168;

// Seconds since 2001-01-01 00:00 UTC: the mascots' one absolute clock, so
// every mascot on screen moves in step.
double referenceSeconds(qint64 msecsSinceEpoch);

// Scale and origin of the centred design square inside a view.
double designScale(QSizeF view);
QPointF designToView(QPointF design, QSizeF view);

struct Keyframe {
  double time;
  double value;
};
// Smoothstep between the two entries around p; the first value before the
// table, the last one after it, 0 for an empty table.
double smoothKeyframe(std::span<const Keyframe> table, double p);
// The idle glance pattern over its 6.8 s cycle, in gaze units (y downwards).
std::span<const Keyframe> idleHorizontalGlances();
std::span<const Keyframe> idleVerticalGlances();

// What the onboarding window knows of the pointer. `location` is in the same
// space as the logo's frame; `movedAt` is in referenceSeconds.
struct Pointer {
  std::optional<QPointF> location;
  bool isActive = false;
  double movedAt = 0;
};

struct LogoGaze {
  QPointF leftEyeOffset;
  QPointF rightEyeOffset;
  double tilt = 0;
};
// `frame` is the logo view's own frame in the pointer's space, t the moment.
LogoGaze gazeVector(const QRectF& frame, double t, const Pointer& pointer);
// 0 open .. 1 shut: a full blink at the start of every 4.8 s, a partial one at 3.14 s.
double blinkAmount(double t);

struct Eye {
  QPointF center;  // design units
  double rx = 0;
  double ry = 0;
  double rotation = 0;  // degrees
};
struct LogoPose {
  Eye left;
  Eye right;
};
LogoPose logoPose(const QRectF& frame, double t, const Pointer& pointer);

// The cloud's outline for a view of this size, in its own coordinates.
QPainterPath cloudPath(QSizeF view);

// The drawing stack is this much larger than the logo's square and sits
// slightly above its centre: the square it occupies, in the view's coordinates.
inline constexpr double stackScale = 1.24;
QRectF stackRect(QSizeF view);

// An eye drawn for a stack of side `side`: the ellipse's size in pixels and
// its horizontal stretch, which grows with the rotation.
QSizeF eyeSize(const Eye& eye, double side);
double eyeStretch(double rotation);

// The sky card: its corner radius follows the width, the mascot the shorter side.
double skyCornerRadius(double width);
double mascotSide(QSizeF card);
// A rounded rectangle whose corners ease into the straight edges.
QPainterPath continuousRoundedRect(const QRectF& rect, double radius);

}  // namespace KelvoOnboardingArtwork
