#pragma once
// Which ordinary applications run now, and which running application has a
// given id. Nothing is kept between calls: each reads the workspace anew.
#include <QIcon>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class Workspace;

struct RunningApp {
  QString bundleID;
  QString name;
  std::optional<QIcon> icon;
  qint32 processID = 0;
  bool isSystemApp = false;

  // Icons compare as objects: both absent, or the same image.
  friend bool operator==(const RunningApp& a, const RunningApp& b) {
    const bool sameIcon = a.icon.has_value() == b.icon.has_value() &&
                          (!a.icon || a.icon->cacheKey() == b.icon->cacheKey());
    return a.bundleID == b.bundleID && a.name == b.name && sameIcon && a.processID == b.processID &&
           a.isSystemApp == b.isSystemApp;
  }
};

class RunningAppsManager {
 public:
  struct Dependencies {
    Workspace& workspace;
    // The installed-applications catalogue's system applications now; never scans.
    std::function<QSet<QString>()> systemAppBundleIDs;
    // The application's icon, if the desktop has one for it.
    std::function<std::optional<QIcon>(const QString& bundleID)> icon;
  };

  explicit RunningAppsManager(Dependencies dependencies);
  // On the live workspace and catalogue.
  static Dependencies live();

  QList<RunningApp> fetchRunningRegularApps(qint32 excludingProcessID) const;
  std::optional<RunningApp> runningApp(const QString& bundleID) const;

 private:
  Dependencies d_;
};
