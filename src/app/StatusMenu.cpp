#include "app/StatusMenu.h"

#include "enforcement/InstalledAppsCatalog.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/OwnIdentity.h"
#include "platform/UserNotifications.h"
#include "platform/Workspace.h"
#include "schedule/ScheduleStore.h"
#include "session/FocusHistoryManager.h"
#include "session/FocusSessionManager.h"
#include "session/SessionDisplayFormatter.h"
#include "session/SessionFeedbackRouter.h"
#include "session/SessionStore.h"
#include "web/WebsiteBlocker.h"

#include <QAction>
#include <QKeySequence>

StatusMenu::StatusMenu(std::unique_ptr<MenuBuilder> builder, QObject* parent)
    : QObject(parent), builder_(std::move(builder)) {
  menu_.setToolTipsVisible(false);
  builder_->onMenuChanged = [this] {
    if (mirroring_) return;
    mirror(menu_, *builder_->menu());
  };
  connect(&menu_, &QMenu::aboutToShow, this, [this] { builder_->menuWillOpen(); });
  connect(&menu_, &QMenu::aboutToHide, this, [this] { builder_->menuDidClose(); });
}

StatusMenu::~StatusMenu() { builder_->onMenuChanged = nullptr; }

void StatusMenu::popup(const QPoint& globalPosition) { menu_.popup(globalPosition); }

void StatusMenu::mirror(QMenu& target, MenuModel& model) {
  // Titles alone changed (clock tick): re-title in place.
  if (&target == &menu_ && target.actions().size() == static_cast<qsizetype>(model.items().size())) {
    bool same = true;
    const auto actions = target.actions();
    for (std::size_t i = 0; i < model.items().size() && same; ++i) {
      const auto it = actions_.constFind(actions[static_cast<qsizetype>(i)]);
      same = it != actions_.constEnd() && it->lock() == model.items()[i];
    }
    if (same) {
      refreshTitles();
      return;
    }
  }
  mirroring_ = true;
  for (QAction* action : target.actions()) actions_.remove(action);
  target.clear();
  for (const auto& item : model.items()) {
    if (item->isSeparator) {
      target.addSeparator();
      continue;
    }
    QAction* action = nullptr;
    if (item->submenu) {
      auto* sub = target.addMenu(item->title);
      std::weak_ptr<MenuModel> weakModel = item->submenu;
      connect(sub, &QMenu::aboutToShow, sub, [this, sub, weakModel] {
        if (auto m = weakModel.lock()) {
          m->aboutToShow();
          mirror(*sub, *m);
        }
      });
      mirror(*sub, *item->submenu);
      action = sub->menuAction();
    } else {
      // Text is plain: an ampersand in an app or preset name is not a mnemonic.
      action = target.addAction(QString(item->title).replace(QLatin1Char('&'), QStringLiteral("&&")));
      std::weak_ptr<MenuModelItem> weakItem = item;
      connect(action, &QAction::triggered, this, [weakItem] {
        if (auto i = weakItem.lock(); i && i->action) i->action();
      });
    }
    action->setEnabled(item->enabled);
    if (item->checked) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    if (!item->keyEquivalent.isEmpty())
      action->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + item->keyEquivalent.toUpper()));
    actions_.insert(action, item);
  }
  mirroring_ = false;
}

void StatusMenu::refreshTitles() {
  for (auto it = actions_.cbegin(); it != actions_.cend(); ++it) {
    if (auto item = it.value().lock(); item && !item->submenu)
      it.key()->setText(QString(item->title).replace(QLatin1Char('&'), QStringLiteral("&&")));
  }
}

MenuServices StatusMenu::liveServices(std::function<void()> quit) {
  using State = MenuServices::State;
  MenuServices s;
  s.state = [] {
    switch (FocusSessionManager::shared().currentState()) {
      case FocusSessionManager::State::active: return State::active;
      case FocusSessionManager::State::paused: return State::paused;
      default: return State::idle;
    }
  };
  s.totalDurationSeconds = [] { return FocusSessionManager::shared().totalDurationSeconds(); };
  s.remainingTimeSeconds = [] { return FocusSessionManager::shared().remainingTimeSeconds(); };
  s.elapsedTimeSeconds = [] { return FocusSessionManager::shared().elapsedTimeSeconds(); };
  s.totalFocusedSecondsToday = [] { return FocusSessionManager::shared().totalFocusedSecondsToday(); };
  s.clockString = &SessionDisplayFormatter::clockString;
  s.activeSessionPresetID = [] { return FocusSessionManager::shared().activeSessionPresetID(); };
  s.blockedApps = [] {
    QList<QPair<QString, QString>> list;
    for (const auto& pair : FocusSessionManager::shared().blockedApps()) list << qMakePair(pair.bundleID, pair.appName);
    return list;
  };
  s.blockedDomains = [] { return FocusSessionManager::shared().getBlockedDomains(); };
  s.pauseSession = [] { FocusSessionManager::shared().pauseSession(); };
  s.resumeSession = [] { FocusSessionManager::shared().resumeSession(); };
  s.stopSession = [] { FocusSessionManager::shared().stopSession(); };
  s.addBlockedAppDuringSession = [](const QString& id, const QString& name) {
    return FocusSessionManager::shared().addBlockedAppDuringSession(id, name);
  };
  s.removeBlockedAppDuringSession = [](const QString& id) { return FocusSessionManager::shared().removeBlockedAppDuringSession(id); };
  s.presentStartError = [](const QString& message) { SessionFeedbackRouter::shared().presentStartError(message); };
  s.completedSessionsToday = [] { return FocusHistoryManager::shared().completedSessionsToday(); };
  s.presets = [] {
    QList<MenuPreset> list;
    for (const auto& preset : SessionStore::shared().sessions()) list << MenuPreset{preset.id, preset.name};
    return list;
  };
  s.presetExists = [](const QUuid& id) { return SessionStore::shared().getSession(id).has_value(); };
  s.hasEnabledScheduleRule = [](const QUuid& id) {
    const auto rule = ScheduleStore::shared().rule(id);
    return rule && rule->isEnabled;
  };
  s.manualStartBlockReason = [](const std::optional<QUuid>& id, const QDateTime& at) {
    return ScheduleStore::shared().manualStartBlockReason(id, at);
  };
  const QString own = OwnIdentity::desktopEntryID();
  auto toMenuApp = [](const RunningApplication& app) {
    const QString id = app.bundleIdentifier.value_or(QString());
    return MenuApp{id, app.localizedName.value_or(id),
                   InstalledAppsCatalog::shared().currentSystemAppBundleIDs().contains(id)};
  };
  s.openRegularApps = [own, toMenuApp] {
    QList<MenuApp> list;
    std::optional<MenuApp> front;
    for (const auto& app : Workspace::shared().runningApplications()) {
      if (!app.isRegular() || !app.bundleIdentifier || app.bundleIdentifier->isEmpty() || *app.bundleIdentifier == own)
        continue;
      const MenuApp menuApp = toMenuApp(app);
      if (menuApp.isSystemApp) continue;
      bool seen = false;
      for (const auto& other : list) seen = seen || other.bundleID == menuApp.bundleID;
      if (seen) continue;
      if (app.isActive) front = menuApp;
      else list << menuApp;
    }
    std::sort(list.begin(), list.end(), [](const MenuApp& a, const MenuApp& b) {
      return a.name.localeAwareCompare(b.name) < 0;
    });
    if (front) list.prepend(*front);
    return list;
  };
  s.currentApp = [own, toMenuApp]() -> std::optional<MenuApp> {
    const auto front = Workspace::shared().frontmostApplication();
    if (!front || !front->isRegular() || !front->bundleIdentifier || *front->bundleIdentifier == own) return std::nullopt;
    return toMenuApp(*front);
  };
  s.installedOrdinaryApps = [] {
    QList<MenuApp> list;
    for (const auto& app : InstalledAppsCatalog::shared().ordinaryApps()) list << MenuApp{app.bundleID, app.name};
    return list;
  };
  s.ownBundleID = own;
  s.protectionStatus = [] { return WebsiteBlocker::shared().protectionStatus(); };
  s.quit = std::move(quit);
  s.beep = [] { UserNotificationCenter::shared().beep(); };
  return s;
}
