/*
 * Runs one focus session at a time through the states idle, active and paused, and keeps the
 * timer, the app and website blockers, saved settings, analytics and a crash-recovery snapshot in
 * step with it. A start checks what is selected, permissions and website readiness before it
 * leaves idle; the timer's callbacks then drive the ticks and the completion, and endSession
 * brings the session back to idle. A preset is staged over the user's own configuration, which is
 * saved aside and put back afterwards. At launch a stored snapshot may bring an interrupted
 * session back, once its key is available. Timer calls can end or pause the session before they
 * return, so callers check currentState_ again after them. Callbacks that may outlive the manager
 * hold a weak reference to self_.
 */
#include "session/FocusSessionManager.h"

#include "session/BlockedAppsManager.h"
#include "platform/KeyHold.h"
#include "platform/BrowserProfiles.h"
#include "platform/Clock.h"
#include "platform/Keychain.h"
#include "platform/NotificationCenter.h"
#include "platform/PlatformWording.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "session/FocusSessionRecoveryPolicy.h"
#include "session/NotificationManager.h"
#include "session/RecoverySnapshotStore.h"
#include "session/SessionConfiguration.h"
#include "session/SessionFeedbackRouter.h"
#include "session/TimerManager.h"
#include "stats/AnalyticsEvent.h"
#include "stats/AnalyticsManager.h"
#include "web/DomainEntryValidation.h"
#include "platform/DebugLog.h"
#include "platform/Workspace.h"
#include "web/WebsiteIconStore.h"
#include "web/DomainNormalizer.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {
// Rounds down and treats negative input as zero: 119 seconds give 1 minute, and -5 gives 0.
qint64 wholeMinutes(qint64 seconds) { return std::max<qint64>(0, seconds) / 60; }

QSet<QString> toSet(const QStringList& list) { return QSet<QString>(list.begin(), list.end()); }

// The browsers named when none that can block websites is installed, in the
// order given; only those made for this platform are named.
QStringList installableBrowserNames() {
  // Pairs a display name with a bundle identifier. The order here is the order in which the
  // message names the browsers.
  static const std::pair<const char*, const char*> named[] = {
      {"Safari", "com.apple.Safari"},   {"Chrome", "com.google.Chrome"},  {"Edge", "com.microsoft.edgemac"},
      {"Arc", "company.thebrowser.Browser"}, {"Dia", "company.thebrowser.dia"}, {"ChatGPT Atlas", "com.openai.atlas"},
      {"Brave", "com.brave.Browser"},   {"Vivaldi", "com.vivaldi.Vivaldi"}, {"Opera", "com.operasoftware.Opera"},
      {"Comet", "ai.perplexity.comet"},
  };
  QStringList names;
  // A browser without desktop-entry ids on this platform is left out, so the list can be shorter
  // than the table and may even be empty.
  for (const auto& [name, bundleID] : named)
    if (!BrowserProfiles::desktopEntryIDs(QString::fromLatin1(bundleID)).isEmpty()) names << QString::fromUtf8(name);
  return names;
}
}  // namespace

using Cue = SessionCue;

// Gives the fixed text for a failure. Website setup problems often have a more exact text from
// websiteBlockingFailureMessage, which startSession shows instead of the general one here.
QString FocusSessionManager::message(StartFailure failure) {
  switch (failure) {
    case StartFailure::noAppsOrSitesSelected: return QStringLiteral("Choose apps or websites to block first.");
    case StartFailure::accessibilityPermission: return kGrantAccessibilityMessage;
    case StartFailure::websiteBlockingSetup: return QStringLiteral("Website blocking is not ready for this preset.");
    case StartFailure::websiteBlockingOff:
      return PlatformWording::adapt(QStringLiteral("Website blocking is turned off on this Mac."));
    case StartFailure::didNotStart: return QStringLiteral("This session didn't start.");
  }
  // Reached only by a value outside the listed cases, as each case above returns.
  return {};
}

// Drops the seconds and shows hours from 3600 seconds on. With 3725 the remainder is 125, so the
// minutes are 2 and the text is "1h 2m"; 59 gives "0m", and negative input counts as 0.
QString FocusSessionManager::formatSeconds(qint64 seconds) {
  const qint64 s = std::max<qint64>(0, seconds);
  const qint64 minutes = (s % 3600) / 60;
  if (s >= 3600) return QStringLiteral("%1h %2m").arg(s / 3600).arg(minutes);
  return QStringLiteral("%1m").arg(minutes);
}

// ---------------------------------------------------------------- construction

FocusSessionManager::FocusSessionManager(TimerManager& timerManager, State initialState,
                                         std::optional<SessionEffects> sessionEffects, RecoverySnapshotStore& recoveryStore,
                                         SessionFeedbackRouter& feedbackRouter, Dependencies dependencies,
                                         QObject* parent)
    : QObject(parent),
      timerManager_(timerManager),
      sessionEffects_(std::move(sessionEffects)),
      recoveryStore_(recoveryStore),
      feedbackRouter_(feedbackRouter),
      deps_(std::move(dependencies)),
      self_(std::make_shared<FocusSessionManager*>(this)) {
  // Without a keychain there is no key store, and recoveryKeyNowOrLater then answers with
  // keyUnavailable unless the session effects supply a key.
  if (deps_.keychain) recoveryMACKeyStore_ = std::make_unique<FocusSessionRecoveryMACKeyStore>(*deps_.keychain, deps_.clock);
  configuration_ = std::make_unique<SessionConfiguration>(deps_.defaults, deps_.blockedAppsList, deps_.history,
                                                          deps_.clock, deps_.calendar);
  // These two callbacks may capture this directly because configuration_ is owned by the manager
  // and goes away with it.
  configuration_->saveConfiguration = [this] { saveToUserDefaults(); };
  configuration_->onTotalsChanged = [this] { emit totalsChanged(); };
  // An identifier of nothing but spaces counts as missing, so the policy keeps its default instead
  // of an empty identifier.
  if (deps_.services.ownBundleID && !deps_.services.ownBundleID->trimmed().isEmpty())
    appAccessPolicy_.kelvoBundleID = deps_.services.ownBundleID->trimmed();
  // Set directly and not through setState, so construction emits no state change.
  currentState_ = initialState;

  // self_ holds a pointer to this object. A callback that runs after self_ was reset finds nothing
  // to lock and returns without touching the manager.
  std::weak_ptr<FocusSessionManager*> weak = self_;
  timerManager_.onTick = [weak](qint64 remaining, qint64 elapsed, qint64 observed) {
    if (auto self = weak.lock()) (*self)->onTimerTick(remaining, elapsed, observed);
  };
  // The final elapsed time is stored first, because the completion notification, the analytics
  // event and the history record read it.
  timerManager_.onCompleted = [weak](qint64 elapsedSeconds) {
    if (auto self = weak.lock()) {
      (*self)->elapsedTimeSeconds_ = elapsedSeconds;
      (*self)->onSessionComplete();
    }
  };

  // With session effects given, nothing is loaded from disk, no daily reset is scheduled and no
  // observers are installed. Those steps belong to the mode that works with the real services.
  if (!sessionEffects_) {
    // Runs before the observers are installed, so the first notification they handle finds the
    // stored configuration and a built policy in place.
    loadPersistedData();
    resetDailyStatsIfNeeded();
    configuration_->scheduleDailyResetTimer();
    installProductionObservers();
    if (deps_.services.websiteBlocker) {
      // Lets the website blocker ask the current app policy whether a browser may stay in front.
      // The policy is looked up at each call, so later changes to it count. Once the manager is
      // gone the answer is yes.
      deps_.services.websiteBlocker->setBrowserAllowedByAppPolicy([weak](const QString& bundleID) {
        auto self = weak.lock();
        if (!self) return true;
        return FocusAppAccessPolicy::mayStayInFront((*self)->appAccessPolicy_.disposition(bundleID));
      });
    }
  }
}

// self_ goes first so that posted or observed callbacks still holding a weak reference become
// harmless. The timer manager is only referenced here and may live on, so its callbacks are
// emptied as well.
FocusSessionManager::~FocusSessionManager() {
  self_.reset();
  timerManager_.onTick = {};
  timerManager_.onCompleted = {};
}

// ---------------------------------------------------------------- small helpers

qint64 FocusSessionManager::totalFocusedSecondsToday() const { return configuration_->totalFocusedSecondsToday(); }
qint64 FocusSessionManager::totalFocusedSecondsAllTime() const { return configuration_->totalFocusedSecondsAllTime(); }
std::optional<QDateTime> FocusSessionManager::lastResetDate() const { return configuration_->lastResetDate(); }
bool FocusSessionManager::isWebsiteBlockingEnabled() const { return configuration_->isWebsiteBlockingEnabled(); }
QSet<QString> FocusSessionManager::loadBlockedDomains() const { return configuration_->loadBlockedDomains(); }

void FocusSessionManager::postNotification(const QString& name) { deps_.center.post(name); }

// Setting the same state again emits nothing, so listeners of the signal see real transitions
// only.
void FocusSessionManager::setState(State state) {
  if (currentState_ == state) return;
  currentState_ = state;
  emit currentStateChanged();
}

// Stores the three values before the one signal, so a listener does not read a new total beside an
// old remaining time.
void FocusSessionManager::setTimes(qint64 total, qint64 remaining, qint64 elapsed) {
  totalDurationSeconds_ = total;
  remainingTimeSeconds_ = remaining;
  elapsedTimeSeconds_ = elapsed;
  emit timesChanged();
}

// Callers pass presentsErrors through, so a silent start fails without a message while
// lastStartFailure_ can still tell the cause.
void FocusSessionManager::present(bool presentsErrors, const QString& message) {
  if (presentsErrors) feedbackRouter_.presentStartError(message);
}

// The effect hook wins where it is set; otherwise the permission service decides. With neither
// available the answer is no, which stops sessions that need app control.
bool FocusSessionManager::isAccessibilityGranted() {
  if (sessionEffects_ && sessionEffects_->isAccessibilityGranted) return sessionEffects_->isAccessibilityGranted();
  return deps_.services.permissions && deps_.services.permissions->isAccessibilityTrusted();
}

// With session effects present the real cue player is not used, even where the hook is unset: the
// cue is then silent.
void FocusSessionManager::playCue(Cue cue) {
  if (sessionEffects_) {
    if (sessionEffects_->playCue) sessionEffects_->playCue(cue);
    return;
  }
  deps_.cues.play(cue);
}

void FocusSessionManager::track(const AnalyticsEvent& event) { deps_.analytics.track(event); }

// Forgets refusals at the start, end and recovery of a session, so none carries over into the next
// one. The access policy is not rebuilt here; startSession does that right after this call.
void FocusSessionManager::clearAutomationRefusedBrowsers() {
  automationRefusalRecheckTimer_.reset();
  automationRefusalNotifiedBundleIDs_.clear();
  // The timer and the record of sent notifications are cleared even when nothing is refused now,
  // as a browser let back in earlier still has its entry there. The signal is sent only if a
  // refusal was really removed.
  if (automationRefusedBrowserBundleIDs_.isEmpty()) return;
  automationRefusedBrowserBundleIDs_.clear();
  automationRefusals_.clear();
  emit configurationChanged();
}

// Falls back to "manual" when no preset is active, when there is no preset service, or when the
// service has no name for the id.
QString FocusSessionManager::activePresetNameForAnalytics() const {
  if (!activeSessionPresetID_ || !deps_.services.presets) return QStringLiteral("manual");
  return deps_.services.presets->presetName(*activeSessionPresetID_).value_or(QStringLiteral("manual"));
}

// A running session that has its own app set uses that set. Otherwise the identifiers come from
// blockedApps_, which is also the case while a preset is staged but not yet started.
QSet<QString> FocusSessionManager::blockedAppBundleIDsForCurrentSession() const {
  if (currentState_ != State::idle && sessionBlockedApps_) return *sessionBlockedApps_;
  return SessionConfiguration::bundleIDs(blockedApps_);
}

// Rebuilds appAccessPolicy_ from the catalog, the blocked apps, the excluded system apps and the
// refused browsers. It changes the field alone; during a session applyAppPolicyDuringSession has
// to follow for the enforcers to learn of it.
void FocusSessionManager::refreshAppAccessPolicy(bool ensuringCatalogLoaded) {
  QSet<QString> system;
  // startSession asks for the catalog to be loaded, since the policy built there is the one
  // enforced. Other callers take what the catalog holds now, and the catalog observer rebuilds the
  // policy when that changes.
  if (auto& catalog = deps_.services.catalog)
    system = ensuringCatalogLoaded ? catalog->systemAppBundleIDsEnsuringLoaded() : catalog->systemAppBundleIDs();
  const QSet<QString> blocked = (currentState_ != State::idle && sessionBlockedApps_)
                                    ? *sessionBlockedApps_
                                    : SessionConfiguration::bundleIDs(blockedApps_);
  // A system app that appears among the blocked apps is treated as an excluded system app. With
  // blocked {A, S} and system {S, T}, the excluded set gains S and the ordinary blocked set ends
  // up as {A}.
  QSet<QString> excluded = excludedSystemAppBundleIDs_;
  excluded.unite(QSet<QString>(blocked).intersect(system));
  // Refusals hold for a running session only, so an idle policy carries none.
  QSet<QString> refused = currentState_ != State::idle ? automationRefusedBrowserBundleIDs_ : QSet<QString>();
  // The website blocker names a browser by its table identifier; the desktop
  // knows the same browser by its desktop-entry ids.
  for (const QString& id : QSet<QString>(refused))
    for (const QString& desktopID : BrowserProfiles::desktopEntryIDs(id)) refused.insert(desktopID);

  FocusAppAccessPolicy policy;
  policy.installedSystemAppBundleIDs = FocusAppAccessPolicy::normalized(system);
  policy.explicitlyExcludedSystemAppBundleIDs = FocusAppAccessPolicy::normalized(excluded);
  // Subtracting both other sets keeps the ordinary blocked identifiers disjoint from system and
  // excluded ones. The order matters: those two sets must be filled in first.
  policy.explicitlyBlockedOrdinaryBundleIDs = FocusAppAccessPolicy::normalized(blocked)
                                                  .subtract(policy.installedSystemAppBundleIDs)
                                                  .subtract(policy.explicitlyExcludedSystemAppBundleIDs);
  policy.automationRefusedBrowserBundleIDs = FocusAppAccessPolicy::normalized(refused);
  if (deps_.services.ownBundleID) {
    const QString own = deps_.services.ownBundleID->trimmed();
    if (!own.isEmpty()) policy.kelvoBundleID = own;
  }
  appAccessPolicy_ = policy;
}

// Returns a text to show when the domains can't be blocked now, or nothing when no obstacle was
// found. It changes no session state, so callers use it both as a check before starting and to
// fetch the wording after a failed start.
std::optional<QString> FocusSessionManager::websiteBlockingFailureMessage(const QSet<QString>& domains,
                                                                          bool refusedBrowserInFrontMayProceed) {
  // No domains means nothing to block, so a session for apps alone never depends on a browser
  // being present.
  if (domains.isEmpty()) return std::nullopt;
  if (sessionEffects_ && sessionEffects_->websiteBlockingFailure) return sessionEffects_->websiteBlockingFailure(domains);
  auto& permissions = deps_.services.permissions;
  // A missing permission service is handled like having no usable browser. If browsers are
  // installed but can't be used, they are named; otherwise the text suggests ones to install.
  if (!permissions || permissions->installedAutomationBrowserNames().isEmpty()) {
    const QStringList unsupported = permissions ? permissions->installedUnsupportedWebsiteBrowserNames() : QStringList();
    if (unsupported.isEmpty())
      return QStringLiteral("Install ") + PlatformWording::orList(installableBrowserNames()) +
             QStringLiteral(" to block websites.");
    return QStringLiteral("Website blocking needs a browser extension for ") + unsupported.join(QStringLiteral(", ")) +
           QLatin1Char('.');
  }
  // Without a blocker there is no text to give. Starting with domains still fails then, as
  // startSession accepts a missing blocker only for an empty domain set.
  if (!deps_.services.websiteBlocker) return std::nullopt;
  const WebsiteStartReadiness readiness =
      deps_.services.websiteBlocker->startReadiness(domains, refusedBrowserInFrontMayProceed);
  if (readiness.kind == WebsiteStartReadiness::Kind::unavailable) return readiness.message;
  return std::nullopt;
}

// ---------------------------------------------------------------- start

std::optional<FocusSessionManager::StartFailure> FocusSessionManager::currentAppSelectionFailure() const {
  // One blocked app or excluded system app is enough for a session, whatever the website settings
  // are. Websites are looked at only when no app is chosen.
  if (!blockedApps_.isEmpty() || !excludedSystemAppBundleIDs_.isEmpty()) return std::nullopt;
  // Staged preset domains take the place of the stored list, so the check judges what the session
  // would use.
  const QSet<QString> domains = sessionBlockedDomains_ ? *sessionBlockedDomains_ : loadBlockedDomains();
  if (domains.isEmpty()) return StartFailure::noAppsOrSitesSelected;
  // Domains are chosen but the switch is off, so a session made of websites alone would block
  // nothing.
  if (!isWebsiteBlockingEnabled()) return StartFailure::websiteBlockingOff;
  return std::nullopt;
}

std::optional<FocusSessionManager::StartFailure> FocusSessionManager::presetSelectionFailure(
    const FocusSessionPreset& preset, bool websiteBlockingEnabled) {
  // Makes the same decision as currentAppSelectionFailure, but from a preset that has not been
  // staged. The switch is passed in instead of read from the configuration.
  if (!preset.blockedAppBundleIDs.isEmpty() || !preset.excludedSystemAppBundleIDs.isEmpty()) return std::nullopt;
  // Entries that can't be normalized don't count, so a preset holding nothing but invalid domains
  // is reported as having no selection.
  const bool anyValidDomain = std::any_of(preset.blockedDomains.begin(), preset.blockedDomains.end(),
                                          [](const QString& d) { return DomainNormalizer::normalize(d).has_value(); });
  if (!anyValidDomain) return StartFailure::noAppsOrSitesSelected;
  if (!websiteBlockingEnabled) return StartFailure::websiteBlockingOff;
  return std::nullopt;
}

// Starts a session from the configuration now in place. All checks that can refuse run while the
// state is still idle, and lastStartFailure_ tells which one did.
bool FocusSessionManager::startSession(qint64 durationSeconds, bool presentsErrors, SessionStartOrigin origin) {
  lastStartFailure_.reset();
  if (currentState_ != State::idle) return false;

  // A scheduled start skips this check. A refusal here leaves lastStartFailure_ empty, because the
  // reason is a text from the schedule service and not one of the StartFailure cases.
  if (origin.isManual() && deps_.services.schedules) {
    if (auto reason = deps_.services.schedules->manualStartBlockReason(activeSessionPresetID_, deps_.clock.now())) {
      present(presentsErrors, *reason);
      return false;
    }
  }

  // Leftover refusals must go before the policy is rebuilt on the next line and before the website
  // blocker starts.
  clearAutomationRefusedBrowsers();
  refreshAppAccessPolicy(true);

  // With website blocking off the set stays empty, so the readiness check passes and the blocker
  // is started with nothing to block.
  QSet<QString> domains;
  if (isWebsiteBlockingEnabled()) domains = sessionBlockedDomains_ ? *sessionBlockedDomains_ : loadBlockedDomains();

  if (auto failure = currentAppSelectionFailure()) {
    lastStartFailure_ = failure;
    present(presentsErrors, message(*failure));
    return false;
  }
  if (sessionNeedsAppControl() && !isAccessibilityGranted()) {
    lastStartFailure_ = StartFailure::accessibilityPermission;
    present(presentsErrors, kGrantAccessibilityMessage);
    return false;
  }
  // The false argument asks for the strict check at a fresh start; recovery and changes during a
  // session pass true instead.
  if (auto failureMessage = websiteBlockingFailureMessage(domains, false)) {
    lastStartFailure_ = StartFailure::websiteBlockingSetup;
    present(presentsErrors, *failureMessage);
    return false;
  }
  // Website blocking starts before any state changes, so a refusal leaves the engine idle.
  const bool websitesStarted =
      !deps_.services.websiteBlocker ? domains.isEmpty() : deps_.services.websiteBlocker->startBlocking(domains, false);
  // startBlocking answers with yes or no alone, so the readiness check is repeated to find a text.
  // It may find none by now, in which case the failure is still recorded but nothing is shown.
  if (!websitesStarted) {
    if (presentsErrors) {
      if (auto failureMessage = websiteBlockingFailureMessage(domains, false)) present(true, *failureMessage);
    }
    lastStartFailure_ = StartFailure::websiteBlockingSetup;
    return false;
  }

  // A negative length becomes 0. The same value goes to the published times, the analytics event
  // and the timer.
  const qint64 d = std::max<qint64>(0, durationSeconds);
  lastStartFailure_.reset();
  resetDailyStatsIfNeeded();
  setTimes(d, d, 0);
  // Everything a snapshot or history record reads is set before the state becomes active. From
  // that point saving would seal these fields.
  sessionStartTime_ = deps_.clock.now();
  pauseCountThisSession_ = 0;
  activeSessionOrigin_ = origin;
  // A new session starts without a deadline. For a scheduled one, updateScheduledDeadline supplies
  // it once the session runs.
  scheduledDeadline_.reset();
  setState(State::active);

  // Also seals the first recovery snapshot, because the state is active by now.
  saveToUserDefaults();
  postNotification(Notifications::sessionStateDidChange);

  AnalyticsEvent started{QStringLiteral("session_started"), {}};
  started.properties.insert(QStringLiteral("preset_name"), activePresetNameForAnalytics());
  started.properties.insert(QStringLiteral("duration_min"), wholeMinutes(d));
  // Blocked apps and excluded system apps are united before counting, so an identifier in both
  // sets counts once.
  started.properties.insert(QStringLiteral("blocked_apps_count"),
                            qint64(QSet<QString>(blockedAppBundleIDsForCurrentSession())
                                       .unite(excludedSystemAppBundleIDs_)
                                       .size()));
  started.properties.insert(QStringLiteral("blocked_sites_count"), qint64(domains.size()));
  track(started);

  // Cleared before the timer starts: if the first tick ends the session, the reason endSession
  // stores must survive this call.
  lastSessionEndReason_.reset();
  // Comes after the start event, so an end reported from inside this call follows it in the
  // analytics.
  timerManager_.start(double(d));

  // The enforcers start only if the session outlived its first tick. Otherwise they would run on
  // after endSession had already stopped them.
  if (currentState_ == State::active) {
    if (deps_.services.focusEnforcer) deps_.services.focusEnforcer->startEnforcing(appAccessPolicy_);
    if (deps_.services.launchEnforcer) deps_.services.launchEnforcer->startEnforcing();
    playCue(Cue::sessionStart);
    if (origin.isManual()) deps_.notifications.askForPermissionAtFirstManualStartIfNeeded();
    return true;
  }
  // Something ended or paused the session while its first tick was handled.
  if (currentState_ == State::idle) lastStartFailure_ = StartFailure::didNotStart;
  return false;
}

// Validates the preset, stages it with prepareSessionConfiguration and hands over to startSession,
// which repeats the checks against the staged values.
bool FocusSessionManager::startSessionFromPreset(const FocusSessionPreset& rawPreset, qint64 durationSeconds,
                                                 bool presentsErrors, SessionStartOrigin origin) {
  lastStartFailure_.reset();
  if (currentState_ != State::idle) return false;
  const FocusSessionPreset preset = rawPreset.normalizedForPersistence();

  // Done before staging, so a preset that can't start leaves the user's configuration and its
  // observers undisturbed.
  if (auto failure = presetSelectionFailure(preset, isWebsiteBlockingEnabled())) {
    lastStartFailure_ = failure;
    present(presentsErrors, message(*failure));
    return false;
  }
  if (origin.isManual() && deps_.services.schedules) {
    // Asked with this preset's id. activeSessionPresetID_ still holds the earlier value here and
    // takes this one only when staged.
    if (auto reason = deps_.services.schedules->manualStartBlockReason(preset.id, deps_.clock.now())) {
      present(presentsErrors, *reason);
      return false;
    }
  }

  QList<AppPair> apps;
  for (qsizetype i = 0; i < preset.blockedAppBundleIDs.size(); ++i) {
    const QString& id = preset.blockedAppBundleIDs[i];
    // The names run parallel to the identifiers but may be fewer. With three ids and two names,
    // the third app shows its identifier as its name.
    apps.append({id, i < preset.blockedAppNames.size() ? preset.blockedAppNames[i] : id});
  }
  prepareSessionConfiguration(apps, toSet(preset.excludedSystemAppBundleIDs), toSet(preset.blockedDomains), preset.id);

  // Marking the preset as used waits for a successful start, so failed attempts don't count as
  // use.
  if (startSession(durationSeconds, presentsErrors, origin)) {
    if (deps_.services.presets) deps_.services.presets->markUsed(preset.id);
    return true;
  }
  restoreIdleConfiguration();
  return false;
}

// Tells a schedule whether the preset could start now, without staging it, showing a message or
// starting a blocker. The checks follow the order of a real start: selection, Accessibility, then
// websites.
std::optional<FocusSessionManager::StartFailure> FocusSessionManager::scheduledStartPreflightFailure(
    const FocusSessionPreset& rawPreset) {
  const FocusSessionPreset preset = rawPreset.normalizedForPersistence();
  const bool websites = isWebsiteBlockingEnabled();
  if (auto failure = presetSelectionFailure(preset, websites)) return failure;
  const bool blocksApps = !preset.blockedAppBundleIDs.isEmpty() || !preset.excludedSystemAppBundleIDs.isEmpty();
  if (blocksApps && !isAccessibilityGranted()) return StartFailure::accessibilityPermission;
  const QSet<QString> domains =
      websites ? SessionConfiguration::normalizeBlockedDomains(toSet(preset.blockedDomains)) : QSet<QString>();
  if (websiteBlockingFailureMessage(domains, false)) return StartFailure::websiteBlockingSetup;
  return std::nullopt;
}

// Puts a session's apps, system exclusions, domains and preset in place of the user's own while
// the state is still idle. The caller either starts the session or calls restoreIdleConfiguration
// to undo this.
void FocusSessionManager::prepareSessionConfiguration(const QList<AppPair>& apps, const QSet<QString>& excluded,
                                                      const QSet<QString>& domains,
                                                      const std::optional<QUuid>& presetID) {
  if (currentState_ != State::idle) return;
  // Saved once: repeated staging never loses the real idle configuration.
  if (!idleConfigurationBeforeSession_)
    idleConfigurationBeforeSession_ = IdleConfiguration{blockedApps_, excludedSystemAppBundleIDs_, activeSessionPresetID_};
  // blockedApps_ keeps names and order for display and history, while sessionBlockedApps_ below
  // holds the bare identifiers used for enforcement and the snapshot.
  blockedApps_ = SessionConfiguration::dedupeAppsPreservingOrder(apps);
  excludedSystemAppBundleIDs_ = SessionConfiguration::normalizedBundleIDs(excluded);
  sessionBlockedDomains_ = SessionConfiguration::normalizeBlockedDomains(domains);
  sessionBlockedApps_ = SessionConfiguration::normalizedBundleIDs(SessionConfiguration::bundleIDs(apps));
  activeSessionPresetID_ = presetID;
  // The fields must be replaced before the policy is rebuilt, and the policy before the signals go
  // out, so observers that read it back see the staged session.
  refreshAppAccessPolicy(false);
  emit configurationChanged();
  postNotification(Notifications::systemAppAccessDidChange);
  postNotification(Notifications::blockedDomainsDidChange);
  postNotification(Notifications::blockedAppsDidChange);
}

// Undoes prepareSessionConfiguration or the same replacement made by recovery. Calling it again is
// harmless: with nothing saved it just clears the session's own lists.
void FocusSessionManager::restoreIdleConfiguration() {
  if (!idleConfigurationBeforeSession_) {
    sessionBlockedDomains_.reset();
    sessionBlockedApps_.reset();
    return;
  }
  // A copy, because the optional it comes from is emptied a few lines below.
  const IdleConfiguration saved = *idleConfigurationBeforeSession_;
  blockedApps_ = saved.blockedApps;
  excludedSystemAppBundleIDs_ = saved.excludedSystemAppBundleIDs;
  activeSessionPresetID_ = saved.activeSessionPresetID;
  // Emptied so that the next staging saves afresh, and so that saveToUserDefaults writes
  // blockedApps_ itself again.
  idleConfigurationBeforeSession_.reset();
  sessionBlockedDomains_.reset();
  sessionBlockedApps_.reset();
  // The session's app set is gone by now, so the policy is built from the restored list.
  refreshAppAccessPolicy(false);
  emit configurationChanged();
  postNotification(Notifications::systemAppAccessDidChange);
  postNotification(Notifications::blockedDomainsDidChange);
  postNotification(Notifications::blockedAppsDidChange);
}

// ---------------------------------------------------------------- pause, resume, end

void FocusSessionManager::pauseSession() {
  // Pausing stops the timer and the enforcers but keeps the session's lists, origin and times for
  // resumeSession.
  if (currentState_ != State::active) return;
  // Paused before the clock's last report, so its seconds are not focused time.
  setState(State::paused);
  timerManager_.pause();
  // The timer's last report can complete the session. Then endSession has done its work, and a
  // pause must be neither counted nor announced.
  if (currentState_ != State::paused) return;
  ++pauseCountThisSession_;
  emit timesChanged();
  if (sessionEffects_) {
    if (sessionEffects_->pause) sessionEffects_->pause();
  } else {
    if (deps_.services.focusEnforcer) deps_.services.focusEnforcer->pauseEnforcing();
    if (deps_.services.websiteBlocker) deps_.services.websiteBlocker->pauseBlocking();
    // The flag is true where the program is quitting or being relaunched, and false for a pause,
    // after which the program keeps running.
    if (deps_.services.launchEnforcer) deps_.services.launchEnforcer->stopEnforcing(false);
    // Seals a snapshot in the paused state, so that after a restart the time away is not added to
    // the elapsed time.
    saveToUserDefaults();
    deps_.defaults.synchronize();  // the session's focused time reaches the disk now, not with a later batch
    AnalyticsEvent paused{QStringLiteral("session_paused"), {}};
    paused.properties.insert(QStringLiteral("preset_name"), activePresetNameForAnalytics());
    track(paused);
  }
  playCue(Cue::pause);
  postNotification(Notifications::sessionStateDidChange);
}

void FocusSessionManager::pauseForLostAccessibility() {
  // Does nothing unless an active session that controls apps has lost its permission. A session
  // for websites alone goes on.
  if (currentState_ != State::active) return;
  if (!sessionNeedsAppControl() || isAccessibilityGranted()) return;
  pauseSession();
  // pauseSession may have ended the session instead, in which case there is nothing to resume and
  // no reason to tell the user so.
  if (currentState_ != State::paused || sessionEffects_) return;
  deps_.notifications.enqueueNotification(
      QStringLiteral("Focus session paused"),
      PlatformWording::adapt(
          QStringLiteral("Kelvo lost Accessibility permission. Turn it on for Kelvo in System Settings, then resume.")),
      false);
  KeyHold::shared().programMoves();
  postNotification(Notifications::appOpenMainWindowRequested);
  std::weak_ptr<FocusSessionManager*> weak = self_;
  // Shown in a later turn, after the request above to open the main window has been posted.
  deps_.clock.post([weak] {
    if (auto self = weak.lock()) (*self)->feedbackRouter_.presentStartError(kGrantAccessibilityMessage);
  });
}

// Checks the permission and brings the websites back while the state is still paused, so a refusal
// at either step leaves the session paused and able to try again.
void FocusSessionManager::resumeSession() {
  if (currentState_ != State::paused) return;
  if (sessionNeedsAppControl() && !isAccessibilityGranted()) {
    feedbackRouter_.presentResumeError(kGrantAccessibilityMessage);
    return;
  }
  // With session effects but no resume hook, and likewise without a blocker, this stays true and
  // the resume goes on.
  bool websitesResumed = true;
  if (sessionEffects_ && sessionEffects_->resumeWebsites)
    websitesResumed = sessionEffects_->resumeWebsites();
  else if (!sessionEffects_ && deps_.services.websiteBlocker)
    websitesResumed = deps_.services.websiteBlocker->resumeBlocking();
  if (!websitesResumed) {
    // As in startSession, the blocker's yes or no carries no text, so the readiness is asked for
    // one to show.
    if (!sessionEffects_ && deps_.services.websiteBlocker) {
      QSet<QString> domains;
      if (isWebsiteBlockingEnabled()) domains = sessionBlockedDomains_ ? *sessionBlockedDomains_ : loadBlockedDomains();
      const auto readiness = deps_.services.websiteBlocker->startReadiness(domains, true);
      if (readiness.kind == WebsiteStartReadiness::Kind::unavailable) feedbackRouter_.presentResumeError(readiness.message);
    }
    return;
  }

  // Set before the timer resumes, because onTimerTick counts focused time only in the active
  // state.
  setState(State::active);
  // The rule may have changed during the pause, so its deadline is read again. If the service
  // gives none, the deadline known before the pause stays in force.
  if (activeSessionOrigin_ && !activeSessionOrigin_->isManual() && deps_.services.schedules) {
    if (auto deadline = deps_.services.schedules->deadline(*activeSessionOrigin_->scheduleRuleID, deps_.clock.now()))
      scheduledDeadline_ = deadline;
  }
  if (scheduledDeadline_) {
    timerManager_.setScheduledDeadline(*scheduledDeadline_);
    publishPlannedLengthFromClock();
  }
  // A slot that ended during the pause completes the session inside this call.
  timerManager_.resume();
  // Keeps the enforcers from being restarted for a session that has just completed.
  if (currentState_ != State::active) return;

  if (sessionEffects_) {
    if (sessionEffects_->resumeApps) sessionEffects_->resumeApps();
  } else {
    // A status reported during the pause was ignored, since handleWebsiteProtectionStatus acts
    // only on an active session. Asking now blocks a refusing browser before the focus enforcer
    // resumes.
    if (deps_.services.websiteBlocker) handleWebsiteProtectionStatus(deps_.services.websiteBlocker->protectionStatus());
    // What the user fixed during the pause counts at once, not at the next re-check.
    recheckRefusedBrowserAutomation();
    if (deps_.services.focusEnforcer) deps_.services.focusEnforcer->resumeEnforcing();
    if (deps_.services.launchEnforcer) deps_.services.launchEnforcer->startEnforcing();
    saveToUserDefaults();
    AnalyticsEvent resumed{QStringLiteral("session_resumed"), {}};
    resumed.properties.insert(QStringLiteral("preset_name"), activePresetNameForAnalytics());
    track(resumed);
  }
  playCue(Cue::resume);
  postNotification(Notifications::sessionStateDidChange);
}

// Ends the session at the user's wish, whether it is active or paused.
void FocusSessionManager::stopSession() {
  if (currentState_ == State::idle) return;
  // Has to run before endSession, which clears the origin and with it the rule id. It tells the
  // schedule that this slot was stopped by hand.
  if (activeSessionOrigin_ && !activeSessionOrigin_->isManual() && deps_.services.schedules)
    deps_.services.schedules->suppressCurrentSlot(*activeSessionOrigin_->scheduleRuleID, deps_.clock.now());
  endSession(SessionEndReason::userStopped);
  playCue(Cue::sessionEnd);
}

// Reached from the timer's completion callback and from
// completeScheduledSessionAtDeadlineIfNeeded. The state check lets a second report of the same end
// pass without effect.
void FocusSessionManager::onSessionComplete() {
  if (currentState_ == State::idle) return;
  const qint64 elapsed = elapsedTimeSeconds_;
  playCue(Cue::sessionComplete);
  // Posted before endSession, which sets the elapsed time back to zero.
  if (!sessionEffects_) postCompletionNotification(elapsed);
  endSession(SessionEndReason::completed);
}

void FocusSessionManager::postCompletionNotification(qint64 elapsedSeconds) {
  deps_.notifications.showNotification(QStringLiteral("Focus Session Complete"),
                                       QStringLiteral("You focused for ") + formatSeconds(elapsedSeconds));
}

// Builds the history entry from the running session's fields, so endSession must call it before
// clearing them. In the idle state the domains would come from the stored list instead.
FocusSessionManager::CompletedSession FocusSessionManager::completedSessionRecord(SessionEndReason reason) const {
  CompletedSession record;
  record.id = QUuid::createUuid();
  record.presetID = activeSessionPresetID_;
  if (activeSessionPresetID_ && deps_.services.presets)
    record.presetName = deps_.services.presets->presetName(*activeSessionPresetID_);
  const QDateTime now = deps_.clock.now();
  // If no start time is known, the entry starts and ends at the same moment; the duration still
  // comes from the elapsed time and not from the two dates.
  record.startedAt = sessionStartTime_.value_or(now);
  record.endedAt = now;
  record.durationSeconds = std::max<qint64>(0, elapsedTimeSeconds_);
  // Takes the names and not the identifiers, so the entry can still be read after an app has been
  // removed.
  for (const AppPair& app : blockedApps_) record.blockedApps.append(app.appName);
  record.blockedDomains = getBlockedDomains();
  record.wasCompleted = reason == SessionEndReason::completed;
  record.endReason = reason;
  return record;
}

// Must run before the times are cleared. Both figures round down: 1559 elapsed seconds are
// reported as 25 minutes.
void FocusSessionManager::trackSessionEnded(bool wasCompleted) {
  const qint64 elapsedMin = wholeMinutes(elapsedTimeSeconds_);
  if (wasCompleted) {
    track(AnalyticsEvent::sessionCompleted(activePresetNameForAnalytics(), elapsedMin, pauseCountThisSession_));
  } else {
    track(AnalyticsEvent::sessionStoppedEarly(activePresetNameForAnalytics(), elapsedMin,
                                              wholeMinutes(remainingTimeSeconds_)));
  }
}

// The shared end for completion, a stop by the user and quitting. It first records the session
// while its fields are intact, then stops the blockers, and only then clears the state.
void FocusSessionManager::endSession(SessionEndReason reason) {
  if (currentState_ == State::idle) return;
  lastSessionEndReason_ = reason;
  if (sessionEffects_) {
    if (sessionEffects_->stop) sessionEffects_->stop();
    if (sessionEffects_->recordSession) sessionEffects_->recordSession(completedSessionRecord(reason));
  } else {
    // Analytics and history come before restoreIdleConfiguration and the resets below, which would
    // take away the preset, the app names and the times they report.
    trackSessionEnded(reason == SessionEndReason::completed);
    deps_.history.logCompletedSession(completedSessionRecord(reason));
    if (deps_.services.websiteBlocker) deps_.services.websiteBlocker->stopBlocking();
    if (deps_.services.focusEnforcer) deps_.services.focusEnforcer->stopEnforcing();
    if (deps_.services.launchEnforcer) deps_.services.launchEnforcer->stopEnforcing(reason == SessionEndReason::appQuit);
  }
  clearAutomationRefusedBrowsers();
  // Idle is set before the timer stops, so a report arriving during the stop adds no focused time.
  setState(State::idle);
  activeSessionPresetID_.reset();
  activeSessionOrigin_.reset();
  scheduledDeadline_.reset();
  sessionStartTime_.reset();
  // Cleared without a signal ahead of the stop, so that a tick handled during it is not published
  // with the old total. setTimes afterwards sets all three values to zero and emits once.
  totalDurationSeconds_ = 0;
  timerManager_.stop();
  setTimes(0, 0, 0);
  if (!sessionEffects_) {
    // Must come before the save, which would otherwise run while the session's configuration is
    // still in place. In the idle state that save also removes the session's recovery snapshot.
    restoreIdleConfiguration();
    saveToUserDefaults();
    deps_.defaults.synchronize();
  }
  emit configurationChanged();
  postNotification(Notifications::sessionStateDidChange);
}

// Moves the end of a scheduled session, also while it is paused. Manual sessions and the idle
// state ignore the call.
void FocusSessionManager::updateScheduledDeadline(const QDateTime& date) {
  if (!activeSessionOrigin_ || activeSessionOrigin_->isManual() || currentState_ == State::idle) return;
  scheduledDeadline_ = date;
  timerManager_.setScheduledDeadline(date);
  publishPlannedLengthFromClock();
}

void FocusSessionManager::publishPlannedLengthFromClock() {
  // A deadline moves the planned length; keep the published total equal to elapsed plus remaining.
  totalDurationSeconds_ = qint64(std::floor(timerManager_.totalDuration()));
  emit timesChanged();
}

// Completes a scheduled session once the given time has reached its deadline, equality included.
// It acts on a paused session too, whose timer would not report the end. The result tells whether
// the session was completed here.
bool FocusSessionManager::completeScheduledSessionAtDeadlineIfNeeded(const QDateTime& at) {
  if (!activeSessionOrigin_ || activeSessionOrigin_->isManual() || currentState_ == State::idle) return false;
  if (!scheduledDeadline_ || at < *scheduledDeadline_) return false;
  onSessionComplete();
  return true;
}

// ---------------------------------------------------------------- clock

void FocusSessionManager::onTimerTick(qint64 remaining, qint64 elapsed, qint64 observedActiveSeconds) {
  // Stored for all ticks, including the last one during a pause, so the snapshot and the history
  // record see the final times.
  remainingTimeSeconds_ = remaining;
  elapsedTimeSeconds_ = elapsed;
  emit timesChanged();
  // Focused time grows only while the session is active and an allowed app is in front. The
  // session's elapsed time takes no part in this choice and runs on regardless.
  if (!sessionEffects_ && currentState_ == State::active && observedActiveSeconds > 0 && isAnyAllowedAppFrontmost())
    addFocusedTime(observedActiveSeconds);
  // Sealing on each tick keeps lastUpdatedAt recent, and recovery measures the downtime from that
  // moment.
  if (!sessionEffects_) saveActiveSessionSnapshotIfNeeded();
  postNotification(Notifications::timerDidTick);
}

// Says no whenever the front application can't be determined, so doubtful seconds are not counted
// as focused time.
bool FocusSessionManager::isAnyAllowedAppFrontmost() {
  if (!deps_.services.frontmost) return false;
  const auto front = deps_.services.frontmost->frontmostApplication();
  // The program's own windows never count as focused time.
  if (!front || front->isThisProcess || !front->bundleID) return false;
  return FocusAppAccessPolicy::mayStayInFront(appAccessPolicy_.disposition(*front->bundleID));
}

void FocusSessionManager::addFocusedTime(qint64 seconds) { configuration_->addFocusedTime(seconds); }

// ---------------------------------------------------------------- configuration

void FocusSessionManager::setBlockedApps(const QList<AppPair>& apps) {
  // Edits the user's own list, so it is refused during a session. Changes to a running session go
  // through addBlockedAppDuringSession and removeBlockedAppDuringSession.
  if (currentState_ != State::idle) return;
  blockedApps_ = SessionConfiguration::dedupeAppsPreservingOrder(apps);
  refreshAppAccessPolicy(false);
  saveToUserDefaults();
  emit configurationChanged();
  postNotification(Notifications::blockedAppsDidChange);
}

void FocusSessionManager::setExcludedSystemAppBundleIDs(const QSet<QString>& ids) {
  // As with setBlockedApps, a running session keeps its exclusions and the call has no effect.
  if (currentState_ != State::idle) return;
  excludedSystemAppBundleIDs_ = SessionConfiguration::normalizedBundleIDs(ids);
  refreshAppAccessPolicy(false);
  saveToUserDefaults();
  emit configurationChanged();
  postNotification(Notifications::systemAppAccessDidChange);
}

QStringList FocusSessionManager::getBlockedDomains() const {
  // A running session with its own list reports that one; otherwise the stored list is used. The
  // whole list is returned even while website blocking is off.
  const QSet<QString> domains =
      (currentState_ != State::idle && sessionBlockedDomains_) ? *sessionBlockedDomains_ : loadBlockedDomains();
  QStringList list(domains.begin(), domains.end());
  // The set has no fixed order, so the list is sorted to give the same result for the same
  // domains.
  std::sort(list.begin(), list.end());
  return list;
}

// Replaces the whole list: the running session's own during a session, the stored one otherwise. A
// change made during a session does not reach the stored list from here.
void FocusSessionManager::saveBlockedDomains(const QSet<QString>& domains) {
  const QSet<QString> n = SessionConfiguration::normalizeBlockedDomains(domains);
  // n is the list to remember and d the part to enforce. With website blocking off d is empty, so
  // the blocker gets nothing while the user's entries are kept.
  const QSet<QString> d = isWebsiteBlockingEnabled() ? n : QSet<QString>();
  if (currentState_ != State::idle) {
    applyWebsitesDuringSession(d);
    sessionBlockedDomains_ = n;
    emit configurationChanged();
    // A restart resumes the session with the list it has now.
    saveActiveSessionSnapshotIfNeeded();
  } else {
    configuration_->storeBlockedDomains(n);
  }
  postNotification(Notifications::blockedDomainsDidChange);
}

// Brings the manager to a clean idle state from what is stored and sets the recovery envelope
// aside for completeLaunchRecovery.
void FocusSessionManager::loadPersistedData() {
  // Read first: a save in the idle state removes the stored snapshot unless keepsUnopenedSnapshot_
  // is set.
  pendingSessionRecoveryEnvelope_ = recoveryStore_.read();
  // Stays stored until launch recovery has decided about it.
  keepsUnopenedSnapshot_ = pendingSessionRecoveryEnvelope_.has_value();
  // Gives display names for the stored identifiers. If the catalog lists an identifier twice, its
  // first name is kept.
  QHash<QString, QString> names;
  if (deps_.services.catalog)
    for (const AppPair& app : deps_.services.catalog->apps())
      if (!names.contains(app.bundleID)) names.insert(app.bundleID, app.appName);
  const SessionConfiguration::StoredApps stored = configuration_->load(names);
  blockedApps_ = stored.blockedApps;
  excludedSystemAppBundleIDs_ = stored.excludedSystemAppBundleIDs;

  setState(State::idle);
  activeSessionPresetID_.reset();
  activeSessionOrigin_.reset();
  idleConfigurationBeforeSession_.reset();
  sessionBlockedDomains_.reset();
  sessionBlockedApps_.reset();
  setTimes(0, 0, 0);
  sessionStartTime_.reset();
  refreshAppAccessPolicy(false);
  emit configurationChanged();
  emit totalsChanged();
}

// Stores the configuration and then updates the recovery snapshot, so a caller needs this one call
// after changing either. In the idle state the second step removes a leftover snapshot.
void FocusSessionManager::saveToUserDefaults() {
  // While a preset's session runs, what gets stored is the configuration from before it.
  if (idleConfigurationBeforeSession_)
    configuration_->save(idleConfigurationBeforeSession_->blockedApps,
                         idleConfigurationBeforeSession_->excludedSystemAppBundleIDs);
  else
    configuration_->save(blockedApps_, excludedSystemAppBundleIDs_);
  saveActiveSessionSnapshotIfNeeded();
}

void FocusSessionManager::resetDailyStatsIfNeeded() { configuration_->resetDailyStatsIfNeeded(); }

// ---------------------------------------------------------------- crash recovery

std::optional<RecoveryResult<QByteArray>> FocusSessionManager::recoveryKeyNowOrLater(
    std::function<void(const RecoveryResult<QByteArray>&)> later) {
  using R = RecoveryResult<QByteArray>;
  // An answer available at once is returned, and later is then not called. An empty optional means
  // the key is still on its way and later will receive it.
  if (sessionEffects_ && sessionEffects_->recoveryKey) return R::ok(sessionEffects_->recoveryKey());
  if (!recoveryMACKeyStore_) return R::fail(FocusSessionRecoveryEnvelopeError::keyUnavailable);
  // The keychain may take seconds to answer: the answer comes back as a later
  // turn of the main loop, and ticks go on meanwhile.
  auto now = std::make_shared<std::optional<R>>();
  // Shared with the callback to tell an answer given during requestKey from one that comes after
  // it has returned. The first kind goes into now, the second to later.
  auto answeringNow = std::make_shared<bool>(true);
  std::weak_ptr<FocusSessionManager*> weak = self_;
  recoveryMACKeyStore_->requestKey([now, answeringNow, weak, later](const R& key) {
    if (*answeringNow) {
      *now = key;
      return;
    }
    // The late answer is dropped if the manager is gone, so later runs only while it exists.
    if (weak.lock()) later(key);
  });
  *answeringNow = false;
  return *now;
}

// Seals the running session and stores it, or clears the store when idle. True means that a
// snapshot of the present state was written.
bool FocusSessionManager::saveActiveSessionSnapshotIfNeeded() {
  if (currentState_ == State::idle) {
    // Until launch recovery has decided, the stored snapshot belongs to the interrupted run, and
    // ordinary saves in the idle state must not delete it.
    if (!keepsUnopenedSnapshot_) recoveryStore_.remove();
    return false;
  }
  keepsUnopenedSnapshot_ = false;  // a running session's own snapshot replaces it
  // Waiting for the key: the stored snapshot stays until this one can be sealed.
  if (sealAwaitsKey_) return false;
  std::weak_ptr<FocusSessionManager*> weak = self_;
  const auto key = recoveryKeyNowOrLater([weak](const RecoveryResult<QByteArray>&) {
    auto self = weak.lock();
    if (!self) return;
    (*self)->sealAwaitsKey_ = false;
    (*self)->saveActiveSessionSnapshotIfNeeded();  // seals the session as it is by now
  });
  // An empty optional means no answer yet, which differs from an answer that is an error. An error
  // goes on below, where nothing can be sealed and the stored snapshot is removed.
  if (!key) {
    sealAwaitsKey_ = true;
    return false;
  }
  const QDateTime now = deps_.clock.now();
  FocusSessionRecoverySnapshot snapshot;
  snapshot.state = currentState_ == State::active ? QStringLiteral("active") : QStringLiteral("paused");
  QStringList excluded(excludedSystemAppBundleIDs_.begin(), excludedSystemAppBundleIDs_.end());
  // Sets have no fixed order, so both lists are sorted and equal sets are written the same way.
  std::sort(excluded.begin(), excluded.end());
  snapshot.excludedSystemAppBundleIDs = excluded;
  snapshot.activeSessionPresetID = activeSessionPresetID_;
  snapshot.totalDurationSeconds = totalDurationSeconds_;
  snapshot.remainingTimeSeconds = remainingTimeSeconds_;
  snapshot.elapsedTimeSeconds = elapsedTimeSeconds_;
  snapshot.sessionStartTime = sessionStartTime_;
  snapshot.pauseCountThisSession = pauseCountThisSession_;
  // The full session list, even with website blocking off. Recovery applies the switch itself and
  // so follows its setting at that time.
  snapshot.blockedDomains = getBlockedDomains();
  const QSet<QString> apps = blockedAppBundleIDsForCurrentSession();
  QStringList appList(apps.begin(), apps.end());
  std::sort(appList.begin(), appList.end());
  snapshot.blockedAppBundleIDs = appList;
  // The same moment is handed to the codec below, so the snapshot and its envelope agree on when
  // they were made.
  snapshot.lastUpdatedAt = now;
  snapshot.origin = (activeSessionOrigin_ && !activeSessionOrigin_->isManual())
                        ? FocusSessionRecoveryOrigin::schedule(*activeSessionOrigin_->scheduleRuleID)
                        : FocusSessionRecoveryOrigin::manual();

  const auto sealed = *key ? FocusSessionRecoveryEnvelopeCodec::seal(snapshot, FocusSessionRecoveryEnvelopeCodec::millis(now), *key->value)
                           : std::nullopt;
  // A failed write never leaves an older snapshot behind.
  if (!sealed || !recoveryStore_.write(*sealed)) {
    recoveryStore_.remove();
    return false;
  }
  // finishLaunchRecovery compares this count before and after a recovery to learn whether the
  // resumed session has stored its own snapshot.
  ++snapshotsWritten_;
  return true;
}

// Decides once per run about the snapshot read by loadPersistedData. Later calls return at once.
void FocusSessionManager::completeLaunchRecovery(const QDateTime& at) {
  if (hasCompletedLaunchRecovery_) return;
  hasCompletedLaunchRecovery_ = true;
  const std::optional<QByteArray> bytes = std::move(pendingSessionRecoveryEnvelope_);
  // Moving the value out leaves the optional itself filled, so it is emptied explicitly.
  pendingSessionRecoveryEnvelope_.reset();
  // A session already running wins; the snapshot in the store is its own by now.
  if (currentState_ != State::idle) return settleHiddenAppsOfInterruptedRun();
  if (!bytes) {
    recoveryStore_.remove();
    return settleHiddenAppsOfInterruptedRun();
  }
  // The snapshot stays stored until the outcome is decided and a resumed session
  // has sealed its own: a kill at any point before leaves it for the next launch.
  keepsUnopenedSnapshot_ = true;
  awaitingRecoveryKey_ = true;
  std::weak_ptr<FocusSessionManager*> weak = self_;
  const QByteArray envelope = *bytes;
  // Marks when the wait began. If the key comes 4 seconds later, recovery works with at plus 4
  // seconds, and an active session's elapsed time grows by those 4 seconds as well.
  const QDateTime askedAt = deps_.clock.now();
  const auto key = recoveryKeyNowOrLater([weak, envelope, at, askedAt](const RecoveryResult<QByteArray>& later) {
    // The time spent waiting for the key is downtime too.
    if (auto self = weak.lock())
      (*self)->finishLaunchRecovery(envelope, at.addMSecs(askedAt.msecsTo((*self)->deps_.clock.now())), later);
  });
  // An answer that was there at once needs no shift in time.
  if (key) finishLaunchRecovery(envelope, at, *key);
}

void FocusSessionManager::settleHiddenAppsOfInterruptedRun() {
  // Kept hidden (and shown at the session's end) only by a session that enforces now.
  if (deps_.services.launchEnforcer) deps_.services.launchEnforcer->recoverHiddenApps(currentState_ == State::active);
}

// Opens the envelope, tries to resume the session in it and then settles whether the stored
// snapshot stays. It runs directly from completeLaunchRecovery or later, when the key arrives.
void FocusSessionManager::finishLaunchRecovery(const QByteArray& envelope, const QDateTime& at,
                                               const RecoveryResult<QByteArray>& key) {
  awaitingRecoveryKey_ = false;
  // Clears the flag along with the store, so that later saves in the idle state clean up as usual
  // again.
  const auto drop = [this] {
    keepsUnopenedSnapshot_ = false;
    recoveryStore_.remove();
  };
  // A session started while the key was on its way wins.
  if (currentState_ != State::idle) return settleHiddenAppsOfInterruptedRun();
  if (!key) {
    // A keychain that is only unavailable for now (locked, no answer) says
    // nothing about the snapshot: it stays for the next launch, and so does
    // the record of what that session hid.
    if (*key.error != FocusSessionRecoveryEnvelopeError::keyUnavailable) {
      drop();
      settleHiddenAppsOfInterruptedRun();
    }
    // keepsUnopenedSnapshot_ is still set here, so saves in the idle state leave the snapshot
    // alone until a new session writes its own.
    return;
  }
  auto opened = FocusSessionRecoveryEnvelopeCodec::open(envelope, FocusSessionRecoveryEnvelopeCodec::millis(at), *key.value);
  // Sealed in a run that had the other key (a file's where no keyring ran, or the keyring's).
  const bool keysFromStore = recoveryMACKeyStore_ && !(sessionEffects_ && sessionEffects_->recoveryKey);
  bool openedUnderOtherKey = false;
  // Another key is worth trying only when authentication failed. A different error, such as a
  // stale snapshot, is final.
  if (!opened && opened.error == FocusSessionRecoveryEnvelopeError::authenticationFailed && keysFromStore) {
    for (const QByteArray& other : recoveryMACKeyStore_->otherKeys()) {
      opened = FocusSessionRecoveryEnvelopeCodec::open(envelope, FocusSessionRecoveryEnvelopeCodec::millis(at), other);
      openedUnderOtherKey = bool(opened);
      // Stops at the first key that opens the envelope, and also at one that yields an error other
      // than failed authentication. The remaining keys are skipped then.
      if (opened || opened.error != FocusSessionRecoveryEnvelopeError::authenticationFailed) break;
    }
  }
  if (!opened) {
    drop();  // not authentic, stale or unreadable: dropped without a word
    return settleHiddenAppsOfInterruptedRun();
  }
  // Taken before recovery runs, as a resumed session seals its own snapshot within that call.
  const quint64 writtenBefore = snapshotsWritten_;
  recoverInterruptedSessionIfNeeded(*opened.value, at);
  settleHiddenAppsOfInterruptedRun();
  // What the other key sealed is sealed again under the key by the resumed
  // session, or goes below: the other key is not kept to open anything later.
  if (openedUnderOtherKey) recoveryMACKeyStore_->forgetOtherKeys();
  // Also covers a session that was resumed and ended again inside the call, for example by a
  // deadline already passed.
  if (currentState_ == State::idle) return drop();  // nothing to resume
  // Resumed. Its own sealed snapshot has replaced the stored one (with the
  // same bytes, where nothing changed since); where none was written (session
  // effects), the old one goes now.
  if (keepsUnopenedSnapshot_ || snapshotsWritten_ == writtenBefore) drop();
}

// Turns an opened snapshot into a running or paused session. It works out the time left, checks
// whether blocking can start again, then replaces the configuration and the timer. It returns
// early, leaving the state idle, when there is nothing to resume.
void FocusSessionManager::recoverInterruptedSessionIfNeeded(const FocusSessionRecoverySnapshot& snapshot,
                                                             const QDateTime& now) {
  const QSet<QString> system =
      deps_.services.catalog ? deps_.services.catalog->systemAppBundleIDsEnsuringLoaded() : QSet<QString>();
  // The policy object checks the snapshot against the system apps of today and also supplies the
  // access policy used below. An empty result means the snapshot is not to be resumed.
  const auto config = FocusSessionRecoveryPolicy::configuration(snapshot, system, deps_.services.ownBundleID);
  if (!config) return;

  const bool paused = config->state == FocusSessionRecoveryConfiguration::State::paused;
  qint64 elapsed = config->elapsedTimeSeconds;
  if (!paused) {
    // The clock runs on as if the program had never stopped.
    const qint64 downtime = snapshot.lastUpdatedAt.msecsTo(now) / 1000;
    // If the system clock was set back, the downtime is negative and counts as 0, so the session
    // does not gain time.
    elapsed += std::max<qint64>(0, downtime);
  }
  const qint64 total = config->totalDurationSeconds;
  // With a total of 1500, 900 seconds of downtime after 600 elapsed reach 1500, and the session is
  // not resumed. A total below 1 skips this test.
  if (total >= 1 && elapsed >= total) return;  // it would have ended meanwhile

  const QSet<QString> configuredDomains(config->blockedDomains.begin(), config->blockedDomains.end());
  // What is enforced now, empty with the switch off. The session itself keeps the full list
  // further down.
  const QSet<QString> domains =
      isWebsiteBlockingEnabled() ? SessionConfiguration::normalizeBlockedDomains(configuredDomains) : QSet<QString>();
  clearAutomationRefusedBrowsers();

  // The session comes back paused unless everything it blocks can be enforced again. If it was
  // active and can't be, message holds the reason; a session that was already paused returns
  // without one.
  State landing = State::paused;
  std::optional<QString> message;
  const bool blocksApps = !config->blockedAppBundleIDs.isEmpty() || !config->excludedSystemAppBundleIDs.isEmpty();
  if (!paused) {
    if (blocksApps && !isAccessibilityGranted()) {
      message = kGrantAccessibilityMessage;
    } else if (sessionEffects_ && sessionEffects_->startWebsites) {
      if (sessionEffects_->startWebsites(domains)) landing = State::active;
      else message = FocusSessionManager::message(StartFailure::websiteBlockingSetup);
    } else if (auto failure = websiteBlockingFailureMessage(domains, true)) {
      message = failure;
    } else {
      const bool started = !deps_.services.websiteBlocker ? domains.isEmpty()
                                                          : deps_.services.websiteBlocker->startBlocking(domains, true);
      if (started) {
        landing = State::active;
      } else {
        // Asks for the exact reason after the failed start and falls back to the general text if
        // none is found any more.
        message = websiteBlockingFailureMessage(domains, true)
                      .value_or(FocusSessionManager::message(StartFailure::websiteBlockingSetup));
      }
    }
  }

  // Taken before the fields below are overwritten, so the end of the resumed session brings back
  // the configuration loaded at launch.
  idleConfigurationBeforeSession_ = IdleConfiguration{blockedApps_, excludedSystemAppBundleIDs_, activeSessionPresetID_};

  QHash<QString, QString> names;
  if (deps_.services.catalog)
    for (const AppPair& app : deps_.services.catalog->apps())
      if (!names.contains(app.bundleID)) names.insert(app.bundleID, app.appName);
  QList<AppPair> apps;
  // An app that is no longer in the catalog is still blocked and shows its identifier as its name.
  for (const QString& id : config->blockedAppBundleIDs) apps.append({id, names.value(id, id)});

  blockedApps_ = apps;
  excludedSystemAppBundleIDs_ =
      QSet<QString>(config->excludedSystemAppBundleIDs.begin(), config->excludedSystemAppBundleIDs.end());
  activeSessionPresetID_ = config->activeSessionPresetID;
  activeSessionOrigin_ = config->origin.kind == FocusSessionRecoveryOrigin::Kind::schedule
                             ? SessionStartOrigin::schedule(config->origin.ruleID)
                             : SessionStartOrigin::manual();
  // With a total below 1 the remaining time is 0; otherwise it is what the elapsed time leaves of
  // the total, for instance 1500 - 900 = 600.
  setTimes(total, total < 1 ? 0 : std::max<qint64>(0, total - elapsed), elapsed);
  sessionStartTime_ = config->sessionStartTime;
  pauseCountThisSession_ = config->pauseCountThisSession;

  sessionBlockedDomains_ = SessionConfiguration::normalizeBlockedDomains(configuredDomains);
  sessionBlockedApps_ = SessionConfiguration::normalizedBundleIDs(
      QSet<QString>(config->blockedAppBundleIDs.begin(), config->blockedAppBundleIDs.end()));
  appAccessPolicy_ = config->policy;
  emit configurationChanged();

  // All session fields are in place by now, so listeners and any tick from the restored timer find
  // a complete session.
  setState(landing);
  timerManager_.restore(double(total), double(elapsed), landing == State::paused);

  if (!activeSessionOrigin_->isManual() && deps_.services.schedules) {
    // The schedule may have changed since the snapshot was made, so the deadline is asked for
    // again and the total adjusted to it. Without a deadline from the service the recovered length
    // stands.
    if (auto deadline = deps_.services.schedules->deadline(*activeSessionOrigin_->scheduleRuleID, now)) {
      scheduledDeadline_ = deadline;
      timerManager_.setScheduledDeadline(*deadline);
      publishPlannedLengthFromClock();
    }
  }
  // Restoring the timer or setting the deadline may have ended the session. Then no enforcer must
  // start and no pause be announced.
  if (currentState_ != landing) return;

  std::weak_ptr<FocusSessionManager*> weak = self_;
  if (sessionEffects_) {
    if (landing == State::active && sessionEffects_->startApps) {
      deps_.clock.post([weak] {
        auto self = weak.lock();
        // The session may have ended or been paused before this posted turn runs, so the state is
        // checked again.
        if (self && (*self)->currentState_ == State::active && (*self)->sessionEffects_->startApps)
          (*self)->sessionEffects_->startApps();
      });
    }
  } else {
    // A session that lands paused gets its policy and domains too, so that a later resume works
    // with the recovered lists.
    if (deps_.services.focusEnforcer) deps_.services.focusEnforcer->updatePolicy(appAccessPolicy_);
    if (deps_.services.websiteBlocker)
      deps_.services.websiteBlocker->updateBlockedDomains(
          isWebsiteBlockingEnabled() ? sessionBlockedDomains_.value_or(loadBlockedDomains()) : QSet<QString>());
    if (landing == State::active) {
      deps_.clock.post([weak] {
        auto self = weak.lock();
        // Without this check an end or a pause in between would be followed by enforcers starting
        // with no active session.
        if (!self || (*self)->currentState_ != State::active) return;
        auto& services = (*self)->deps_.services;
        // Comes before the enforcers, so a browser that refuses is already part of the policy they
        // start with.
        if (services.websiteBlocker) (*self)->handleWebsiteProtectionStatus(services.websiteBlocker->protectionStatus());
        if (services.focusEnforcer) services.focusEnforcer->startEnforcing((*self)->appAccessPolicy_);
        if (services.launchEnforcer) services.launchEnforcer->startEnforcing();
      });
    }
    // Replaces the snapshot of the interrupted run with this session's own. finishLaunchRecovery
    // relies on this when it decides whether to drop the stored one.
    saveActiveSessionSnapshotIfNeeded();
  }
  postNotification(Notifications::sessionStateDidChange);

  if (message) {
    if (!sessionEffects_) {
      deps_.notifications.enqueueNotification(QStringLiteral("Focus session paused"), *message, false);
      deps_.clock.post([weak] {
        if (auto self = weak.lock()) {
          KeyHold::shared().programMoves();
          (*self)->postNotification(Notifications::appOpenMainWindowRequested);
        }
      });
    }
    const QString text = *message;
    // A later turn than the request to open the main window, so the window is there to show it.
    deps_.clock.post([weak, text] {
      auto self = weak.lock();
      if (!self) return;
      (*self)->deps_.clock.post([weak, text] {
        if (auto again = weak.lock()) (*again)->feedbackRouter_.presentStartError(text);
      });
    });
  }
}

// Either leaves a snapshot behind for the relaunched program or ends the session for good.
void FocusSessionManager::handleApplicationWillTerminate(bool isRelaunchingForUpdate) {
  if (currentState_ == State::idle) return;
  // If the snapshot can't be written, an update relaunch is handled like an ordinary quit, since
  // there would be nothing to resume from.
  if (isRelaunchingForUpdate && saveActiveSessionSnapshotIfNeeded()) {
    // The relaunched program resumes this session from its snapshot.
    if (sessionEffects_) {
      if (sessionEffects_->stop) sessionEffects_->stop();
    } else {
      // Stops the blockers without endSession: the session goes on after the relaunch, so no end
      // is recorded and its snapshot must not be removed.
      if (deps_.services.websiteBlocker) deps_.services.websiteBlocker->stopBlocking();
      if (deps_.services.focusEnforcer) deps_.services.focusEnforcer->stopEnforcing();
      if (deps_.services.launchEnforcer) deps_.services.launchEnforcer->stopEnforcing(true);
    }
    return;
  }
  if (currentState_ != State::idle) endSession(SessionEndReason::appQuit);
  // The state is idle after endSession, so this clears the store and an ordinary quit is not
  // resumed. A snapshot that launch recovery has not decided about yet is kept.
  saveActiveSessionSnapshotIfNeeded();
}

// ---------------------------------------------------------------- changes to a running session

void FocusSessionManager::applyAppPolicyDuringSession() {
  // Callers rebuild appAccessPolicy_ first, since the current content of that field is what gets
  // passed on.
  if (sessionEffects_) {
    if (sessionEffects_->applyAppPolicy) sessionEffects_->applyAppPolicy();
    return;
  }
  if (deps_.services.focusEnforcer) deps_.services.focusEnforcer->updatePolicy(appAccessPolicy_);
  if (deps_.services.launchEnforcer) deps_.services.launchEnforcer->enforceCurrentPolicy();
}

// Takes the domains to enforce, which callers leave empty when website blocking is off. The
// session's own list is theirs to update.
void FocusSessionManager::applyWebsitesDuringSession(const QSet<QString>& domains) {
  if (sessionEffects_) {
    if (sessionEffects_->applyWebsites) sessionEffects_->applyWebsites(domains);
    return;
  }
  auto& blocker = deps_.services.websiteBlocker;
  if (!blocker) return;
  // The first website of an active session that blocked none starts blocking.
  if (currentState_ == State::active && !blocker->isBlocking() && !domains.isEmpty())
    blocker->startBlocking(domains, true);
  else
    blocker->updateBlockedDomains(domains);
}

// Extends the running session's blocked apps. False means that nothing changed: no session, an
// empty identifier or one already listed.
bool FocusSessionManager::addBlockedAppDuringSession(const QString& rawBundleID, const QString& appName) {
  if (currentState_ == State::idle) return false;
  const QString bundleID = rawBundleID.trimmed();
  if (bundleID.isEmpty()) return false;
  for (const AppPair& app : blockedApps_)
    if (app.bundleID == bundleID) return false;
  // Where an earlier configuration was saved aside, endSession puts it back and the addition lasts
  // for this session. Otherwise blockedApps_ is the user's own list, and the next
  // saveToUserDefaults stores the addition.
  blockedApps_.append({bundleID, appName});
  // A session started without staging has no set of its own yet. It is created from the list here,
  // and the policy and snapshot read it from then on.
  QSet<QString> apps = sessionBlockedApps_.value_or(SessionConfiguration::bundleIDs(blockedApps_));
  apps.insert(bundleID);
  sessionBlockedApps_ = apps;
  blockedAppsChangedDuringSession();
  return true;
}

bool FocusSessionManager::removeBlockedAppDuringSession(const QString& bundleID) {
  if (currentState_ == State::idle) return false;
  // Compared exactly, as the menu hands back the identifier it listed.
  const auto it = std::find_if(blockedApps_.begin(), blockedApps_.end(),
                               [&](const AppPair& app) { return app.bundleID == bundleID; });
  if (it == blockedApps_.end()) return false;
  blockedApps_.erase(it);
  // The app is already gone from blockedApps_, but an existing session set still holds it. Both
  // must change, as the policy is built from the session set.
  QSet<QString> apps = sessionBlockedApps_.value_or(SessionConfiguration::bundleIDs(blockedApps_));
  apps.remove(bundleID);
  sessionBlockedApps_ = apps;
  blockedAppsChangedDuringSession();
  return true;
}

// The policy is rebuilt before the enforcers receive it, and the snapshot is sealed after the
// change so that a restart resumes with the new list.
void FocusSessionManager::blockedAppsChangedDuringSession() {
  refreshAppAccessPolicy(false);
  applyAppPolicyDuringSession();
  emit configurationChanged();
  saveActiveSessionSnapshotIfNeeded();
  postNotification(Notifications::blockedAppsDidChange);
}

QString FocusSessionManager::websiteBlockingOffMessage(const QString& domain) {
  return QStringLiteral("Website blocking is turned off, so ") + domain +
         QStringLiteral(" can't be blocked in this session.");
}

// Validates the text, applies the domain and then records it. The result says which case applied,
// with the domain or a message to show.
FocusSessionManager::SessionWebsiteAddResult FocusSessionManager::addBlockedWebsiteDuringSession(const QString& text) {
  using Kind = SessionWebsiteAddResult::Kind;
  if (currentState_ == State::idle) return {Kind::noRunningSession, {}};
  const DomainEntryValidation validation = DomainEntryValidation::validate(text);
  if (!validation.isValid()) return {Kind::invalid, validation.value};
  const QString domain = validation.value;
  // Listing a domain that nothing blocks would tell the user it is blocked.
  if (!isWebsiteBlockingEnabled()) return {Kind::blockingUnavailable, websiteBlockingOffMessage(domain)};
  const QStringList current = getBlockedDomains();
  QSet<QString> domains(current.begin(), current.end());
  // Compared in validated form, so different spellings of one domain that validate to the same
  // value are found as duplicates.
  if (domains.contains(domain)) return {Kind::alreadyBlocked, domain};
  domains.insert(domain);
  // A failed check returns before any field is touched, so the session keeps its old list.
  const QSet<QString> applied = domains;
  // While paused no readiness check runs; it happens again at resume.
  if (currentState_ == State::active)
    if (auto failure = websiteBlockingFailureMessage(applied, true)) return {Kind::blockingUnavailable, *failure};
  applyWebsitesDuringSession(applied);
  if (!sessionEffects_) {
    WebsiteIconStore icons(deps_.defaults);
    // An icon address already stored for the domain is kept; the default is filled in only where
    // there is none.
    if (!icons.iconURL(domain)) icons.setIconURL(WebsiteIconStore::defaultIconURL(domain), domain);
  }
  sessionBlockedDomains_ = domains;
  emit configurationChanged();
  saveActiveSessionSnapshotIfNeeded();
  postNotification(Notifications::blockedDomainsDidChange);
  return {Kind::added, domain};
}

// Normalizes the text before the lookup, so it need not match the listed spelling. Removing the
// last domain is allowed and leaves the session running.
bool FocusSessionManager::removeBlockedWebsiteDuringSession(const QString& text) {
  if (currentState_ == State::idle) return false;
  const auto domain = DomainNormalizer::normalize(text);
  if (!domain) return false;
  const QStringList current = getBlockedDomains();
  QSet<QString> domains(current.begin(), current.end());
  if (!domains.remove(*domain)) return false;
  // With website blocking off the blocker gets an empty set, while the session's list still loses
  // just the one domain.
  applyWebsitesDuringSession(isWebsiteBlockingEnabled() ? domains : QSet<QString>());
  sessionBlockedDomains_ = domains;
  emit configurationChanged();
  saveActiveSessionSnapshotIfNeeded();
  postNotification(Notifications::blockedDomainsDidChange);
  return true;
}

// ---------------------------------------------------------------- browsers that refuse Automation

const QSet<QString>& FocusSessionManager::systemSettingsBundleIDs() {
  // The platform's own settings applications stand beside the two given identifiers.
  static const QSet<QString> ids = [] {
    QSet<QString> out{QStringLiteral("com.apple.systempreferences"), QStringLiteral("com.apple.Settings")};
    for (const char* id : {"org.gnome.Settings.desktop", "gnome-control-center.desktop", "systemsettings.desktop",
                           "org.kde.systemsettings.desktop", "xfce-settings-manager.desktop",
                           "cinnamon-settings.desktop", "mate-control-center.desktop", "lxqt-config.desktop",
                           "io.elementary.settings.desktop"})
      out.insert(QString::fromLatin1(id));
    return out;
  }();
  return ids;
}

// Acts on a report that a particular browser can't be controlled. Reports without a browser, or
// while the session is not active, are ignored; resumeSession asks for the status again.
void FocusSessionManager::handleWebsiteProtectionStatus(const SessionWebsiteProtection& status) {
  if (currentState_ != State::active) return;
  if (status.kind != SessionWebsiteProtection::Kind::unavailable || !status.browserBundleID) return;
  // When no domains are enforced, a browser beyond control does no harm to the session and is left
  // alone.
  const QSet<QString> domains = isWebsiteBlockingEnabled() ? sessionBlockedDomains_.value_or(loadBlockedDomains())
                                                           : QSet<QString>();
  if (domains.isEmpty()) return;
  blockBrowserRefusingAutomation(*status.browserBundleID, status.browserName, status.message, status.refusal);
}

// Blocks a browser for the rest of the session, or until applyBrowserPermissionSnapshot lets it
// back in, because websites can't be blocked in it.
void FocusSessionManager::blockBrowserRefusingAutomation(const QString& bundleID, const QString& name,
                                                         const QString& message,
                                                         BrowserRefusal why) {
  if (automationRefusedBrowserBundleIDs_.contains(bundleID)) {
    // Still refused, maybe for another cause now: every surface gives the fix for the one that holds.
    if (automationRefusals_.value(bundleID) != why) {
      automationRefusals_.insert(bundleID, why);
      emit configurationChanged();
    }
    return;
  }
  // A browser the user blocked or turned off already stays as the user chose.
  // The user picks it by a desktop-entry id, the blocker names its table row.
  QStringList ids = BrowserProfiles::desktopEntryIDs(bundleID);
  ids.prepend(bundleID);
  // One id that is already kept from the front is enough to leave the browser out of the refused
  // set, so a later grant does not undo the user's choice.
  for (const QString& id : ids)
    if (!FocusAppAccessPolicy::mayStayInFront(appAccessPolicy_.disposition(id))) return;
  // Stored under the blocker's identifier alone. refreshAppAccessPolicy adds the desktop-entry ids
  // when it builds the policy.
  automationRefusedBrowserBundleIDs_.insert(bundleID);
  // Every surface that names the browser tells the fix for this reason.
  automationRefusals_.insert(bundleID, why);
  emit configurationChanged();
  DebugLog::print(DebugLog::kEnforcer, "FocusSession",
                  QStringLiteral("automation refused bundleID=") + bundleID + QStringLiteral(" → blocked for session"));
  if (sessionEffects_) {
    if (sessionEffects_->postBlockFeedback) sessionEffects_->postBlockFeedback(bundleID, name);
  } else if (deps_.services.postBrowserAutomationOff) {
    deps_.services.postBrowserAutomationOff(bundleID, name, why);
  }
  // Being let back in does not clear this record, so a browser refused again in the same session
  // is not announced by a second notification.
  if (!automationRefusalNotifiedBundleIDs_.contains(bundleID)) {
    automationRefusalNotifiedBundleIDs_.insert(bundleID);
    // The body also says how to get back to the browser while it is blocked.
    if (!sessionEffects_)
      deps_.notifications.enqueueNotification(
          name + QStringLiteral(" is blocked"),
          message + QLatin1Char(' ') +
              PlatformWording::adapt(QStringLiteral("Kelvo checks again when you leave System Settings.")),
          false);
  }
  // Needs the refused set filled in above; the rebuilt policy is what then goes to the enforcers.
  refreshAppAccessPolicy(false);
  applyAppPolicyDuringSession();
  if (!sessionEffects_) startAutomationRefusalRechecksIfNeeded();
}

// One repeating timer serves all refused browsers. It runs until recheckRefusedBrowserAutomation
// or applyBrowserPermissionSnapshot finds none left, or the refusals are cleared.
void FocusSessionManager::startAutomationRefusalRechecksIfNeeded() {
  if (automationRefusalRecheckTimer_) return;
  std::weak_ptr<FocusSessionManager*> weak = self_;
  // The check is posted and not run in the timer's own callback, because it can reset this very
  // timer.
  automationRefusalRecheckTimer_ = deps_.clock.every(30.0, [weak] {
    auto self = weak.lock();
    if (!self) return;
    (*self)->deps_.clock.post([weak] {
      if (auto again = weak.lock()) (*again)->recheckRefusedBrowserAutomation();
    });
  });
}

// Asks for a fresh permission snapshot while any browser is refused. The answer comes back through
// the observer that calls applyBrowserPermissionSnapshot.
void FocusSessionManager::recheckRefusedBrowserAutomation() {
  if (currentState_ != State::idle && !automationRefusedBrowserBundleIDs_.isEmpty()) {
    if (sessionEffects_) {
      if (sessionEffects_->refreshBrowserPermissions) sessionEffects_->refreshBrowserPermissions();
      return;
    }
    auto& permissions = deps_.services.permissions;
    // A refresh already under way will deliver its own answer, so no second one is requested.
    if (permissions && !permissions->isBrowserPermissionSnapshotRefreshing())
      permissions->requestBrowserPermissionSnapshotRefresh();
    return;
  }
  // Reached when idle or with nothing refused, where further checks would have no purpose.
  automationRefusalRecheckTimer_.reset();
}

// Lets browsers back in once their permission is granted. A snapshot that has not loaded yet says
// nothing about grants and is ignored.
void FocusSessionManager::applyBrowserPermissionSnapshot(const SessionPermissions::BrowserGrants& snapshot) {
  if (!snapshot.hasLoaded || currentState_ == State::idle || automationRefusedBrowserBundleIDs_.isEmpty()) return;
  // With A and B refused and A and C granted, A is the candidate. It is let in only if the blocker
  // reports no refusal still holding it.
  QSet<QString> allowedAgain = QSet<QString>(snapshot.grantedBundleIDs).intersect(automationRefusedBrowserBundleIDs_);
  // A grant lets a browser in only once nothing else holds it: the one rule for every cause.
  if (const auto& blocker = deps_.services.websiteBlocker)
    allowedAgain.removeIf([&](const QString& id) { return blocker->refusalHolding(id).has_value(); });
  if (allowedAgain.isEmpty()) return;
  // Removed from the set before the policy is rebuilt below, which would otherwise block the
  // browser again.
  automationRefusedBrowserBundleIDs_.subtract(allowedAgain);
  for (const QString& id : allowedAgain) automationRefusals_.remove(id);
  QStringList sorted(allowedAgain.begin(), allowedAgain.end());
  std::sort(sorted.begin(), sorted.end());
  for (const QString& id : sorted)
    DebugLog::print(DebugLog::kEnforcer, "FocusSession",
                    QStringLiteral("automation granted bundleID=") + id + QStringLiteral(" → allowed again"));
  // What the blocker last said of them no longer holds.
  if (const auto& blocker = deps_.services.websiteBlocker)
    for (const QString& id : sorted) blocker->browserLetBackIn(id);
  emit configurationChanged();
  refreshAppAccessPolicy(false);
  applyAppPolicyDuringSession();
  if (automationRefusedBrowserBundleIDs_.isEmpty()) automationRefusalRecheckTimer_.reset();
}

// Connects the manager to catalog changes, website protection, browser permissions and app
// activation. The callbacks hold weak references, so they do nothing once the manager is gone.
void FocusSessionManager::installProductionObservers() {
  std::weak_ptr<FocusSessionManager*> weak = self_;
  installedAppsCatalogObserver_ =
      deps_.center.addObserver(Notifications::installedAppsCatalogDidChange, [weak](const Notification&) {
        auto self = weak.lock();
        if (!self) return;
        FocusSessionManager& m = **self;
        // An app may have become a system app or stopped being one, which moves it between the
        // excluded and the ordinary blocked set. The idle policy is kept current in the same way.
        m.refreshAppAccessPolicy(false);
        if (m.currentState_ != State::idle) {
          m.applyAppPolicyDuringSession();
          m.saveActiveSessionSnapshotIfNeeded();
        }
        m.postNotification(Notifications::systemAppAccessDidChange);
      });
  websiteProtectionObserver_ =
      deps_.center.addObserver(Notifications::websiteBlockerProtectionDidChange, [weak](const Notification&) {
        auto self = weak.lock();
        if (!self || !(*self)->deps_.services.websiteBlocker) return;
        // The blocker's status as it is now, not the one the notification carried.
        (*self)->handleWebsiteProtectionStatus((*self)->deps_.services.websiteBlocker->protectionStatus());
      });
  if (deps_.services.permissions) {
    browserPermissionSnapshotObservation_ = deps_.services.permissions->observeBrowserPermissionSnapshot(
        [weak](const SessionPermissions::BrowserGrants& grants) {
          if (auto self = weak.lock()) (*self)->applyBrowserPermissionSnapshot(grants);
        });
  }
  if (deps_.services.workspaceCenter) {
    // Leaving the settings application is seen as the next application coming to the front.
    systemSettingsDeactivationObserver_ = deps_.services.workspaceCenter->addObserver(
        WorkspaceNotifications::didActivateApplication, [weak](const Notification& note) {
          auto self = weak.lock();
          if (!self) return;
          const auto app = WorkspaceNotifications::application(note);
          const std::optional<QString> activated = app ? app->bundleIdentifier : std::nullopt;
          // Stores the new front application and returns the one before it in a single step, so
          // the next activation compares against this one.
          const std::optional<QString> previous = std::exchange((*self)->lastActivatedBundleID_, activated);
          // Going from the settings application to a browser triggers a check; activating the
          // settings application again does not, as both identifiers are then equal.
          if (previous && previous != activated && systemSettingsBundleIDs().contains(*previous))
            (*self)->recheckRefusedBrowserAutomation();
        });
  }
}
