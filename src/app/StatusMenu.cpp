/*
 * Shows the menu model of a MenuBuilder as a real QMenu and connects the builder to the program's
 * managers. The builder reports a change through onMenuChanged, and mirror() then copies its model
 * into menu_, submenus included. Clicks travel the other way, from a QAction to the model item's
 * own action. The actions_ map ties the two sides together with weak references, so the builder
 * stays free to drop items. liveServices() supplies the functions through which the builder reads
 * state and issues commands.
 */
#include "app/StatusMenu.h"

#include "enforcement/InstalledAppsCatalog.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/OwnIdentity.h"
#include "platform/UserDefaults.h"
#include "platform/UserNotifications.h"
#include "platform/Workspace.h"
#include "app/RunningAppsManager.h"
#include "schedule/ScheduleStore.h"
#include "session/FocusHistoryManager.h"
#include "session/FocusSessionManager.h"
#include "session/SessionDisplayFormatter.h"
#include "session/SessionFeedbackRouter.h"
#include "session/SessionStore.h"
#include "suggestions/WebsiteIconStore.h"
#include "web/WebsiteBlocker.h"

#include <QAction>
#include <QKeySequence>

StatusMenu::StatusMenu(std::unique_ptr<MenuBuilder> builder, QObject* parent)
    : QObject(parent), builder_(std::move(builder)) {
  menu_.setToolTipsVisible(false);
  // The callback captures this. A change reported while mirroring_ is set is dropped, so it does
  // not start a second rebuild from inside the first.
  builder_->onMenuChanged = [this] {
    if (mirroring_) return;
    mirror(menu_, *builder_->menu());
  };
  connect(&menu_, &QMenu::aboutToShow, this, [this] { builder_->menuWillOpen(); });
  connect(&menu_, &QMenu::aboutToHide, this, [this] { builder_->menuDidClose(); });
}

// Detached first, so a change raised while the members are being destroyed cannot call into a menu
// that is partly gone.
StatusMenu::~StatusMenu() { builder_->onMenuChanged = nullptr; }

// Returns at once, unlike exec(). The menu is a member, so it stays alive while it is open.
void StatusMenu::popup(const QPoint& globalPosition) { menu_.popup(globalPosition); }

void StatusMenu::mirror(QMenu& target, MenuModel& model) {
  // Titles alone changed (clock tick): re-title in place.
  if (&target == &menu_ && target.actions().size() == static_cast<qsizetype>(model.items().size())) {
    // Rows are compared by item identity, not by text: a new item object with the same title still
    // forces a rebuild.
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
  // The keys are raw pointers and clear() deletes the actions the menu owns. Entries left behind
  // would make refreshTitles() call setText() on freed actions.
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
      // Held weakly, so the connection does not keep a replaced submenu model alive; once the
      // model is gone, opening the submenu changes nothing.
      std::weak_ptr<MenuModel> weakModel = item->submenu;
      connect(sub, &QMenu::aboutToShow, sub, [this, sub, weakModel] {
        if (auto m = weakModel.lock()) {
          // The model is told first, so that whatever it fills in at this moment is part of the
          // copy made next.
          m->aboutToShow();
          mirror(*sub, *m);
        }
      });
      // Filled now as well as on opening. A submenu is never &menu_, so this call takes the full
      // rebuild path.
      mirror(*sub, *item->submenu);
      action = sub->menuAction();
    } else {
      // Text is plain: an ampersand in an app or preset name is not a mnemonic.
      action = target.addAction(QString(item->title).replace(QLatin1Char('&'), QStringLiteral("&&")));
      // A click on an item the builder has already dropped does nothing. While the action runs,
      // the locked pointer keeps its item alive, even if the action replaces the whole menu.
      std::weak_ptr<MenuModelItem> weakItem = item;
      connect(action, &QAction::triggered, this, [weakItem] {
        if (auto i = weakItem.lock(); i && i->action) i->action();
      });
    }
    action->setEnabled(item->enabled);
    // Other items stay uncheckable, so clicking one does not toggle a check mark.
    if (item->checked) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    // The model gives only the key: "q" becomes Ctrl+Q.
    if (!item->keyEquivalent.isEmpty())
      action->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + item->keyEquivalent.toUpper()));
    actions_.insert(action, item);
  }
  mirroring_ = false;
}

void StatusMenu::refreshTitles() {
  // Changes text only and adds or removes no action, so an open menu keeps its rows. Items that
  // have expired and rows with a submenu are skipped. "R&D" is set as "R&&D", which Qt draws as
  // "R&D".
  for (auto it = actions_.cbegin(); it != actions_.cend(); ++it) {
    if (auto item = it.value().lock(); item && !item->submenu)
      it.key()->setText(QString(item->title).replace(QLatin1Char('&'), QStringLiteral("&&")));
  }
}

// Most entries look up their shared manager when called, not here, so building the table does not
// start them all. The exceptions are the program's own ID and the workspace centre, which are
// resolved once while the table is built.
MenuServices StatusMenu::liveServices(std::function<void()> quit) {
  using State = MenuServices::State;
  MenuServices s;
  s.state = [] {
    // Any state other than active or paused, including one added later, reads as idle in the menu.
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
  // A preset without a rule gives false, the same as one whose rule is switched off.
  s.hasEnabledScheduleRule = [](const QUuid& id) {
    const auto rule = ScheduleStore::shared().rule(id);
    return rule && rule->isEnabled;
  };
  s.manualStartBlockReason = [](const std::optional<QUuid>& id, const QDateTime& at) {
    return ScheduleStore::shared().manualStartBlockReason(id, at);
  };
  const QString own = OwnIdentity::desktopEntryID();
  s.runningRegularApps = [] {
    QList<MenuApp> list;
    // Made anew on each call, so no list is kept between two openings of the menu.
    RunningAppsManager manager(RunningAppsManager::live());
    for (const auto& app : manager.fetchRunningRegularApps(Workspace::currentProcessIdentifier()))
      list << MenuApp{app.bundleID, app.name, app.isSystemApp};
    return list;
  };
  s.isRunning = [](const QString& bundleID) {
    for (const auto& app : Workspace::shared().runningApplications()) {
      // An entry marked as terminated does not count, even when its identifier matches; another
      // live entry with the same identifier still can.
      if (!app.isTerminated && app.bundleIdentifier == bundleID) return true;
    }
    return false;
  };
  s.frontmostApplication = [] { return Workspace::shared().frontmostApplication(); };
  s.isSystemApp = [](const QString& id) { return InstalledAppsCatalog::shared().currentSystemAppBundleIDs().contains(id); };
  s.installedOrdinaryApps = [] {
    QList<MenuApp> list;
    for (const auto& app : InstalledAppsCatalog::shared().ordinaryApps()) list << MenuApp{app.bundleID, app.name};
    return list;
  };
  s.isCatalogLoading = [] { return InstalledAppsCatalog::shared().isLoading(); };
  // A borrowed pointer: the centre belongs to the workspace, and the services must not delete it.
  s.workspaceCenter = &Workspace::shared().notificationCenter();
  s.storedQuickFocusDuration = [] { return UserDefaults::standard().integer(MenuBuilder::kQuickFocusDurationKey); };
  // Uses the same key as the read above; the two must change together, or the chosen duration is
  // not found again.
  s.storeQuickFocusDuration = [](qint64 seconds) {
    UserDefaults::standard().set(MenuBuilder::kQuickFocusDurationKey, QVariant::fromValue<qint64>(seconds));
  };
  s.addBlockedWebsiteDuringSession = [](const QString& text) {
    const auto r = FocusSessionManager::shared().addBlockedWebsiteDuringSession(text);
    using K = FocusSessionManager::SessionWebsiteAddResult::Kind;
    using M = MenuSessionWebsiteResult::Kind;
    // The fallback if the session manager ever returns a kind that the switch does not list. With
    // no default branch, compilers can warn about a missing one.
    M kind = M::noRunningSession;
    switch (r.kind) {
      case K::added: kind = M::added; break;
      case K::alreadyBlocked: kind = M::alreadyBlocked; break;
      case K::invalid: kind = M::invalid; break;
      case K::blockingUnavailable: kind = M::blockingUnavailable; break;
      case K::noRunningSession: kind = M::noRunningSession; break;
    }
    return MenuSessionWebsiteResult{kind, r.value};
  };
  s.removeBlockedWebsiteDuringSession = [](const QString& d) {
    return FocusSessionManager::shared().removeBlockedWebsiteDuringSession(d);
  };
  s.saveBlockedDomains = [](const QSet<QString>& domains) { FocusSessionManager::shared().saveBlockedDomains(domains); };
  // startSession() is not given the apps, so both lists must be set on the manager before it is
  // called. The empty set replaces exclusions from an earlier start. Blocked websites are not
  // touched here; they are saved separately through saveBlockedDomains.
  s.startQuickFocusSession = [](const QList<QPair<QString, QString>>& apps, qint64 seconds) {
    auto& manager = FocusSessionManager::shared();
    QList<FocusSessionManager::AppPair> pairs;
    for (const auto& [id, name] : apps) pairs << FocusSessionManager::AppPair{id, name};
    manager.setBlockedApps(pairs);
    manager.setExcludedSystemAppBundleIDs({});
    manager.startSession(seconds, true, FocusSessionManager::SessionStartOrigin::manual());
  };
  s.iconURL = [](const QString& domain) { return WebsiteIconStore::shared().iconURL(domain); };
  s.setIconURL = [](const QUrl& url, const QString& domain) { WebsiteIconStore::shared().setIconURL(url, domain); };
  s.ownBundleID = own;
  s.protectionStatus = [] { return WebsiteBlocker::shared().protectionStatus(); };
  // Moved, so the parameter must not be used after this line.
  s.quit = std::move(quit);
  s.beep = [] { UserNotificationCenter::shared().beep(); };
  return s;
}
