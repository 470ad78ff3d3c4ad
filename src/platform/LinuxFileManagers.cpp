#include "platform/LinuxFileManagers.h"

const QSet<QString>& LinuxFileManagers::desktopDrawingBundleIDs() {
  static const QSet<QString> ids{
      QStringLiteral("org.gnome.Nautilus.desktop"), QStringLiteral("nautilus.desktop"),
      QStringLiteral("org.kde.dolphin.desktop"),    QStringLiteral("thunar.desktop"),
      QStringLiteral("nemo.desktop"),               QStringLiteral("caja.desktop"),
      QStringLiteral("pcmanfm.desktop"),            QStringLiteral("pcmanfm-qt.desktop"),
  };
  return ids;
}
