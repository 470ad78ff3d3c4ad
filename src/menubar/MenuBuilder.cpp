#include "menubar/MenuBuilder.h"

#include "menubar/MenuRows.h"
#include "web/DomainNormalizer.h"

#include <QCollator>
#include <algorithm>

namespace {
constexpr double kRowWidth = 330;
const QString kSeparator = QStringLiteral("  \u00B7  ");
constexpr double kOpenDelay = 0.05;
}  // namespace

MenuBuilder::MenuBuilder(MenuServices services, NotificationCenter& center, Clock& clock, QString appDisplayName)
    : s_(std::move(services)),
      center_(center),
      clock_(clock),
      appDisplayName_(appDisplayName.isEmpty() ? QStringLiteral("Kelvo") : std::move(appDisplayName)),
      menu_(std::make_shared<MenuModel>(appDisplayName_)) {
  if (s_.loadInstalledApps) s_.loadInstalledApps();
  observers_.push_back(center_.addObserver(Notifications::timerDidTick, [this](const Notification&) { timerDidTick(); }));
  for (const QString& name :
       {Notifications::sessionStateDidChange, Notifications::blockedAppsDidChange, Notifications::systemAppAccessDidChange,
        Notifications::blockedDomainsDidChange, Notifications::sessionsDidChange,
        Notifications::installedAppsCatalogDidChange, Notifications::focusScheduleRulesDidChange,
        Notifications::websiteBlockerProtectionDidChange}) {
    observers_.push_back(center_.addObserver(name, [this](const Notification& n) { rebuildIfMenuOpen(n.name); }));
  }
  observers_.push_back(center_.addObserver(Notifications::natureSoundsDidChange,
                                           [this](const Notification&) { refreshNatureSoundsMenu(isMenuOpen_); }));
  if (s_.workspaceCenter) {
    for (const QString& name : {WorkspaceNotifications::didLaunchApplication, WorkspaceNotifications::didTerminateApplication}) {
      observers_.push_back(s_.workspaceCenter->addObserver(name, [this](const Notification& n) { rebuildIfMenuOpen(n.name); }));
    }
    observers_.push_back(s_.workspaceCenter->addObserver(WorkspaceNotifications::didActivateApplication, [this](const Notification& n) {
      if (auto app = WorkspaceNotifications::application(n)) workspaceDidActivateApplication(*app);
    }));
  }
}

MenuBuilder::~MenuBuilder() { *alive_ = false; }

// ---- opening and closing

void MenuBuilder::menuWillOpen() {
  natureSoundsModel_.setMenuOpen(true);
  isMenuOpen_ = true;
  updateQuickFocusFrontmostAppForMenuOpen();
  if (s_.state() == MenuServices::State::idle) refreshQuickFocusSelectionForMenuOpen();
  rebuildMenu();
  center_.post(Notifications::kelvoStatusMenuWillOpen);
}

void MenuBuilder::menuDidClose() {
  isMenuOpen_ = false;
  quickFocusFrontmostAppAtMenuOpen_.reset();
  quickFocusDidRejectFrontmostAtMenuOpen_ = false;
  natureSoundsModel_.setMenuOpen(false);
  natureSoundsModel_.setHighlighted(false);
  center_.post(Notifications::kelvoStatusMenuDidClose);
}

void MenuBuilder::rebuildIfMenuOpen(const QString& name) {
  if (!isMenuOpen_) return;
  // The website row that caused it is inserted or removed in place.
  if (isInlineBlockedDomainUpdateInProgress_ && name == Notifications::blockedDomainsDidChange) return;
  rebuildMenu();
}

void MenuBuilder::timerDidTick() {
  if (!isMenuOpen_) return;
  if (activeSessionItem_) activeSessionItem_->title = activeSessionTitle();
  if (todayStatsItem_) todayStatsItem_->title = todayStatsTitle();
  if (onMenuChanged) onMenuChanged();
}

// ---- building

void MenuBuilder::rebuildMenu() {
  // The live menu follows once the whole menu stands, not from rows made on the way.
  const bool wasBuilding = std::exchange(isBuilding_, true);
  menu_->removeAll();
  activeSessionItem_.reset();
  todayStatsItem_.reset();
  quickFocusStartItem_.reset();
  lazySubmenuFillers_.clear();
  if (s_.state() == MenuServices::State::idle) {
    addIdleLayout();
  } else {
    addInSessionLayout();
  }
  menu_->addSeparator();
  addBottomActions();
  isBuilding_ = wasBuilding;
  if (onMenuChanged) onMenuChanged();
}

MenuModelItemPtr MenuBuilder::infoRow(const QString& title) { return menu_->addItem(title, false); }

void MenuBuilder::addInSessionLayout() {
  infoRow(activeSessionName());
  activeSessionItem_ = infoRow(activeSessionTitle());
  infoRow(activeSessionCoverageTitle());
  if (auto warning = websiteProtectionWarning()) infoRow(*warning);
  menu_->addSeparator();
  menu_->add(makeNatureSoundsMenuItem());
  menu_->addSeparator();
  menu_->add(makeBlockCurrentAppMenuItem());
  menu_->add(makeBlockInstalledAppMenuItem());
  menu_->add(makeRemoveBlockedAppMenuItem());
  auto website = menu_->addItem(QStringLiteral("Block Website…"), s_.state() != MenuServices::State::idle);
  website->submenu = std::make_shared<MenuModel>(QStringLiteral("Block Website"));
  addWebsiteRows(website->submenu);
  menu_->addSeparator();
  addControlsSection();
}

void MenuBuilder::addIdleLayout() {
  infoRow(appDisplayName_);
  infoRow(QStringLiteral("No session active"));
  menu_->addSeparator();
  menu_->add(makeSessionsMenuItem());
  menu_->add(makeQuickFocusMenuItem());
  menu_->add(makeNatureSoundsMenuItem());
  menu_->addSeparator();
  todayStatsItem_ = infoRow(todayStatsTitle());
}

void MenuBuilder::addBottomActions() {
  auto open = menu_->addItem(QStringLiteral("Open ") + appDisplayName_, true, [this] {
    deferred([](MenuBuilder& b) {
      if (b.onOpenMainWindowRequested) b.onOpenMainWindowRequested();
    });
  });
  open->keyEquivalent = QStringLiteral("o");
  auto settings = menu_->addItem(QStringLiteral("Settings…"), true, [this] {
    deferred([](MenuBuilder& b) {
      if (b.onOpenSettingsRequested) b.onOpenSettingsRequested(SettingsRoute::general);
    });
  });
  settings->keyEquivalent = QStringLiteral(",");
  menu_->addItem(QStringLiteral("Support…"), true, [this] {
    deferred([](MenuBuilder& b) {
      if (b.onOpenSettingsRequested) b.onOpenSettingsRequested(SettingsRoute::support);
    });
  });
  auto quit = menu_->addItem(QStringLiteral("Quit"), true, [this] {
    if (s_.quit) s_.quit();
  });
  quit->keyEquivalent = QStringLiteral("q");
}

void MenuBuilder::deferred(std::function<void(MenuBuilder&)> run) {
  // Held weakly: a builder gone by then does nothing.
  std::weak_ptr<bool> alive = alive_;
  auto timer = std::make_shared<Timer>();
  *timer = clock_.after(kOpenDelay, [this, alive, run = std::move(run)] {
    if (auto a = alive.lock(); a && *a) run(*this);
  });
  // Keep only timers that may still fire.
  std::erase_if(pending_, [](const Timer& t) { return !t || !t->isActive(); });
  pending_.push_back(std::move(*timer));
}

void MenuBuilder::addControlsSection() {
  const auto state = s_.state();
  if (state == MenuServices::State::idle) return;
  if (state == MenuServices::State::active) {
    menu_->addItem(QStringLiteral("Pause"), true, [this] { s_.pauseSession(); });
  } else {
    menu_->addItem(QStringLiteral("Resume"), true, [this] { s_.resumeSession(); });
  }
  menu_->addItem(QStringLiteral("End Session"), true, [this] { s_.stopSession(); });
}

// ---- presets

MenuModelItemPtr MenuBuilder::makeLazySubmenuItem(const QString& title, std::function<void(MenuModel&)> fill) {
  auto item = std::make_shared<MenuModelItem>();
  item->title = title;
  item->submenu = std::make_shared<MenuModel>(title);
  item->submenu->addItem(QStringLiteral("Loading…"), false);
  auto filler = std::make_shared<std::function<void(MenuModel&)>>(std::move(fill));
  lazySubmenuFillers_.push_back(filler);
  // The submenu holds its filler weakly: a rebuild releases it.
  std::weak_ptr<std::function<void(MenuModel&)>> weakFiller = filler;
  item->submenu->needsUpdate = [weakFiller](MenuModel& menu) {
    auto f = weakFiller.lock();
    if (!f) return;
    menu.removeAll();
    (*f)(menu);
  };
  return item;
}

MenuModelItemPtr MenuBuilder::makeSessionsMenuItem() {
  auto item = std::make_shared<MenuModelItem>();
  item->title = QStringLiteral("Start Preset");
  item->enabled = s_.state() == MenuServices::State::idle;
  auto sub = std::make_shared<MenuModel>(QStringLiteral("Presets"));
  item->submenu = sub;
  QList<MenuPreset> kept;
  for (const auto& preset : s_.presets()) {
    if (!preset.name.trimmed().isEmpty()) kept << preset;
  }
  if (kept.isEmpty()) {
    sub->addItem(QStringLiteral("No presets saved"), false);
  } else {
    const QDateTime now = clock_.now();
    for (const auto& preset : kept) {
      const bool scheduled = s_.hasEnabledScheduleRule(preset.id);
      auto row = sub->addItem(preset.name + (scheduled ? QStringLiteral(" — Scheduled") : QString()),
                              !scheduled && !s_.manualStartBlockReason(preset.id, now).has_value());
      row->representedObject = preset.id;
      std::weak_ptr<MenuModelItem> weakRow = row;
      row->action = [this, weakRow] {
        if (auto r = weakRow.lock()) startSessionPresetPressed(r->representedObject);
      };
    }
  }
  sub->addSeparator();
  sub->addItem(QStringLiteral("Manage Presets…"), true, [this] {
    deferred([](MenuBuilder& b) {
      if (b.onOpenSessionsRequested) b.onOpenSessionsRequested();
    });
  });
  return item;
}

void MenuBuilder::startSessionPresetPressed(const QVariant& representedObject) {
  if (s_.state() != MenuServices::State::idle) return;
  if (representedObject.metaType() != QMetaType::fromType<QUuid>()) return;
  const QUuid id = representedObject.toUuid();
  if (auto reason = s_.manualStartBlockReason(id, clock_.now())) {
    s_.presentStartError(*reason);
    return;
  }
  std::optional<MenuPreset> preset;
  for (const auto& p : s_.presets()) {
    if (p.id == id) preset = p;
  }
  if (!preset) return;
  deferred([preset = *preset](MenuBuilder& b) { b.startPresetFromMenu(preset); });
}

void MenuBuilder::startPresetFromMenu(const MenuPreset& preset) {
  if (s_.state() != MenuServices::State::idle) return;
  if (auto reason = s_.manualStartBlockReason(preset.id, clock_.now())) {
    s_.presentStartError(*reason);
    return;
  }
  if (onOpenMainWindowRequested) onOpenMainWindowRequested();
  center_.post(Notifications::appStartPresetRequested, QVariant::fromValue(preset.id));
}

// ---- in-session app commands

bool MenuBuilder::isAddableDuringSession(const QString& bundleID) const {
  return QuickFocusAppList::isAddableDuringSession(bundleID, s_.blockedApps(), s_.ownBundleID);
}

void MenuBuilder::addAppRow(MenuModel& menu, const MenuApp& app) {
  auto row = menu.addItem(app.name, true, [this, bundleID = app.bundleID, name = app.name] {
    s_.addBlockedAppDuringSession(bundleID, name);
  });
  row->image = app.bundleID;
  row->representedObject = QStringList{app.bundleID, app.name};
}

MenuModelItemPtr MenuBuilder::makeBlockCurrentAppMenuItem() {
  const auto app = currentQuickFocusApp();
  auto item = std::make_shared<MenuModelItem>();
  item->title = app ? QStringLiteral("Block Current App: ") + app->name : QStringLiteral("Block Current App");
  item->enabled = app && !app->isSystemApp && isAddableDuringSession(app->bundleID);
  if (app) {
    item->representedObject = QStringList{app->bundleID, app->name};
    item->action = [this, a = *app] { s_.addBlockedAppDuringSession(a.bundleID, a.name); };
  }
  return item;
}

MenuModelItemPtr MenuBuilder::makeBlockInstalledAppMenuItem() {
  auto item = std::make_shared<MenuModelItem>();
  item->title = QStringLiteral("Block Installed App…");
  item->enabled = s_.state() != MenuServices::State::idle;
  auto sub = std::make_shared<MenuModel>(QStringLiteral("Block Installed App"));
  item->submenu = sub;
  sub->addItem(QStringLiteral("Open Apps"), false);
  const QList<MenuApp> open = quickFocusOpenApps(s_.runningRegularApps());
  QSet<QString> openIDs;
  bool any = false;
  for (const auto& app : open) {
    openIDs.insert(app.bundleID);
    if (!isAddableDuringSession(app.bundleID)) continue;
    addAppRow(*sub, app);
    any = true;
  }
  if (!any) sub->addItem(QStringLiteral("No open apps to block"), false);
  sub->add(makeLazySubmenuItem(QStringLiteral("Other installed apps…"), [this, openIDs](MenuModel& menu) {
    bool added = false;
    for (const auto& app : QuickFocusAppList::otherInstalledApps(s_.installedOrdinaryApps(), openIDs, s_.ownBundleID)) {
      if (!isAddableDuringSession(app.bundleID)) continue;
      addAppRow(menu, app);
      added = true;
    }
    if (!added) menu.addItem(otherInstalledAppsEmptyTitle(), false);
  }));
  return item;
}

MenuModelItemPtr MenuBuilder::makeRemoveBlockedAppMenuItem() {
  auto item = std::make_shared<MenuModelItem>();
  item->title = QStringLiteral("Remove from Blocked Apps…");
  item->enabled = s_.state() != MenuServices::State::idle;
  auto sub = std::make_shared<MenuModel>(QStringLiteral("Remove from Blocked Apps"));
  item->submenu = sub;
  const auto blocked = s_.blockedApps();
  if (blocked.isEmpty()) sub->addItem(QStringLiteral("No blocked apps"), false);
  for (const auto& [bundleID, name] : blocked) {
    auto row = sub->addItem(name, true, [this, id = bundleID] {
      if (!s_.removeBlockedAppDuringSession(id) && s_.beep) s_.beep();
    });
    row->representedObject = bundleID;
    row->image = bundleID;
  }
  return item;
}

// ---- texts

QString MenuBuilder::activeSessionName() const {
  if (auto id = s_.activeSessionPresetID()) {
    for (const auto& preset : s_.presets()) {
      if (preset.id == *id) return preset.name;
    }
  }
  return QStringLiteral("Quick Focus");
}

QString MenuBuilder::activeSessionTitle() const {
  QString word;
  switch (s_.state()) {
    case MenuServices::State::idle: word = QStringLiteral("Ready"); break;
    case MenuServices::State::active: word = QStringLiteral("Active"); break;
    case MenuServices::State::paused: word = QStringLiteral("Paused"); break;
  }
  const bool unlimited = s_.totalDurationSeconds() < 1;
  const qint64 figure = unlimited ? s_.elapsedTimeSeconds() : s_.remainingTimeSeconds();
  return word + QStringLiteral(" \u00B7 ") + s_.clockString(figure) +
         (unlimited ? QStringLiteral(" elapsed") : QStringLiteral(" remaining"));
}

QString MenuBuilder::coverageTitle(const QStringList& blockedAppNames, qint64 blockedSiteCount) {
  QStringList names;
  for (const auto& name : blockedAppNames) {
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty()) names << trimmed;
  }
  QString apps;
  if (names.isEmpty()) {
    apps = QStringLiteral("no apps");
  } else if (names.size() <= 2) {
    apps = names.join(QStringLiteral(", "));
  } else {
    apps = names.mid(0, 2).join(QStringLiteral(", ")) + QStringLiteral(" + ") + QString::number(names.size() - 2) +
           QStringLiteral(" more");
  }
  QString sites;
  if (blockedSiteCount <= 0) {
    sites = QStringLiteral("no sites");
  } else if (blockedSiteCount == 1) {
    sites = QStringLiteral("1 site");
  } else {
    sites = QString::number(blockedSiteCount) + QStringLiteral(" sites");
  }
  return QStringLiteral("Blocked: ") + apps + kSeparator + sites;
}

QString MenuBuilder::activeSessionCoverageTitle() const {
  QStringList names;
  for (const auto& [id, name] : s_.blockedApps()) names << name;
  return coverageTitle(names, s_.blockedDomains().size());
}

std::optional<QString> MenuBuilder::websiteProtectionWarning() const {
  if (!s_.protectionStatus) return std::nullopt;
  const auto status = s_.protectionStatus();
  if (status.kind != WebsiteProtectionStatus::Kind::warning) return std::nullopt;
  const QString full = QStringLiteral("Websites aren't blocked in ") + status.browserName +
                       QStringLiteral(". Switch to a supported browser to block them.");
  if (status.message == full) return QStringLiteral("Websites aren't blocked in ") + status.browserName;
  return QStringLiteral("Websites may not be blocked in ") + status.browserName + QStringLiteral(" right now");
}

QString MenuBuilder::todayStatsTitle() const {
  const qint64 t = s_.totalFocusedSecondsToday();
  const qint64 s = std::max<qint64>(t, 0);
  const qint64 h = s / 3600;
  const qint64 m = (s % 3600) / 60;
  const QString duration = t >= 3600 ? QString::number(h) + QStringLiteral("h ") + QString::number(m) + QStringLiteral("m")
                                     : QString::number(m) + QStringLiteral("m");
  const int n = s_.completedSessionsToday();
  return QStringLiteral("Today: ") + duration + kSeparator + QString::number(n) +
         (n == 1 ? QStringLiteral(" session") : QStringLiteral(" sessions"));
}
