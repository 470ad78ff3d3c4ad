#pragma once
// A test that runs with the desktop's reduce motion off and on: its rows, and
// the setting held for one row.
#include "platform/DesktopAppearance.h"

#include <QTest>

namespace ReduceMotion {

// The rows "motion" and "reduce motion", with the bool column "reduceMotion".
inline void addRows() {
  QTest::addColumn<bool>("reduceMotion");
  QTest::newRow("motion") << false;
  QTest::newRow("reduce motion") << true;
}

// Sets reduce motion while it lives; off again after.
class Held {
 public:
  explicit Held(bool on) { DesktopAppearance::shared().setReduceMotion(on); }
  ~Held() { DesktopAppearance::shared().setReduceMotion(false); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

}  // namespace ReduceMotion
