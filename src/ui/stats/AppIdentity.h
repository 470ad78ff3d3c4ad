#pragma once
// The name and icon the statistics screen shows for an application, looked up
// at display time: the running application's name, then the name its desktop
// entry gives, then the entry's file name, and finally a name made from the id;
// the icon of its desktop entry, else the one the running application shows.
// The lookups are closures so tests can answer them; live() asks the desktop.
// A remembering identity keeps what it found per id, shared by its copies,
// until forget(). Main thread only.
#include <QHash>
#include <QPixmap>
#include <QString>
#include <functional>
#include <memory>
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
  // When that has none: the icon the first running application with this id
  // shows for itself; a null pixmap when it shows none or none runs.
  std::function<QPixmap(const QString& bundleID)> runningIcon;

  // The workspace's running applications (names and icons), the desktop-entry
  // database and the process-wide application-icon cache.
  static AppIdentity live();

  // Never empty unless the id is.
  QString displayName(const QString& bundleID) const;
  QPixmap icon(const QString& bundleID) const;

  // A copy that looks each id's name and icon up once, until forget().
  AppIdentity remembering() const;
  // Drops what was found (the applications changed); nothing for one that does not remember.
  void forget() const;
  void forget(const QString& bundleID) const;

  // The last dot-separated piece of the id without its ".desktop" ending (the
  // piece before a last "desktop"; a Snap entry's application part), dashes as
  // spaces, each word capitalised.
  static QString nameFromBundleID(const QString& bundleID);

 private:
  struct Found {
    std::optional<QString> displayName;
    std::optional<QPixmap> icon;
  };
  QString lookUpDisplayName(const QString& bundleID) const;
  QPixmap lookUpIcon(const QString& bundleID) const;

  std::shared_ptr<QHash<QString, Found>> found_;
};
