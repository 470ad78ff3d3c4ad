#include "enforcement/InstalledAppsCatalog.h"

#include "platform/InstalledAppsSource.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/linux/DesktopEntryAppsSource.h"

#include <QCollator>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QThreadPool>
#include <algorithm>

// ---------------------------------------------------------------- classifier

InstalledAppClassification SystemAppCatalogClassifier::classification(const InstalledAppCatalogCandidate& c) {
  QString path;
  if (c.resolvedPath) {
    path = *c.resolvedPath;
  } else {
    path = QFileInfo(c.path).canonicalFilePath();
    if (path.isEmpty()) path = QFileInfo(c.path).absoluteFilePath();
  }
  if (c.bundleID == QLatin1String("com.apple.finder")) return InstalledAppClassification::system;
  if (c.isUIElement || c.isBackgroundOnly) return InstalledAppClassification::hidden;
  static const char* const systemPrefixes[] = {
      "/System/Applications/",
      "/System/Library/CoreServices/Applications/",
      "/System/Cryptexes/App/System/Applications/",
      "/System/Volumes/Preboot/Cryptexes/App/System/Applications/",
  };
  for (const char* prefix : systemPrefixes)
    if (path.startsWith(QLatin1String(prefix))) return InstalledAppClassification::system;
  // Linux has no system folder for applications: the platform profile names the desktop's own tools.
  if (c.isDesktopTool) return InstalledAppClassification::system;
  return InstalledAppClassification::ordinary;
}

// ---------------------------------------------------------------- catalogue

namespace {

void runOnGlobalPool(std::function<void()> job) { QThreadPool::globalInstance()->start(std::move(job)); }

bool isMainThread() {
  auto* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

}  // namespace

InstalledAppsCatalog::InstalledAppsCatalog(UserDefaults& defaults, NotificationCenter& center,
                                           std::shared_ptr<const InstalledAppsSource> source, QString cacheKey,
                                           Executor executor)
    : defaults_(defaults),
      center_(center),
      source_(std::move(source)),
      cacheKey_(std::move(cacheKey)),
      executor_(executor ? std::move(executor) : Executor(runOnGlobalPool)) {
  scanner_ = [source = source_] { return scanInstalledApps(*source); };
  apps_ = loadCachedApps(defaults_, cacheKey_, *source_);
}

InstalledAppsCatalog::~InstalledAppsCatalog() = default;

InstalledAppsCatalog& InstalledAppsCatalog::shared() {
  // Never destroyed: a scan may still be running when the program ends.
  static auto* catalog = new InstalledAppsCatalog(UserDefaults::standard(), NotificationCenter::defaultCenter(),
                                                  std::make_shared<DesktopEntryAppsSource>());
  return *catalog;
}

void InstalledAppsCatalog::loadIfNeeded() {
  if (hasScannedThisLaunch_ || isLoading_) return;
  startBackgroundScan();
}

void InstalledAppsCatalog::refresh() {
  if (isLoading_) return;
  startBackgroundScan();
}

void InstalledAppsCatalog::startBackgroundScan() {
  Q_ASSERT(isMainThread());
  setLoading(true);
  std::weak_ptr<int> alive = alive_;
  executor_([scanner = scanner_, alive, self = this] {
    QList<InstalledApp> result = scanner();
    // Queued to the application object, which lives on the main thread; the
    // catalogue may be gone by then, which only the main thread can tell.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive, self, result = std::move(result)]() mutable {
          if (alive.expired()) return;
          self->install(std::move(result));
        },
        Qt::QueuedConnection);
  });
}

QList<InstalledApp> InstalledAppsCatalog::ordinaryApps() const {
  QList<InstalledApp> out;
  for (const auto& app : apps_)
    if (app.classification != InstalledAppClassification::system) out.append(app);
  return out;
}

QList<InstalledApp> InstalledAppsCatalog::systemApps() const {
  QList<InstalledApp> out;
  for (const auto& app : apps_)
    if (app.classification == InstalledAppClassification::system) out.append(app);
  return out;
}

QSet<QString> InstalledAppsCatalog::currentSystemAppBundleIDs() const {
  QSet<QString> out;
  for (const auto& app : apps_)
    if (app.classification == InstalledAppClassification::system) out.insert(app.bundleID);
  return out;
}

QSet<QString> InstalledAppsCatalog::systemAppBundleIDsEnsuringLoaded() {
  if (!hasScannedThisLaunch_) install(scanner_());
  return currentSystemAppBundleIDs();
}

void InstalledAppsCatalog::install(QList<InstalledApp> apps) {
  Q_ASSERT(isMainThread());
  // Icons are made here, on the GUI thread; the scan only carried their names.
  for (auto& app : apps)
    if (app.icon.isNull()) app.icon = source_->icon(app.iconName);
  apps_ = std::move(apps);
  hasScannedThisLaunch_ = true;
  setLoading(false);
  writeCache();
  emit appsChanged();
  center_.post(Notifications::installedAppsCatalogDidChange, QVariant::fromValue(this));
}

void InstalledAppsCatalog::writeCache() {
  QJsonArray records;
  for (const auto& app : apps_) {
    QJsonObject record{
        {QStringLiteral("bundleID"), app.bundleID},
        {QStringLiteral("name"), app.name},
        {QStringLiteral("path"), app.path},
        {QStringLiteral("classification"), rawValue(app.classification)},
    };
    if (app.isSafariExtensionContainer) record.insert(QStringLiteral("isSafariExtensionContainer"), true);
    records.append(record);
  }
  defaults_.set(cacheKey_, QJsonDocument(records).toJson(QJsonDocument::Compact));
}

void InstalledAppsCatalog::setLoading(bool loading) {
  if (isLoading_ == loading) return;
  isLoading_ = loading;
  emit isLoadingChanged();
}

// ---------------------------------------------------------------- scan, cache, order

QList<InstalledApp> InstalledAppsCatalog::scanInstalledApps(const InstalledAppsSource& source) {
  const QList<InstalledAppsSource::Entry> entries = source.entries();
  QList<InstalledApp> out;
  out.reserve(entries.size());
  QSet<QString> seen;
  seen.reserve(entries.size());
  for (const auto& e : entries) {
    if (e.id.isEmpty() || seen.contains(e.id)) continue;  // the source's order is its precedence
    seen.insert(e.id);
    const InstalledAppCatalogCandidate candidate{
        e.id, e.name, e.path, e.resolvedPath, e.noDisplay, e.hidden || !e.isApplication, e.isDesktopTool};
    const auto classification = SystemAppCatalogClassifier::classification(candidate);
    if (classification == InstalledAppClassification::hidden) continue;
    InstalledApp app;
    app.bundleID = e.id;
    app.name = e.name;
    app.path = e.path;
    app.iconName = e.iconName;
    app.classification = classification;
    app.isSafariExtensionContainer = e.isSafariExtensionContainer;
    out.append(std::move(app));
  }
  sortApps(out);
  return out;
}

QList<InstalledApp> InstalledAppsCatalog::loadCachedApps(const UserDefaults& defaults, const QString& key,
                                                         const InstalledAppsSource& source) {
  const auto data = defaults.data(key);
  if (!data) return {};
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(*data, &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray()) return {};

  QList<InstalledApp> out;
  for (const QJsonValue& value : doc.array()) {
    if (!value.isObject()) return {};
    const QJsonObject record = value.toObject();
    const QJsonValue bundleID = record.value(QLatin1String("bundleID"));
    const QJsonValue name = record.value(QLatin1String("name"));
    const QJsonValue path = record.value(QLatin1String("path"));
    const QJsonValue classText = record.value(QLatin1String("classification"));
    const QJsonValue safari = record.value(QLatin1String("isSafariExtensionContainer"));
    if (!bundleID.isString() || !name.isString() || !path.isString() || !classText.isString()) return {};
    if (!safari.isUndefined() && !safari.isBool()) return {};
    const auto classification = installedAppClassification(classText.toString());
    if (!classification) return {};
    if (*classification == InstalledAppClassification::hidden) continue;

    InstalledApp app;
    app.bundleID = bundleID.toString();
    app.name = name.toString();
    app.path = path.toString();
    app.classification = *classification;
    app.isSafariExtensionContainer = safari.toBool(false);
    if (const auto iconName = source.iconNameAt(path.toString())) {
      app.iconName = *iconName;
      app.icon = source.icon(*iconName);
    }
    out.append(std::move(app));
  }
  sortApps(out);
  return out;
}

void InstalledAppsCatalog::sortApps(QList<InstalledApp>& apps) {
  QCollator collator;  // the user's locale
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Sort keys spare the collator most of its work; the C locale's keys ignore
  // the case setting, so there the plain case-insensitive comparison is used.
  const bool plain = collator.locale().language() == QLocale::C;
  struct Keyed {
    std::optional<QCollatorSortKey> key;
    InstalledApp app;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(size_t(apps.size()));
  for (auto& app : apps) {
    std::optional<QCollatorSortKey> key;
    if (!plain) key = collator.sortKey(app.name);
    keyed.push_back({std::move(key), std::move(app)});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    const int c = a.key ? a.key->compare(*b.key) : QString::compare(a.app.name, b.app.name, Qt::CaseInsensitive);
    if (c != 0) return c < 0;
    return QString::compare(a.app.bundleID, b.app.bundleID, Qt::CaseSensitive) < 0;
  });
  apps.clear();
  for (auto& k : keyed) apps.append(std::move(k.app));
}
