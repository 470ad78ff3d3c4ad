#pragma once
// What the screen tests share: a grab of a window (kept in KELVO_GRAB_DIR for
// looking at), where to click on an item, and whether an area drew anything.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

namespace ScreenGrabs {

// Saved as <KELVO_GRAB_DIR>/<name>-<platform>.png when the folder is set.
inline QImage grab(QQuickWindow& window, const QString& name) {
  QImage image = window.grabWindow();
  // The software scene graph's grab leaves its ratio at 1 at any scale.
  image.setDevicePixelRatio(window.effectiveDevicePixelRatio());
  if (const QString dir = qEnvironmentVariable("KELVO_GRAB_DIR"); !dir.isEmpty()) {
    QDir().mkpath(dir);
    image.save(QStringLiteral("%1/%2-%3.png").arg(dir, name, QGuiApplication::platformName()));
  }
  return image;
}

inline QRectF sceneRect(const QQuickItem* target) {
  return target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
}

inline QPoint centreOf(const QQuickItem* target) { return sceneRect(target).center().toPoint(); }

// Distinct colours inside a rectangle of the scene: a blank area has one.
inline int coloursIn(const QImage& image, const QRect& rect) {
  const qreal dpr = image.devicePixelRatio();
  QSet<QRgb> colours;
  for (int y = rect.top(); y < rect.bottom(); y += 2)
    for (int x = rect.left(); x < rect.right(); x += 2) colours.insert(image.pixel(QPoint(x, y) * dpr));
  return int(colours.size());
}

inline int coloursIn(const QImage& image, const QQuickItem* target) {
  return coloursIn(image, sceneRect(target).toRect());
}

}  // namespace ScreenGrabs
