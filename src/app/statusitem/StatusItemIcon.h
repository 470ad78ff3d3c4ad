#pragma once
// The status item's two images, drawn in code: the plain glyph, and the glyph
// with a pause badge while a session is paused. Desktop trays do not tint
// template images and rarely say their panel's colour, so the glyph carries
// its own contrast: a body in the caller's colour within a rim of the opposite tone.
#include <QColor>
#include <QImage>
#include <QString>

enum class StatusItemIcon { standard, paused };

namespace StatusItemIcons {
inline constexpr int kWidth = 38;
inline constexpr int kHeight = 20;

// The image at the given device pixel ratio; transparent where the glyph is not.
QImage makeImage(StatusItemIcon icon, const QColor& color, qreal devicePixelRatio = 1);
// "Kelvo", or "Kelvo, paused".
QString accessibilityDescription(StatusItemIcon icon);
// The glyph colour for a dark or a light panel.
QColor glyphColor(bool darkPanel);
// The rim drawn around a glyph of that colour: the opposite tone, so the glyph
// stands out on a panel of either tone.
QColor haloColor(const QColor& glyph);
}  // namespace StatusItemIcons
