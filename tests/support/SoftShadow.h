#pragma once
// A soft shadow as a screen draws it: the blurred picture of a shape's
// outline (KelvoDropShadow), black at a strength, blurred by a radius and
// moved by an offset, cast by the shape it lies under.
#include <QColor>
#include <QPointF>
#include <QQuickItem>
#include <QString>

namespace SoftShadow {

struct Look {
  double strength;  // black at this opacity
  double blur;
  QPointF offset;
};

// Empty when `shadow` is that shadow of `shape`, else what differs.
inline QString differences(QQuickItem* shadow, QQuickItem* shape, const Look& look) {
  if (!shadow) return QStringLiteral("no shadow");
  if (!shape) return QStringLiteral("no shape");
  QStringList out;
  if (!shadow->inherits("KelvoDropShadow"))
    out << QStringLiteral("drawn by %1, not blurred").arg(QString::fromLatin1(shadow->metaObject()->className()));
  const QColor colour = shadow->property("color").value<QColor>();
  if (colour.red() != 0 || colour.green() != 0 || colour.blue() != 0 || qAbs(colour.alphaF() - look.strength) > 0.002)
    out << QStringLiteral("colour %1").arg(colour.name(QColor::HexArgb));
  if (shadow->opacity() != 1.0) out << QStringLiteral("opacity %1").arg(shadow->opacity());
  if (shadow->property("radius").toDouble() != look.blur)
    out << QStringLiteral("blur %1").arg(shadow->property("radius").toDouble());
  const QPointF offset(shadow->property("horizontalOffset").toDouble(), shadow->property("verticalOffset").toDouble());
  if (offset != look.offset) out << QStringLiteral("offset %1,%2").arg(offset.x()).arg(offset.y());
  const QRectF cast = shadow->mapRectToScene(shadow->boundingRect());
  const QRectF by = shape->mapRectToScene(shape->boundingRect());
  if (cast != by)
    out << QStringLiteral("over %1,%2 %3x%4, the shape at %5,%6 %7x%8")
               .arg(cast.x()).arg(cast.y()).arg(cast.width()).arg(cast.height())
               .arg(by.x()).arg(by.y()).arg(by.width()).arg(by.height());
  const double corner = shadow->property("cornerRadius").toDouble();
  if (corner != shape->property("radius").toDouble()) out << QStringLiteral("corner %1").arg(corner);
  if (!shadow->isVisible()) out << QStringLiteral("hidden");
  return out.join(QStringLiteral("; "));
}

}  // namespace SoftShadow
