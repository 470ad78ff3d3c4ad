#include "app/shell/RunningAppsManager.h"

#include "enforcement/InstalledAppsCatalog.h"
#include "platform/Workspace.h"

#include <algorithm>

RunningAppsManager::RunningAppsManager(Dependencies dependencies) : d_(std::move(dependencies)) {}

RunningAppsManager::Dependencies RunningAppsManager::live() {
  return {Workspace::shared(), [] { return InstalledAppsCatalog::shared().currentSystemAppBundleIDs(); },
          [](const QString& bundleID) -> std::optional<QIcon> {
            for (const InstalledApp& app : InstalledAppsCatalog::shared().apps())
              if (app.bundleID == bundleID && !app.icon.isNull()) return app.icon;
            return std::nullopt;
          }};
}

namespace {
std::optional<RunningApp> record(const RunningApplication& app, const QSet<QString>& systemIDs,
                                 const std::function<std::optional<QIcon>(const QString&)>& icon) {
  if (!app.bundleIdentifier || !app.localizedName) return std::nullopt;
  return RunningApp{*app.bundleIdentifier, *app.localizedName, icon ? icon(*app.bundleIdentifier) : std::nullopt,
                    app.processIdentifier, systemIDs.contains(*app.bundleIdentifier)};
}
}  // namespace

QList<RunningApp> RunningAppsManager::fetchRunningRegularApps(qint32 excludingProcessID) const {
  const QSet<QString> systemIDs = d_.systemAppBundleIDs ? d_.systemAppBundleIDs() : QSet<QString>{};
  QList<RunningApp> out;
  for (const RunningApplication& app : d_.workspace.runningApplications()) {
    if (!app.isRegular() || app.processIdentifier == excludingProcessID) continue;
    if (auto r = record(app, systemIDs, d_.icon)) out.append(std::move(*r));
  }
  std::stable_sort(out.begin(), out.end(), [](const RunningApp& a, const RunningApp& b) {
    return QString::localeAwareCompare(a.name.toCaseFolded(), b.name.toCaseFolded()) < 0;
  });
  return out;
}

std::optional<RunningApp> RunningAppsManager::runningApp(const QString& bundleID) const {
  const QSet<QString> systemIDs = d_.systemAppBundleIDs ? d_.systemAppBundleIDs() : QSet<QString>{};
  for (const RunningApplication& app : d_.workspace.runningApplications()) {
    if (app.bundleIdentifier != bundleID) continue;
    // The first instance decides, even when a later one would have a name.
    return record(app, systemIDs, d_.icon);
  }
  return std::nullopt;
}
