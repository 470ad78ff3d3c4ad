/*
 * Paints a 32 by 32 square coloured from the name's hash; an empty name gives a null icon.
 */
#include "platform/fake/FakeInstalledAppsSource.h"

#include <QPixmap>

QIcon FakeInstalledAppsSource::icon(const QString& iconName) const {
  if (iconName.isEmpty()) return {};
  QPixmap pixmap(32, 32);
  pixmap.fill(QColor::fromRgb(uint(qHash(iconName)) | 0xff000000u));
  return QIcon(pixmap);
}
