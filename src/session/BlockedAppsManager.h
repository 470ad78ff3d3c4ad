#pragma once
// The one writer of the persisted blocked-apps list (`blockedAppBundleIDs`):
// writes only when the normalised set differs from what is stored, always
// sorted, and announces each write with `blockedAppsDidChange`.
#include <QSet>
#include <QString>

class UserDefaults;
class NotificationCenter;

class BlockedAppsManager {
 public:
  static inline const QString kDefaultsKey = QStringLiteral("blockedAppBundleIDs");

  BlockedAppsManager(UserDefaults& defaults, NotificationCenter& center);
  static BlockedAppsManager& shared();

  void setBlockedApps(const QSet<QString>& bundleIDs);

 private:
  static QSet<QString> normalized(const QSet<QString>& ids);
  static QSet<QString> normalized(const QStringList& ids);

  UserDefaults& defaults_;
  NotificationCenter& center_;
};
