#pragma once
// The status-item menu: rebuilt from the current state at every opening, in
// the idle or the in-session layout, and re-titled by the session clock while
// open. The builder reads and changes the program through MenuServices, so it
// runs headless over fakes.
#include "menubar/MenuModel.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "web/WebsiteBlocker.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

struct MenuApp {
  QString bundleID;
  QString name;
  bool isSystemApp = false;
};

struct MenuPreset {
  QUuid id;
  QString name;
};

struct MenuServices {
  enum class State { idle, active, paused };

  // Session engine.
  std::function<State()> state;
  std::function<qint64()> totalDurationSeconds;
  std::function<qint64()> remainingTimeSeconds;
  std::function<qint64()> elapsedTimeSeconds;
  std::function<qint64()> totalFocusedSecondsToday;
  std::function<QString(qint64 seconds)> clockString;  // the session clock's text
  std::function<std::optional<QUuid>()> activeSessionPresetID;
  std::function<QList<QPair<QString, QString>>()> blockedApps;  // (bundle id, name) in order
  std::function<QStringList()> blockedDomains;
  std::function<void()> pauseSession;
  std::function<void()> resumeSession;
  std::function<void()> stopSession;
  std::function<bool(const QString& bundleID, const QString& name)> addBlockedAppDuringSession;
  std::function<bool(const QString& bundleID)> removeBlockedAppDuringSession;
  std::function<void(const QString& message)> presentStartError;
  // History, presets, schedules.
  std::function<int()> completedSessionsToday;
  std::function<QList<MenuPreset>()> presets;
  std::function<bool(const QUuid&)> presetExists;
  std::function<bool(const QUuid& presetID)> hasEnabledScheduleRule;
  std::function<std::optional<QString>(const std::optional<QUuid>& presetID, const QDateTime& at)> manualStartBlockReason;
  // Applications.
  std::function<QList<MenuApp>()> openRegularApps;  // without this program and system apps
  std::function<std::optional<MenuApp>()> currentApp;  // in front at opening, else the last activated, while it runs
  std::function<QList<MenuApp>()> installedOrdinaryApps;
  QString ownBundleID;
  // Website protection.
  std::function<WebsiteProtectionStatus()> protectionStatus;
  // The shell.
  std::function<void()> quit;
  std::function<void()> beep;
};

class MenuBuilder {
 public:
  enum class SettingsRoute { general, sound, support };

  MenuBuilder(MenuServices services, NotificationCenter& center, Clock& clock, QString appDisplayName = QStringLiteral("Kelvo"));
  ~MenuBuilder();
  MenuBuilder(const MenuBuilder&) = delete;
  MenuBuilder& operator=(const MenuBuilder&) = delete;

  std::shared_ptr<MenuModel> menu() const { return menu_; }
  const QString& appDisplayName() const { return appDisplayName_; }

  std::function<void()> onOpenMainWindowRequested;
  std::function<void()> onOpenSessionsRequested;
  std::function<void(SettingsRoute)> onOpenSettingsRequested;
  // Told after every rebuild and re-titling, so a live menu can follow.
  std::function<void()> onMenuChanged;

  void rebuildMenu();
  void menuWillOpen();
  void menuDidClose();
  bool isMenuOpen() const { return isMenuOpen_; }
  // Change notifications: rebuild at once while the menu is open (running
  // applications launching or quitting come here too).
  void rebuildIfMenuOpen(const QString& name);

  MenuModelItemPtr activeSessionItem() const { return activeSessionItem_; }
  MenuModelItemPtr todayStatsItem() const { return todayStatsItem_; }

  // Texts of the layouts.
  QString activeSessionName() const;
  QString activeSessionTitle() const;
  QString activeSessionCoverageTitle() const;
  std::optional<QString> websiteProtectionWarning() const;
  QString todayStatsTitle() const;
  static QString coverageTitle(const QStringList& blockedAppNames, qint64 blockedSiteCount);

  // Lazily filled submenu: "Loading…" until first shown, refilled at every showing.
  MenuModelItemPtr makeLazySubmenuItem(const QString& title, std::function<void(MenuModel&)> fill);

  // The hand-over of a chosen preset to the main window.
  void startSessionPresetPressed(const QVariant& representedObject);
  void startPresetFromMenu(const MenuPreset& preset);

 private:
  void addInSessionLayout();
  void addIdleLayout();
  void addBottomActions();
  void addControlsSection();
  MenuModelItemPtr infoRow(const QString& title);
  MenuModelItemPtr makeSessionsMenuItem();
  MenuModelItemPtr makeBlockCurrentAppMenuItem();
  MenuModelItemPtr makeBlockInstalledAppMenuItem();
  MenuModelItemPtr makeRemoveBlockedAppMenuItem();
  void addAppRow(MenuModel& menu, const MenuApp& app);
  bool isAddableDuringSession(const QString& bundleID) const;
  void deferred(std::function<void(MenuBuilder&)> run);
  void timerDidTick();

  MenuServices s_;
  NotificationCenter& center_;
  Clock& clock_;
  QString appDisplayName_;
  std::shared_ptr<MenuModel> menu_;
  bool isMenuOpen_ = false;
  bool isInlineBlockedDomainUpdateInProgress_ = false;
  MenuModelItemPtr activeSessionItem_;
  MenuModelItemPtr todayStatsItem_;
  std::vector<std::shared_ptr<std::function<void(MenuModel&)>>> lazySubmenuFillers_;
  std::vector<ObserverToken> observers_;
  std::vector<Timer> pending_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
