/*
 * Keeps the state behind the apps pop-over and turns clicks, keys and engine or catalogue signals
 * into changes of it. Decisions about picking, keys and focus come from the rules functions, which
 * edit `state_` directly; the methods here then emit the signals and rebuild the candidates. Both
 * outside sources end in `refreshCandidates`, which filters the catalogue by addability and query
 * and then repairs the focus. Focus that must wait for a control to appear goes through
 * `applyStateChange`, which posts it to the clock, and `generation_` tells a posted move whether
 * it is still current.
 */
#include "ui/session/SessionAppsPopoverModel.h"

#include "enforcement/InstalledAppsCatalog.h"
#include "platform/Clock.h"
#include "ui/session/ActiveSessionPresentation.h"
#include "ui/session/AppIconProvider.h"


namespace Rules = SessionAppsPopoverRules;
using Kind = Rules::Target::Kind;

namespace {
QVariantMap row(const QString& bundleID, const QString& name) {
  return {{QStringLiteral("bundleID"), bundleID},
          {QStringLiteral("name"), name},
          {QStringLiteral("iconSource"), AppIconProvider::sourceIfAny(bundleID)}};
}

// Order counts, and icons are compared by cache key, not by pixels. An image that arrives later
// for an unchanged app therefore counts as a change, while copies of one icon compare equal.
bool sameRows(const QList<InstalledApp>& a, const QList<InstalledApp>& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (a.at(i).bundleID != b.at(i).bundleID || a.at(i).name != b.at(i).name ||
        a.at(i).icon.cacheKey() != b.at(i).icon.cacheKey())
      return false;
  return true;
}
}  // namespace

SessionAppsPopoverModel::SessionAppsPopoverModel(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

SessionAppsPopoverModel::~SessionAppsPopoverModel() = default;

// Drops the connections to an engine followed earlier, so its signals no longer refresh a model
// that now reads from other services.
void SessionAppsPopoverModel::setServices(Services services) {
  for (const auto& c : engineConnections_) disconnect(c);
  engineConnections_.clear();
  services_ = std::move(services);
  refreshApps();
}

// The callbacks hold the manager by reference, so it must outlive their use here. Each call reads
// the blocked apps anew, so addability is judged against the list of that moment.
void SessionAppsPopoverModel::follow(FocusSessionManager& manager) {
  Services services;
  services.blockedApps = [&manager] { return manager.blockedApps(); };
  services.isAddable = [&manager](const QString& id) {
    return ActiveSessionPresentation::isAddableDuringSession(id, manager.blockedApps());
  };
  services.add = [&manager](const InstalledApp& app) { (void)manager.addBlockedAppDuringSession(app.bundleID, app.name); };
  setServices(std::move(services));
  const auto read = [this] { refreshApps(); };
  // Connected only after `setServices`, which clears `engineConnections_` and would cut these at
  // once.
  engineConnections_ = {connect(&manager, &FocusSessionManager::configurationChanged, this, read),
                        connect(&manager, &FocusSessionManager::currentStateChanged, this, read)};
}

void SessionAppsPopoverModel::setCatalog(InstalledAppsCatalog* catalog) {
  for (const auto& c : catalogConnections_) disconnect(c);
  catalogConnections_.clear();
  catalog_ = catalog;
  if (catalog) {
    const auto read = [this] { refreshCandidates(); };
    catalogConnections_ = {connect(catalog, &InstalledAppsCatalog::appsChanged, this, read),
                           connect(catalog, &InstalledAppsCatalog::isLoadingChanged, this, read)};
  }
  refreshCandidates();
}

void SessionAppsPopoverModel::setAppsTitle(const QString& title) {
  if (appsTitle_ == title) return;
  appsTitle_ = title;
  emit appsTitleChanged();
}

void SessionAppsPopoverModel::setOpen(bool open) {
  if (isOpen_ == open) return;
  isOpen_ = open;
  // Raised on closing as well as opening, so a focus move posted before either one is dropped.
  ++generation_;
  if (open) {
    // The reset replaces query, picking and focus without any signal, so both signals are emitted
    // by hand. Closing leaves the state as it was; it is cleared at the next opening.
    state_ = {};
    emit stateChanged();
    emit focusChanged();
    if (catalog_) catalog_->loadIfNeeded();
    refreshCandidates();
    if (keyboardNavigationIsActive_) {
      state_.deferredFocus = Target::addApp();
      applyStateChange();
    }
  }
  emit isOpenChanged();
}

void SessionAppsPopoverModel::setQuery(const QString& query) {
  if (state_.query == query) return;
  state_.query = query;
  emit stateChanged();
  refreshCandidates();
}

QString SessionAppsPopoverModel::focusKind() const {
  if (!state_.focus) return {};
  switch (state_.focus->kind) {
    case Kind::addApp: return QStringLiteral("addApp");
    case Kind::back: return QStringLiteral("back");
    case Kind::search: return QStringLiteral("search");
    case Kind::candidate: return QStringLiteral("candidate");
  }
  return {};
}

QString SessionAppsPopoverModel::focusedBundleID() const {
  return state_.focus && state_.focus->kind == Kind::candidate ? state_.focus->bundleID : QString();
}

QVariantList SessionAppsPopoverModel::apps() const {
  QVariantList rows;
  for (const AppPair& app : apps_) rows.append(row(app.bundleID, app.appName));
  return rows;
}

QVariantList SessionAppsPopoverModel::candidates() const {
  QVariantList rows;
  for (const InstalledApp& app : candidates_) rows.append(row(app.bundleID, app.name));
  return rows;
}

// Searches only the current candidates, so an app that the query filters out yields a null icon
// even if the catalogue has one.
QIcon SessionAppsPopoverModel::catalogIcon(const QString& bundleID) const {
  for (const InstalledApp& app : candidates_)
    if (app.bundleID == bundleID) return app.icon;
  return {};
}

QString SessionAppsPopoverModel::emptyMessage() const {
  const bool loading = catalog_ && catalog_->isLoading();
  // Looks at the whole catalogue, not the filtered candidates, so the rules can tell "no apps at
  // all" from "nothing matches the query".
  const bool noApps = !catalog_ || catalog_->ordinaryApps().isEmpty();
  return Rules::emptyMessage(loading, noApps, state_.query);
}

void SessionAppsPopoverModel::setKeyboardNavigationIsActive(bool active) {
  if (keyboardNavigationIsActive_ == active) return;
  keyboardNavigationIsActive_ = active;
  emit keyboardNavigationIsActiveChanged();
  if (active && isOpen_) {
    // The rules edit the focus in place, past `setFocus`, so the old value is kept to decide
    // whether to signal.
    const auto before = state_.focus;
    Rules::keyboardNavigationActivated(state_);
    if (state_.focus != before) emit focusChanged();
  }
}

void SessionAppsPopoverModel::startPicking() {
  state_.startPicking();
  applyStateChange();
}

void SessionAppsPopoverModel::stopPicking() {
  state_.stopPicking();
  applyStateChange();
}

bool SessionAppsPopoverModel::addFirstMatch() {
  const bool added = Rules::addFirstMatch(state_, keyboardNavigationIsActive_, candidates_, callbacks());
  if (added) applyStateChange();
  return added;
}

void SessionAppsPopoverModel::choose(const QString& bundleID) {
  for (const InstalledApp& app : candidates_) {
    if (app.bundleID != bundleID) continue;
    Rules::choose(state_, app, callbacks());
    applyStateChange();
    // Must leave the loop here: choosing can rebuild `candidates_`, which would invalidate the
    // iteration. An identifier no longer listed falls through and does nothing.
    return;
  }
}

// False lets the key travel on to whatever else handles it. Return typed in the search field comes
// back false even with keyboard navigation on, and the field then calls `addFirstMatch` itself.
bool SessionAppsPopoverModel::handleKey(int key, int modifiers, bool inTextField) {
  const auto command = SessionKeyboardNavigation::commandFor(key, Qt::KeyboardModifiers(modifiers));
  if (!command) return false;
  // Return keeps its meaning in the field: its own submit adds the first match.
  if (inTextField && *command == SessionKeyboardNavigation::Command::submitFocusedItem) return false;
  if (!keyboardNavigationIsActive_) return false;  // Escape then does nothing either
  return handleCommand(*command);
}

bool SessionAppsPopoverModel::handleCommand(SessionKeyboardNavigation::Command command) {
  const auto before = state_.focus;
  const bool wasPicking = state_.isPicking;
  const bool used = Rules::handleCommand(state_, command, keyboardNavigationIsActive_, candidates_, callbacks());
  // Switching between list and picker, or a waiting focus move, needs the full update. A plain
  // move from one row to the next only emits `focusChanged` and leaves the candidates alone.
  if (state_.isPicking != wasPicking || state_.deferredFocus) applyStateChange();
  else if (state_.focus != before) emit focusChanged();
  return used;
}

void SessionAppsPopoverModel::focusTaken(const QString& kind, const QString& bundleID) {
  std::optional<Target> target;
  if (kind == QLatin1String("addApp")) target = Target::addApp();
  else if (kind == QLatin1String("back")) target = Target::back();
  else if (kind == QLatin1String("search")) target = Target::search();
  else if (kind == QLatin1String("candidate") && !bundleID.isEmpty()) target = Target::candidate(bundleID);
  // An unknown kind, or a candidate without an identifier, leaves the focus where it was.
  if (target) setFocus(target);
}

void SessionAppsPopoverModel::refreshApps() {
  const QList<AppPair> now = services_.blockedApps ? services_.blockedApps() : QList<AppPair>();
  if (now != apps_) {
    apps_ = now;
    emit appsChanged();
  }
  // Runs even when the blocked apps are the same, since the addability check is asked afresh and
  // the engine's state may have changed.
  refreshCandidates();
}

void SessionAppsPopoverModel::refreshCandidates() {
  const QList<InstalledApp> ordinary = catalog_ ? catalog_->ordinaryApps() : QList<InstalledApp>();
  // With no addability service set, every app with a non-empty identifier is on offer.
  const auto addable = [this](const QString& id) { return services_.isAddable ? services_.isAddable(id) : !id.isEmpty(); };
  QList<InstalledApp> now = Rules::candidates(ordinary, addable, state_.query);
  // An equal result keeps the old list and stays silent, so views are not told to rebuild their
  // rows on each engine or catalogue signal.
  if (!sameRows(now, candidates_)) {
    candidates_ = std::move(now);
    emit candidatesChanged();
  }
  emit emptyMessageChanged();  // it also reads the query and the loading flag
  // Comes after the list is replaced, because the focused candidate may just have left it; the
  // rules judge the focus against the new rows.
  setFocus(Rules::repairedFocus(candidates_, state_.focus));
}

void SessionAppsPopoverModel::setFocus(const std::optional<Target>& focus) {
  if (state_.focus == focus) return;
  state_.focus = focus;
  emit focusChanged();
}

void SessionAppsPopoverModel::applyStateChange() {
  emit stateChanged();
  refreshCandidates();  // the query was cleared
  // Taken out of the state as it is read, so one request is posted once and a later call does not
  // repeat it.
  const auto deferred = std::exchange(state_.deferredFocus, std::nullopt);
  if (!deferred) return;
  // Suppose `generation_` is 4: this move carries 5. If the pop-over closes before the posted call
  // runs, the counter becomes 6 and the move is dropped. A newer deferred move replaces an older
  // one in the same way.
  const quint64 generation = ++generation_;
  // One turn later, so the control named exists when focus lands.
  clock_.post([self = QPointer(this), deferred, generation] {
    // The model may be destroyed before the posted call runs; the `QPointer` is then null and
    // nothing is touched.
    if (self && generation == self->generation_ && self->isOpen_) self->setFocus(deferred);
  });
}

// The first callback adds an app, the second closes the pop-over. With no add service set, the
// first returns without announcing anything.
Rules::Callbacks SessionAppsPopoverModel::callbacks() {
  return {[this](const InstalledApp& app) {
            if (!services_.add) return;
            // Adding lists the session anew, which may take `app` with it.
            const QString name = app.name;
            services_.add(app);
            emit appAdded(name);
          },
          [this] { setOpen(false); }};
}
