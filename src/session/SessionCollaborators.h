#pragma once
// What the session engine needs of the subsystems around it: the website
// blocker, the permissions, the two application enforcers, the schedules, the
// preset store, the installed-applications catalogue and the workspace. Each
// is a small interface with only the calls the engine makes; the program's
// wiring (src/wiring/) hands in the real classes through SessionServices::live()
// before the engine is first used, and tests hand in fakes. The interface sounds come
// the same way through SessionSounds (SessionSounds.h), installed by the program.
#include "session/FocusAppAccessPolicy.h"
#include "session/FocusSessionPreset.h"

#include "platform/BrowserRefusalWording.h"
#include "platform/NotificationCenter.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

// Whether website blocking may begin now (a `warning` may go ahead).
struct WebsiteStartReadiness {
  enum class Kind { ready, warning, unavailable };
  Kind kind = Kind::ready;
  QString browserName;
  QString message;
  std::optional<QString> browserBundleID;

  static WebsiteStartReadiness ready() { return {}; }
  static WebsiteStartReadiness unavailable(QString browser, QString message, std::optional<QString> bundleID = {}) {
    return {Kind::unavailable, std::move(browser), std::move(message), std::move(bundleID)};
  }
};

// The website blocker's protection as the engine reads it.
struct SessionWebsiteProtection {
  enum class Kind { monitoring, protectedByBlocker, warning, unavailable, inactive };
  Kind kind = Kind::inactive;
  QString browserName;
  QString message;
  // Present when one browser is the cause (e.g. it refuses Automation).
  std::optional<QString> browserBundleID;
  // With a browser: why it is refused, which names its fix.
  BrowserRefusal refusal = BrowserRefusal::extensionOff;
  bool operator==(const SessionWebsiteProtection&) const = default;
};

class SessionWebsiteBlocker {
 public:
  virtual ~SessionWebsiteBlocker() = default;
  // False means no website is being blocked.
  virtual bool startBlocking(const QSet<QString>& domains, bool refusedBrowserInFrontMayProceed) = 0;
  virtual WebsiteStartReadiness startReadiness(const QSet<QString>& domains, bool refusedBrowserInFrontMayProceed) = 0;
  virtual void pauseBlocking() = 0;
  virtual bool resumeBlocking() = 0;
  virtual void stopBlocking() = 0;
  virtual void updateBlockedDomains(const QSet<QString>& domains) = 0;
  // Asked about the browser in front before its tabs are read.
  virtual void setBrowserAllowedByAppPolicy(std::function<bool(const QString& bundleID)> allowed) = 0;
  virtual bool isBlocking() const { return false; }
  virtual SessionWebsiteProtection protectionStatus() const { return {}; }
  // Why the blocker still refuses the browser (a window nobody reads, reads
  // that keep failing); none when nothing of its own holds it.
  virtual std::optional<BrowserRefusal> refusalHolding(const QString& bundleID) const {
    (void)bundleID;
    return std::nullopt;
  }
  // The engine let a refused browser in again.
  virtual void browserLetBackIn(const QString& bundleID) { (void)bundleID; }
};

class SessionPermissions {
 public:
  virtual ~SessionPermissions() = default;
  virtual bool isAccessibilityTrusted() = 0;
  // Display names of the installed browsers, in the browser tables' order.
  virtual QStringList installedAutomationBrowserNames() = 0;
  virtual QStringList installedUnsupportedWebsiteBrowserNames() = 0;

  // Which supported browsers have granted Automation, as last published.
  struct BrowserGrants {
    bool hasLoaded = false;
    QSet<QString> grantedBundleIDs;
  };
  virtual bool isBrowserPermissionSnapshotRefreshing() { return false; }
  virtual void requestBrowserPermissionSnapshotRefresh() {}
  // Calls `onChange` for every snapshot published after this call; the
  // subscription lasts as long as the returned token.
  virtual std::shared_ptr<void> observeBrowserPermissionSnapshot(std::function<void(const BrowserGrants&)> onChange) {
    (void)onChange;
    return {};
  }
};

class SessionFocusEnforcer {
 public:
  virtual ~SessionFocusEnforcer() = default;
  virtual void startEnforcing(const FocusAppAccessPolicy& policy) = 0;
  virtual void pauseEnforcing() = 0;
  virtual void resumeEnforcing() = 0;
  virtual void stopEnforcing() = 0;
  virtual void updatePolicy(const FocusAppAccessPolicy& policy) = 0;
};

class SessionLaunchEnforcer {
 public:
  virtual ~SessionLaunchEnforcer() = default;
  virtual void startEnforcing() = 0;
  virtual void stopEnforcing(bool appIsQuitting) = 0;
  // Restores hidden applications that are no longer blocked and hides running ones that now are.
  virtual void enforceCurrentPolicy() {}
  // At launch recovery: what a crashed run hid stays hidden by the enforcer
  // when the recovered session enforces, else it is shown again.
  virtual void recoverHiddenApps(bool keepHidden) { (void)keepHidden; }
};

class SessionSchedules {
 public:
  virtual ~SessionSchedules() = default;
  // Why a manual start is refused now, or nothing.
  virtual std::optional<QString> manualStartBlockReason(const std::optional<QUuid>& presetID, const QDateTime& at) = 0;
  // The end of the active slot of the rule, or nothing when the rule is gone or its slot is not active.
  virtual std::optional<QDateTime> deadline(const QUuid& ruleID, const QDateTime& at) = 0;
  // Keeps the schedule from starting the rule again in the slot the user just ended.
  virtual void suppressCurrentSlot(const QUuid& ruleID, const QDateTime& at) = 0;
};

class SessionPresets {
 public:
  virtual ~SessionPresets() = default;
  virtual std::optional<QString> presetName(const QUuid& id) = 0;
  virtual void markUsed(const QUuid& id) = 0;
};

class SessionAppCatalog {
 public:
  virtual ~SessionAppCatalog() = default;
  // Every installed application as (bundle id, name), in the catalogue's order.
  virtual QList<FocusSessionPreset::AppPair> apps() = 0;
  // The system applications as the catalogue stands (possibly before any scan).
  virtual QSet<QString> systemAppBundleIDs() = 0;
  // The same, scanning first when no scan finished in this launch.
  virtual QSet<QString> systemAppBundleIDsEnsuringLoaded() = 0;
};

class SessionFrontmostApp {
 public:
  struct Front {
    std::optional<QString> bundleID;
    bool isThisProcess = false;
  };
  virtual ~SessionFrontmostApp() = default;
  virtual std::optional<Front> frontmostApplication() = 0;
};

// The collaborators handed to one engine.
struct SessionServices {
  std::shared_ptr<SessionWebsiteBlocker> websiteBlocker;
  std::shared_ptr<SessionPermissions> permissions;
  std::shared_ptr<SessionFocusEnforcer> focusEnforcer;
  std::shared_ptr<SessionLaunchEnforcer> launchEnforcer;
  std::shared_ptr<SessionSchedules> schedules;
  std::shared_ptr<SessionPresets> presets;
  std::shared_ptr<SessionAppCatalog> catalog;
  std::shared_ptr<SessionFrontmostApp> frontmost;
  // The program's own bundle identifier (desktop-entry id), or nothing.
  std::optional<QString> ownBundleID;
  // Shows the block toast for a browser that refuses Automation, worded for why.
  std::function<void(const QString& bundleID, const QString& name, BrowserRefusal why)> postBrowserAutomationOff;
  // Where the desktop posts application events (activations), if any.
  NotificationCenter* workspaceCenter = nullptr;

  // The production set. Subsystems not built yet are stand-ins that block
  // nothing and run nothing; their owners replace them at launch, before the
  // session engine is first used.
  static SessionServices& live();
};
