#pragma once
// The name and icon the statistics screen shows for an application, looked up
// at display time: the running application's name, then the name its desktop
// entry gives, then the entry's file name, and finally a name made from the id.
// The lookups are closures so tests can answer them; live() asks the desktop.
// Main thread only.
#include <QPixmap>
#include <QString>
#include <functional>
#include <optional>

struct AppIdentity {
  // The localised name of the first running application with this id.
  std::function<std::optional<QString>(const QString& bundleID)> runningName;
  // Where the application with this id is installed (its desktop entry).
  std::function<std::optional<QString>(const QString& bundleID)> applicationPath;
  // The name the application at that place gives itself.
  std::function<std::optional<QString>(const QString& path)> bundleName;
  // The application's icon; a null pixmap when it has none.
  std::function<QPixmap(const QString& bundleID)> iconLookup;

  // The workspace's running applications, the desktop-entry database and the
  // process-wide application-icon cache.
  static AppIdentity live();

  // Never empty unless the id is.
  QString displayName(const QString& bundleID) const;
  QPixmap icon(const QString& bundleID) const;

  // The last dot-separated piece of the id, dashes as spaces, each word capitalised.
  static QString nameFromBundleID(const QString& bundleID);
};
