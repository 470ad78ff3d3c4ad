/*
 * Caches two desktop preferences and signals their changes; the shared instance is made on first
 * use and never deleted.
 */
#include "platform/DesktopAppearance.h"

#include "platform/linux/freedesktop/SettingsPortalAppearance.h"

#include <QDBusConnection>

DesktopAppearance::DesktopAppearance(QObject* parent) : QObject(parent) {}

DesktopAppearance& DesktopAppearance::shared() {
  static DesktopAppearance* instance = [] {
    auto* appearance = new DesktopAppearance;
    new SettingsPortalAppearance(*appearance, QDBusConnection::sessionBus(), appearance);
    return appearance;
  }();
  return *instance;
}

void DesktopAppearance::setAccentColor(const QColor& color) {
  // A repeated value emits nothing, and a new one is stored before the signal, so a handler
  // already reads the new colour.
  if (accent_ == color) return;
  accent_ = color;
  emit accentColorChanged();
}

void DesktopAppearance::setReduceMotion(bool reduce) {
  if (reduceMotion_ == reduce) return;
  reduceMotion_ = reduce;
  emit reduceMotionChanged();
}
