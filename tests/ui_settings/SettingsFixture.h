/*
 * Wires fakes into a SettingsServices whose closures and pointers lead back into one Fixture, so a
 * test changes a field and the model meets the new value at its next call. Setter closures only
 * log to `calls`; the test changes the field itself and then tells the model. Notification answers
 * queue until answerAll() runs them.
 */
#pragma once
// Fake services for the settings screen: in-memory defaults, a notification
// service whose answers wait until the test lets them through, a login item
// over a temporary autostart folder, and closures that log what they are asked.
#include "ScriptedSupport.h"
#include "support/TestSupport.h"
#include "platform/fake/FakeBundleInfo.h"
#include "platform/fake/FakeGlobalHotKeys.h"
#include "platform/fake/FakeUserNotificationCenter.h"
#include "platform/linux/XdgAutostartLoginItem.h"
#include "ui/settings/SettingsViewModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <deque>

using Route = KelvoSettingsRoute::Route;
using Kind = NotificationManager::AuthorizationStatus::Kind;
using UNState = UserNotificationCenter::AuthorizationState;
using UNSetting = UserNotificationCenter::Setting;
using Move = SettingsViewModel::MoveDirection;

namespace {

// Members are built in the order written, and later ones take references to earlier ones:
// notifications needs platform and notificationCenter, loginItem needs home, hotkeys needs
// hotKeys. Closures capture `this`, so a fixture must stay where it was made and outlive its
// models.
struct Fixture {
  TestSupport::FakePlatform platform;
  // Answers of the notification service wait here until the test lets them through.
  std::deque<std::function<void()>> pendingAnswers;
  FakeUserNotificationCenter notificationCenter{[this](std::function<void()> fn) { pendingAnswers.push_back(fn); }};
  NotificationManager notifications{*platform.defaults, notificationCenter, *platform.clock};
  QTemporaryDir home;
  XdgAutostartLoginItem loginItem{home.path() + QStringLiteral("/autostart"), QStringLiteral("/opt/Kelvo/kelvo")};
  KelvoAppNavigationModel navigation;

  QStringList calls;
  bool soundEffects = true;
  QString selectedSound = QStringLiteral("night-forest-river-1");
  QSet<QString> enabledSounds{QStringLiteral("night-forest-river-1"), QStringLiteral("calm-river-potholes")};
  std::optional<SettingsSoundFailure> soundFailure;
  // An X11 session without a window manager that controls windows, unless a test says otherwise.
  SettingsPlaces::Desktop desktop;
  bool trusted = false;
  BrowserPermissionSnapshotState snapshot;
  // Keyed by bundle ID; a browser without an entry reads as `allow`, which is not the same state
  // as `allowed`.
  QHash<QString, BrowserAccessRowState> rowStates;
  QHash<QString, BrowserExtensionGuidance> guidance;
  QHash<QString, SessionBrowserBlock> sessionBlocks;
  QHash<QString, BrowserRefusal> sessionReasons;  // why the session refuses a browser; none: its extension is off
  SettingsAccountFacts account;
  FakeGlobalHotKeys hotKeys;
  HotkeyManager hotkeys{*platform.defaults, platform.center, hotKeys, {}};
  ScriptedSupport support;
  FakeBundleInfo bundle;
  QList<QUrl> opened;

  // Each call gives a fresh struct over the same shared state, so a test can replace single
  // services in it before building a model.
  SettingsServices services() {
    SettingsServices s;
    s.center = &platform.center;
    s.defaults = platform.defaults.get();
    s.notifications = &notifications;
    s.loginItem = &loginItem;
    s.soundEffectsEnabled = [this] { return soundEffects; };
    s.setSoundEffectsEnabled = [this](bool on) { calls << QStringLiteral("soundEffects:%1").arg(on); };
    s.selectedSoundID = [this] { return selectedSound; };
    s.enabledSoundIDs = [this] { return enabledSounds; };
    s.soundLoadFailure = [this] { return soundFailure; };
    // The bool is logged as 1 or 0: switching night-forest-river-1 off gives
    // "setSound:night-forest-river-1:0". enabledSounds stays as it was.
    s.setSound = [this](const QString& id, bool on) { calls << QStringLiteral("setSound:%1:%2").arg(id).arg(on); };
    s.retryFailedSound = [this] { calls << QStringLiteral("retrySound"); };
    s.setAnalyticsConsent = [this](bool on) { calls << QStringLiteral("analytics:%1").arg(on); };
    s.updaterCanRun = [] { return false; };
    s.updaterReady = [] { return false; };
    s.automaticallyChecksForUpdates = [] { return true; };
    s.setAutomaticallyChecksForUpdates = [this](bool on) { calls << QStringLiteral("autoUpdates:%1").arg(on); };
    s.installedVersionLabel = [] { return QStringLiteral("Kelvo 1.4.0"); };
    s.checkForUpdates = [this] { calls << QStringLiteral("checkForUpdates"); };
    // Logs the tab at the moment of the call, which shows whether navigation had already moved
    // when the tour was asked for.
    s.replayTour = [this] { calls << QStringLiteral("tour:") + QString::number(int(navigation.tab())); };
    s.accessibilityTrusted = [this] { return trusted; };
    s.accessibilityPlace = [this] { return SettingsPlaces::meaning(SettingsPlaces::Place::accessibility, desktop); };
    s.requestAccessibility = [this] { calls << QStringLiteral("accessibility"); };
    s.browserSnapshot = [this] { return snapshot; };
    s.browserRowState = [this](const BrowserPermissionSnapshot& e) {
      return rowStates.value(e.browser.bundleID, BrowserAccessRowState::allow);
    };
    s.refreshBrowserSnapshot = [this] { calls << QStringLiteral("refresh"); };
    s.cancelBrowserSnapshotRefresh = [this] { calls << QStringLiteral("cancel"); };
    s.requestAutomationAccess = [this](const AutomationBrowser& b) { calls << QStringLiteral("automation:") + b.bundleID; };
    s.extensionGuidance = [this](const QString& id) { return guidance.value(id); };
    s.openExtensionsPage = [this](const AutomationBrowser& b) { calls << QStringLiteral("extensionsPage:") + b.bundleID; };
    s.sessionBlock = [this](const QString& id) { return sessionBlocks.value(id, SessionBrowserBlock::none); };
    // A missing entry has to give nullopt; value() alone would turn it into a default
    // BrowserRefusal, a reason nobody set.
    s.sessionBlockReason = [this](const QString& id) -> std::optional<BrowserRefusal> {
      if (!sessionReasons.contains(id)) return std::nullopt;
      return sessionReasons.value(id);
    };
    s.pauseSession = [this] { calls << QStringLiteral("pauseSession"); };
    s.account = [this] { return account; };
    s.hotkeys = &hotkeys;
    s.support.service = &support;
    s.support.bundle = &bundle;
    s.support.system = [] { return KelvoSupport::OperatingSystemVersion{QStringLiteral("Linux"), 6, 1, 0}; };
    // Links go to their own list, so their order relative to the entries in `calls` is not kept.
    s.support.openURL = [this](const QUrl& url) { opened << url; };
    return s;
  }

  // Models made from one fixture share its navigation, so a route set through one is the route of
  // all.
  std::unique_ptr<SettingsViewModel> make(bool modal = true, bool canClose = true) {
    auto model = std::make_unique<SettingsViewModel>(services());
    model->setNavigationModel(&navigation);
    model->setModal(modal);
    model->setHasCloseAction(canClose);
    return model;
  }

  // Each answer leaves the queue before it runs, because it may queue another, which this loop
  // then runs too. The clock comes last to run work the answers left on it; an answer queued by
  // that work waits for the next call.
  void answerAll() {
    while (!pendingAnswers.empty()) {
      auto next = pendingAnswers.front();
      pendingAnswers.pop_front();
      next();
    }
    platform.clock->runPending();
  }

  // Replaces all three settings: passing only `denied` also puts alerts and sounds back to
  // enabled, whatever an earlier call set.
  void setNotificationSettings(UNState state, UNSetting alerts = UNSetting::enabled, UNSetting sounds = UNSetting::enabled) {
    notificationCenter.settings = {state, alerts, sounds};
  }

  // Creates the folder first, since opening a file does not. An earlier entry is overwritten. A
  // failed QVERIFY leaves only this function, so the calling test runs on unless it checks for the
  // failure.
  void writeEntry(const QByteArray& text) {
    QDir().mkpath(home.path() + QStringLiteral("/autostart"));
    QFile file(loginItem.entryPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
};

// The name fills both the first and third fields, and the family is chromium whatever the ID.
AutomationBrowser browser(const QString& id, const QString& name) {
  return {name, id, name, AutomationBrowser::Family::chromium};
}

// Its Exec line is the program path loginItem is built with; change the two together.
const QByteArray kEnabledEntry = "[Desktop Entry]\nType=Application\nName=Kelvo\nExec=/opt/Kelvo/kelvo\n";

}  // namespace
