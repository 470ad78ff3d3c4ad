#pragma once
// The status item's two images, drawn in code: the plain glyph, and the glyph
// with a pause badge while a session is paused. Desktop trays do not tint
// template images, so the caller picks the colour that suits its panel.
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
}  // namespace StatusItemIcons
