#pragma once
// A session engine over fakes of every collaborator, with one log of what the
// engine did, in order. Shared by the session engine's tests.
#include "platform/OwnIdentity.h"
#include "sounds/SoundManager.h"
#include "session/BlockedAppsManager.h"
#include "platform/Keychain.h"
#include "platform/UserDefaults.h"
#include "session/FocusSessionManager.h"
#include "session/NotificationManager.h"
#include "session/RecoverySnapshotStore.h"
#include "support/InMemoryRecoverySnapshotStore.h"
#include "session/SessionConfiguration.h"
#include "session/SessionFeedbackRouter.h"
#include "session/TimerManager.h"
#include "stats/AnalyticsManager.h"
#include "support/TestSupport.h"
#include "platform/fake/FakeAlerts.h"
#include "platform/fake/FakeBundleInfo.h"
#include "platform/fake/FakeUserNotificationCenter.h"
#include "platform/fake/InMemoryKeychain.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/ManualClock.h"

#include <QTimeZone>

using Manager = FocusSessionManager;
using Failure = Manager::StartFailure;
using Origin = Manager::SessionStartOrigin;
using Reason = Manager::SessionEndReason;
using Cue = SoundManager::Cue;
using AppPair = Manager::AppPair;

using Log = QStringList;

inline QString cueName(Cue c) {
  switch (c) {
    case Cue::sessionStart: return "sessionStart";
    case Cue::sessionComplete: return "sessionComplete";
    case Cue::sessionEnd: return "sessionEnd";
    case Cue::pause: return "pause";
    case Cue::resume: return "resume";
  }
  return {};
}

struct FakeWebsiteBlocker : SessionWebsiteBlocker {
  explicit FakeWebsiteBlocker(Log& l) : log(l) {}
  bool startBlocking(const QSet<QString>& domains, bool) override {
    log << "web.start";
    started = domains;
    return startResult;
  }
  WebsiteStartReadiness startReadiness(const QSet<QString>&, bool) override { return readiness; }
  void pauseBlocking() override { log << "web.pause"; }
  bool resumeBlocking() override {
    log << "web.resume";
    return resumeResult;
  }
  void stopBlocking() override { log << "web.stop"; }
  void updateBlockedDomains(const QSet<QString>& d) override {
    log << "web.update";
    updated = d;
  }
  void setBrowserAllowedByAppPolicy(std::function<bool(const QString&)> f) override { allowed = std::move(f); }
  bool isBlocking() const override { return blocking; }
  SessionWebsiteProtection protectionStatus() const override { return status; }
  Log& log;
  bool blocking = false;
  SessionWebsiteProtection status;
  bool startResult = true, resumeResult = true;
  WebsiteStartReadiness readiness;
  QSet<QString> started, updated;
  std::function<bool(const QString&)> allowed;
};

struct FakePermissions : SessionPermissions {
  bool isAccessibilityTrusted() override { return trusted; }
  QStringList installedAutomationBrowserNames() override { return automation; }
  QStringList installedUnsupportedWebsiteBrowserNames() override { return unsupported; }
  bool isBrowserPermissionSnapshotRefreshing() override { return refreshing; }
  void requestBrowserPermissionSnapshotRefresh() override {
    ++refreshRequests;
    if (refresh) refresh();
  }
  std::shared_ptr<void> observeBrowserPermissionSnapshot(std::function<void(const BrowserGrants&)> f) override {
    publish = std::move(f);
    return std::make_shared<int>(0);
  }
  bool trusted = true;
  QStringList automation{"Chrome"}, unsupported;
  bool refreshing = false;
  int refreshRequests = 0;
  std::function<void()> refresh;  // what a permission manager does when asked
  std::function<void(const BrowserGrants&)> publish;
};

struct FakeFocusEnforcer : SessionFocusEnforcer {
  explicit FakeFocusEnforcer(Log& l) : log(l) {}
  void startEnforcing(const FocusAppAccessPolicy& p) override {
    log << "focus.start";
    policy = p;
  }
  void pauseEnforcing() override { log << "focus.pause"; }
  void resumeEnforcing() override { log << "focus.resume"; }
  void stopEnforcing() override { log << "focus.stop"; }
  void updatePolicy(const FocusAppAccessPolicy& p) override { policy = p; }
  Log& log;
  FocusAppAccessPolicy policy;
};

struct FakeLaunchEnforcer : SessionLaunchEnforcer {
  explicit FakeLaunchEnforcer(Log& l) : log(l) {}
  void startEnforcing() override { log << "launch.start"; }
  void stopEnforcing(bool quitting) override { log << (quitting ? "launch.stop(quitting)" : "launch.stop"); }
  void enforceCurrentPolicy() override { log << "launch.enforce"; }
  Log& log;
};

struct FakeSchedules : SessionSchedules {
  explicit FakeSchedules(Log& l) : log(l) {}
  std::optional<QString> manualStartBlockReason(const std::optional<QUuid>& id, const QDateTime&) override {
    askedFor = id;
    return blockReason;
  }
  std::optional<QDateTime> deadline(const QUuid& rule, const QDateTime&) override {
    if (!deadlines.contains(rule)) return std::nullopt;
    return deadlines.value(rule);
  }
  void suppressCurrentSlot(const QUuid& rule, const QDateTime&) override {
    log << "schedule.suppress";
    suppressed << rule;
  }
  Log& log;
  std::optional<QString> blockReason;
  std::optional<std::optional<QUuid>> askedFor;
  QHash<QUuid, QDateTime> deadlines;
  QList<QUuid> suppressed;
};

struct FakePresets : SessionPresets {
  explicit FakePresets(Log& l) : log(l) {}
  std::optional<QString> presetName(const QUuid& id) override {
    if (names.contains(id)) return names.value(id);
    return std::nullopt;
  }
  void markUsed(const QUuid& id) override {
    log << "preset.markUsed";
    used << id;
  }
  Log& log;
  QHash<QUuid, QString> names;
  QList<QUuid> used;
};

struct FakeCatalog : SessionAppCatalog {
  QList<AppPair> apps() override { return installed; }
  QSet<QString> systemAppBundleIDs() override { return scanned ? system : QSet<QString>(); }
  QSet<QString> systemAppBundleIDsEnsuringLoaded() override {
    scanned = true;
    return system;
  }
  QList<AppPair> installed{{"discord", "Discord"}, {"org.gnome.Nautilus", "Files"}};
  QSet<QString> system{"org.gnome.Nautilus"};
  bool scanned = false;
};

struct FakeFrontmost : SessionFrontmostApp {
  std::optional<Front> frontmostApplication() override { return front; }
  std::optional<Front> front = Front{QStringLiteral("org.example.Editor"), false};
};

struct LogPlayer : SoundManager::Player {
  explicit LogPlayer(Log& l) : log(l) {}
  void play(Cue c) override { log << "cue:" + cueName(c); }
  Log& log;
};

// Analytics with sharing on and a token, whose sends land in the log.
struct RecordingAnalytics : AnalyticsSender {
  RecordingAnalytics(Log& l, QList<AnalyticsEvent>& e) : log(l), events(e) {
    defaults.set(AnalyticsManager::analyticsEnabledKey, true);
    bundle.values.insert(AnalyticsManager::tokenInfoKey, QStringLiteral("session-test-token"));
  }
  void sendEvent(const AnalyticsEvent& e, const AnalyticsSendContext&) override {
    log << "analytics:" + e.name;
    events << e;
  }
  void sendProfile(const AnalyticsSendContext&, std::function<void(bool)>) override {}
  AnalyticsManager::Dependencies dependencies() { return {defaults, bundle, alerts, *this, {}, {}, {}}; }

  Log& log;
  QList<AnalyticsEvent>& events;
  InMemoryUserDefaults defaults;  // apart from the engine's, so its keys stay the engine's
  FakeBundleInfo bundle;
  FakeAlerts alerts;
};

struct Fixture {
  explicit Fixture(std::optional<Manager::SessionEffects> effects = std::nullopt, bool construct = true)
      : history(defaults, center, clock, Calendar(QTimeZone::utc())),
        analyticsService(log, events),
        analytics(analyticsService.dependencies()),
        service([this](std::function<void()> fn) { clock.post(std::move(fn)); }),
        notifications(defaults, service, clock),
        sounds(defaults, std::make_unique<LogPlayer>(log)),
        cues(defaults, [this]() -> SoundManager& { return sounds; }),
        blockedList(defaults, center),
        router(center),
        timer(clock),
        web(std::make_shared<FakeWebsiteBlocker>(log)),
        permissions(std::make_shared<FakePermissions>()),
        focus(std::make_shared<FakeFocusEnforcer>(log)),
        launch(std::make_shared<FakeLaunchEnforcer>(log)),
        schedules(std::make_shared<FakeSchedules>(log)),
        presets(std::make_shared<FakePresets>(log)),
        catalog(std::make_shared<FakeCatalog>()),
        frontmost(std::make_shared<FakeFrontmost>()) {
    service.settings = {UserNotificationCenter::AuthorizationState::authorized, UserNotificationCenter::Setting::enabled,
                        UserNotificationCenter::Setting::enabled};
    for (const QString& name :
         {Notifications::sessionStateDidChange, Notifications::sessionStartDidFail,
          Notifications::appOpenMainWindowRequested, Notifications::systemAppAccessDidChange,
          Notifications::blockedDomainsDidChange, Notifications::blockedAppsDidChange,
          Notifications::focusHistoryDidChange})
      tokens.push_back(center.addObserver(name, [this, name](const Notification& n) {
        log << "post:" + name;
        if (name == Notifications::sessionStartDidFail) presented << n.object.toString();
      }));
    tokens.push_back(center.addObserver(Notifications::timerDidTick, [this](const Notification&) { ++ticks; }));
    if (construct) make(std::move(effects));
  }

  void make(std::optional<Manager::SessionEffects> effects = std::nullopt) {
    manager.reset();  // the old engine lets go of the shared clock before the new one takes it
    manager = std::make_unique<Manager>(
        timer, Manager::State::idle, std::move(effects), recoveryOverride ? *recoveryOverride : recovery, router,
        Manager::Dependencies{defaults, center, clock, history, analytics, notifications, cues, blockedList,
                              SessionServices{web, permissions, focus, launch, schedules, presets, catalog, frontmost,
                                              OwnIdentity::desktopEntryID(),
                                              [this](const QString& id, const QString&, BrowserRefusal why) { log << "toast:" + id + (why != BrowserRefusal::extensionOff ? QStringLiteral(":refusal%1").arg(int(why)) : QString()); },
                                              &workspaceCenter},
                              [] { return Calendar(QTimeZone::utc()); },
                              keychainOverride ? keychainOverride : &keychain});
    log.clear();
  }

  FocusSessionPreset preset(QStringList apps, QStringList names = {}, QStringList domains = {},
                            QStringList system = {}) {
    FocusSessionPreset p;
    p.id = QUuid::createUuid();
    p.name = QStringLiteral("Deep work");
    p.blockedAppBundleIDs = apps;
    p.blockedAppNames = names;
    p.blockedDomains = domains;
    p.excludedSystemAppBundleIDs = system;
    p.createdAt = clock.now();
    presets->names.insert(p.id, p.name);
    return p;
  }

  bool startQuick(qint64 duration = 1500, bool presentsErrors = true, Origin origin = Origin::manual()) {
    manager->setBlockedApps({{"discord", "Discord"}});
    log.clear();
    return manager->startSession(duration, presentsErrors, origin);
  }

  ManualClock clock;
  InMemoryUserDefaults defaults;
  InMemoryRecoverySnapshotStore recovery;
  InMemoryKeychain keychain;
  // Stand-ins that outlive the process, for tests that restart it.
  RecoverySnapshotStore* recoveryOverride = nullptr;
  Keychain* keychainOverride = nullptr;
  NotificationCenter center;
  NotificationCenter workspaceCenter;
  FocusHistoryManager history;
  Log log;
  QList<AnalyticsEvent> events;
  RecordingAnalytics analyticsService;
  AnalyticsManager analytics;
  FakeUserNotificationCenter service;
  NotificationManager notifications;
  SoundManager sounds;
  SessionCuePlayer cues;
  BlockedAppsManager blockedList;
  SessionFeedbackRouter router;
  TimerManager timer;
  std::shared_ptr<FakeWebsiteBlocker> web;
  std::shared_ptr<FakePermissions> permissions;
  std::shared_ptr<FakeFocusEnforcer> focus;
  std::shared_ptr<FakeLaunchEnforcer> launch;
  std::shared_ptr<FakeSchedules> schedules;
  std::shared_ptr<FakePresets> presets;
  std::shared_ptr<FakeCatalog> catalog;
  std::shared_ptr<FakeFrontmost> frontmost;
  std::vector<ObserverToken> tokens;
  QStringList presented;
  int ticks = 0;
  std::unique_ptr<Manager> manager;
};
