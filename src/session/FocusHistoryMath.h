#pragma once
// Whole-second arithmetic of the focus history: totals saturate instead of
// wrapping, so a damaged huge total can never turn negative.
#include <QtGlobal>
#include <limits>

namespace FocusHistoryMath {

inline qint64 addSeconds(qint64 a, qint64 b) {
  qint64 sum = 0;
  if (__builtin_add_overflow(a, b, &sum))
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
  return sum;
}

}  // namespace FocusHistoryMath
