#include "ui/whatsnew/KelvoWhatsNewSwipeGestures.h"

#include <QWheelEvent>
#include <cmath>

KelvoWhatsNewSwipeGestures::Wheel KelvoWhatsNewSwipeGestures::from(const QWheelEvent& event) {
  return {event.phase(), QPointF(event.pixelDelta()), event.inverted()};
}

void KelvoWhatsNewSwipeGestures::handle(const Wheel& wheel) {
  const double dx = wheel.pixelDelta.x();
  const double dy = wheel.pixelDelta.y();
  const bool precise = !wheel.pixelDelta.isNull();
  const bool horizontal = precise && wheel.phase != Qt::ScrollMomentum && std::abs(dy) < std::abs(dx);
  // Qt's horizontal delta is positive when the view scrolls left; with natural
  // scrolling that is the way the fingers went, else the opposite.
  const double finger = wheel.inverted ? dx : -dx;

  switch (wheel.phase) {
    case Qt::ScrollBegin:
      quiet_.reset();
      open_ = true;
      pager_.swipe(Phase::began, horizontal ? finger : 0);
      return;
    case Qt::ScrollEnd:
      quiet_.reset();
      open_ = false;
      pager_.swipe(Phase::ended, 0);
      return;
    case Qt::ScrollUpdate:
      if (horizontal) pager_.swipe(Phase::changed, finger);
      return;
    case Qt::ScrollMomentum:
      return;
    case Qt::NoScrollPhase:
      break;
  }
  if (!precise) return;
  if (!open_) {
    open_ = true;
    pager_.swipe(Phase::began, horizontal ? finger : 0);
  } else if (horizontal) {
    pager_.swipe(Phase::changed, finger);
  }
  quiet_ = clock_.after(kQuietGap, [this] {
    open_ = false;
    pager_.swipe(Phase::ended, 0);
  });
}
