// Quick focus: the idle layout's submenu that starts a session without a
// preset, and the capture of the application in front when the menu opens.
#include "menubar/MenuBuilder.h"
#include "menubar/MenuRows.h"

#include <QCollator>
#include <algorithm>

// ---- choosing applications

QList<MenuApp> QuickFocusAppList::openApps(const QList<MenuApp>& running, const QString& currentBundleID,
                                           const QString& ownBundleID) {
  QList<MenuApp> list;
  QSet<QString> seen;
  for (const auto& app : running) {
    if (app.isSystemApp) continue;
    if (!ownBundleID.isEmpty() && app.bundleID == ownBundleID) continue;
    if (seen.contains(app.bundleID)) continue;
    seen.insert(app.bundleID);
    list << app;
  }
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(list.begin(), list.end(), [&](const MenuApp& a, const MenuApp& b) {
    const bool aFirst = !currentBundleID.isEmpty() && a.bundleID == currentBundleID;
    const bool bFirst = !currentBundleID.isEmpty() && b.bundleID == currentBundleID;
    if (aFirst != bFirst) return aFirst;
    return collator.compare(a.name, b.name) < 0;
  });
  return list;
}

QList<MenuApp> QuickFocusAppList::otherInstalledApps(const QList<MenuApp>& installed, const QSet<QString>& openBundleIDs,
                                                     const QString& ownBundleID) {
  QList<MenuApp> list;
  for (const auto& app : installed) {
    if (app.isSystemApp || openBundleIDs.contains(app.bundleID)) continue;
    if (!ownBundleID.isEmpty() && app.bundleID == ownBundleID) continue;
    list << app;
  }
  return list;
}

QList<QPair<QString, QString>> QuickFocusAppList::apps(const QSet<QString>& selected, const QList<MenuApp>& open,
                                                       const QList<MenuApp>& installed) {
  QList<QPair<QString, QString>> pairs;
  QSet<QString> taken;
  auto take = [&](const MenuApp& app) {
    if (!selected.contains(app.bundleID) || taken.contains(app.bundleID)) return;
    taken.insert(app.bundleID);
    pairs << qMakePair(app.bundleID, app.name);
  };
  for (const auto& app : open) take(app);
  for (const auto& app : installed) {
    if (!app.isSystemApp) take(app);
  }
  return pairs;
}

bool QuickFocusAppList::isAddableDuringSession(const QString& bundleID, const QList<QPair<QString, QString>>& blockedApps,
                                               const QString& ownBundleID) {
  if (bundleID.isEmpty()) return false;
  if (!ownBundleID.isEmpty() && bundleID == ownBundleID) return false;
  for (const auto& pair : blockedApps) {
    if (pair.first == bundleID) return false;
  }
  return true;
}

// ---- the application in front

std::optional<MenuApp> MenuBuilder::menuAppFor(const RunningApplication& app) const {
  if (!app.bundleIdentifier || !app.localizedName) return std::nullopt;
  const QString id = *app.bundleIdentifier;
  return MenuApp{id, *app.localizedName, s_.isSystemApp && s_.isSystemApp(id)};
}

void MenuBuilder::workspaceDidActivateApplication(const RunningApplication& app) {
  if (!app.isRegular() || !app.bundleIdentifier || !app.localizedName) return;
  if (!s_.ownBundleID.isEmpty() && *app.bundleIdentifier == s_.ownBundleID) return;
  lastActivatedRegularApp_ = menuAppFor(app);
}

void MenuBuilder::updateQuickFocusFrontmostAppForMenuOpen() {
  quickFocusFrontmostAppAtMenuOpen_.reset();
  quickFocusDidRejectFrontmostAtMenuOpen_ = false;
  const auto front = s_.frontmostApplication ? s_.frontmostApplication() : std::nullopt;
  if (!front || !front->isRegular() || !front->bundleIdentifier) {
    quickFocusDidRejectFrontmostAtMenuOpen_ = true;
    return;
  }
  if (!s_.ownBundleID.isEmpty() && *front->bundleIdentifier == s_.ownBundleID) {
    quickFocusFrontmostAppAtMenuOpen_ = lastActivatedRegularApp_;
    return;
  }
  if (!front->localizedName) {
    quickFocusDidRejectFrontmostAtMenuOpen_ = true;
    return;
  }
  quickFocusFrontmostAppAtMenuOpen_ = menuAppFor(*front);
}

std::optional<MenuApp> MenuBuilder::currentQuickFocusApp() const {
  if (quickFocusDidRejectFrontmostAtMenuOpen_) return std::nullopt;
  const auto& candidate = quickFocusFrontmostAppAtMenuOpen_ ? quickFocusFrontmostAppAtMenuOpen_ : lastActivatedRegularApp_;
  if (!candidate || !s_.isRunning || !s_.isRunning(candidate->bundleID)) return std::nullopt;
  return candidate;
}

QList<MenuApp> MenuBuilder::quickFocusOpenApps(const QList<MenuApp>& running) const {
  const auto current = currentQuickFocusApp();
  return QuickFocusAppList::openApps(running, current ? current->bundleID : QString(), s_.ownBundleID);
}

QString MenuBuilder::otherInstalledAppsEmptyTitle() const {
  if (s_.isCatalogLoading && s_.isCatalogLoading() && s_.installedOrdinaryApps().isEmpty())
    return QStringLiteral("Loading installed apps…");
  return QStringLiteral("No other installed apps");
}

void MenuBuilder::refreshQuickFocusSelectionForMenuOpen() {
  if (quickFocusSelectedBundleIDs_.isEmpty()) return;
  QSet<QString> known;
  for (const auto& app : s_.runningRegularApps()) {
    if (!app.isSystemApp) known.insert(app.bundleID);
  }
  for (const auto& app : s_.installedOrdinaryApps()) known.insert(app.bundleID);
  quickFocusSelectedBundleIDs_.intersect(known);
}

// ---- the submenu

MenuModelItemPtr MenuBuilder::makeQuickFocusMenuItem() {
  auto item = std::make_shared<MenuModelItem>();
  item->title = QStringLiteral("Quick Focus");
  item->enabled = s_.state() == MenuServices::State::idle && !s_.manualStartBlockReason(std::nullopt, clock_.now());
  auto sub = std::make_shared<MenuModel>(QStringLiteral("Quick Focus"));
  item->submenu = sub;

  sub->addItem(QStringLiteral("Block Apps"), false);
  const QList<MenuApp> open = quickFocusOpenApps(s_.runningRegularApps());
  QSet<QString> openIDs;
  for (const auto& app : open) {
    openIDs.insert(app.bundleID);
    sub->add(makeQuickFocusAppRow(app));
  }
  if (open.isEmpty()) sub->addItem(QStringLiteral("No open apps"), false);
  sub->add(makeLazySubmenuItem(QStringLiteral("Other installed apps…"), [this, openIDs](MenuModel& menu) {
    const auto others = QuickFocusAppList::otherInstalledApps(s_.installedOrdinaryApps(), openIDs, s_.ownBundleID);
    if (others.isEmpty()) menu.addItem(otherInstalledAppsEmptyTitle(), false);
    for (const auto& app : others) menu.add(makeQuickFocusAppRow(app));
  }));
  sub->addSeparator();
  sub->addItem(QStringLiteral("Block Websites"), false);
  addWebsiteRows(sub);
  sub->addSeparator();
  auto duration = sub->addItem(QStringLiteral("Duration"));
  duration->submenu = makeQuickFocusDurationSubmenu(quickFocusDurationSeconds());
  sub->addSeparator();
  std::weak_ptr<bool> alive = alive_;
  quickFocusStartItem_ = sub->addItem(QStringLiteral("Start Focus"), isQuickFocusStartEnabled(), [this, alive] {
    if (auto a = alive.lock(); a && *a) quickFocusStartPressed();
  });
  return item;
}

MenuModelItemPtr MenuBuilder::makeQuickFocusAppRow(const MenuApp& app) {
  auto row = std::make_shared<MenuModelItem>();
  row->title = app.name;
  row->customRow = MenuRows::kTargetApp;
  row->image = app.bundleID;
  row->checked = quickFocusSelectedBundleIDs_.contains(app.bundleID);
  std::weak_ptr<bool> alive = alive_;
  row->onToggle = [this, alive, id = app.bundleID] {
    if (auto a = alive.lock(); a && *a) toggleQuickFocusSelection(id);
  };
  return row;
}

void MenuBuilder::toggleQuickFocusSelection(const QString& bundleID) {
  if (!quickFocusSelectedBundleIDs_.remove(bundleID)) quickFocusSelectedBundleIDs_.insert(bundleID);
  updateQuickFocusStartItemState();
}

bool MenuBuilder::isQuickFocusStartEnabled() const {
  return s_.state() == MenuServices::State::idle && !s_.manualStartBlockReason(std::nullopt, clock_.now()) &&
         (!quickFocusSelectedBundleIDs_.isEmpty() || !s_.blockedDomains().isEmpty());
}

void MenuBuilder::updateQuickFocusStartItemState() {
  if (!quickFocusStartItem_) return;
  const bool enabled = isQuickFocusStartEnabled();
  if (quickFocusStartItem_->enabled == enabled) return;
  quickFocusStartItem_->enabled = enabled;
  if (!isBuilding_ && onMenuChanged) onMenuChanged();
}

void MenuBuilder::quickFocusStartPressed() {
  if (s_.state() != MenuServices::State::idle) return;
  if (quickFocusSelectedBundleIDs_.isEmpty() && s_.blockedDomains().isEmpty()) return;
  const auto apps = QuickFocusAppList::apps(quickFocusSelectedBundleIDs_, s_.runningRegularApps(), s_.installedOrdinaryApps());
  if (auto reason = s_.manualStartBlockReason(std::nullopt, clock_.now())) {
    s_.presentStartError(*reason);
    return;
  }
  s_.startQuickFocusSession(apps, quickFocusDurationSeconds());
}

// ---- duration

const QList<QPair<qint64, QString>>& MenuBuilder::quickFocusDurationChoices() {
  static const QList<QPair<qint64, QString>> choices = {
      {900, QStringLiteral("15 minutes")}, {1500, QStringLiteral("25 minutes")}, {2700, QStringLiteral("45 minutes")},
      {5400, QStringLiteral("90 minutes")}, {7200, QStringLiteral("2 hours")},   {0, QStringLiteral("No limit")}};
  return choices;
}

qint64 MenuBuilder::quickFocusDurationSeconds() const {
  const auto stored = s_.storedQuickFocusDuration ? s_.storedQuickFocusDuration() : std::nullopt;
  if (!stored) return kDefaultQuickFocusDuration;
  return std::max<qint64>(*stored, 0);
}

void MenuBuilder::storeQuickFocusDuration(qint64 seconds) {
  if (s_.storeQuickFocusDuration) s_.storeQuickFocusDuration(std::max<qint64>(seconds, 0));
  if (isMenuOpen_) rebuildMenu();
}

QString MenuBuilder::quickFocusDurationShortLabel(qint64 seconds) const {
  if (seconds < 60) return QString::number(seconds) + QStringLiteral("s");
  if (seconds % 60 != 0) return s_.clockString(seconds);
  const qint64 minutes = seconds / 60;
  if (minutes == 60) return QStringLiteral("1 hour");
  if (minutes == 120) return QStringLiteral("2 hours");
  return QString::number(minutes) + QStringLiteral(" min");
}

std::shared_ptr<MenuModel> MenuBuilder::makeQuickFocusDurationSubmenu(qint64 selectedSeconds) {
  auto sub = std::make_shared<MenuModel>(QStringLiteral("Duration"));
  const auto& choices = quickFocusDurationChoices();
  const bool listed = std::any_of(choices.begin(), choices.end(), [&](const auto& c) { return c.first == selectedSeconds; });
  if (selectedSeconds >= 1 && !listed) {
    sub->addItem(QStringLiteral("Custom: ") + quickFocusDurationShortLabel(selectedSeconds), false);
    sub->addSeparator();
  }
  std::weak_ptr<bool> alive = alive_;
  for (const auto& [seconds, title] : choices) {
    auto row = sub->addItem(title, true, [this, alive, seconds = seconds] {
      if (auto a = alive.lock(); a && *a) storeQuickFocusDuration(seconds);
    });
    row->representedObject = seconds;
    row->checkable = true;
    row->checked = seconds == selectedSeconds;
  }
  sub->addSeparator();
  auto entry = sub->add(std::make_shared<MenuModelItem>());
  entry->customRow = MenuRows::kDuration;
  entry->seconds = selectedSeconds;
  entry->placeholder = QStringLiteral("min");
  entry->buttonTitle = QStringLiteral("Set");
  entry->onSet = [this, alive](qint64 seconds) {
    if (auto a = alive.lock(); a && *a) storeQuickFocusDuration(seconds);
  };
  return sub;
}
