#pragma once
// The session engine over the live clock and the live stores in one folder
// (the settings database, the recovery snapshot, the file keychain); the
// desktop's enforcers are stand-ins. What a real session costs and keeps.
#include "platform/linux/FileFallbackKeychain.h"
#include "platform/linux/LiveClock.h"
#include "platform/linux/SqliteUserDefaults.h"
#include "support/SessionFixture.h"

struct LiveSessionEngine {
  explicit LiveSessionEngine(const QString& folder)
      : defaults(folder + "/com.kelvo.app.sqlite3", clock),
        history(defaults, center, clock, Calendar::current()),
        analyticsService(log, events),
        analytics(analyticsService.dependencies()),
        service([this](std::function<void()> fn) { clock.post(std::move(fn)); }),
        notifications(defaults, service, clock),
        sounds(defaults, std::make_unique<LogPlayer>(log)),
        cues(defaults, [this]() -> SoundManager& { return sounds; }),
        blockedList(defaults, center),
        router(center),
        timer(clock),
        recovery(folder + "/activeSessionSnapshot"),
        keychain(noSecretService, folder + "/share"),
        web(std::make_shared<FakeWebsiteBlocker>(log)),
        permissions(std::make_shared<FakePermissions>()),
        focus(std::make_shared<FakeFocusEnforcer>(log)),
        launch(std::make_shared<FakeLaunchEnforcer>(log)),
        schedules(std::make_shared<FakeSchedules>(log)),
        presets(std::make_shared<FakePresets>(log)),
        catalog(std::make_shared<FakeCatalog>()),
        frontmost(std::make_shared<FakeFrontmost>()) {
    // Set before the manager exists, so its loading below already meets a keychain service that
    // answers notAvailable.
    noSecretService.failCopy = KeychainStatus::notAvailable;
    noSecretService.failAdd = KeychainStatus::notAvailable;
    manager = std::make_unique<Manager>(
        timer, Manager::State::idle, std::nullopt, recovery, router,
        Manager::Dependencies{defaults, center, clock, history, analytics, notifications, cues, blockedList,
                              SessionServices{web, permissions, focus, launch, schedules, presets, catalog, frontmost,
                                              QStringLiteral("com.kelvo.app"), [](const QString&, const QString&, BrowserRefusal) {},
                                              &workspaceCenter},
                              &Calendar::current, &keychain});
    // Saved data is loaded before launch recovery completes, and recovery is judged at the live
    // clock's present time.
    manager->loadPersistedData();
    manager->completeLaunchRecovery(clock.now());
  }

  // Members are built in this order, whatever the initializer list says: the clock comes first
  // because the settings database already takes it.
  LiveClock clock;
  SqliteUserDefaults defaults;
  NotificationCenter center;
  // Separate from center, so what is posted on one does not reach observers of the other.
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
  FileRecoverySnapshotStore recovery;
  InMemoryKeychain noSecretService;
  FileFallbackKeychain keychain;
  std::shared_ptr<FakeWebsiteBlocker> web;
  std::shared_ptr<FakePermissions> permissions;
  std::shared_ptr<FakeFocusEnforcer> focus;
  std::shared_ptr<FakeLaunchEnforcer> launch;
  std::shared_ptr<FakeSchedules> schedules;
  std::shared_ptr<FakePresets> presets;
  std::shared_ptr<FakeCatalog> catalog;
  std::shared_ptr<FakeFrontmost> frontmost;
  // Declared last so that it is destroyed first, while everything it was given still exists.
  std::unique_ptr<Manager> manager;
};
