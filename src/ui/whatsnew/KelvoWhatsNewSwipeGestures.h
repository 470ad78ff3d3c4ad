#pragma once
// Turns two-finger scrolls into the pager's swipe phases. Where the platform
// gives scroll phases (Wayland, macOS-style input) they mark the gesture;
// X11 gives none, so a gesture there is a run of precise (pixel) wheel
// events that ends after a short quiet gap on the Clock. Momentum, wheel
// notches and mostly vertical scrolls never move a page.
#include <QPointF>
#include <Qt>

#include "platform/Clock.h"
#include "ui/whatsnew/KelvoWhatsNewPager.h"

class QWheelEvent;

class KelvoWhatsNewSwipeGestures {
 public:
  // Seconds without a scroll event that end a gesture given without phases.
  static constexpr double kQuietGap = 0.25;

  struct Wheel {
    Qt::ScrollPhase phase = Qt::NoScrollPhase;
    QPointF pixelDelta;  // empty for a wheel that only gives notches
    bool inverted = false;  // natural scrolling: the content follows the fingers
  };

  KelvoWhatsNewSwipeGestures(KelvoWhatsNewPager& pager, Clock& clock) : pager_(pager), clock_(clock) {}

  static Wheel from(const QWheelEvent& event);
  void handle(const Wheel& wheel);

 private:
  using Phase = KelvoWhatsNewPager::SwipePhase;
  KelvoWhatsNewPager& pager_;
  Clock& clock_;
  bool open_ = false;
  Timer quiet_;
};
