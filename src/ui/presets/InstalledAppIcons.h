#pragma once
// What a model whose rows show installed applications gives the icon item
// that draws them (`KelvoInstalledAppIconImage`): the catalogue's icon for an
// application, and word when the icons may have changed.
#include <QIcon>
#include <QObject>
#include <QString>
#include <functional>

class InstalledAppIcons {
 public:
  virtual ~InstalledAppIcons() = default;
  virtual QIcon installedAppIcon(const QString& bundleID) const = 0;
  // Calls `changed` in `receiver`'s lifetime whenever the icons may have changed.
  virtual QMetaObject::Connection onInstalledAppIconsChanged(QObject* receiver, std::function<void()> changed) = 0;
};
