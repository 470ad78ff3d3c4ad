/*
 * Feeds the running-session view and routes its keys and buttons. Session data arrives as one
 * Inputs snapshot through setInputs, while notices and website status come in separately from
 * observers; the getters work their text out from these on each read, and changed or clockChanged
 * tells the view to read again. The keyboard position is split between focusTarget_, warningFocus_
 * and the page's own ring, which keyboardFocusKey merges into one key and moveKeyboardFocus steps
 * through. While a scope pop-over is presented, the key handlers here pass everything on; after
 * the last one closes, focus returns to its segment.
 */
#include "ui/session/ActiveSessionViewModel.h"

#include "platform/Clock.h"
#include "ui/session/AppIconProvider.h"

#include <QTimer>

namespace P = ActiveSessionPresentation;

ActiveSessionViewModel::ActiveSessionViewModel(QObject* parent) : ActiveSessionViewModel(Clock::shared(), parent) {}

ActiveSessionViewModel::ActiveSessionViewModel(Clock& clock, QObject* parent)
    : QObject(parent),
      appsPopover_(new SessionAppsPopoverModel(clock, this)),
      websitesPopover_(new BlockedWebsitesPopoverModel(clock, this)) {
  // One pop-over at a time: opening one is a press outside the other, which
  // closes it, so Escape never leaves a second one behind.
  connect(appsPopover_, &SessionAppsPopoverModel::isOpenChanged, this, [this] {
    // Closing the other pop-over can run its handler before this segment is recorded, so the open
    // set may be empty for a moment. The delayed check in setScopePopoverOpen then finds it filled
    // again and leaves the keys alone.
    if (appsPopover_->isOpen()) websitesPopover_->setPresented(false);
    setScopePopoverOpen(int(FocusTarget::activeAppScope), appsPopover_->isOpen());
  });
  connect(websitesPopover_, &BlockedWebsitesPopoverModel::isPresentedChanged, this, [this] {
    if (websitesPopover_->isPresented()) appsPopover_->setOpen(false);
    setScopePopoverOpen(int(FocusTarget::activeWebsiteScope), websitesPopover_->isPresented());
  });
}

void ActiveSessionViewModel::setInputs(const Inputs& inputs) {
  // Must be compared before inputs_ is overwritten. The snapshot is then stored before the
  // pop-overs are touched, so anything their signals set off already reads the new state.
  const bool onlyTimes = inputs.sameBesidesTimes(inputs_);
  inputs_ = inputs;
  websitesPopover_->setBlockedDomains(inputs.blockedDomains);
  // A pop-over never outlives its session: the next one starts with both closed.
  if (inputs.state == State::idle) {
    websitesPopover_->setPresented(false);
    appsPopover_->setOpen(false);
  }
  // A mere tick emits only clockChanged, which spares the view from rebuilding browser rows and
  // icon lists each time; changed is kept for differences beyond the times.
  emit clockChanged();
  if (!onlyTimes) emit changed();
}

ActiveSessionViewModel::Inputs ActiveSessionViewModel::inputsOf(const FocusSessionManager& manager) {
  Inputs in;
  in.state = manager.currentState();
  in.totalDurationSeconds = manager.totalDurationSeconds();
  in.elapsedTimeSeconds = manager.elapsedTimeSeconds();
  in.remainingTimeSeconds = manager.remainingTimeSeconds();
  in.automationRefusedBrowserBundleIDs = manager.automationRefusedBrowserBundleIDs();
  // A browser without a recorded reason is left out of this map, and refusedBrowsers then falls
  // back to extensionOff for it.
  for (const QString& id : in.automationRefusedBrowserBundleIDs)
    if (const auto why = manager.automationRefusal(id)) in.automationRefusals.insert(id, *why);
  for (const auto& app : manager.blockedApps()) in.blockedAppBundleIDs.append(app.bundleID);
  in.blockedDomains = manager.getBlockedDomains();
  in.websitesCount = int(in.blockedDomains.size());
  return in;
}

void ActiveSessionViewModel::follow(FocusSessionManager& manager) {
  // Drops the links to the manager followed before. Without this, a second call would make each
  // signal read twice, or let an old manager overwrite the new one's snapshot.
  for (const auto& c : engineConnections_) disconnect(c);
  engineConnections_.clear();
  const auto read = [this, &manager] { setInputs(inputsOf(manager)); };
  engineConnections_ = {connect(&manager, &FocusSessionManager::currentStateChanged, this, read),
                        connect(&manager, &FocusSessionManager::timesChanged, this, read),
                        connect(&manager, &FocusSessionManager::configurationChanged, this, read)};
  // Only the session's own actions are replaced here; the two that open settings stay as they
  // were. These lambdas hold the manager by reference, so it must live as long as they can be
  // called.
  actions_.pause = [&manager] { manager.pauseSession(); };
  actions_.resume = [&manager] { manager.resumeSession(); };
  actions_.stop = [&manager] { manager.stopSession(); };
  appsPopover_->follow(manager);
  websitesPopover_->setActions({[&manager](const QString& text) { return manager.addBlockedWebsiteDuringSession(text); },
                                [&manager](const QString& domain) {
                                  return manager.removeBlockedWebsiteDuringSession(domain);
                                }});
  // The signals report only later changes, so the first snapshot is taken by hand, after
  // everything is wired.
  read();
}

void ActiveSessionViewModel::setEnforcementNotice(const std::optional<FocusEnforcementNotice>& notice) {
  notice_ = notice;
  emit changed();
}

void ActiveSessionViewModel::setWebsiteProtectionStatus(const WebsiteProtectionStatus& status) {
  websiteStatus_ = status;
  emit changed();
}

void ActiveSessionViewModel::observe(NotificationCenter& center,
                                     std::function<std::optional<FocusEnforcementNotice>()> currentNotice) {
  currentNotice_ = std::move(currentNotice);
  // The notification is only a prompt: its content is ignored and the present notice is fetched
  // through currentNotice_.
  enforcementObserver_ = center.addObserver(Notifications::focusEnforcementStatusDidChange, [this](const Notification&) {
    if (currentNotice_) setEnforcementNotice(currentNotice_());
  });
  protectionObserver_ =
      center.addObserver(Notifications::websiteBlockerProtectionDidChange, [this](const Notification& n) {
        // Anything but a status leaves the shown one as it is.
        if (n.object.metaType() == QMetaType::fromType<WebsiteProtectionStatus>())
          setWebsiteProtectionStatus(n.object.value<WebsiteProtectionStatus>());
      });
  foregroundObserver_ = center.addObserver(Notifications::appOpenMainWindowRequested, [this](const Notification& n) {
    // Other reasons for showing the main window leave the keyboard position alone, and so does
    // this one when no session is running.
    if (n.object.toString() == FocusEnforcer::kelvoForegroundReason && inputs_.state != State::idle) parkKeys();
  });
}

void ActiveSessionViewModel::parkKeys() {
  // An open pop-over owns the keys, so its position is left as it is.
  if (scopePopoverPresented_) return;
  focusTarget_.reset();
  warningFocus_.clear();
  // Together with the two resets above, this asks the last possible holder to let go. With
  // keyboardFocusKey empty, the next Tab starts at the first stop and Shift+Tab at the last.
  if (pageRing_.current && pageRing_.focus && !pageRing_.current().isEmpty()) pageRing_.focus(QString());
  emit focusTargetChanged();
  emit keysParked();
}

QString ActiveSessionViewModel::clockText() const {
  return P::clockText(inputs_.totalDurationSeconds, inputs_.elapsedTimeSeconds, inputs_.remainingTimeSeconds);
}

// A session without a time limit counts up.
QString ActiveSessionViewModel::clockMeaning() const {
  // Must use the same test as displayedSeconds, or the word would not match the number beside it.
  return inputs_.totalDurationSeconds < 1 ? QStringLiteral("elapsed") : QStringLiteral("left");
}

QString ActiveSessionViewModel::blockedAppBundleID() const {
  const auto notice = P::visibleBlockedAppNotice(inputs_.state, notice_);
  return notice ? notice->bundleID : QString();
}

void ActiveSessionViewModel::setIconCheck(IconCheck check) {
  iconCheck_ = std::move(check);
  emit changed();
}

QString ActiveSessionViewModel::iconSource(const QString& bundleID) const {
  if (bundleID.isEmpty()) return {};
  // An injected check takes the place of the provider's own lookup; either way, an application
  // without an icon gets an empty source.
  const bool has = iconCheck_ ? iconCheck_(bundleID) : AppIconProvider::hasIcon(bundleID);
  return has ? AppIconProvider::source(bundleID) : QString();
}

QString ActiveSessionViewModel::blockedAppIconSource() const { return iconSource(blockedAppBundleID()); }

QString ActiveSessionViewModel::blockedAppText() const {
  const auto notice = P::visibleBlockedAppNotice(inputs_.state, notice_);
  return notice ? P::blockedAppText(notice->name) : QString();
}

QString ActiveSessionViewModel::accessibilityWarning() const { return P::accessibilityWarning(inputs_.state, notice_); }

QString ActiveSessionViewModel::websiteWarning() const {
  return P::websiteWarning(websiteStatus_, inputs_.automationRefusedBrowserBundleIDs);
}

QVariantList ActiveSessionViewModel::refusedBrowsers() const {
  QVariantList rows;
  if (inputs_.automationRefusedBrowserBundleIDs.isEmpty()) return rows;
  const SettingsPlaces::Meaning place = automationPlace();
  const bool hasButton = SettingsPlaces::hasButton(place);
  // The extension's switch is inside the browser the session hides: pausing is the way to it.
  const bool fixedInBrowser = place.kind == SettingsPlaces::Kind::browserExtensionGuidance;
  const bool paused = inputs_.state == State::paused;
  for (const auto& browser : P::automationRefusedBrowsers(inputs_.automationRefusedBrowserBundleIDs)) {
    // Where the desktop has no place to turn it on, its sentence stands in
    // place of the button.
    const BrowserRefusal why = inputs_.automationRefusals.value(browser.bundleID, BrowserRefusal::extensionOff);
    QString text = fixedInBrowser && paused ? P::pausedToFixText(browser.name, why)
                                            : P::automationRefusedText(browser.name, why);
    // Added on a second line, and only where there is no button to press.
    if (!hasButton && !place.sentence.isEmpty()) text += QLatin1Char('\n') + place.sentence;
    // The button pauses first only while the session is not yet paused; afterwards the same row
    // offers plain "Open Settings".
    const bool pausesFirst = fixedInBrowser && !paused;
    // These keys are also read in this class: keyboardFocusOrder uses opensSettings to decide
    // whether a row is a Tab stop and bundleID to build its key.
    rows.append(QVariantMap{{QStringLiteral("bundleID"), browser.bundleID},
                            {QStringLiteral("iconSource"), iconSource(browser.bundleID)},
                            {QStringLiteral("text"), text},
                            {QStringLiteral("opensSettings"), hasButton},
                            {QStringLiteral("buttonTitle"), pausesFirst ? P::pauseToFixTitle() : P::openSettingsTitle()},
                            {QStringLiteral("tooltip"), pausesFirst ? P::pauseToFixTooltip() : openSettingsTooltip()}});
  }
  return rows;
}

void ActiveSessionViewModel::setAutomationPlace(std::function<SettingsPlaces::Meaning()> place) {
  automationPlace_ = std::move(place);
  emit changed();
}

SettingsPlaces::Meaning ActiveSessionViewModel::automationPlace() const {
  if (automationPlace_) return automationPlace_();
  return SettingsPlaces::meaning(SettingsPlaces::Place::browserAutomation, SettingsPlaces::Desktop{});
}

QStringList ActiveSessionViewModel::appIconSources() const {
  QStringList sources;
  // An application without an icon still adds an empty string, so the list has one entry for each
  // item shown.
  for (const QString& id : P::scopeIconItems(inputs_.blockedAppBundleIDs)) sources.append(iconSource(id));
  return sources;
}

QString ActiveSessionViewModel::appsAccessibleName() const {
  return P::scopeAccessibleName(appsTitle(), appsCount());
}

QString ActiveSessionViewModel::websitesAccessibleName() const {
  return P::scopeAccessibleName(websitesTitle(), websitesCount());
}

void ActiveSessionViewModel::setFocusTarget(std::optional<FocusTarget> target) {
  // An empty target skips this block, so clearing the session's target does not take the keys from
  // a warning or a page control.
  if (target) {
    // The keys leave a warning's or the page's control.
    const bool hadWarning = !warningFocus_.isEmpty();
    warningFocus_.clear();
    if (pageRing_.current && pageRing_.focus && pageRing_.order) {
      const QString page = pageRing_.current();
      // The page is asked to let go only when its current key is one of its own stops.
      if (!page.isEmpty() && pageRing_.order().contains(page)) pageRing_.focus(QString());
    }
    if (hadWarning && focusTarget_ == target) {
      emit focusTargetChanged();
      return;
    }
  }
  if (focusTarget_ == target) return;
  focusTarget_ = target;
  emit focusTargetChanged();
}

// Builds the Tab ring as prefixed keys: the session controls by enumerator number, then the
// warning buttons, then the page's stops. With one refused browser and a page stop "x", that is
// session:0 to session:3, warning:<bundle id>, page:x.
QStringList ActiveSessionViewModel::keyboardFocusOrder() const {
  QStringList order;
  for (int t = int(FocusTarget::activePauseResume); t <= int(FocusTarget::activeWebsiteScope); ++t)
    order << QStringLiteral("session:%1").arg(t);
  for (const QVariant& row : refusedBrowsers()) {
    const QVariantMap browser = row.toMap();
    // A row without a button has nothing to focus, so it is not a stop.
    if (browser.value(QStringLiteral("opensSettings")).toBool())
      order << QStringLiteral("warning:") + browser.value(QStringLiteral("bundleID")).toString();
  }
  if (pageRing_.order)
    for (const QString& key : pageRing_.order()) order << QStringLiteral("page:") + key;
  return order;
}

QString ActiveSessionViewModel::keyboardFocusKey() const {
  // The page's control first: a click there leaves the session's target as it was.
  if (pageRing_.current && pageRing_.order) {
    const QString page = pageRing_.current();
    if (!page.isEmpty() && pageRing_.order().contains(page)) return QStringLiteral("page:") + page;
  }
  // A warning outranks the session's target; an empty result means that nothing on the ring holds
  // the keys.
  if (!warningFocus_.isEmpty()) return QStringLiteral("warning:") + warningFocus_;
  if (focusTarget_) return QStringLiteral("session:%1").arg(int(*focusTarget_));
  return {};
}

void ActiveSessionViewModel::focusWarningByClick(const QString& bundleID) {
  const QString key = QStringLiteral("warning:") + bundleID;
  // Ignores a click for a row that has gone or has no button, since its key would not be on the
  // ring.
  if (!keyboardFocusOrder().contains(key)) return;
  if (pageRing_.current && pageRing_.focus && !pageRing_.current().isEmpty()) pageRing_.focus(QString());
  // The session's target is given up before the signal, so listeners find the warning as the
  // single holder.
  focusTarget_.reset();
  warningFocus_ = bundleID;
  emit focusTargetChanged();
}

void ActiveSessionViewModel::setKeyboardNavigationIsActive(bool active) {
  if (keyboardNavigationIsActive_ == active) return;
  keyboardNavigationIsActive_ = active;
  websitesPopover_->setKeyboardNavigationIsActive(active);
  emit keyboardNavigationIsActiveChanged();
  appsPopover_->setKeyboardNavigationIsActive(active);
  // Turning navigation on sends the keys to the pause button; turning it off leaves the focus
  // target here as it was.
  if (active) focusPauseResumeIfNeeded();
}

void ActiveSessionViewModel::setScopePopoverPresented(bool presented) {
  if (scopePopoverPresented_ == presented) return;
  scopePopoverPresented_ = presented;
  emit scopePopoverPresentedChanged();
}

void ActiveSessionViewModel::setScopePopoverOpen(int segment, bool open) {
  // A close for a segment that was not open ends here, so a repeated close signal neither changes
  // the flag nor moves the keys.
  if (open) openScopePopovers_.insert(segment);
  else if (!openScopePopovers_.remove(segment)) return;
  setScopePopoverPresented(!openScopePopovers_.isEmpty());
  // Focus goes back only after the last open pop-over has closed, and only while keyboard
  // navigation is on.
  if (open || !openScopePopovers_.isEmpty() || !keyboardNavigationIsActive_) return;
  // Any other segment number still counts towards the presented flag, but has no control here to
  // return to.
  if (segment != int(FocusTarget::activeAppScope) && segment != int(FocusTarget::activeWebsiteScope)) return;
  // One turn later, so the pop-over has finished closing.
  QTimer::singleShot(0, this, [this, segment] {
    // Checked again because another pop-over may have opened during that turn, and the keys then
    // belong to it. Having this object as the timer's context drops the call if the model is
    // destroyed first.
    if (!openScopePopovers_.isEmpty()) return;
    // The target usually names the segment already (it opened the pop-over);
    // the view still has to bring the keys back from the closed pop-over.
    if (focusTarget_ == FocusTarget(segment)) emit focusTargetChanged();
    else setFocusTarget(FocusTarget(segment));
  });
}

void ActiveSessionViewModel::pauseOrResume() {
  // Read at the click: the session may have just ended.
  if (inputs_.state == State::active && actions_.pause) actions_.pause();
  else if (inputs_.state == State::paused && actions_.resume) actions_.resume();
}

void ActiveSessionViewModel::endSession() {
  if (actions_.stop) actions_.stop();
}

void ActiveSessionViewModel::openAutomationSettings() {
  const SettingsPlaces::Meaning place = automationPlace();
  switch (place.kind) {
    case SettingsPlaces::Kind::browserExtensionGuidance:
      // The browser stays hidden while the session runs: pause first, so its
      // extensions page can be reached. Blocking comes back with the resume.
      if (inputs_.state == State::active && actions_.pause) actions_.pause();
      // Reached whether or not the session was running: when already paused, the button goes
      // straight to the settings.
      if (actions_.openAutomationSettings) actions_.openAutomationSettings();
      return;
    case SettingsPlaces::Kind::desktopSettings:
      // This place lies outside the hidden browser, so the session keeps running.
      if (actions_.openSettingsPlace) actions_.openSettingsPlace(place);
      return;
    case SettingsPlaces::Kind::alwaysGranted:
    case SettingsPlaces::Kind::noPlaceHere: return;  // no button is shown
  }
}

bool ActiveSessionViewModel::moveKeyboardFocus(bool forward) {
  // Rebuilt on each move, so rows that came or went since the last key are taken into account. It
  // is never empty, because the session controls are always in it, which makes first() and last()
  // valid below.
  const QStringList order = keyboardFocusOrder();
  const qsizetype at = order.indexOf(keyboardFocusKey());
  const qsizetype count = order.size();
  // The index is -1 when nothing holds the keys or the holder has left the ring. With six stops,
  // forward from 5 is (5 + 1 + 6) % 6 = 0 and backward from 0 is (0 - 1 + 6) % 6 = 5.
  const QString next = at < 0 ? (forward ? order.first() : order.last())
                              : order.at((at + (forward ? 1 : -1) + count) % count);
  // Splits at the first colon only, so a page key that contains one survives: "page:a:b" gives
  // "page" and "a:b".
  const qsizetype colon = next.indexOf(QLatin1Char(':'));
  const QString kind = next.left(colon);
  const QString value = next.mid(colon + 1);
  if (kind == QLatin1String("session")) {
    // setFocusTarget itself clears a warning and releases the page, so this branch needs no more.
    setFocusTarget(FocusTarget(value.toInt()));
    return true;
  }
  const bool hadTarget = focusTarget_.has_value() || !warningFocus_.isEmpty();
  focusTarget_.reset();
  warningFocus_ = kind == QLatin1String("warning") ? value : QString();
  // For a warning, this passes an empty key, which asks the page to give up its control.
  if (pageRing_.focus) pageRing_.focus(kind == QLatin1String("page") ? value : QString());
  // Stepping from one page control to the next changes neither field held here, so no signal is
  // sent.
  if (hadTarget || !warningFocus_.isEmpty()) emit focusTargetChanged();
  return true;
}

void ActiveSessionViewModel::focusTargetByClick(int target) {
  // The number comes from the view, and anything outside 0 to 3 is ignored before it is cast to
  // the enum.
  if (target >= 0 && target <= int(FocusTarget::activeWebsiteScope)) setFocusTarget(FocusTarget(target));
}

bool ActiveSessionViewModel::handleKey(int key, int modifiers) {
  if (!keyboardNavigationIsActive_ || scopePopoverPresented_) return false;
  const auto command = SessionKeyboardNavigation::commandFor(key, Qt::KeyboardModifiers(modifiers));
  if (!command) return false;
  return handleCommand(int(*command));
}

bool ActiveSessionViewModel::handleCommand(int command) {
  // Repeats handleKey's test because this can also be called directly with a command.
  if (!keyboardNavigationIsActive_ || scopePopoverPresented_) return false;
  using Command = SessionKeyboardNavigation::Command;
  if (Command(command) != Command::focusNext && Command(command) != Command::focusPrevious) return false;
  return moveKeyboardFocus(Command(command) == Command::focusNext);
}

// Does nothing while navigation is off. Otherwise the move goes through setFocusTarget, which also
// takes the keys from a warning or a page control.
void ActiveSessionViewModel::focusPauseResumeIfNeeded() {
  if (!keyboardNavigationIsActive_) return;
  // One turn later, so the buttons exist when focus lands.
  QTimer::singleShot(0, this, [this] { setFocusTarget(FocusTarget::activePauseResume); });
}
