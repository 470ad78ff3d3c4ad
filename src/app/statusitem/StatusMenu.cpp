#include "app/statusitem/StatusMenu.h"

#include "enforcement/InstalledAppsCatalog.h"
#include "platform/AccessibilityAnnouncement.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/OwnIdentity.h"
#include "platform/UserDefaults.h"
#include "platform/UserNotifications.h"
#include "platform/Workspace.h"
#include "sounds/NatureSoundManager.h"
#include "app/shell/RunningAppsManager.h"
#include "session/ScheduleStore.h"
#include "session/FocusHistoryManager.h"
#include "session/FocusSessionManager.h"
#include "session/SessionDisplayFormatter.h"
#include "session/SessionFeedbackRouter.h"
#include "session/SessionStore.h"
#include "web/WebsiteIconStore.h"
#include "web/WebsiteBlocker.h"

#include "app/statusitem/StatusMenuRows.h"
#include "app/statusitem/StatusMenuSoundRows.h"
#include "platform/DesktopAppearance.h"
#include "suggestions/WebsiteFaviconImageCache.h"
#include "ui/kit/LineIcons.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QAccessible>
#include <QScreen>
#include <QWidgetAction>

namespace {
// The arrows land on disabled rows as well; a click on one still does nothing.
class ReadableRowsStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == QStyle::SH_Menu_AllowActiveAndDisabled) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};
}  // namespace

StatusMenu::StatusMenu(std::unique_ptr<MenuBuilder> builder, QObject* parent)
    : QObject(parent), builder_(std::move(builder)) {
  menu_.setToolTipsVisible(false);
  // The rows that only tell (the session's time left, what it blocks) are
  // reached by the arrows too, so a screen reader reads them.
  auto* style = new ReadableRowsStyle;
  style->setParent(this);
  menu_.setStyle(style);
  builder_->onMenuChanged = [this] {
    if (mirroring_) return;
    mirror(menu_, *builder_->menu());
  };
  connect(&menu_, &QMenu::aboutToShow, this, [this] {
    iconCache_.clear();
    builder_->menuWillOpen();
  });
  connect(&menu_, &QMenu::aboutToHide, this, [this] { builder_->menuDidClose(); });
  // The root menu's own highlighted row: a submenu's rows report their hover
  // to the root menu too, while the root keeps the row that opened them.
  connect(&menu_, &QMenu::hovered, this, &StatusMenu::followHighlight);
  menu_.installEventFilter(this);
  followKeys(menu_);
  StatusMenuRows::installAccessibility();
}

// The rows' keys: while a row is a menu's current item, the keys nothing in
// it took are the row's before the menu's (Return on a row works it and
// leaves the menu open). A row the keys reach takes the focus, so that its
// field or slider has them and its fill shows where they are.
void StatusMenu::followKeys(QMenu& menu) {
  menu.installEventFilter(this);
  QPointer<QMenu> weak = &menu;
  connect(&menu, &QMenu::hovered, this, [weak](QAction* action) {
    // A submenu's items are reported by the menus that led to it as well.
    if (!weak || !weak->actions().contains(action)) return;
    MenuRowView* row = StatusMenuRowAction::rowOf(action);
    QWidget* focused = weak->focusWidget();
    if (row && !row->underMouse()) {
      if (!row->hasFocus()) row->setFocus(Qt::TabFocusReason);
    } else if (focused && focused != weak && !qobject_cast<QLineEdit*>(focused) &&
               (!row || (focused != row && !row->isAncestorOf(focused)))) {
      // The pointer moved on: what the keys held (a slider, a row) lets go.
      weak->setFocus(Qt::PopupFocusReason);
    }
  });
}

void StatusMenu::followHighlight() {
  builder_->menuWillHighlight(actions_.value(menu_.activeAction()).lock().get());
}

// The keys shown beside the root menu's rows work while any of its menus is
// open, as a menu's key equivalents do: Qt matches an action's shortcut only
// for a window's own menus, never in a free-standing pop-up.
bool StatusMenu::keyEquivalent(const QKeyEvent& key) {
  if (key.isAutoRepeat() || !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
    return false;
  const QKeySequence pressed(key.keyCombination());
  for (QAction* action : menu_.actions()) {
    if (action->isSeparator() || action->menu() || !action->isEnabled() || action->shortcut().isEmpty()) continue;
    if (action->shortcut().matches(pressed) != QKeySequence::ExactMatch) continue;
    // Done with the menu, as a click on the row is.
    for (int i = 0; i < 10; ++i) {
      auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!open) break;
      open->close();
      if (open == &menu_) break;
    }
    action->trigger();
    return true;
  }
  return false;
}

bool StatusMenu::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    if (qobject_cast<QMenu*>(watched) && keyEquivalent(*static_cast<QKeyEvent*>(event))) return true;
    if (auto* menu = qobject_cast<QMenu*>(watched)) {
      // The row holding the focus (a field typed into while the pointer
      // rests on another row), else the current item's.
      MenuRowView* row = nullptr;
      for (QWidget* w = menu->focusWidget(); w && w != menu && !row; w = w->parentWidget())
        row = qobject_cast<MenuRowView*>(w);
      if (!row) row = StatusMenuRowAction::rowOf(menu->activeAction());
      QAction* action = row ? row->menuAction() : nullptr;
      if (action && action->isEnabled() && row->menuKey(static_cast<QKeyEvent*>(event))) return true;
    }
  }
  // The pointer leaving the menu takes its highlight along, unless a submenu is open.
  if (watched == &menu_ && event->type() == QEvent::Leave)
    QMetaObject::invokeMethod(this, &StatusMenu::followHighlight, Qt::QueuedConnection);
  return QObject::eventFilter(watched, event);
}

StatusMenu::~StatusMenu() { builder_->onMenuChanged = nullptr; }

void StatusMenu::popup(const QPoint& globalPosition) {
  menu_.popup(globalPosition);
  // A menu opened by a click highlights nothing, and a screen reader, which
  // follows the highlight, says nothing: with one listening, the first row
  // is highlighted as the keys would.
  if (!QAccessible::isActive()) return;
  for (QAction* action : menu_.actions())
    if (action->isVisible() && !action->isSeparator()) {
      menu_.setActiveAction(action);
      break;
    }
}

QIcon StatusMenu::iconFor(const QString& bundleID) {
  if (!appIcon || bundleID.isEmpty()) return {};
  auto it = iconCache_.constFind(bundleID);
  if (it == iconCache_.constEnd()) it = iconCache_.insert(bundleID, appIcon(bundleID));
  return *it;
}

// Brings `target` in line with `model`, keeping the actions (and row widgets)
// of rows that are still there, so an open submenu changes under the pointer
// without losing its entry field.
void StatusMenu::mirror(QMenu& target, MenuModel& model) {
  const bool wasMirroring = std::exchange(mirroring_, true);
  QHash<const MenuModelItem*, QAction*> existing;
  for (QAction* action : target.actions()) {
    if (auto item = actions_.value(action).lock()) existing.insert(item.get(), action);
  }
  QList<QAction*> desired;
  desired.reserve(static_cast<qsizetype>(model.items().size()));
  for (const auto& item : model.items()) {
    QAction* action = existing.take(item.get());
    if (action) {
      update(action, *item);
      if (item->submenu && action->menu()) mirror(*action->menu(), *item->submenu);
    } else {
      action = makeAction(target, item);
    }
    desired << action;
  }
  for (QAction* action : target.actions()) {
    if (desired.contains(action)) continue;
    target.removeAction(action);
    actions_.remove(action);
    if (QMenu* sub = action->menu()) sub->deleteLater();
    action->deleteLater();
  }
  for (qsizetype i = 0; i < desired.size(); ++i) {
    const auto current = target.actions();
    if (i < current.size() && current[i] == desired[i]) continue;
    target.insertAction(i < current.size() ? current[i] : nullptr, desired[i]);
  }
  mirroring_ = wasMirroring;
}

QMenu* StatusMenu::makeSubmenu(QMenu& target, const MenuModelItemPtr& item) {
  auto* sub = new QMenu(item->title, &target);
  sub->setProperty(StatusMenuRows::kSubmenuProperty, true);
  sub->setToolTipsVisible(false);
  followKeys(*sub);
  std::weak_ptr<MenuModel> weakModel = item->submenu;
  connect(sub, &QMenu::aboutToShow, sub, [this, sub, weakModel] {
    if (auto m = weakModel.lock()) {
      m->aboutToShow();
      mirror(*sub, *m);
    }
  });
  // Closed by Escape or Left, the submenu leaves the keys on its item in the
  // menu above, and Qt's menu tells assistive technologies nothing of it: the
  // item is said again, once the menus have settled.
  connect(sub, &QMenu::aboutToHide, this, [sub, above = QPointer<QMenu>(&target)] {
    QMetaObject::invokeMethod(sub, [sub, above] {
      if (above && above->isVisible() && !sub->isVisible() && above->activeAction() == sub->menuAction())
        AccessibilityAnnouncement::sayAgain(sub->menuAction());
    }, Qt::QueuedConnection);
  });
  item->submenu->onChangedInPlace = [this, sub, weakModel] {
    if (auto m = weakModel.lock()) mirror(*sub, *m);
  };
  mirror(*sub, *item->submenu);
  return sub;
}

QAction* StatusMenu::makeAction(QMenu& target, const MenuModelItemPtr& item) {
  QAction* action = nullptr;
  const auto beep = [this] { builder_->beep(); };
  if (item->isSeparator) {
    action = new QAction(&target);
    action->setSeparator(true);
  } else if (item->submenu && item->customRow == MenuRows::kNatureSounds) {
    // A drawn row that still opens its submenu: the row lets the pointer
    // through to the menu, which highlights the action and opens the submenu.
    auto* widget = new QWidgetAction(&target);
    widget->setDefaultWidget(new NatureSoundsMenuItemView(builder_->natureSoundsModel(),
                                                          [this] { return reduceMotion && reduceMotion(); }));
    widget->setMenu(makeSubmenu(target, item));
    action = widget;
  } else if (item->submenu) {
    action = makeSubmenu(target, item)->menuAction();
  } else if (item->customRow == MenuRows::kTargetApp) {
    action = new StatusMenuRowAction(new TargetAppRowView(item, iconFor(item->image)), &target);
  } else if (item->customRow == MenuRows::kBlockedDomain) {
    auto* view = new BlockedDomainRowView(item);
    action = new StatusMenuRowAction(view, &target);
    const QString domain = item->representedObject.toString();
    const std::optional<QImage> cached = cachedWebsiteIcon ? cachedWebsiteIcon(domain) : std::nullopt;
    if (cached) {
      view->setIcon(*cached);
    } else if (websiteIcon && item->iconURL) {
      QPointer<BlockedDomainRowView> weakView = view;
      websiteIcon(domain, view, [weakView](const QImage& image) {
        if (weakView) weakView->setIcon(image);
      });
    }
  } else if (item->customRow == MenuRows::kTextInput) {
    action = new StatusMenuRowAction(new TextInputRowView(item, beep), &target);
  } else if (item->customRow == MenuRows::kNatureSoundVolume) {
    action = new StatusMenuRowAction(new NatureSoundVolumeRowView(item, builder_->natureSoundsModel(),
                                                                  [this] { return reduceMotion && reduceMotion(); }),
                                     &target);
  } else if (item->customRow == MenuRows::kNatureSoundRow) {
    action = new StatusMenuRowAction(
        new NatureSoundMenuRowView(item, [this] { return reduceMotion && reduceMotion(); }), &target);
  } else if (item->customRow == MenuRows::kDuration) {
    action = new StatusMenuRowAction(new DurationRowView(item, beep), &target);
  } else {
    action = new QAction(&target);
    std::weak_ptr<MenuModelItem> weakItem = item;
    connect(action, &QAction::triggered, this, [weakItem] {
      if (auto i = weakItem.lock(); i && i->action) i->action();
    });
    if (!item->image.isEmpty()) action->setIcon(iconFor(item->image));
    if (!item->keyEquivalent.isEmpty())
      action->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + item->keyEquivalent.toUpper()));
  }
  actions_.insert(action, item);
  connect(action, &QObject::destroyed, this, [this, action] { actions_.remove(action); });
  update(action, *item);
  return action;
}

void StatusMenu::update(QAction* action, const MenuModelItem& item) {
  if (item.isSeparator) return;
  if (auto* widget = qobject_cast<QWidgetAction*>(action)) {
    if (auto* sound = qobject_cast<NatureSoundMenuRowView*>(widget->defaultWidget())) sound->refresh();
  }
  // Text is plain: an ampersand in an app or preset name is not a mnemonic.
  const QString text = QString(item.title).replace(QLatin1Char('&'), QStringLiteral("&&"));
  if (action->text() != text) action->setText(text);
  if (action->isEnabled() != item.enabled) action->setEnabled(item.enabled);
  if (item.customRow.isEmpty() && !item.submenu && (item.checkable || item.checked || action->isCheckable())) {
    action->setCheckable(true);
    action->setChecked(item.checked);
  }
}

void StatusMenu::installLiveDesktop() {
  reduceMotion = [] { return DesktopAppearance::shared().reduceMotion(); };
  // Wide enough for the Background Sounds item with any sound (its icon
  // column, title and chevron), so the menu keeps its width while it changes.
  const QFontMetrics metrics(menu_.font());
  int widest = metrics.horizontalAdvance(NatureSoundMenuModel::title(NatureSoundMenuPlayback::loading, {}));
  for (const auto& sound : NatureSoundCatalog::all())
    widest = std::max(widest, metrics.horizontalAdvance(NatureSoundMenuModel::title(NatureSoundMenuPlayback::playing, sound.title)));
  menu_.setMinimumWidth(std::max(widest + 60, 200));
  appIcon = [](const QString& bundleID) -> QIcon {
    RunningAppsManager manager(RunningAppsManager::live());
    if (auto app = manager.runningApp(bundleID); app && app->icon && !app->icon->isNull()) return *app->icon;
    for (const auto& app : InstalledAppsCatalog::shared().apps()) {
      if (app.bundleID == bundleID && !app.icon.isNull()) return app.icon;
    }
    QColor secondary = QGuiApplication::palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.5);
    const QScreen* screen = QGuiApplication::primaryScreen();
    return QIcon(StatusMenuRows::lineIcon(QStringLiteral("app"), KelvoIconWeight::Regular, secondary, 16,
                                          screen ? screen->devicePixelRatio() : 2.0));
  };
  cachedWebsiteIcon = [](const QString& domain) {
    return WebsiteFaviconImageCache::shared().cachedImage(WebsiteFavicon::lookupKey(domain));
  };
  websiteIcon = [](const QString& domain, QObject* context, std::function<void(const QImage&)> done) {
    QPointer<QObject> alive = context;
    WebsiteFaviconImageCache::shared().image(WebsiteFavicon::lookupKey(domain),
                                             [alive, done = std::move(done)](std::optional<QImage> image) {
                                               if (alive && image) done(*image);
                                             });
  };
}

void StatusMenu::bindSounds(MenuServices& s, NatureSoundManager& sounds) {
  NatureSoundManager* m = &sounds;
  s.visibleSounds = [m] {
    QList<MenuSound> list;
    for (const auto& sound : m->visibleSounds()) list << MenuSound{sound.id, sound.title};
    return list;
  };
  s.selectedSoundID = [m] { return m->selectedSoundID(); };
  s.selectedSoundTitle = [m] { return m->selectedSound().title; };
  s.loadingSoundID = [m] { return m->loadingSoundID(); };
  s.isSoundPlaying = [m] { return m->isPlaying(); };
  s.soundVolume = [m] { return double(m->volume()); };
  s.setSoundVolume = [m](float volume) { m->setVolume(volume); };
  s.toggleSoundPlayback = [m] { m->togglePlayback(); };
  s.toggleSound = [m](const QString& id) { m->toggleSound(id); };
}

void StatusMenu::startQuickFocus(FocusSessionManager& manager, const QList<QPair<QString, QString>>& apps,
                                 qint64 seconds) {
  QList<FocusSessionManager::AppPair> pairs;
  for (const auto& [id, name] : apps) pairs << FocusSessionManager::AppPair{id, name};
  manager.setBlockedApps(pairs);
  manager.setExcludedSystemAppBundleIDs({});
  manager.startSession(seconds, true, FocusSessionManager::SessionStartOrigin::manual());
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
  s.runningRegularApps = [] {
    QList<MenuApp> list;
    RunningAppsManager manager(RunningAppsManager::live());
    for (const auto& app : manager.fetchRunningRegularApps(Workspace::currentProcessIdentifier()))
      list << MenuApp{app.bundleID, app.name, app.isSystemApp};
    return list;
  };
  s.isRunning = [](const QString& bundleID) {
    for (const auto& app : Workspace::shared().runningApplications()) {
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
  s.loadInstalledApps = [] { InstalledAppsCatalog::shared().loadIfNeeded(); };
  s.workspaceCenter = &Workspace::shared().notificationCenter();
  s.storedQuickFocusDuration = [] { return UserDefaults::standard().integer(MenuBuilder::kQuickFocusDurationKey); };
  s.storeQuickFocusDuration = [](qint64 seconds) {
    UserDefaults::standard().set(MenuBuilder::kQuickFocusDurationKey, QVariant::fromValue<qint64>(seconds));
  };
  s.addBlockedWebsiteDuringSession = [](const QString& text) {
    const auto r = FocusSessionManager::shared().addBlockedWebsiteDuringSession(text);
    using K = FocusSessionManager::SessionWebsiteAddResult::Kind;
    using M = MenuSessionWebsiteResult::Kind;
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
  s.startQuickFocusSession = [](const QList<QPair<QString, QString>>& apps, qint64 seconds) {
    startQuickFocus(FocusSessionManager::shared(), apps, seconds);
  };
  s.iconURL = [](const QString& domain) { return WebsiteIconStore::shared().iconURL(domain); };
  s.setIconURL = [](const QUrl& url, const QString& domain) { WebsiteIconStore::shared().setIconURL(url, domain); };
  s.ownBundleID = own;
  s.protectionStatus = [] { return WebsiteBlocker::shared().protectionStatus(); };
  bindSounds(s, NatureSoundManager::shared());
  s.quit = std::move(quit);
  s.beep = [] { UserNotificationCenter::shared().beep(); };
  return s;
}
