#pragma once
// The status-item menu: rebuilt from the current state at every opening, in
// the idle or the in-session layout, and re-titled by the session clock while
// open. The builder reads and changes the program through MenuServices, so it
// runs headless over fakes.
#include "menubar/MenuModel.h"
#include "menubar/NatureSoundMenuModel.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Workspace.h"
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

// The session engine's answer to a website added during a session.
struct MenuSessionWebsiteResult {
  enum class Kind { added, alreadyBlocked, invalid, blockingUnavailable, noRunningSession };
  Kind kind = Kind::noRunningSession;
  QString value;  // the domain when added, else the engine's message
};

struct MenuSound {
  QString id;
  QString title;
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
  std::function<MenuSessionWebsiteResult(const QString& text)> addBlockedWebsiteDuringSession;
  std::function<bool(const QString& domain)> removeBlockedWebsiteDuringSession;
  std::function<void(const QSet<QString>& domains)> saveBlockedDomains;  // the idle list
  // A quick session: the engine's block list set to these pairs, no system
  // apps excluded, started for the duration (0: no limit), errors presented.
  std::function<void(const QList<QPair<QString, QString>>& apps, qint64 durationSeconds)> startQuickFocusSession;
  std::function<void(const QString& message)> presentStartError;
  // History, presets, schedules.
  std::function<int()> completedSessionsToday;
  std::function<QList<MenuPreset>()> presets;
  std::function<bool(const QUuid&)> presetExists;
  std::function<bool(const QUuid& presetID)> hasEnabledScheduleRule;
  std::function<std::optional<QString>(const std::optional<QUuid>& presetID, const QDateTime& at)> manualStartBlockReason;
  // Applications.
  std::function<QList<MenuApp>()> runningRegularApps;  // other than this process, system apps flagged, workspace order
  std::function<bool(const QString& bundleID)> isRunning;
  std::function<std::optional<RunningApplication>()> frontmostApplication;
  std::function<bool(const QString& bundleID)> isSystemApp;
  std::function<QList<MenuApp>()> installedOrdinaryApps;
  std::function<bool()> isCatalogLoading;
  // Asks the installed-apps catalogue to load (once per launch), so the app
  // lists tell system apps apart on a fresh start.
  std::function<void()> loadInstalledApps;
  QString ownBundleID;
  // The workspace's own notification centre (launch, quit, activation), if any.
  NotificationCenter* workspaceCenter = nullptr;
  // The stored quick-focus duration in seconds, if any, and its write.
  std::function<std::optional<qint64>()> storedQuickFocusDuration;
  std::function<void(qint64 seconds)> storeQuickFocusDuration;
  // Website protection and icon addresses.
  std::function<WebsiteProtectionStatus()> protectionStatus;
  std::function<std::optional<QUrl>(const QString& domain)> iconURL;
  std::function<void(const QUrl& url, const QString& domain)> setIconURL;
  // Background sounds.
  std::function<QList<MenuSound>()> visibleSounds;  // the enabled ones, catalogue order
  std::function<QString()> selectedSoundID;
  std::function<QString()> selectedSoundTitle;
  std::function<std::optional<QString>()> loadingSoundID;
  std::function<bool()> isSoundPlaying;
  std::function<double()> soundVolume;
  std::function<void(float volume)> setSoundVolume;
  std::function<void()> toggleSoundPlayback;
  std::function<void(const QString& id)> toggleSound;
  // The shell.
  std::function<void()> quit;
  std::function<void()> beep;
};

// Choosing and ordering applications for the menu.
namespace QuickFocusAppList {
// Without system apps, this program and repeats; `currentBundleID` first, the
// rest by name (case-insensitive, stable).
QList<MenuApp> openApps(const QList<MenuApp>& running, const QString& currentBundleID, const QString& ownBundleID);
// Installed apps that are neither system apps, this program nor open, in catalogue order.
QList<MenuApp> otherInstalledApps(const QList<MenuApp>& installed, const QSet<QString>& openBundleIDs,
                                  const QString& ownBundleID);
// The selected apps as (bundle id, name): open ones first, then installed ones; unknown ids dropped.
QList<QPair<QString, QString>> apps(const QSet<QString>& selected, const QList<MenuApp>& open,
                                    const QList<MenuApp>& installed);
bool isAddableDuringSession(const QString& bundleID, const QList<QPair<QString, QString>>& blockedApps,
                            const QString& ownBundleID);
}  // namespace QuickFocusAppList

// Adding and removing websites from the menu, idle or during a session.
namespace MenuWebsiteCommands {
struct AddOutcome {
  enum class Kind { added, rejected, alreadyBlocked };
  Kind kind = Kind::rejected;
  QString value;  // the domain when added, the message when rejected
};
AddOutcome add(const QString& text, const MenuServices& services);
bool remove(const QString& domain, const MenuServices& services);
}  // namespace MenuWebsiteCommands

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
  void beep() const {
    if (s_.beep) s_.beep();
  }
  void menuWillOpen();
  void menuDidClose();
  bool isMenuOpen() const { return isMenuOpen_; }
  // Change notifications: rebuild at once while the menu is open (running
  // applications launching or quitting come here too).
  void rebuildIfMenuOpen(const QString& name);

  // The root menu highlighted a row (none: no row).
  void menuWillHighlight(const MenuModelItem* item);

  // Background sounds: one item and submenu for the builder's life, refreshed in place.
  NatureSoundMenuModel& natureSoundsModel() { return natureSoundsModel_; }
  MenuModelItemPtr natureSoundsItem() const { return natureSoundsItem_; }
  void refreshNatureSoundsMenu(bool animated);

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

  // Quick focus.
  static inline const QString kQuickFocusDurationKey = QStringLiteral("lastQuickFocusDuration");
  static constexpr qint64 kDefaultQuickFocusDuration = 1500;
  static const QList<QPair<qint64, QString>>& quickFocusDurationChoices();
  qint64 quickFocusDurationSeconds() const;
  QString quickFocusDurationShortLabel(qint64 seconds) const;
  const QSet<QString>& quickFocusSelectedBundleIDs() const { return quickFocusSelectedBundleIDs_; }
  MenuModelItemPtr quickFocusStartItem() const { return quickFocusStartItem_; }
  void toggleQuickFocusSelection(const QString& bundleID);
  void updateQuickFocusStartItemState();
  void quickFocusStartPressed();
  // The application the app commands act on: in front when the menu opened (or
  // the last one activated before, when this program was in front), while it runs.
  std::optional<MenuApp> currentQuickFocusApp() const;
  QList<MenuApp> quickFocusOpenApps(const QList<MenuApp>& running) const;
  QString otherInstalledAppsEmptyTitle() const;
  void workspaceDidActivateApplication(const RunningApplication& app);

  // Website rows, in the Quick Focus and Block Website submenus.
  std::optional<QString> addBlockedDomainFromMenu(const QString& text, QString* rejection);
  void removeBlockedDomainFromMenu(const QString& domain);
  static void removeBlockedDomainsPlaceholder(MenuModel& menu);
  static void ensureBlockedDomainsPlaceholder(MenuModel& menu);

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
  MenuModelItemPtr makeQuickFocusMenuItem();
  MenuModelItemPtr makeQuickFocusAppRow(const MenuApp& app);
  std::shared_ptr<MenuModel> makeQuickFocusDurationSubmenu(qint64 selectedSeconds);
  void storeQuickFocusDuration(qint64 seconds);
  bool isQuickFocusStartEnabled() const;
  void updateQuickFocusFrontmostAppForMenuOpen();
  void refreshQuickFocusSelectionForMenuOpen();
  std::optional<MenuApp> menuAppFor(const RunningApplication& app) const;
  void addWebsiteRows(const std::shared_ptr<MenuModel>& menu);
  MenuModelItemPtr makeBlockedDomainRow(const QString& domain, const std::shared_ptr<MenuModel>& menu);
  void endInlineDomainUpdateSoon();
  MenuModelItemPtr makeNatureSoundsMenuItem();
  void rebuildNatureSoundRows(MenuModel& submenu);
  bool isAddableDuringSession(const QString& bundleID) const;
  void deferred(std::function<void(MenuBuilder&)> run);
  void timerDidTick();

  MenuServices s_;
  NotificationCenter& center_;
  Clock& clock_;
  QString appDisplayName_;
  std::shared_ptr<MenuModel> menu_;
  bool isMenuOpen_ = false;
  bool isBuilding_ = false;
  bool isInlineBlockedDomainUpdateInProgress_ = false;
  MenuModelItemPtr activeSessionItem_;
  MenuModelItemPtr todayStatsItem_;
  MenuModelItemPtr quickFocusStartItem_;
  QSet<QString> quickFocusSelectedBundleIDs_;
  std::optional<MenuApp> lastActivatedRegularApp_;
  std::optional<MenuApp> quickFocusFrontmostAppAtMenuOpen_;
  bool quickFocusDidRejectFrontmostAtMenuOpen_ = false;
  std::vector<std::shared_ptr<std::function<void(MenuModel&)>>> lazySubmenuFillers_;
  NatureSoundMenuModel natureSoundsModel_;
  MenuModelItemPtr natureSoundsItem_;
  std::vector<MenuModelItemPtr> natureSoundRowItems_;
  QStringList natureSoundRowIDs_;
  std::vector<ObserverToken> observers_;
  std::vector<Timer> pending_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
