// The production collaborators of the session engine. Kept in its own file so
// that only the program (not every test) links the live desktop services.
#include "enforcement/BlockFeedback.h"
#include "enforcement/FocusEnforcer.h"
#include "enforcement/InstalledAppsCatalog.h"
#include "enforcement/LaunchEnforcer.h"
#include "platform/Accessibility.h"
#include "platform/OwnIdentity.h"
#include "platform/Workspace.h"
#include "schedule/PresetScheduleManager.h"
#include "session/ScheduleStore.h"
#include "session/FocusSessionManager.h"
#include "session/SessionCollaborators.h"
#include "session/SessionStore.h"
#include "web/PermissionsManager.h"
#include "wiring/WebsiteBlockerSessionAdapter.h"

#include <QCoreApplication>

namespace {

class LivePermissions : public SessionPermissions {
 public:
  bool isAccessibilityTrusted() override {
    PermissionsManager::shared();  // exists before the trust is asked, so it can follow a grant
    return Accessibility::shared().isProcessTrusted();
  }
  QStringList installedAutomationBrowserNames() override {
    QStringList names;
    for (const auto& b : PermissionsManager::shared().installedAutomationBrowsers()) names << b.displayName;
    return names;
  }
  QStringList installedUnsupportedWebsiteBrowserNames() override {
    QStringList names;
    for (const auto& b : PermissionsManager::shared().installedUnsupportedWebsiteBrowsers()) names << b.displayName;
    return names;
  }
  bool isBrowserPermissionSnapshotRefreshing() override {
    return PermissionsManager::shared().isBrowserPermissionSnapshotRefreshing();
  }
  void requestBrowserPermissionSnapshotRefresh() override {
    PermissionsManager::shared().requestBrowserPermissionSnapshotRefresh(0);
  }
  std::shared_ptr<void> observeBrowserPermissionSnapshot(std::function<void(const BrowserGrants&)> onChange) override {
    auto& manager = PermissionsManager::shared();
    // Later snapshots only: the one current now is not a change.
    auto connection = std::make_shared<QMetaObject::Connection>(QObject::connect(
        &manager, &PermissionsManager::browserPermissionSnapshotChanged, &manager, [&manager, onChange] {
          const auto& state = manager.browserPermissionSnapshot();
          BrowserGrants grants{state.hasLoaded, {}};
          for (const auto& entry : state.supportedBrowsers)
            if (entry.status.kind == AutomationPermissionStatus::Kind::granted) grants.grantedBundleIDs.insert(entry.browser.bundleID);
          onChange(grants);
        }));
    return std::shared_ptr<void>(connection.get(), [connection](void*) { QObject::disconnect(*connection); });
  }
};

// The shared focus enforcer, made on first use: it reads these services
// itself, so it cannot be made while they are.
class LazyFocusEnforcer : public SessionFocusEnforcer {
 public:
  void startEnforcing(const FocusAppAccessPolicy& policy) override { FocusEnforcer::shared().startEnforcing(policy); }
  void pauseEnforcing() override { FocusEnforcer::shared().pauseEnforcing(); }
  void resumeEnforcing() override { FocusEnforcer::shared().resumeEnforcing(); }
  void stopEnforcing() override { FocusEnforcer::shared().stopEnforcing(); }
  void updatePolicy(const FocusAppAccessPolicy& policy) override { FocusEnforcer::shared().updatePolicy(policy); }
};

class LiveSchedules : public SessionSchedules {
 public:
  std::optional<QString> manualStartBlockReason(const std::optional<QUuid>& presetID, const QDateTime& at) override {
    return ScheduleStore::shared().manualStartBlockReason(presetID, at);
  }
  std::optional<QDateTime> deadline(const QUuid& ruleID, const QDateTime& at) override {
    for (const FocusScheduleRule& rule : ScheduleStore::shared().rules())
      if (rule.id == ruleID) return rule.deadline(at, Calendar::current());
    return std::nullopt;
  }
  void suppressCurrentSlot(const QUuid& ruleID, const QDateTime& at) override {
    PresetScheduleManager::shared().suppressCurrentSlot(ruleID, at);
  }
};

class LivePresets : public SessionPresets {
 public:
  std::optional<QString> presetName(const QUuid& id) override {
    if (auto preset = SessionStore::shared().getSession(id)) return preset->name;
    return std::nullopt;
  }
  void markUsed(const QUuid& id) override { SessionStore::shared().markUsed(id); }
};

class LiveCatalog : public SessionAppCatalog {
 public:
  QList<FocusSessionPreset::AppPair> apps() override {
    QList<FocusSessionPreset::AppPair> out;
    for (const InstalledApp& app : InstalledAppsCatalog::shared().apps()) out.append({app.bundleID, app.name});
    return out;
  }
  QSet<QString> systemAppBundleIDs() override { return InstalledAppsCatalog::shared().currentSystemAppBundleIDs(); }
  QSet<QString> systemAppBundleIDsEnsuringLoaded() override {
    return InstalledAppsCatalog::shared().systemAppBundleIDsEnsuringLoaded();
  }
};

class LiveFrontmost : public SessionFrontmostApp {
 public:
  std::optional<Front> frontmostApplication() override {
    const auto app = Workspace::shared().frontmostApplication();
    if (!app) return std::nullopt;
    return Front{app->bundleIdentifier, qint64(app->processIdentifier) == QCoreApplication::applicationPid()};
  }
};

}  // namespace

SessionServices& SessionServices::live() {
  static SessionServices services{
      std::make_shared<WebsiteBlockerSessionAdapter>(), std::make_shared<LivePermissions>(), std::make_shared<LazyFocusEnforcer>(),
      LaunchEnforcer::sessionCollaborator(), std::make_shared<LiveSchedules>(),   std::make_shared<LivePresets>(),
      std::make_shared<LiveCatalog>(),      std::make_shared<LiveFrontmost>(),
      OwnIdentity::desktopEntryID(),
      [](const QString& bundleID, const QString& name, BrowserRefusal why) {
        BlockFeedbackCenter::shared().post(BlockFeedbackEvent::browserAutomationOff(bundleID, name, why));
      },
      &Workspace::shared().notificationCenter()};
  return services;
}
