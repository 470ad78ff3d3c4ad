#include "TourCalloutLayout.h"

#include <algorithm>

namespace TourCalloutLayout {

Placement place(const QRectF& t, const QSizeF& card, const QRectF& b) {
  const double w = card.width(), h = card.height();
  // Left and top margins win when the bounds are too small for both.
  const double cx = std::max(b.left() + margin, std::min(t.center().x() - w / 2, b.right() - margin - w));
  const double cy = std::max(b.top() + margin, std::min(t.center().y() - h / 2, b.bottom() - margin - h));
  if (t.bottom() + gap + h + margin <= b.bottom()) return {QRectF(QPointF(cx, t.bottom() + gap), card), Side::bottom};
  if (b.top() <= t.top() - gap - h - margin) return {QRectF(QPointF(cx, t.top() - gap - h), card), Side::top};
  if (t.right() + gap + w + margin <= b.right()) return {QRectF(QPointF(t.right() + gap, cy), card), Side::trailing};
  if (b.left() <= t.left() - gap - w - margin) return {QRectF(QPointF(t.left() - gap - w, cy), card), Side::leading};
  return {QRectF(QPointF(cx, std::max(b.top() + margin, b.bottom() - margin - h)), card), Side::none};
}

CardAlignment alignment(Side side) {
  switch (side) {
    case Side::top: return CardAlignment::bottom;
    case Side::bottom: return CardAlignment::top;
    case Side::leading:
    case Side::trailing: return CardAlignment::center;
    case Side::none: break;
  }
  return CardAlignment::bottom;
}

QPointF menuBarPanelOrigin(const QRectF& icon, const QSizeF& panel, const QRectF& area) {
  const double padded = panelCardWidth + 2 * panelSidePadding;
  const double x = std::max(area.left() + 8 - panelSidePadding,
                            std::min(area.right() - 8 - padded + panelSidePadding, icon.center().x() - padded / 2));
  const double below = icon.bottom() + 8;
  if (below + panel.height() - panelBottomPadding <= area.bottom()) return {x, below};
  // Above: the whole panel ends 8 above the icon, so nothing of it covers the icon.
  return {x, icon.top() - 8 - panel.height()};
}

}  // namespace TourCalloutLayout
