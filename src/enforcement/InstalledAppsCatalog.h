#pragma once
// The one process-wide list of installed applications.
//
// Filled at construction from the JSON cache in the user defaults, then
// replaced by scans of the platform source: in the background (loadIfNeeded,
// refresh) or, once per launch at most, synchronously when a session start
// needs the system applications before any scan finished. Every install
// rewrites the cache and posts installedAppsCatalogDidChange. Main thread only;
// the scan itself runs on a worker and its result comes back through the event loop.
#include "enforcement/InstalledApp.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <functional>
#include <memory>

class InstalledAppsSource;
class NotificationCenter;
class UserDefaults;

class SystemAppCatalogClassifier {
 public:
  static InstalledAppClassification classification(const InstalledAppCatalogCandidate& candidate);
};

class InstalledAppsCatalog : public QObject {
  Q_OBJECT
  Q_PROPERTY(QList<InstalledApp> apps READ apps NOTIFY appsChanged)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

 public:
  static inline const QString kCacheKey = QStringLiteral("installedAppsCatalog.v2");

  // Runs a job off the main thread. The default puts it on the global thread pool.
  using Executor = std::function<void(std::function<void()> job)>;
  using Scanner = std::function<QList<InstalledApp>()>;

  InstalledAppsCatalog(UserDefaults& defaults, NotificationCenter& center, std::shared_ptr<const InstalledAppsSource> source,
                       QString cacheKey = kCacheKey, Executor executor = {});
  ~InstalledAppsCatalog() override;
  static InstalledAppsCatalog& shared();

  const QList<InstalledApp>& apps() const { return apps_; }
  bool isLoading() const { return isLoading_; }
  bool hasScannedThisLaunch() const { return hasScannedThisLaunch_; }
  const QString& cacheKey() const { return cacheKey_; }

  // Starts a background scan unless one ran to its install this launch or one is under way.
  void loadIfNeeded();
  // Starts a background scan unless one is under way.
  void refresh();

  QList<InstalledApp> ordinaryApps() const;  // every entry not classified system
  QList<InstalledApp> systemApps() const;
  QSet<QString> currentSystemAppBundleIDs() const;  // never scans
  // When nothing was installed this launch, scans on this thread first (blocking it).
  QSet<QString> systemAppBundleIDsEnsuringLoaded();

  // Any thread: classified, hidden ones dropped, one per id (the source's first), sorted; no icons yet.
  static QList<InstalledApp> scanInstalledApps(const InstalledAppsSource& source);
  // Main thread: the cached list, hidden records dropped, with icons for files that still exist; sorted.
  static QList<InstalledApp> loadCachedApps(const UserDefaults& defaults, const QString& key,
                                            const InstalledAppsSource& source);
  // By name (the user's locale, case-insensitive), then by id (ordinal); stable.
  static void sortApps(QList<InstalledApp>& apps);

 signals:
  void appsChanged();
  void isLoadingChanged();

 private:
  void startBackgroundScan();
  void install(QList<InstalledApp> apps);
  void writeCache();
  void setLoading(bool loading);

  UserDefaults& defaults_;
  NotificationCenter& center_;
  std::shared_ptr<const InstalledAppsSource> source_;
  QString cacheKey_;
  Executor executor_;
  Scanner scanner_;
  QList<InstalledApp> apps_;
  bool isLoading_ = false;
  bool hasScannedThisLaunch_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // late scan results check it on the main thread
};
