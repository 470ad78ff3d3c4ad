/*
 * Turns the state behind the settings screen into the labels, rows and switch values its pages
 * show, and passes the user's choices back to the services. Most services are optional pointers or
 * callbacks, and each use checks for a missing one and falls back to a plain default. The route
 * lives in the navigation model, and a route change starts or cancels the reads a page needs.
 * Changes arrive through the DidChange methods and notifications, which re-read the state and then
 * emit the page's signal. Browser rows are built once per snapshot, and the list, the buttons and
 * their actions all work from those same rows.
 */
#include "ui/settings/SettingsViewModel.h"

#include "session/FocusSessionManager.h"
#include "stats/AnalyticsManager.h"

#include "sounds/NatureSound.h"
#include "platform/BrowserRefusalWording.h"
#include "platform/LaunchAtLoginSettings.h"
#include "platform/PlatformWording.h"
#include "platform/UserDefaults.h"
#include "web/ExtensionAutomation.h"

#include <QTimer>

using Route = KelvoSettingsRoute::Route;
using StatusKind = NotificationManager::AuthorizationStatus::Kind;

namespace SettingsNavKeyboard {
// Finds the neighbour by position in the given list and does not wrap round. With six routes, next
// from index 5 gives 6, which is past the end, and previous from index 0 gives -1; both return
// nullopt, as does a route that is not in the list.
std::optional<Route> route(Route from, Step step, const QList<Route>& routes) {
  const qsizetype at = routes.indexOf(from);
  if (at < 0) return std::nullopt;
  const qsizetype to = step == Step::previous ? at - 1 : at + 1;
  if (to < 0 || to >= routes.size()) return std::nullopt;
  return routes.at(to);
}
}  // namespace SettingsNavKeyboard

// Copies what the account page needs into plain values, so the identity and the messages are
// worked out from one moment's facts and not from the live service.
SettingsAccountFacts SettingsAccountFacts::of(const KelvoSupabaseService& service) {
  SettingsAccountFacts facts;
  facts.isAuthenticated = service.isAuthenticated();
  // The address is taken whenever a session exists, whatever isAuthenticated says;
  // KelvoAccountIdentity::from decides whether it counts.
  if (service.session()) facts.email = service.session()->email();
  if (service.storedSignInReadFailure()) facts.storedSignInReadFailureStatus = service.storedSignInReadFailure()->status;
  facts.setupStatus = service.accountSetupStatus();
  facts.keychainMissing = service.isKeychainMissing();
  return facts;
}

// Being signed in is tested first, so the setup status matters only to a signed-out user. An
// address of spaces alone trims to empty and gives withoutEmail, so a row never reads "Signed in
// as" with nothing after it.
KelvoAccountIdentity KelvoAccountIdentity::from(const SettingsAccountFacts& facts) {
  if (facts.isAuthenticated) {
    const QString address = facts.email.value_or(QString()).trimmed();
    if (address.isEmpty()) return {Kind::withoutEmail, {}};
    return {Kind::email, address};
  }
  switch (facts.setupStatus) {
    case KelvoAccountSetupStatus::connecting: return {Kind::settingUp, {}};
    case KelvoAccountSetupStatus::needsInternet: return {Kind::waitingForInternet, {}};
    case KelvoAccountSetupStatus::unavailable: return {Kind::unavailableInThisBuild, {}};
    case KelvoAccountSetupStatus::none: break;
  }
  return {Kind::signedOut, {}};
}

// Gives nullopt for withoutEmail, which is a signed-in account with nothing to name, so callers
// must handle a missing line. The address is filled in for the email kind alone.
std::optional<QString> KelvoAccountIdentity::statusLine() const {
  switch (kind) {
    case Kind::email: return QStringLiteral("Signed in as ") + address;
    case Kind::signedOut: return QStringLiteral("Not signed in.");
    case Kind::settingUp: return QStringLiteral("Connecting\u2026");
    case Kind::waitingForInternet:
      return QStringLiteral("Kelvo needs an internet connection once to finish setting up your account.");
    case Kind::withoutEmail: return std::nullopt;
    case Kind::unavailableInThisBuild: return QStringLiteral("Accounts are not available in this build of Kelvo.");
  }
  return std::nullopt;
}

// The order here is the order of the navigation list and also of the arrow keys, since
// moveNavSelection builds its routes from this table. The static list is made on first use and
// lives until the program ends, so the returned reference stays valid.
const QList<SettingsViewModel::NavItem>& SettingsViewModel::navItemTable() {
  static const QList<NavItem> items{
      {KelvoSettingsRoute::general, QStringLiteral("General"), QStringLiteral("gearshape")},
      {KelvoSettingsRoute::shortcuts, QStringLiteral("Shortcuts"), QStringLiteral("command")},
      {KelvoSettingsRoute::sound, QStringLiteral("Sound"), QStringLiteral("speaker.wave.2")},
      {KelvoSettingsRoute::access, QStringLiteral("Access"), QStringLiteral("lock.shield")},
      {KelvoSettingsRoute::account, QStringLiteral("Account"), QStringLiteral("person.circle")},
      {KelvoSettingsRoute::support, QStringLiteral("Support"), QStringLiteral("envelope")},
  };
  return items;
}

SettingsViewModel::SettingsViewModel(QObject* parent) : SettingsViewModel(liveSettingsServices(), parent) {}

// The sub-models are made first, then the observers are attached, then the stored values are read.
// A value whose service is missing keeps its initial setting.
SettingsViewModel::SettingsViewModel(SettingsServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
  if (services_.hotkeys) shortcuts_ = std::make_unique<SettingsShortcutsModel>(*services_.hotkeys, services_.center);
  if (services_.support.service) {
    // The support model takes its services by value, so the sign-in callback has to be filled in
    // before the model is made; setting it afterwards would not reach the model's copy. A callback
    // supplied by the caller is kept.
    if (!services_.support.requestSignIn)
      services_.support.requestSignIn = [this] { requestSignIn(); };
    support_ = std::make_unique<SettingsSupportModel>(services_.support);
  }
  if (services_.observe) services_.observe(*this);
  if (services_.defaults)
    savingObserver_ = services_.defaults->addSavingObserver([this] { emit changesAreNotKeptChanged(); });
  // The stored values are read once, when the screen is made.
  if (services_.notifications)
    sessionCompleteNotificationEnabled_ =
        services_.notifications->defaults()
            .object(NotificationManager::kSessionCompleteNotificationsEnabledKey)
            .toBool();
  if (services_.soundEffectsEnabled) soundEnabled_ = services_.soundEffectsEnabled();
  launchAtLoginEnabled_ = readLaunchAtLoginStatus();
  if (services_.defaults) analyticsEnabled_ = services_.defaults->object(kAnalyticsEnabledKey).toBool();
  if (services_.automaticallyChecksForUpdates) autoCheckUpdates_ = services_.automaticallyChecksForUpdates();
  if (services_.browserSnapshot) snapshot_ = services_.browserSnapshot();
  // Rows are derived from snapshot_, so this has to follow the read above.
  rebuildBrowserRows();

  if (NotificationCenter* center = services_.center) {
    // These three changes carry nothing that is kept here; they only raise the token so that
    // whatever depends on it is read again.
    for (const QString& name : {Notifications::focusHistoryDidChange, Notifications::hotkeyBindingsDidChange,
                                Notifications::hotkeyRegistrationStatusDidChange})
      observers_.push_back(center->addObserver(name, [this](const Notification&) { bumpRefreshToken(); }));
    // A request for the sounds panel moves to the Sound page, unless there is no navigation model
    // yet or that page is already showing.
    observers_.push_back(center->addObserver(Notifications::settingsSoundsPanelRequested, [this](const Notification&) {
      if (navigation_ && route() != KelvoSettingsRoute::sound) navigation_->showSettings(KelvoSettingsRoute::sound);
    }));
  }
}

SettingsViewModel::~SettingsViewModel() {
  *alive_ = false;
  // The saving observer's callback holds a bare pointer to this object, so it must be removed
  // before the object is gone.
  if (services_.defaults) services_.defaults->removeSavingObserver(savingObserver_);
  if (services_.cancelBrowserSnapshotRefresh) services_.cancelBrowserSnapshotRefresh();
}

bool SettingsViewModel::changesAreNotKept() const {
  return services_.defaults && !services_.defaults->isSavingChanges();
}

// Drops the old model's connection before taking the new one, so its route changes no longer
// arrive here. Null is accepted and makes route() fall back to General. Both signals are sent
// because the route may differ, but the work done on entering a page is not: that belongs to
// routeDidChange and screenShown.
void SettingsViewModel::setNavigationModel(KelvoAppNavigationModel* model) {
  if (navigation_ == model) return;
  disconnect(routeConnection_);
  navigation_ = model;
  if (model)
    routeConnection_ = connect(model, &KelvoAppNavigationModel::settingsRouteChanged, this,
                               &SettingsViewModel::routeDidChange);
  emit navigationModelChanged();
  emit routeChanged();
}

void SettingsViewModel::setModal(bool modal) {
  if (isModal_ == modal) return;
  isModal_ = modal;
  emit isModalChanged();
}

void SettingsViewModel::setHasCloseAction(bool has) {
  if (hasCloseAction_ == has) return;
  hasCloseAction_ = has;
  emit hasCloseActionChanged();
}

// The route goes out as its number and comes back through selectNavItem and moveNavSelection,
// which use it as an index into allCases(). The enum's values therefore have to match their
// positions in that list.
QVariantList SettingsViewModel::navItems() const {
  QVariantList out;
  for (const NavItem& item : navItemTable())
    out << QVariantMap{{QStringLiteral("route"), int(item.id)},
                       {QStringLiteral("label"), item.label},
                       {QStringLiteral("systemImage"), item.systemImage}};
  return out;
}

Route SettingsViewModel::route() const { return navigation_ ? navigation_->settingsRoute() : KelvoSettingsRoute::general; }

// A route without an entry in the navigation table gives an empty title.
QString SettingsViewModel::pageTitle() const {
  for (const NavItem& item : navItemTable())
    if (item.id == route()) return item.label;
  return {};
}

// The card is a dialog by its role, which a screen reader says after the
// name: "Settings dialog" in the name would be heard "Settings dialog dialog".
QString SettingsViewModel::accessibilityLabel() const { return QStringLiteral("Settings"); }

// Does the work of entering the current page when the screen appears, since no route change is
// sent for the page it opens on. The notification status is read on any page.
void SettingsViewModel::screenShown() {
  if (route() == KelvoSettingsRoute::access && services_.refreshBrowserSnapshot) services_.refreshBrowserSnapshot();
  // The focus request waits for the next turn of the event loop, after the current call has
  // finished. With this object as the timer's context, the request is dropped if the object is
  // destroyed first.
  if (isModal_) QTimer::singleShot(0, this, [this] { emit dialogFocusRequested(); });
  readNotificationStatus();
  if (route() == KelvoSettingsRoute::general) generalPageShown();
}

void SettingsViewModel::setFocusedNavRoute(std::optional<Route> route) {
  if (focusedNavRoute_ == route) return;
  focusedNavRoute_ = route;
  emit focusedNavRouteChanged();
}

// A number outside the list, such as -1, means that no item has the focus. selectNavItem differs:
// it ignores such a number and leaves the focus as it was.
void SettingsViewModel::setFocusedNavRouteValue(int routeValue) {
  const auto raw = KelvoSettingsRoute::allCases();
  if (routeValue < 0 || routeValue >= raw.size()) setFocusedNavRoute(std::nullopt);
  else setFocusedNavRoute(raw.at(routeValue));
}

void SettingsViewModel::selectNavItem(int routeValue) {
  const auto raw = KelvoSettingsRoute::allCases();
  if (routeValue < 0 || routeValue >= raw.size()) return;
  const Route picked = raw.at(routeValue);
  // The focus moves even when the picked page is already open; only the navigation call below is
  // skipped then.
  setFocusedNavRoute(picked);
  if (navigation_ && navigation_->settingsRoute() != picked) navigation_->showSettings(picked);
}

// Up and Left step back, Down and Right step forward, and other directions do nothing. The
// starting point is the item the key was pressed on, not the current route. At either end no
// neighbour is found, so both focus and page stay.
void SettingsViewModel::moveNavSelection(int from, MoveDirection direction) {
  SettingsNavKeyboard::Step step;
  switch (direction) {
    case MoveDirection::Up:
    case MoveDirection::Left: step = SettingsNavKeyboard::Step::previous; break;
    case MoveDirection::Down:
    case MoveDirection::Right: step = SettingsNavKeyboard::Step::next; break;
    default: return;
  }
  QList<Route> routes;
  // The steps follow the order the user sees, which need not be the order of allCases(); that list
  // only turns the number back into a route.
  for (const NavItem& item : navItemTable()) routes << item.id;
  const auto all = KelvoSettingsRoute::allCases();
  if (from < 0 || from >= all.size()) return;
  const auto next = SettingsNavKeyboard::route(all.at(from), step, routes);
  if (!next) return;
  setFocusedNavRoute(*next);
  if (navigation_) navigation_->showSettings(*next);
}

// Returns false when the screen is not modal or cannot be closed, which leaves the key to others.
// Once a close has been asked for, a second Escape still returns true, though close() emits
// nothing more.
bool SettingsViewModel::handleEscape() {
  if (!isModal_ || !hasCloseAction_) return false;
  close();
  return true;
}

void SettingsViewModel::close() {
  if (!hasCloseAction_ || closed_) return;
  // Set before the signal is sent, so a handler that calls close() again cannot cause a second
  // request.
  closed_ = true;
  emit closeRequested();
}

// Entering Access starts a fresh browser snapshot, and arriving at any other page cancels one that
// may still be running, as its result is shown on Access alone.
void SettingsViewModel::routeDidChange() {
  emit routeChanged();
  if (route() == KelvoSettingsRoute::access) {
    if (services_.refreshBrowserSnapshot) services_.refreshBrowserSnapshot();
  } else if (services_.cancelBrowserSnapshotRefresh) {
    services_.cancelBrowserSnapshotRefresh();
  }
  if (route() == KelvoSettingsRoute::general) generalPageShown();
}

void SettingsViewModel::bumpRefreshToken() {
  ++refreshToken_;
  emit refreshTokenChanged();
}

// Permissions and the login item can be changed in the system's settings while the app is in the
// background, so coming back to the front reads them again.
void SettingsViewModel::applicationDidBecomeActive() {
  bumpRefreshToken();
  refreshLaunchAtLoginStatus();
  if (route() == KelvoSettingsRoute::access && services_.refreshBrowserSnapshot) services_.refreshBrowserSnapshot();
  readNotificationStatus();
  emit accessChanged();  // the Accessibility trust is read afresh
}

// Asks for the notification status and applies the answer later. Each read takes a number so that
// answers arriving out of order cannot bring back an old status: if reads 1 and 2 are started and
// 2 answers first, the applied number is 2, and the late answer of 1 is dropped because 1 < 2.
void SettingsViewModel::readNotificationStatus() {
  if (!services_.notifications) return;
  const quint64 read = ++statusReadsStarted_;
  services_.notifications->authorizationStatus(
      [this, read, alive = std::weak_ptr<bool>(alive_)](NotificationManager::AuthorizationStatus status) {
        // The answer may come after this object is gone, so the flag is checked before any member
        // is touched. The callback holds it weakly, so a waiting answer does not keep the flag
        // alive.
        const auto live = alive.lock();
        if (!live || !*live) return;
        // A read started after this one has answered already: it is the fresher.
        if (read < statusReadApplied_) return;
        // Recorded even when the status turns out unchanged, so an older answer still cannot
        // replace it afterwards.
        statusReadApplied_ = read;
        if (notificationStatus_ == status) return;
        notificationStatus_ = status;
        emit accessChanged();
      });
}

// ---- General

bool SettingsViewModel::readLaunchAtLoginStatus() const {
  return services_.loginItem && LaunchAtLoginSettings::isEnabled(*services_.loginItem);
}

// These values can change while another page is open, so they are read again each time General is
// entered.
void SettingsViewModel::generalPageShown() {
  refreshLaunchAtLoginStatus();
  if (services_.defaults) analyticsEnabled_ = services_.defaults->object(kAnalyticsEnabledKey).toBool();
  if (services_.automaticallyChecksForUpdates) autoCheckUpdates_ = services_.automaticallyChecksForUpdates();
  // The login item refresh has already sent this signal, but before the two values above were
  // read; this one covers them.
  emit generalChanged();
}

// An empty error string means success. The switch then shows what the system reports, not what was
// asked for, so a failed change springs back to the real state. With no login item the first text
// only marks the failure; the user sees the message composed below.
void SettingsViewModel::updateLaunchAtLogin(bool enabled) {
  QString error = QStringLiteral("No login item here.");
  if (services_.loginItem) error = LaunchAtLoginSettings::setEnabled(enabled, *services_.loginItem);
  launchAtLoginEnabled_ = readLaunchAtLoginStatus();
  if (error.isEmpty()) {
    pendingLaunchAtLoginValue_.reset();
    launchAtLoginErrorMessage_.clear();
  } else {
    // The wanted value is kept so that refreshLaunchAtLoginStatus can tell when the system has
    // caught up with it.
    pendingLaunchAtLoginValue_ = enabled;
    launchAtLoginErrorMessage_ = PlatformWording::adapt(
        enabled ? QStringLiteral("Could not enable Open at Login. Try again or review Login Items in System Settings.")
                : QStringLiteral("Could not disable Open at Login. Try again or review Login Items in System Settings."));
  }
  emit generalChanged();
  bumpRefreshToken();
}

// Also clears an error that no longer applies. If turning it on failed, the pending value is true
// and the message stays; once the user turns it on in the system's settings, the status reads
// true, matches, and both are cleared. While it still reads false, the message remains.
void SettingsViewModel::refreshLaunchAtLoginStatus() {
  launchAtLoginEnabled_ = readLaunchAtLoginStatus();
  if (pendingLaunchAtLoginValue_ && *pendingLaunchAtLoginValue_ == launchAtLoginEnabled_) {
    pendingLaunchAtLoginValue_.reset();
    launchAtLoginErrorMessage_.clear();
  }
  emit generalChanged();
}

void SettingsViewModel::setAnalyticsEnabledByUser(bool enabled) {
  // An unchanged value returns here, so setting the switch to what it already shows does not send
  // the consent again.
  if (analyticsEnabled_ == enabled) return;
  analyticsEnabled_ = enabled;
  if (services_.setAnalyticsConsent) services_.setAnalyticsConsent(enabled);
  emit generalChanged();
}

void SettingsViewModel::setAutoCheckUpdatesByUser(bool enabled) {
  if (autoCheckUpdates_ == enabled) return;
  autoCheckUpdates_ = enabled;
  if (services_.setAutomaticallyChecksForUpdates) services_.setAutomaticallyChecksForUpdates(enabled);
  emit generalChanged();
}

bool SettingsViewModel::showsAutomaticUpdates() const { return services_.updaterCanRun && services_.updaterCanRun(); }

QString SettingsViewModel::installedVersionLabel() const {
  return services_.installedVersionLabel ? services_.installedVersionLabel() : QStringLiteral("Kelvo ?");
}

QString SettingsViewModel::updateCheckSubtitle() const {
  // Without a ready updater there are no automatic checks to speak of, so the installed version is
  // shown. updateCheckButtonTitle makes the same test, and the two should change together, or the
  // text would name a button that is not there.
  if (!(services_.updaterReady && services_.updaterReady())) return installedVersionLabel();
  // Asks the updater itself and not autoCheckUpdates_, which may be older.
  const bool automatic = services_.automaticallyChecksForUpdates && services_.automaticallyChecksForUpdates();
  return automatic ? QStringLiteral("Automatic checks are on. You can still check now.")
                   : QStringLiteral("Automatic checks are off. Use Check Now.");
}

QString SettingsViewModel::updateCheckButtonTitle() const {
  return services_.updaterReady && services_.updaterReady() ? QStringLiteral("Check Now")
                                                            : QStringLiteral("Open Website");
}

QString SettingsViewModel::analyticsSubtitle() { return AnalyticsManager::consentDescription(); }

void SettingsViewModel::checkForUpdates() {
  if (services_.checkForUpdates) services_.checkForUpdates();
}

void SettingsViewModel::showTourAgain() {
  // Leaves settings for the Focus page before the tour is started.
  if (navigation_) navigation_->showFocus();
  if (services_.replayTour) services_.replayTour();
}

// ---- Sound

void SettingsViewModel::handleSessionCompleteNotificationToggle(bool enabled) {
  sessionCompleteNotificationEnabled_ = enabled;
  emit soundChanged();
  if (!services_.notifications) return;
  NotificationManager& manager = *services_.notifications;
  manager.defaults().set(NotificationManager::kSessionCompleteNotificationsEnabledKey, enabled);
  if (!enabled) return;
  // After a refusal the system does not show its prompt again, so the user is taken to the place
  // where it can be changed.
  if (notificationStatus_.kind == StatusKind::denied) {
    manager.openNotificationPreferences();
  } else if (notificationStatus_.kind == StatusKind::notDetermined) {
    manager.requestAuthorization([this, alive = std::weak_ptr<bool>(alive_)](NotificationManager::AuthorizationStatus) {
      // The status handed to the callback is not used; a new numbered read fetches it, so it obeys
      // the same order as the other reads.
      if (const auto live = alive.lock(); live && *live) readNotificationStatus();
    });
    // Returns without reading, because until the user answers the prompt the status would still be
    // notDetermined.
    return;
  }
  readNotificationStatus();
}

void SettingsViewModel::setSoundEnabledByUser(bool enabled) {
  soundEnabled_ = enabled;
  if (services_.setSoundEffectsEnabled) services_.setSoundEffectsEnabled(enabled);
  emit soundChanged();
}

// Being selected and being on are read from separate services, so a row can carry the menu bar
// subtitle while its switch is off. Without those services every sound is listed as off.
QVariantList SettingsViewModel::backgroundSounds() const {
  const QString selected = services_.selectedSoundID ? services_.selectedSoundID() : QString();
  const QSet<QString> enabled = services_.enabledSoundIDs ? services_.enabledSoundIDs() : QSet<QString>();
  const QList<NatureSound>& all = NatureSoundCatalog::all();
  QVariantList out;
  for (const NatureSound& sound : all)
    out << QVariantMap{{QStringLiteral("id"), sound.id},
                       {QStringLiteral("title"), sound.title},
                       {QStringLiteral("subtitle"),
                        sound.id == selected ? PlatformWording::adapt(QStringLiteral("Selected in menu bar.")) : QString()},
                       {QStringLiteral("isOn"), enabled.contains(sound.id)},
                       {QStringLiteral("showsDivider"), sound.id != all.last().id}};
  return out;
}

bool SettingsViewModel::hasSoundLoadFailure() const {
  return services_.soundLoadFailure && services_.soundLoadFailure().has_value();
}

QString SettingsViewModel::soundLoadFailureTitle() const {
  // This test also guards the access to the optional failure below.
  if (!hasSoundLoadFailure()) return {};
  return QStringLiteral("Could not load ") + services_.soundLoadFailure()->soundTitle;
}

QString SettingsViewModel::soundLoadFailureMessage() const {
  return hasSoundLoadFailure() ? services_.soundLoadFailure()->message : QString();
}

void SettingsViewModel::setBackgroundSoundEnabled(const QString& id, bool enabled) {
  if (services_.setSound) services_.setSound(id, enabled);
  // The switch's new state is not kept here; the signal makes the rows ask the services again.
  emit soundChanged();
}

// Sends no signal itself; the page is told of the outcome when soundsDidChange is called.
void SettingsViewModel::retryFailedSound() {
  if (services_.retryFailedSound) services_.retryFailedSound();
}

void SettingsViewModel::soundsDidChange() { emit soundChanged(); }

// ---- Access

PermissionStatus::Status SettingsViewModel::notificationPermissionStatus() const {
  switch (notificationStatus_.kind) {
    case StatusKind::authorized:
      return notificationStatus_.alertsEnabled ? PermissionStatus::granted : PermissionStatus::needsReview;
    case StatusKind::unsupportedBundle: return PermissionStatus::notInstalled;
    case StatusKind::notDetermined: return PermissionStatus::needsAccess;
    case StatusKind::denied: return PermissionStatus::denied;
    case StatusKind::unknown: break;
  }
  return PermissionStatus::needsReview;
}

QString SettingsViewModel::notificationAccessSubtitle() const {
  QString text;
  switch (notificationStatus_.kind) {
    case StatusKind::authorized:
      text = notificationStatus_.alertsEnabled
                 ? QStringLiteral("Used only for the session complete notification.")
                 : QStringLiteral("Notification banners are off. Focus sessions and the timer still work.");
      break;
    case StatusKind::unsupportedBundle:
      text = QStringLiteral("Notification access is available from the installed Kelvo app.");
      break;
    case StatusKind::notDetermined:
      text = QStringLiteral("Optional. Allow it to show a notification when the timer ends.");
      break;
    case StatusKind::denied:
      text = PlatformWording::adapt(
          QStringLiteral("Notifications are off in macOS. Focus sessions and the timer still work."));
      break;
    case StatusKind::unknown:
      text = PlatformWording::adapt(
          QStringLiteral("macOS did not return notification status. Focus sessions still work."));
      break;
  }
  return PlatformWording::adapt(text);
}

QString SettingsViewModel::notificationSystemActionTitle() const {
  // No settings program here: no button that would open nothing.
  const QString openSettings =
      !services_.canOpenNotificationSettings || services_.canOpenNotificationSettings() ? QStringLiteral("Open Settings")
                                                                                        : QString();
  switch (notificationStatus_.kind) {
    case StatusKind::authorized:
      // The button goes away only when alerts and sounds are both on. With alerts on and sounds
      // off the permission reads as granted, yet Open Settings is still offered.
      return notificationStatus_.alertsEnabled && notificationStatus_.soundsEnabled ? QString() : openSettings;
    case StatusKind::unsupportedBundle: return {};
    case StatusKind::notDetermined: return QStringLiteral("Allow Notifications");
    case StatusKind::denied:
    case StatusKind::unknown: return openSettings;
  }
  return {};
}

bool SettingsViewModel::accessibilityGranted() const {
  return services_.accessibilityTrusted && services_.accessibilityTrusted();
}

// When access is missing and this system has no place to grant it, the sentence explaining that
// takes precedence over the general text.
QString SettingsViewModel::accessibilitySubtitle() const {
  if (accessibilityGranted()) return QStringLiteral("Used to return you to an allowed app during a focus session.");
  const SettingsPlaces::Meaning place = accessibilityPlace();
  if (place.kind == SettingsPlaces::Kind::noPlaceHere && !place.sentence.isEmpty()) return place.sentence;
  return QStringLiteral("Needed only for app blocking and refocus. The timer still works without it.");
}

// An empty title means no button. requestAccessibility tests the same place, so the title and the
// action agree.
QString SettingsViewModel::accessibilityActionTitle() const {
  if (accessibilityGranted() || !SettingsPlaces::hasButton(accessibilityPlace())) return {};
  return QStringLiteral("Allow");
}

SettingsPlaces::Meaning SettingsViewModel::accessibilityPlace() const {
  return services_.accessibilityPlace ? services_.accessibilityPlace() : SettingsPlaces::Meaning{};
}

// A refusal matters only while a session exists: a refused browser is blocked while the session
// runs and waiting for a fix while it is paused. When idle, or for a browser that was not refused,
// there is no block.
SessionBrowserBlock sessionBrowserBlock(const FocusSessionManager& session, const QString& bundleID) {
  if (!session.automationRefusedBrowserBundleIDs().contains(bundleID)) return SessionBrowserBlock::none;
  switch (session.currentState()) {
    case FocusSessionManager::State::active: return SessionBrowserBlock::blocked;
    case FocusSessionManager::State::paused: return SessionBrowserBlock::pausedToFix;
    case FocusSessionManager::State::idle: break;
  }
  return SessionBrowserBlock::none;
}

// Picks out the row whose extension answers, so its state is allowed, while the paused session
// still refuses the browser. Such a row needs a button that the allowed state alone would not give
// it.
bool SettingsViewModel::pausedToFixConnected(const BrowserRow& row) {
  return row.sessionBlock == SessionBrowserBlock::pausedToFix && row.state == BrowserAccessRowState::allowed;
}

// Builds each row in steps that depend on one another: the access state picks the guide, the guide
// gives the first message, and a session block may then replace that message. Without a state
// service each browser is offered as not yet allowed.
void SettingsViewModel::rebuildBrowserRows() {
  browserRows_.clear();
  const auto& supported = snapshot_.supportedBrowsers;
  for (const BrowserPermissionSnapshot& entry : supported) {
    const BrowserAccessRowState state =
        services_.browserRowState ? services_.browserRowState(entry) : BrowserAccessRowState::allow;
    const BrowserAccessRowGuide guide = BrowserAccessRequest::rowGuide(
        state, entry.browser.displayName,
        services_.extensionGuidance ? services_.extensionGuidance(entry.browser.bundleID) : BrowserExtensionGuidance{});
    BrowserRow row{entry.browser, guide.message, state,
                   entry.browser.bundleID != supported.last().browser.bundleID, guide.extensionFolder,
                   guide.opensExtensionsPage};
    // A browser the session refuses may still read as allowed here (its reads keep failing).
    if (services_.sessionBlock) row.sessionBlock = services_.sessionBlock(entry.browser.bundleID);
    // The reason is looked up only for a blocked row. Both no block and no known reason become
    // extensionOff, the value the next test relies on.
    const BrowserRefusal why = row.sessionBlock != SessionBrowserBlock::none && services_.sessionBlockReason
                                   ? services_.sessionBlockReason(entry.browser.bundleID).value_or(BrowserRefusal::extensionOff)
                                   : BrowserRefusal::extensionOff;
    // An allowed state contradicts a refusal for an extension that is off, so that block is
    // dropped. For example, allowed with blocked and no reason becomes a plain allowed row, while
    // allowed with readsFailing keeps its block.
    if (state == BrowserAccessRowState::allowed && why == BrowserRefusal::extensionOff)
      row.sessionBlock = SessionBrowserBlock::none;
    switch (row.sessionBlock) {
      case SessionBrowserBlock::blocked:
        // The browser is hidden while the session runs: its steps wait for the pause.
        row.message = BrowserAccessRequest::blockedInSessionMessage(entry.browser.displayName, why);
        row.extensionFolder.clear();
        row.opensExtensionsPage = false;
        break;
      case SessionBrowserBlock::pausedToFix:
        // A window the extension cannot see is set right in that window, failing reads in the browser
        // itself; an extension that is off, on the extensions page.
        if (const auto window = BrowserRefusalWording::unseenWindowOf(why)) {
          row.message = BrowserAccessRequest::pausedToFixMessage(
              ExtensionAutomation::unseenWindowMessage(entry.browser, *window));
          // The folder goes with the steps for setting up the extension, which are not the fix
          // here. The extensions page flag is left as the guide set it.
          row.extensionFolder.clear();
        } else if (why == BrowserRefusal::readsFailing) {
          row.message = BrowserAccessRequest::pausedToFixMessage(
              BrowserRefusalWording::readsFailingMessage(entry.browser.displayName));
          row.extensionFolder.clear();
        } else if (why == BrowserRefusal::extensionOffUntilDeveloperMode) {
          row.message = BrowserAccessRequest::pausedToFixMessage(
              BrowserRefusalWording::developerModeMessage(entry.browser.displayName));
          row.extensionFolder.clear();
        } else {
          // Here the extension itself is off, so the guide's own steps are the fix: its message is
          // kept inside the paused wording, and the folder stays.
          row.message = BrowserAccessRequest::pausedToFixMessage(row.message);
        }
        break;
      case SessionBrowserBlock::none: break;
    }
    // Once access works again the copied note is forgotten, so it does not reappear if the browser
    // is refused later.
    if (state == BrowserAccessRowState::allowed && row.sessionBlock == SessionBrowserBlock::none)
      extensionsPageCopied_.remove(entry.browser.bundleID);
    browserRows_.append(row);
  }
}

// Until the first snapshot has loaded the list is empty and browserStatusCard shows that a check
// is under way. The button titles chosen here must match what handleBrowserAccessAction does for
// the same state.
QVariantList SettingsViewModel::browserRows() const {
  QVariantList out;
  if (!snapshot_.hasLoaded) return out;
  for (const BrowserRow& row : browserRows_) {
    QString button;
    switch (row.state) {
      case BrowserAccessRowState::allow: button = QStringLiteral("Allow"); break;
      case BrowserAccessRowState::working: button = QStringLiteral("Allowing\u2026"); break;
      case BrowserAccessRowState::allowed: break;
      case BrowserAccessRowState::retry:
      case BrowserAccessRowState::unavailable: button = QStringLiteral("Try again"); break;
      case BrowserAccessRowState::instructions: button = QStringLiteral("Copy extensions page address"); break;
    }
    const bool blocked = row.sessionBlock == SessionBrowserBlock::blocked;
    // A block overrides the title chosen by the state, because pausing comes first. A row that is
    // working and blocked thus reads "Pause session", is enabled and shows no spinner.
    if (blocked) button = QStringLiteral("Pause session");
    // Paused over a browser whose extension is connected: every fix is made on
    // its extensions page, so the row's button copies that page's address.
    const bool fixesConnected = pausedToFixConnected(row);
    if (fixesConnected) button = QStringLiteral("Copy extensions page address");
    // The note about the copied address is held back while the row is blocked, as its steps wait
    // for the pause; it returns afterwards if the address was copied.
    const bool copied = !blocked && extensionsPageCopied_.contains(row.browser.bundleID);
    out << QVariantMap{{QStringLiteral("bundleID"), row.browser.bundleID},
                       {QStringLiteral("name"), row.browser.displayName},
                       {QStringLiteral("message"), row.message},
                       {QStringLiteral("buttonTitle"), button},
                       {QStringLiteral("buttonEnabled"), blocked || row.state != BrowserAccessRowState::working},
                       {QStringLiteral("showsSpinner"), !blocked && row.state == BrowserAccessRowState::working},
                       {QStringLiteral("showsAllowedBadge"),
                        row.state == BrowserAccessRowState::allowed && row.sessionBlock == SessionBrowserBlock::none},
                       {QStringLiteral("showsDivider"), row.showsDivider},
                       {QStringLiteral("extensionFolder"), row.extensionFolder},
                       // The trailing button copies the address itself in the instructions state.
                       {QStringLiteral("showsExtensionsPageLink"),
                        row.opensExtensionsPage && row.state != BrowserAccessRowState::instructions &&
                            !fixesConnected},
                       {QStringLiteral("extensionsPageNote"),
                        copied ? BrowserAccessRequest::extensionsPageNote(row.browser.displayName) : QString()},
                       {QStringLiteral("monogram"), BrowserGlyph::monogram(row.browser)},
                       {QStringLiteral("iconSource"),
                        services_.appIconSource ? services_.appIconSource(row.browser.bundleID) : QString()}};
  }
  return out;
}

QVariantList SettingsViewModel::unsupportedBrowserRows() const {
  QVariantList out;
  const auto& list = snapshot_.unsupportedBrowsers;
  for (const UnsupportedWebsiteBrowser& browser : list)
    out << QVariantMap{{QStringLiteral("bundleID"), browser.bundleID},
                       {QStringLiteral("name"), browser.displayName},
                       {QStringLiteral("subtitle"), QStringLiteral("Website blocking is not supported in this browser yet.")},
                       {QStringLiteral("showsDivider"), browser.bundleID != list.last().bundleID},
                       {QStringLiteral("iconSource"),
                        services_.appIconSource ? services_.appIconSource(browser.bundleID) : QString()}};
  return out;
}

// An empty list has two meanings, kept apart here: before loading it is still being checked,
// afterwards there is no browser. A single unsupported browser is enough for no card, since it has
// a row of its own.
SettingsViewModel::BrowserStatusCard SettingsViewModel::browserStatusCard() const {
  if (!snapshot_.hasLoaded) return BrowserStatusCard::checking;
  if (snapshot_.supportedBrowsers.isEmpty() && snapshot_.unsupportedBrowsers.isEmpty())
    return BrowserStatusCard::noBrowser;
  return BrowserStatusCard::none;
}

// Follows the titles of notificationSystemActionTitle: the first request shows the system's
// prompt, an unsupported bundle does nothing, and the remaining states open the system's settings.
void SettingsViewModel::handleNotificationSystemAction() {
  if (!services_.notifications) return;
  switch (notificationStatus_.kind) {
    case StatusKind::unsupportedBundle: return;
    case StatusKind::notDetermined:
      services_.notifications->requestAuthorization(
          [this, alive = std::weak_ptr<bool>(alive_)](NotificationManager::AuthorizationStatus) {
            if (const auto live = alive.lock(); live && *live) readNotificationStatus();
          });
      return;
    default: services_.notifications->openNotificationPreferences();
  }
}

void SettingsViewModel::requestAccessibility() {
  if (services_.requestAccessibility && SettingsPlaces::hasButton(accessibilityPlace())) services_.requestAccessibility();
  emit accessChanged();  // the trust as it is now
}

// Performs what the row's button says, so the order of tests mirrors browserRows: a block is
// handled before the state. An ID that matches no row does nothing.
void SettingsViewModel::handleBrowserAccessAction(const QString& bundleID) {
  for (const BrowserRow& row : browserRows_) {
    if (row.browser.bundleID != bundleID) continue;
    if (row.sessionBlock == SessionBrowserBlock::blocked) {
      if (services_.pauseSession) services_.pauseSession();
      return;
    }
    switch (row.state) {
      case BrowserAccessRowState::allow:
      case BrowserAccessRowState::retry:
      case BrowserAccessRowState::unavailable:
        if (services_.requestAutomationAccess) services_.requestAutomationAccess(row.browser);
        return;
      case BrowserAccessRowState::instructions:
        // Here the access is the extension: its place is the browser's extensions page.
        openExtensionsPage(bundleID);
        return;
      case BrowserAccessRowState::allowed:
        // An allowed row has a button only when it is paused for a fix; otherwise there is nothing
        // to do.
        if (pausedToFixConnected(row)) openExtensionsPage(bundleID);
        return;
      case BrowserAccessRowState::working: return;
    }
  }
}

// Remembers the browser by its ID and not in the row, because rows are thrown away at each
// rebuild. Without the service nothing is recorded, so the note cannot claim a copy that was not
// made.
void SettingsViewModel::openExtensionsPage(const QString& bundleID) {
  for (const BrowserRow& row : browserRows_) {
    if (row.browser.bundleID != bundleID || !services_.openExtensionsPage) continue;
    services_.openExtensionsPage(row.browser);
    // The browser cannot be sent to the page: the row says where its address went.
    extensionsPageCopied_.insert(bundleID);
    emit accessChanged();
    return;
  }
}

// The rows are rebuilt before the signal goes out, so a view that reads them in answer gets the
// new ones.
void SettingsViewModel::browserPermissionsDidChange() {
  if (services_.browserSnapshot) snapshot_ = services_.browserSnapshot();
  rebuildBrowserRows();
  emit accessChanged();
}

// ---- Account

KelvoAccountIdentity SettingsViewModel::accountIdentity() const {
  return KelvoAccountIdentity::from(services_.account ? services_.account() : SettingsAccountFacts{});
}

bool SettingsViewModel::showsReadFailureCard() const {
  if (!services_.account) return false;
  // Taken once so that both tests see the same facts. The card is hidden after a sign-in even if
  // the earlier failure is still recorded.
  const SettingsAccountFacts facts = services_.account();
  return facts.storedSignInReadFailureStatus.has_value() && !facts.isAuthenticated;
}

// Includes the stored status as a number, so a status of 5 reads "(error 5)". It does not look at
// whether the user is signed in; showsReadFailureCard decides that.
QString SettingsViewModel::readFailureMessage() const {
  if (!services_.account) return {};
  const auto status = services_.account().storedSignInReadFailureStatus;
  if (!status) return {};
  return PlatformWording::adapt(QStringLiteral("Kelvo couldn't read your saved sign-in on this Mac (error ") +
                                QString::number(*status) + QStringLiteral("). Sign in again to continue."));
}

QString SettingsViewModel::accountStorageNote() const {
  if (!services_.account || !services_.account().keychainMissing) return {};
  return kSignInNotRememberedNote;
}

// Only posts the request for others to act on. The Support page's sign-in ends here too when its
// services came without a callback.
void SettingsViewModel::requestSignIn() {
  if (services_.center) services_.center->post(Notifications::kelvoAuthenticationRequested);
}

void SettingsViewModel::accountDidChange() {
  // The support form hears of the change first, so it can start again for the new account before
  // views react to the signal.
  if (support_) support_->accountDidChange();
  emit accountChanged();
}
