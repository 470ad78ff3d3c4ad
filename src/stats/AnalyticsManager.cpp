/*
 * Decides whether a product event may be sent, strips it down and passes it to the sender. A call
 * to track goes through the stored consent, the property allow-list and the token lookup in that
 * order, and ends early without consent or a token. After that the identifier, the versions and
 * the debug switch are gathered into one context, used for a possible profile update and for the
 * event. Consent, the identifier and the last accepted build tag live in the user defaults, which
 * the consent alert, setConsent and track share.
 */
#include "stats/AnalyticsManager.h"

#include "platform/Alerts.h"
#include "platform/BundleInfo.h"
#include "platform/Clock.h"
#include "platform/DebugLog.h"
#include "platform/PlatformWording.h"
#include "platform/UserDefaults.h"
#include "stats/MixpanelHTTPClient.h"

#include <QStringList>
#include <QSysInfo>
#include <QUuid>

AnalyticsManager::Environment AnalyticsManager::Environment::live() {
  Environment environment;
  environment.variable = [](const char* name) -> std::optional<QString> {
    // A variable that is set but empty gives an empty string, not none; normalizeToken later
    // treats both alike.
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    return qEnvironmentVariable(name);
  };
  return environment;
}

AnalyticsManager::AnalyticsManager(Dependencies dependencies) : deps_(std::move(dependencies)) {}

AnalyticsManager::~AnalyticsManager() = default;

AnalyticsManager& AnalyticsManager::shared() {
  // The manager keeps a reference to the client. Statics are destroyed in reverse order, so the
  // client must be constructed first to outlive it.
  static MixpanelHTTPClient client(UserDefaults::standard(), Clock::shared(), MixpanelHTTPClient::Service::live(),
                                   &DebugLog::writeLine);
  static AnalyticsManager manager(Dependencies{UserDefaults::standard(), BundleInfo::main(), Alerts::shared(), client,
                                               Environment::live(), &QSysInfo::prettyProductName,
                                               &DebugLog::writeLine});
  return manager;
}

const QSet<QString>& AnalyticsManager::allowedEventPropertyKeys() {
  static const QSet<QString> keys{
      QStringLiteral("action"),        QStringLiteral("blocked_apps_count"), QStringLiteral("blocked_sites_count"),
      QStringLiteral("duration_actual_min"), QStringLiteral("duration_min"), QStringLiteral("elapsed_min"),
      QStringLiteral("mode"),          QStringLiteral("pauses_count"),       QStringLiteral("remaining_min"),
      QStringLiteral("source"),        QStringLiteral("step"),               QStringLiteral("transport"),
  };
  return keys;
}

// The name passes unchanged; a property whose key is not listed is dropped without a trace, so a
// new property needs its key in the list before it is sent.
AnalyticsEvent AnalyticsManager::privacySafeEvent(const AnalyticsEvent& event) {
  AnalyticsEvent safe{event.name, {}};
  const auto& allowed = allowedEventPropertyKeys();
  for (auto it = event.properties.cbegin(); it != event.properties.cend(); ++it)
    if (allowed.contains(it.key())) safe.properties.insert(it.key(), it.value());
  return safe;
}

void AnalyticsManager::presentConsentIfNeeded() {
  // setConsent stores this key too, so a choice made there also keeps the alert from appearing.
  if (deps_.defaults.boolValue(analyticsConsentShownKey)) return;
  // The alert runs its own event loop; a second ask meanwhile is the same question.
  if (isPresentingConsent_) return;
  isPresentingConsent_ = true;
  AlertRequest alert;
  alert.style = AlertRequest::Style::informational;
  alert.message = QStringLiteral("Help Improve Kelvo");
  alert.informativeText = PlatformWording::adapt(QStringLiteral(
      "Share usage events, app and macOS versions, and a random installation identifier with Mixpanel to help "
      "improve Kelvo. We do not send document contents, blocked websites, or preset names. Sharing is optional and "
      "can be turned off in Settings."));
  alert.buttons = {QStringLiteral("Share Data"), QStringLiteral("No Thanks")};
  const int answer = deps_.alerts.runModal(alert);
  isPresentingConsent_ = false;

  deps_.defaults.set(analyticsConsentShownKey, true);
  // Index 0 is the "Share Data" button; any other result is stored as a refusal.
  if (answer == 0) {
    deps_.defaults.set(analyticsEnabledKey, true);
    initializeProviderIfNeeded();
  } else {
    deps_.defaults.set(analyticsEnabledKey, false);
  }
}

void AnalyticsManager::setConsent(bool enabled) {
  deps_.defaults.set(analyticsConsentShownKey, true);
  deps_.defaults.set(analyticsEnabledKey, enabled);
  if (enabled) initializeProviderIfNeeded();
}

void AnalyticsManager::initializeProviderIfNeeded() {
  // Without a token the flag stays false, so a later call can still do the work.
  if (hasInitializedProvider_ || !configuredMixpanelToken()) return;
  hasInitializedProvider_ = true;
  // Called for its side effect of storing the identifier; the result is not needed.
  mixpanelDistinctID();
}

std::optional<QString> AnalyticsManager::normalizeToken(const std::optional<QString>& token) {
  if (!token) return std::nullopt;
  const QString trimmed = token->trimmed();
  // "$(" is a build variable that was never filled in.
  if (trimmed.isEmpty() || trimmed.contains(QLatin1String("$("))) return std::nullopt;
  return trimmed;
}

// The environment wins over the bundle, but only with a usable value: a blank variable or one
// still holding "$(" falls through to the bundle entry.
std::optional<QString> AnalyticsManager::configuredMixpanelToken() const {
  if (deps_.environment.variable) {
    if (auto token = normalizeToken(deps_.environment.variable(kTokenVariable))) return token;
  }
  const QVariant info = deps_.bundle.infoValue(tokenInfoKey);
  // A missing entry or one of another type counts as no token instead of being converted to text.
  if (info.typeId() != QMetaType::QString) return std::nullopt;
  return normalizeToken(info.toString());
}

QString AnalyticsManager::mixpanelDistinctID() {
  // An empty stored value counts as missing and is replaced.
  if (const auto stored = deps_.defaults.string(distinctIDKey); stored && !stored->isEmpty()) return *stored;
  const QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  deps_.defaults.set(distinctIDKey, identifier);
  return identifier;
}

bool AnalyticsManager::isDebugLoggingEnabled() const {
  // Only the exact text "1" switches it on; an unset variable gives none, which compares unequal.
  return deps_.environment.variable && deps_.environment.variable(kDebugVariable) == QStringLiteral("1");
}

void AnalyticsManager::debugLine(const QString& line) const {
  if (deps_.print) deps_.print(line);
}

void AnalyticsManager::track(const AnalyticsEvent& event) {
  const bool debug = isDebugLoggingEnabled();
  if (!deps_.defaults.boolValue(analyticsEnabledKey)) {
    if (debug) debugLine(QStringLiteral("📈 (skipped) ") + event.name + QStringLiteral(" — analytics disabled"));
    return;
  }
  // Filtering comes before the debug text is built, so the log shows just what would be sent, in
  // key order because the map is sorted.
  const AnalyticsEvent safe = privacySafeEvent(event);
  if (debug) {
    QStringList properties;
    for (auto it = safe.properties.cbegin(); it != safe.properties.cend(); ++it)
      properties << it.key() + QStringLiteral(": ") + analyticsValueDescription(it.value());
    debugLine(QStringLiteral("📈 ") + safe.name + QStringLiteral(" [") + properties.join(QStringLiteral(", ")) +
              QStringLiteral("]"));
  }
  const auto token = configuredMixpanelToken();
  if (!token) {
    if (debug) debugLine(QStringLiteral("⚠️ Mixpanel token missing — skipping event ") + safe.name);
    return;
  }
  AnalyticsSendContext context;
  context.token = *token;
  // Reached only with consent and a token, so track creates no identifier for a user who declined.
  context.distinctID = mixpanelDistinctID();
  context.appVersion = deps_.bundle.appVersion();
  context.buildNumber = deps_.bundle.buildNumber();
  context.osVersion = deps_.osVersion ? deps_.osVersion() : QString();
  context.debug = debug;
  scheduleMixpanelProfileSyncIfNeeded(context);
  deps_.sender.sendEvent(safe, context);
}

void AnalyticsManager::scheduleMixpanelProfileSyncIfNeeded(const AnalyticsSendContext& context) {
  // Version 1.2 with build 34 gives "1.2 (34)"; a change in either part makes the stored tag
  // differ and starts a new update.
  const QString buildTag = context.appVersion + QStringLiteral(" (") + context.buildNumber + QStringLiteral(")");
  if (deps_.defaults.string(profileSyncedBuildTagKey) == buildTag || isProfileSyncInFlight_) return;
  isProfileSyncInFlight_ = true;
  deps_.sender.sendProfile(context, [this, alive = std::weak_ptr<bool>(alive_), buildTag](bool accepted) {
    // Checked before any member is touched, since `this` may be gone by then. A rejected update
    // clears the flag but stores no tag, so the next tracked event tries again.
    if (!alive.lock()) return;
    isProfileSyncInFlight_ = false;
    if (accepted) deps_.defaults.set(profileSyncedBuildTagKey, buildTag);
  });
}

QString AnalyticsManager::consentTitle() { return QStringLiteral("Share product analytics"); }

QString AnalyticsManager::consentDescription() {
  return PlatformWording::adapt(QStringLiteral(
      "Send feature actions, session timing and counts, a random install ID, and Kelvo and macOS versions. App, "
      "preset, and website names are excluded."));
}
