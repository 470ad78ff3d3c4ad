#include "ui/main/KelvoRootViewModel.h"

#include "platform/Accessibility.h"
#include "session/FocusSessionManager.h"
#include "session/SessionDisplayFormatter.h"
#include "session/SessionFeedbackRouter.h"
#include "session/SessionStore.h"
#include "ui/kit/KelvoModal.h"
#include "ui/main/SessionKeyboardNavigation.h"
#include "web/PermissionsManager.h"

#include <algorithm>

namespace {

KelvoRootViewModel::Services liveServices() {
  KelvoRootViewModel::Services services;
  services.notificationCenter = &NotificationCenter::defaultCenter();
  services.feedbackRouter = &SessionFeedbackRouter::shared();
  // Reached only on a request, so a window that never gets one never loads the store.
  services.preset = [](const QUuid& id) { return SessionStore::shared().getSession(id); };
  services.accessibilityPlace = [] { return SettingsPlaces::meaning(SettingsPlaces::Place::accessibility); };
  services.openAccessibilitySettings = [] {
    // The desktop has no grant prompt of its own to raise; the check stands in for it.
    (void)Accessibility::shared().isProcessTrusted();
    PermissionsManager::shared().openSystemPreferences();
  };
  return services;
}

}  // namespace

KelvoRootViewModel::KelvoRootViewModel(QObject* parent) : KelvoRootViewModel(liveServices(), parent) {}

KelvoRootViewModel::KelvoRootViewModel(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
  observe();
  publishKeyboardState();
}

void KelvoRootViewModel::observe() {
  if (!services_.notificationCenter) return;
  NotificationCenter& center = *services_.notificationCenter;
  historyObserver_ = center.addObserver(Notifications::focusHistoryDidChange, [this](const Notification&) {
    ++refreshToken_;
    emit refreshTokenChanged();
  });
  // The notification's own object is not read: the router keeps the message.
  failureObserver_ = center.addObserver(Notifications::sessionStartDidFail,
                                        [this](const Notification&) { presentPendingStartError(); });
  startObserver_ = center.addObserver(Notifications::appStartPresetRequested,
                                      [this](const Notification& n) { startPresetRequested(n.object); });
}

QObject* KelvoRootViewModel::sessionManagerObject() const { return manager_; }

void KelvoRootViewModel::setSessionManagerObject(QObject* object) {
  follow(qobject_cast<FocusSessionManager*>(object));
}

void KelvoRootViewModel::follow(FocusSessionManager* manager) {
  if (manager_ == manager) return;
  disconnect(managerConnection_);
  manager_ = manager;
  lastSessionState_ = manager ? int(manager->currentState()) : 0;
  if (manager)
    managerConnection_ = connect(manager, &FocusSessionManager::currentStateChanged, this,
                                 &KelvoRootViewModel::sessionStateDidChange);
  emit sessionManagerChanged();
}

void KelvoRootViewModel::sessionStateDidChange() {
  using State = FocusSessionManager::State;
  if (!manager_) return;
  const auto before = State(std::exchange(lastSessionState_, int(manager_->currentState())));
  const State now = manager_->currentState();
  if (before == State::idle && now == State::active && !startingHere_) emit sessionSaid(sessionStartText(), true);
  // Read as the engine turns idle: its reason, length and preset are still those of the session.
  else if (before != State::idle && now == State::idle) emit sessionSaid(sessionEndText(), false);
}

QString KelvoRootViewModel::sessionStartText() const {
  if (!manager_) return {};
  QString name = QStringLiteral("Quick Focus");
  if (const auto& id = manager_->activeSessionPresetID(); id && services_.preset)
    if (const auto preset = services_.preset(*id)) name = preset->name.trimmed();
  const bool unlimited = manager_->totalDurationSeconds() < 1;
  const qint64 figure = unlimited ? manager_->elapsedTimeSeconds() : manager_->remainingTimeSeconds();
  return name + QStringLiteral(". Active \u00B7 ") + SessionDisplayFormatter::clockString(figure) +
         (unlimited ? QStringLiteral(" elapsed") : QStringLiteral(" remaining"));
}

QString KelvoRootViewModel::sessionEndText() const {
  if (!manager_) return {};
  // The words of the desktop notification, which is off unless the user turned it on.
  if (manager_->lastSessionEndReason() == FocusSessionManager::SessionEndReason::completed)
    return QStringLiteral("Focus Session Complete. You focused for ") +
           FocusSessionManager::formatSeconds(manager_->elapsedTimeSeconds()) + u'.';
  return QStringLiteral("Focus session ended.");
}

void KelvoRootViewModel::setNavigationModel(KelvoAppNavigationModel* model) {
  if (navigation_ == model) return;
  for (const auto& c : navigationConnections_) disconnect(c);
  navigationConnections_.clear();
  navigation_ = model;
  if (model) {
    navigationConnections_ << connect(model, &KelvoAppNavigationModel::tabChanged, this,
                                      &KelvoRootViewModel::tabDidChange);
    navigationConnections_ << connect(model, &KelvoAppNavigationModel::authenticationViewControllerChanged, this,
                                      &KelvoRootViewModel::publishKeyboardState);
    navigationConnections_ << connect(model, &QObject::destroyed, this, [this] { tabDidChange(); });
  }
  emit navigationModelChanged();
  tabDidChange();
}

KelvoAppNavigationModel::Tab KelvoRootViewModel::visibleContentTab() const {
  const auto tab = navigation_ ? navigation_->tab() : KelvoAppNavigationModel::focus;
  return tab == KelvoAppNavigationModel::settings ? lastContentTab_ : tab;
}

bool KelvoRootViewModel::isSettingsShown() const {
  return navigation_ && navigation_->tab() == KelvoAppNavigationModel::settings;
}

bool KelvoRootViewModel::isSignInShown() const { return navigation_ && navigation_->authenticationViewController(); }

void KelvoRootViewModel::tabDidChange() {
  const auto tab = navigation_ ? navigation_->tab() : KelvoAppNavigationModel::focus;
  if (tab != KelvoAppNavigationModel::settings && tab != lastContentTab_) {
    lastContentTab_ = tab;
    emit lastContentTabChanged();
  }
  // Every request is published, so the card re-reads its state (Home scrolls back to its top).
  emit visibleContentTabChanged();
  publishKeyboardState();
}

void KelvoRootViewModel::select(KelvoAppNavigationModel::Tab tab) {
  if (!navigation_) return;
  const auto shown = visibleContentTab();
  if (tab != KelvoAppNavigationModel::settings && tab != shown) {
    const double direction = shown < tab ? 1.0 : -1.0;
    if (direction != tabTransitionDirection_) {
      tabTransitionDirection_ = direction;
      emit tabTransitionDirectionChanged();
    }
  }
  switch (tab) {
    case KelvoAppNavigationModel::focus: navigation_->showFocus(); break;
    case KelvoAppNavigationModel::schedule: navigation_->showSchedule(); break;
    case KelvoAppNavigationModel::analytics: navigation_->showAnalytics(); break;
    case KelvoAppNavigationModel::settings: navigation_->showSettings(KelvoSettingsRoute::general); break;
  }
}

void KelvoRootViewModel::shareFeedback() {
  if (navigation_) navigation_->showSettings(KelvoSettingsRoute::support);
}

void KelvoRootViewModel::showAccountSettings() {
  if (navigation_) navigation_->showSettings(KelvoSettingsRoute::account);
}

void KelvoRootViewModel::closeSettingsOverlay() {
  if (!isSettingsShown()) return;
  switch (lastContentTab_) {
    case KelvoAppNavigationModel::schedule: navigation_->showSchedule(); break;
    case KelvoAppNavigationModel::analytics: navigation_->showAnalytics(); break;
    default: navigation_->showFocus(); break;
  }
}

void KelvoRootViewModel::presentPendingStartError() {
  if (!services_.feedbackRouter) return;
  auto message = std::exchange(services_.feedbackRouter->pendingStartErrorMessage, std::nullopt);
  if (!message) return;
  SessionStartError error{QUuid::createUuid(), *message, std::nullopt,
                          std::exchange(services_.feedbackRouter->pendingErrorRefusedResume, false)};
  if (*message == kAccessibilitySentence) {
    const SettingsPlaces::Meaning place =
        services_.accessibilityPlace ? services_.accessibilityPlace() : SettingsPlaces::Meaning{};
    if (SettingsPlaces::hasButton(place))
      error.recovery = SessionStartError::Recovery::accessibilitySettings;
    else if (!place.sentence.isEmpty())
      error.message += QStringLiteral("\n\n") + place.sentence;
  }
  setSessionStartError(std::move(error));
}

bool KelvoRootViewModel::canMoveBetweenPanes(QQuickItem* sidebar) const {
  return navigation_ && !isSettingsShown() && !isSignInShown() && !sessionStartError_ &&
         !(sidebar && KelvoModal::covers(sidebar));
}

int KelvoRootViewModel::sidebarEntryStop() const {
  switch (visibleContentTab()) {
    case KelvoAppNavigationModel::schedule: return sidebarSchedule;
    case KelvoAppNavigationModel::analytics: return sidebarAnalytics;
    default: return sidebarHome;
  }
}

int KelvoRootViewModel::sidebarStopAfter(int stop, int key, int modifiers, bool offersStatusMenu) {
  QList<int> stops{sidebarHome, sidebarSchedule, sidebarAnalytics};
  if (offersStatusMenu) stops << sidebarStatusMenu;
  stops << sidebarShareFeedback << sidebarSettings;
  const int at = int(stops.indexOf(stop));
  const auto command = SessionKeyboardNavigation::commandFor(key, Qt::KeyboardModifiers(modifiers));
  if (at < 0 || !command) return -1;
  const int count = int(stops.size());
  switch (*command) {
    case SessionKeyboardNavigationCommand::moveUp: return stops.at(std::max(at - 1, 0));
    case SessionKeyboardNavigationCommand::moveDown: return stops.at(std::min(at + 1, count - 1));
    case SessionKeyboardNavigationCommand::focusNext: return stops.at((at + 1) % count);
    case SessionKeyboardNavigationCommand::focusPrevious: return stops.at((at + count - 1) % count);
    default: return -1;
  }
}

QStringList KelvoRootViewModel::startErrorButtons() const {
  if (!sessionStartError_) return {};
  if (sessionStartError_->recovery) return {QStringLiteral("Open Settings"), QStringLiteral("Cancel")};
  return {QStringLiteral("OK")};
}

void KelvoRootViewModel::answerStartError(int button) {
  if (!sessionStartError_) return;
  const bool opensSettings = sessionStartError_->recovery && button == 0;
  setSessionStartError(std::nullopt);
  if (opensSettings && services_.openAccessibilitySettings) services_.openAccessibilitySettings();
}

void KelvoRootViewModel::setSessionStartError(std::optional<SessionStartError> error) {
  sessionStartError_ = std::move(error);
  emit sessionStartErrorChanged();
  publishKeyboardState();
}

void KelvoRootViewModel::startPresetRequested(const QVariant& object) {
  if (object.metaType() != QMetaType::fromType<QUuid>() || !services_.preset || !navigation_) return;
  auto preset = services_.preset(object.toUuid());
  if (!preset) return;
  navigation_->showFocus();
  startPresetRequest_ = std::move(preset);
  emit startPresetRequestChanged();
}

QString KelvoRootViewModel::startPresetRequestID() const {
  return startPresetRequest_ ? startPresetRequest_->id.toString(QUuid::WithoutBraces).toUpper() : QString();
}

void KelvoRootViewModel::clearStartPresetRequest() {
  if (!startPresetRequest_) return;
  startPresetRequest_.reset();
  emit startPresetRequestChanged();
}

bool KelvoRootViewModel::keyboardNavigationIsActive() const {
  return navigation_ && !isSettingsShown() && visibleContentTab() == KelvoAppNavigationModel::focus &&
         !isSignInShown() && !sessionStartError_;
}

void KelvoRootViewModel::publishKeyboardState() {
  const bool signIn = isSignInShown();
  if (signIn != signInShown_) {
    signInShown_ = signIn;
    emit navigationStateChanged();
  }
  const bool active = keyboardNavigationIsActive();
  if (active == keyboardActive_) return;
  keyboardActive_ = active;
  emit keyboardNavigationIsActiveChanged();
}

void KelvoRootViewModel::setKeyboardFocusTarget(const std::optional<KelvoFocusKeyboardTarget>& target) {
  if (keyboardFocusTarget_ == target) return;
  keyboardFocusTarget_ = target;
  emit keyboardFocusTargetChanged();
}

QVariant KelvoRootViewModel::keyboardFocusTargetValue() const {
  return keyboardFocusTarget_ ? QVariant::fromValue(*keyboardFocusTarget_) : QVariant();
}

void KelvoRootViewModel::setKeyboardFocusTargetValue(const QVariant& value) {
  if (value.canConvert<KelvoFocusKeyboardTarget>() && value.metaType() == QMetaType::fromType<KelvoFocusKeyboardTarget>())
    setKeyboardFocusTarget(value.value<KelvoFocusKeyboardTarget>());
  else
    setKeyboardFocusTarget(std::nullopt);
}

namespace {
qreal inset(qreal length, qreal limit) { return std::min(std::max(length - 32.0, 0.0), limit); }
}  // namespace

QSizeF KelvoRootViewModel::settingsCardSize(const QSizeF& available) {
  return {inset(available.width(), 860), inset(available.height(), 570)};
}

QSizeF KelvoRootViewModel::signInCardSize(const QSizeF& available) {
  return {inset(available.width(), 460), inset(available.height(), 440)};
}
