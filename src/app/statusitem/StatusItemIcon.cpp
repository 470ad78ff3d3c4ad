#include "app/statusitem/StatusItemIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {
// Width of the glyph's rim, in image points (half of it lies outside the body).
constexpr qreal kRimWidth = 3;
// The glyph's design box, in design units with y pointing up.
constexpr qreal kBoxX = 1, kBoxY = 2.4, kBoxWidth = 26, kBoxHeight = 15.7;

QPainterPath body() {
  QPainterPath p;
  p.moveTo(5, 2.4);
  p.lineTo(21, 2.4);
  p.cubicTo(24.7, 2.4, 27, 4.9, 27, 8.2);
  p.cubicTo(27, 11.4, 25.2, 13.6, 22, 14.2);
  p.cubicTo(20.4, 16.6, 17.8, 18.1, 14.2, 18.1);
  p.cubicTo(10.6, 18.1, 8, 16.5, 6.7, 14);
  p.cubicTo(3.2, 13.4, 1, 11.2, 1, 8.4);
  p.cubicTo(1, 5.2, 2.5, 2.4, 5, 2.4);
  p.closeSubpath();
  return p;
}
}  // namespace

namespace StatusItemIcons {

QImage makeImage(StatusItemIcon icon, const QColor& color, qreal devicePixelRatio) {
  const qreal ratio = std::max<qreal>(devicePixelRatio, 1);
  QImage image(qRound(kWidth * ratio), qRound(kHeight * ratio), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);

  QPainter painter(&image);
  if (!painter.isActive()) return image;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // Design units point up; the image's y points down.
  const qreal scale = std::min(20.0 / kBoxWidth, 14.0 / kBoxHeight);
  const qreal left = (kWidth - kBoxWidth * scale) / 2;
  const qreal bottom = (kHeight - kBoxHeight * scale) / 2;
  painter.translate(0, kHeight);
  painter.scale(1, -1);
  painter.translate(left, bottom);
  painter.scale(scale, scale);
  painter.translate(-kBoxX, -kBoxY);

  // A rim in the opposite tone first: the desktop's panel may be light or dark
  // whatever the apps' preference, and the rim keeps the glyph legible on both.
  const QColor rim = haloColor(color);
  painter.setPen(QPen(rim, kRimWidth / scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(rim);
  painter.drawPath(body());
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawPath(body());
  painter.setCompositionMode(QPainter::CompositionMode_Clear);
  painter.drawEllipse(QRectF(10.8, 6.5, 2.45, 5.0));
  painter.drawEllipse(QRectF(16.3, 6.8, 2.35, 4.7));
  if (icon == StatusItemIcon::paused) {
    painter.drawEllipse(QRectF(18.6, -2.8, 14.8, 14.8));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(QPen(rim, kRimWidth / scale));
    painter.setBrush(color);
    painter.drawEllipse(QRectF(20.1, -1.3, 11.8, 11.8));
    painter.setPen(Qt::NoPen);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.drawRoundedRect(QRectF(23.8, 1.7, 2, 5.8), 0.5, 0.5);
    painter.drawRoundedRect(QRectF(26.2, 1.7, 2, 5.8), 0.5, 0.5);
  }
  painter.end();
  return image;
}

QString accessibilityDescription(StatusItemIcon icon) {
  return icon == StatusItemIcon::paused ? QStringLiteral("Kelvo, paused") : QStringLiteral("Kelvo");
}

QColor haloColor(const QColor& glyph) {
  return glyph.lightness() >= 128 ? QColor(0x1f, 0x1f, 0x24) : QColor(0xf2, 0xf2, 0xf2);
}

QColor glyphColor(bool darkPanel) { return darkPanel ? QColor(0xf2, 0xf2, 0xf2) : QColor(0x1f, 0x1f, 0x24); }

}  // namespace StatusItemIcons
