/*
 * Filters the app catalogue into rows and runs a picker with two tabs. Ordinary apps gather in
 * `selected_`, while system apps are switched in `draftExcluded_`, a working copy of `excluded_`;
 * apply() sends both together, whichever tab is open. List changes pass through changed(), which
 * first moves focus off anything that has vanished and then emits listChanged. Focus is a string
 * key, and the Tab order is rebuilt from the current rows on each move.
 */
#include "ui/presets/KelvoAppPicker.h"

#include "enforcement/InstalledAppsCatalog.h"
#include "platform/Clock.h"
#include "suggestions/PopularDistractionWebsites.h"
#include "ui/main/SessionKeyboardNavigation.h"

#include <QVariantMap>

namespace KelvoAppPickerFilter {

QList<InstalledApp> matches(const QList<InstalledApp>& apps, const QString& query, const QSet<QString>& excluding) {
  const QString trimmed = query.trimmed();
  const QString needle = PopularDistractionWebsites::folded(trimmed);
  QList<InstalledApp> result;
  for (const InstalledApp& app : apps) {
    // Excluded apps are skipped before counting, so they do not use up places under kRowCap. Rows
    // keep the catalogue's order, and the search stops once the cap is reached.
    if (excluding.contains(app.bundleID)) continue;
    const bool match = trimmed.isEmpty() || PopularDistractionWebsites::folded(app.name).contains(needle) ||
                       PopularDistractionWebsites::folded(app.bundleID).contains(needle);
    if (!match) continue;
    result << app;
    if (result.size() == kRowCap) break;
  }
  return result;
}

// A blank query would match every app, so it gives no hint. One match is named, as in "Notes is in
// System Apps"; three give "3 matches in System Apps". The count comes from matches() and so stops
// at kRowCap.
std::optional<QString> systemAppsHint(const QString& query, const QList<InstalledApp>& systemApps) {
  const QString trimmed = query.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const QList<InstalledApp> found = matches(systemApps, trimmed, {});
  if (found.isEmpty()) return std::nullopt;
  if (found.size() == 1) return found.first().name + QStringLiteral(" is in System Apps");
  return QString::number(found.size()) + QStringLiteral(" matches in System Apps");
}

}  // namespace KelvoAppPickerFilter

// 0 gives the "all allowed" text, 1 gives "1 system app turned off" and 4 gives "4 system apps
// turned off".
QString SystemAppAccessSummary::text(qint64 blockedCount) {
  if (blockedCount == 0) return QStringLiteral("All system apps allowed");
  return QString::number(blockedCount) + QStringLiteral(" system ") +
         (blockedCount == 1 ? QStringLiteral("app") : QStringLiteral("apps")) + QStringLiteral(" turned off");
}

KelvoAddAppsModel::KelvoAddAppsModel(QObject* parent)
    : KelvoAddAppsModel(InstalledAppsCatalog::shared(), Clock::shared(), parent) {}

KelvoAddAppsModel::KelvoAddAppsModel(InstalledAppsCatalog& catalog, Clock& clock, QObject* parent)
    : QObject(parent), catalog_(catalog), clock_(clock) {
  // Catalogue signals go through changed() rather than straight to listChanged, because a refresh
  // can remove the row that has focus.
  connect(&catalog_, &InstalledAppsCatalog::appsChanged, this, &KelvoAddAppsModel::changed);
  connect(&catalog_, &InstalledAppsCatalog::isLoadingChanged, this, &KelvoAddAppsModel::changed);
}

QString KelvoAddAppsModel::title(Tab tab) {
  return tab == Tab::apps ? QStringLiteral("Installed Apps") : QStringLiteral("System Apps");
}

// Accepts the visible title or the short key. Other text gives no tab, and selectTab() then does
// nothing.
std::optional<KelvoAddAppsModel::Tab> KelvoAddAppsModel::tab(const QString& raw) {
  if (raw == title(Tab::apps) || raw == QLatin1String("apps")) return Tab::apps;
  if (raw == title(Tab::systemApps) || raw == QLatin1String("systemApps")) return Tab::systemApps;
  return std::nullopt;
}

void KelvoAddAppsModel::setSelectionTitle(const QString& title) {
  if (title == selectionTitle_) return;
  selectionTitle_ = title;
  emit selectionTitleChanged();
}

static QStringList sortedList(const QSet<QString>& set) {
  QStringList list(set.begin(), set.end());
  list.sort();
  return list;
}

QStringList KelvoAddAppsModel::existingBundleIDs() const { return sortedList(existing_); }

void KelvoAddAppsModel::setExistingBundleIDs(const QStringList& ids) {
  existing_ = QSet<QString>(ids.begin(), ids.end());
  changed();
}

QStringList KelvoAddAppsModel::excludedSystemAppBundleIDs() const { return sortedList(excluded_); }

// Also resets the working copy, so system app switches not yet applied are dropped.
void KelvoAddAppsModel::setExcludedSystemAppBundleIDs(const QStringList& ids) {
  excluded_ = QSet<QString>(ids.begin(), ids.end());
  draftExcluded_ = excluded_;
  changed();
}

void KelvoAddAppsModel::setKeyboardNavigationIsActive(bool active) {
  if (active == keyboardNavigationIsActive_) return;
  keyboardNavigationIsActive_ = active;
  emit keyboardNavigationIsActiveChanged();
  // Focus that is already set is kept.
  if (active && focused_.isEmpty()) setFocusedTarget(QStringLiteral("search"));
}

void KelvoAddAppsModel::setQuery(const QString& query) {
  if (query == query_) return;
  query_ = query;
  changed();
}

void KelvoAddAppsModel::setFocusedTarget(const QString& target) {
  if (target == focused_) return;
  focused_ = target;
  // The new focus is announced before the scroll request, so the view knows the target when asked
  // to show its row.
  emit focusedTargetChanged();
  if (const auto row = focusedRow()) emit scrollToRowRequested(*row);
}

// Cuts the 4 characters of "row:", so "row:com.example.app" gives "com.example.app". rowKey() has
// to build the same prefix.
std::optional<QString> KelvoAddAppsModel::focusedRow() const {
  if (!focused_.startsWith(QLatin1String("row:"))) return std::nullopt;
  return focused_.mid(4);
}

bool KelvoAddAppsModel::isLoading() const { return catalog_.isLoading(); }

QList<InstalledApp> KelvoAddAppsModel::filteredOrdinaryApps() const {
  return KelvoAppPickerFilter::matches(catalog_.ordinaryApps(), query_, existing_);
}

QList<InstalledApp> KelvoAddAppsModel::visibleApps() const {
  if (tab_ == Tab::apps) return filteredOrdinaryApps();
  // No system app is left out here, not even one turned off, because its row is the switch that
  // turns it on again.
  return KelvoAppPickerFilter::matches(catalog_.systemApps(), query_, {});
}

// Goes through the whole catalogue, not the filtered rows, so a selection survives a change of
// query. The result has catalogue order, and an ID the catalogue does not list is left out.
QList<InstalledApp> KelvoAddAppsModel::selectedApps() const {
  QList<InstalledApp> result;
  for (const InstalledApp& app : catalog_.ordinaryApps())
    if (selected_.contains(app.bundleID)) result << app;
  return result;
}

// Returns a null icon for an ID the catalogue does not list.
QIcon KelvoAddAppsModel::iconFor(const QString& bundleID) const {
  for (const InstalledApp& app : catalog_.apps())
    if (app.bundleID == bundleID) return app.icon;
  return {};
}

QStringList KelvoAddAppsModel::keyboardFocusOrder() const {
  QStringList ring{QStringLiteral("appsTab"), QStringLiteral("systemAppsTab"), QStringLiteral("search")};
  for (const InstalledApp& app : visibleApps()) ring << rowKey(app.bundleID);
  ring << QStringLiteral("cancel");
  if (canApply()) ring << QStringLiteral("apply");
  return ring;
}

QVariantList KelvoAddAppsModel::visibleAppsList() const {
  QVariantList list;
  for (const InstalledApp& app : visibleApps()) {
    // The two sets have opposite senses: being in `selected_` turns a row on, being in
    // `draftExcluded_` turns it off.
    const bool isOn = tab_ == Tab::apps ? selected_.contains(app.bundleID) : !draftExcluded_.contains(app.bundleID);
    list << QVariantMap{{QStringLiteral("bundleID"), app.bundleID},
                        {QStringLiteral("name"), app.name},
                        {QStringLiteral("isSafariExtensionContainer"), app.isSafariExtensionContainer},
                        {QStringLiteral("isOn"), isOn}};
  }
  return list;
}

// Loading is tested first, so a list that is empty only because the catalogue is still being read
// is not reported as having no apps.
QString KelvoAddAppsModel::emptyMessage() const {
  const bool emptyQuery = query_.trimmed().isEmpty();
  if (tab_ == Tab::apps) {
    if (catalog_.isLoading()) return QStringLiteral("Loading ordinary apps...");
    return emptyQuery ? QStringLiteral("All discovered ordinary apps are already selected.")
                      : QStringLiteral("No ordinary apps match your search.");
  }
  if (catalog_.isLoading()) return QStringLiteral("Loading system apps...");
  return emptyQuery ? QStringLiteral("No user-facing system apps were found.")
                    : QStringLiteral("No system apps match your search.");
}

QString KelvoAddAppsModel::systemAppsHintText() const {
  if (tab_ != Tab::apps) return {};
  return KelvoAppPickerFilter::systemAppsHint(query_, catalog_.systemApps()).value_or(QString());
}

// Counts the whole set on either tab, including apps the query hides.
QString KelvoAddAppsModel::selectionSummary() const {
  if (tab_ == Tab::systemApps) return SystemAppAccessSummary::text(draftExcluded_.size());
  const qsizetype count = selected_.size();
  if (count == 0) return QStringLiteral("Choose apps to add");
  if (count == 1) return QStringLiteral("1 app selected");
  return QString::number(count) + QStringLiteral(" apps selected");
}

QString KelvoAddAppsModel::searchPlaceholder() const {
  return tab_ == Tab::apps ? QStringLiteral("Search installed apps") : QStringLiteral("Search system apps");
}

// Compares with the starting set instead of remembering that something was touched: a system app
// turned off and on again leaves nothing to apply.
bool KelvoAddAppsModel::canApply() const { return !selected_.isEmpty() || draftExcluded_ != excluded_; }

void KelvoAddAppsModel::setTab(Tab tab) {
  if (tab == tab_) return;
  tab_ = tab;
  // The request to keep the query is good for one tab change; other changes start with an empty
  // search.
  if (keepsQueryOnTabChange_) keepsQueryOnTabChange_ = false;
  else query_.clear();
  // Focus on a tab button stays there, so the keyboard can go on between tabs. Elsewhere it moves
  // to the search field, since a focused row belongs to the list being left.
  if (focused_ != QLatin1String("appsTab") && focused_ != QLatin1String("systemAppsTab"))
    setFocusedTarget(QStringLiteral("search"));
  changed();
}

void KelvoAddAppsModel::selectTab(const QString& raw) {
  if (const auto t = tab(raw)) setTab(*t);
}

void KelvoAddAppsModel::followSystemAppsHint() {
  keepsQueryOnTabChange_ = true;
  setTab(Tab::systemApps);
  keepsQueryOnTabChange_ = false;  // already on System Apps: the flag must not outlive this request
}

void KelvoAddAppsModel::toggleOrdinaryApp(const QString& bundleID) {
  // remove() answers whether the ID was in the set, so a failed removal means that it has to be
  // added.
  if (!selected_.remove(bundleID)) selected_.insert(bundleID);
  changed();
}

void KelvoAddAppsModel::toggleSystemApp(const QString& bundleID) {
  if (!draftExcluded_.remove(bundleID)) draftExcluded_.insert(bundleID);
  changed();
}

// States the wanted result, so repeating the call with the same value leaves the set as it is.
void KelvoAddAppsModel::setSystemAppAllowed(const QString& bundleID, bool allowed) {
  if (allowed) draftExcluded_.remove(bundleID);
  else draftExcluded_.insert(bundleID);
  changed();
}

void KelvoAddAppsModel::apply() {
  if (!canApply()) return;
  QVariantList apps;
  for (const InstalledApp& app : selectedApps())
    apps << QVariantMap{{QStringLiteral("bundleID"), app.bundleID}, {QStringLiteral("appName"), app.name}};
  // Sends the full set of system apps turned off, not just the changes. Neither set is cleared
  // here.
  emit applied(apps, sortedList(draftExcluded_));
}

bool KelvoAddAppsModel::activateFocusedControl() {
  if (focused_ == QLatin1String("appsTab")) selectTab(QStringLiteral("apps"));
  else if (focused_ == QLatin1String("systemAppsTab")) selectTab(QStringLiteral("systemApps"));
  else if (focused_ == QLatin1String("cancel")) emit dismissRequested();
  else if (focused_ == QLatin1String("apply")) apply();
  else if (const auto row = focusedRow()) {
    if (tab_ == Tab::systemApps) toggleSystemApp(*row);
    else toggleOrdinaryApp(*row);
  } else {
    return false;
  }
  return true;
}

bool KelvoAddAppsModel::moveRowFocus(int delta) {
  const QList<InstalledApp> apps = visibleApps();
  if (apps.isEmpty()) return false;
  qsizetype start = -1;
  if (const auto row = focusedRow()) {
    start = -1;
    for (qsizetype i = 0; i < apps.size(); ++i)
      if (apps[i].bundleID == *row) { start = i; break; }
    // The focused row is no longer listed, so there is no place to move from.
    if (start < 0) return false;
  } else if (focused_ == QLatin1String("search")) {
    // Starts just outside the list so that one step lands on its edge. With 5 rows, Down goes from
    // -1 to 0 and Up goes from 5 to 4.
    start = delta >= 1 ? -1 : apps.size();
  } else {
    return false;
  }
  // Arrows stop at the ends instead of wrapping: Down on the last row stays there and still counts
  // as used.
  const qsizetype next = std::clamp<qsizetype>(start + delta, 0, apps.size() - 1);
  setFocusedTarget(rowKey(apps[next].bundleID));
  return true;
}

bool KelvoAddAppsModel::moveKeyboardFocus(bool forward) {
  const QStringList ring = keyboardFocusOrder();
  const qsizetype at = ring.indexOf(focused_);
  // Tab wraps around, unlike the arrows. In a ring of 6, going back from position 0 gives (0 + 5)
  // % 6 = 5. Focus that is not in the ring enters at the first or last target.
  if (focused_.isEmpty() || at < 0) setFocusedTarget(forward ? ring.first() : ring.last());
  else setFocusedTarget(ring[(at + (forward ? 1 : ring.size() - 1)) % ring.size()]);
  return true;
}

bool KelvoAddAppsModel::handleKeyboardCommand(int command) {
  using C = SessionKeyboardNavigation::Command;
  if (!keyboardNavigationIsActive_) return false;
  switch (C(command)) {
    case C::moveUp: return moveRowFocus(-1);
    case C::moveDown: return moveRowFocus(1);
    case C::toggleSelection: {
      const auto row = focusedRow();
      if (!row) return false;
      // Only a row on screen may be toggled; otherwise the key would change an app the user cannot
      // see.
      bool visible = false;
      for (const InstalledApp& app : visibleApps()) visible = visible || app.bundleID == *row;
      if (!visible) return false;
      if (tab_ == Tab::systemApps) toggleSystemApp(*row);
      else toggleOrdinaryApp(*row);
      return true;
    }
    case C::focusNext: return moveKeyboardFocus(true);
    case C::focusPrevious: return moveKeyboardFocus(false);
    case C::submitFocusedItem: return false;
    case C::apply: apply(); return true;
    case C::cancel: emit dismissRequested(); return true;
  }
  return false;
}

void KelvoAddAppsModel::appear() {
  // Records the starting point before the refresh, so that afterListChange() can tell when
  // applying stops being possible.
  couldApply_ = canApply();
  catalog_.refresh();
  if (!keyboardNavigationIsActive_) return;
  // The posted call can outlive the model, so the weak pointer is tested before any member.
  std::weak_ptr<int> alive = alive_;
  clock_.post([this, alive] {
    if (alive.lock() && keyboardNavigationIsActive_) setFocusedTarget(QStringLiteral("search"));
  });
}

void KelvoAddAppsModel::changed() {
  // Focus is put right first, so a view that reads it on listChanged does not find a row that has
  // gone.
  afterListChange();
  emit listChanged();
}

// Focus upkeep after anything the lists depend on changed.
void KelvoAddAppsModel::afterListChange() {
  if (const auto row = focusedRow()) {
    bool still = false;
    for (const InstalledApp& app : visibleApps()) still = still || app.bundleID == *row;
    // The row was filtered out or left the catalogue, so focus falls back to the search field.
    if (!still) setFocusedTarget(QStringLiteral("search"));
  }
  const bool can = canApply();
  // Once nothing is left to apply, "apply" drops out of the Tab order. Focus on it moves to its
  // neighbour "cancel", and only at the moment of that change.
  if (couldApply_ && !can && focused_ == QLatin1String("apply")) setFocusedTarget(QStringLiteral("cancel"));
  couldApply_ = can;
}
