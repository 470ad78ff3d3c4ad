#pragma once
// Where the callout card goes beside a spotlighted control, and where the
// menu-bar callout panel goes beside the tray icon. Pure functions, y down.
#include <QRectF>
#include <QSizeF>

namespace TourCalloutLayout {

enum class Side { none, top, bottom, leading, trailing };

struct Placement {
  QRectF frame;
  Side side = Side::none;
  friend bool operator==(const Placement&, const Placement&) = default;
};

inline constexpr double gap = 14;
inline constexpr double margin = 12;

// Below the target when there is room, else above, right, left, else resting
// near the bottom of the bounds.
Placement place(const QRectF& target, const QSizeF& cardSize, const QRectF& bounds);

// The card's alignment inside its frame: the edge nearest the target.
enum class CardAlignment { top, bottom, center };
CardAlignment alignment(Side side);

// The menu-bar panel (card padded 28 left and right, 36 below): centred under
// the icon, the card kept 8 inside the area's sides, its top 8 below the icon.
// A tray at the bottom edge would push it off the screen: then it opens above
// the icon, the whole panel 8 above it. Without a screen the area
// is the icon itself.
QPointF menuBarPanelOrigin(const QRectF& icon, const QSizeF& panelSize, const QRectF& area);

inline constexpr double panelSidePadding = 28;
inline constexpr double panelBottomPadding = 36;
inline constexpr double panelCardWidth = 320;

}  // namespace TourCalloutLayout
