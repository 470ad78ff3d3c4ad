#pragma once
// The size a shown Text is drawn at, in device-independent pixels, whether its
// font was given in pixels or in points, so half sizes can be checked exactly.
#include <QFont>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

namespace TextSizes {
inline double pixels(const QQuickItem* text) {
  const QFont font = text->property("font").value<QFont>();
  if (font.pixelSize() > 0) return font.pixelSize();
  const QScreen* screen = text->window() && text->window()->screen() ? text->window()->screen()
                                                                      : QGuiApplication::primaryScreen();
  return font.pointSizeF() * screen->logicalDotsPerInch() / 72;
}

// The first shown Text at or under `from` that reads `text`; with an empty
// `text`, the first shown Text.
inline QQuickItem* textItem(QQuickItem* from, const QString& text = {}) {
  if (!from || !from->isVisible()) return nullptr;
  if (from->inherits("QQuickText") && (text.isEmpty() || from->property("text").toString() == text)) return from;
  for (QQuickItem* child : from->childItems())
    if (QQuickItem* found = textItem(child, text)) return found;
  return nullptr;
}
}  // namespace TextSizes
