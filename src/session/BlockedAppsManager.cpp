#include "session/BlockedAppsManager.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <algorithm>

BlockedAppsManager::BlockedAppsManager(UserDefaults& defaults, NotificationCenter& center)
    : defaults_(defaults), center_(center) {}

BlockedAppsManager& BlockedAppsManager::shared() {
  static BlockedAppsManager manager(UserDefaults::standard(), NotificationCenter::defaultCenter());
  return manager;
}

QSet<QString> BlockedAppsManager::normalized(const QSet<QString>& ids) {
  QSet<QString> out;
  for (const auto& id : ids) {
    const QString trimmed = id.trimmed();
    if (!trimmed.isEmpty()) out.insert(trimmed);
  }
  return out;
}

QSet<QString> BlockedAppsManager::normalized(const QStringList& ids) { return normalized(QSet<QString>(ids.begin(), ids.end())); }

void BlockedAppsManager::setBlockedApps(const QSet<QString>& bundleIDs) {
  const QSet<QString> wanted = normalized(bundleIDs);
  // A value that is not an array of text counts as absent.
  if (const auto stored = defaults_.stringArray(kDefaultsKey); stored && normalized(*stored) == wanted) return;
  QStringList sorted(wanted.begin(), wanted.end());
  std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
  defaults_.set(kDefaultsKey, QVariant(sorted));
  center_.post(Notifications::blockedAppsDidChange);
}
