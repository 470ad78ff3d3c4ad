#pragma once
// How long a change of a view takes and along which curve: the value read at
// every millisecond of animation time that the test drives, compared with a
// curve over a length. A change that jumps, a wrong length and a wrong curve
// (an ease-out for an ease-in-out, say) each read differently.
//
//   AnimationClock clock;
//   button->setProperty("isOn", true);                  // starts the change
//   const auto path = AnimationTiming::follow(clock, [&] { return fill->opacity(); });
//   QVERIFY2(AnimationTiming::differences(path, 200, KelvoMotion::easeInOut()).isEmpty(), ...);
#include "support/AnimationClock.h"

#include <QEasingCurve>
#include <QList>
#include <QString>
#include <cmath>
#include <functional>

namespace AnimationTiming {

// The value now and after each millisecond of animation time, until it has
// kept still for `settledMs` or `limitMs` have passed.
inline QList<double> follow(AnimationClock& clock, const std::function<double()>& value, int limitMs = 1000,
                            int settledMs = 100) {
  QList<double> path{value()};
  int still = 0;
  for (int ms = 0; ms < limitMs && still < settledMs; ++ms) {
    clock.advance(1);
    path << value();
    still = path.last() == path[path.size() - 2] ? still + 1 : 0;
  }
  return path;
}

// Empty when the path goes from its first to its last value along `curve`
// over `durationMs` (from the frame it starts on, within 2 ms), else how it went.
inline QString differences(const QList<double>& path, int durationMs, const QEasingCurve& curve,
                           double tolerance = 0.02) {
  if (path.size() < 2 || path.first() == path.last()) return QStringLiteral("nothing moved after the change: it jumped, or never changed");
  const double from = path.first(), to = path.last();
  qsizetype start = 0;  // the last millisecond at its first value
  while (start + 1 < path.size() && path[start + 1] == from) ++start;
  qsizetype end = path.size() - 1;  // the first millisecond at its last value
  while (end > 0 && path[end - 1] == to) --end;
  if (end - start <= 1) return QStringLiteral("it jumped");
  // A slow start may keep its first value for a few milliseconds: the start
  // is the one, up to a frame earlier, that the curve fits best.
  const auto worstOff = [&](qsizetype from0, qsizetype* at) {
    double worst = 0;
    for (qsizetype t = from0; t <= end; ++t) {
      const double progress = (path[t] - from) / (to - from);
      const double expected = curve.valueForProgress(std::min(1.0, double(t - from0) / durationMs));
      if (std::abs(progress - expected) > worst) {
        worst = std::abs(progress - expected);
        if (at) *at = t - from0;
      }
    }
    return worst;
  };
  // A colour's channel moves in steps: a curve is read within a step, and
  // its last step may come before the end.
  double step = 1;
  for (qsizetype t = 1; t < path.size(); ++t)
    if (path[t] != path[t - 1]) step = std::min(step, std::abs(path[t] - path[t - 1]) / std::abs(to - from));
  tolerance += step;
  qsizetype best = start;
  for (qsizetype s = std::max<qsizetype>(0, start - AnimationClock::kFrameMs); s <= start; ++s)
    if (worstOff(s, nullptr) < worstOff(best, nullptr)) best = s;
  const qsizetype took = end - best;
  int lastStepAt = durationMs;  // where the curve comes within a step of its end
  while (lastStepAt > 0 && curve.valueForProgress(double(lastStepAt - 1) / durationMs) >= 1 - step) --lastStepAt;
  if (took > durationMs + 3 || took < lastStepAt - 3) return QStringLiteral("it took %1 ms").arg(took);
  qsizetype worstAt = 0;
  const double worst = worstOff(best, &worstAt);
  if (worst > tolerance)
    return QStringLiteral("%1 ms in it was %2 off the curve").arg(worstAt).arg(worst);
  return {};
}

}  // namespace AnimationTiming
