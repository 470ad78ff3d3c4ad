#pragma once
// The one way to send a product event. Nothing leaves the machine before the
// user agreed (analyticsEnabled), and then only the event's allow-listed
// properties (never a preset name), an anonymous installation identifier, the
// program's version and build, the system's version and the time. Nothing is
// queued or written to disk: an event that cannot be sent is dropped.
#include "stats/AnalyticsEvent.h"
#include "stats/AnalyticsSender.h"

#include <QSet>
#include <functional>
#include <memory>
#include <optional>

class Alerts;
class BundleInfo;
class UserDefaults;

class AnalyticsManager {
 public:
  // The process environment as the manager reads it.
  struct Environment {
    // The value of a variable, none when it is not set.
    std::function<std::optional<QString>(const char* name)> variable;

    static Environment live();
  };

  struct Dependencies {
    UserDefaults& defaults;
    BundleInfo& bundle;
    Alerts& alerts;
    AnalyticsSender& sender;
    Environment environment;
    // The system's human-readable version text.
    std::function<QString()> osVersion;
    // Writes one debug line.
    std::function<void(const QString& line)> print;
  };

  static inline const QString analyticsEnabledKey = QStringLiteral("analyticsEnabled");
  static inline const QString analyticsConsentShownKey = QStringLiteral("analyticsConsentShown");
  static inline const QString distinctIDKey = QStringLiteral("mixpanelDistinctID");
  static inline const QString profileSyncedBuildTagKey = QStringLiteral("mixpanelProfileSyncedBuildTag");
  static inline const QString tokenInfoKey = QStringLiteral("MixpanelToken");
  static constexpr const char* kTokenVariable = "MIXPANEL_TOKEN";
  static constexpr const char* kDebugVariable = "KELVO_DEBUG_ANALYTICS";

  explicit AnalyticsManager(Dependencies dependencies);
  ~AnalyticsManager();
  AnalyticsManager(const AnalyticsManager&) = delete;
  AnalyticsManager& operator=(const AnalyticsManager&) = delete;

  static AnalyticsManager& shared();

  // Asks once, with an alert; the answer is stored whatever it is.
  void presentConsentIfNeeded();
  // Stores the user's choice from settings or onboarding.
  void setConsent(bool enabled);
  // How the choice is offered, in the same words wherever it is asked.
  static QString consentTitle();
  static QString consentDescription();

  // Returns at once; the sending runs on later turns and reports nothing.
  void track(const AnalyticsEvent& event);

  // The only property keys that are ever sent.
  static const QSet<QString>& allowedEventPropertyKeys();
  static AnalyticsEvent privacySafeEvent(const AnalyticsEvent& event);

  std::optional<QString> configuredMixpanelToken() const;
  static std::optional<QString> normalizeToken(const std::optional<QString>& token);
  // Creates and stores the anonymous identifier on first use.
  QString mixpanelDistinctID();
  // Read from the environment at every use.
  bool isDebugLoggingEnabled() const;

  // Makes sure the identifier exists once a token is configured; sends nothing.
  void initializeProviderIfNeeded();
  // Starts the profile update unless this build's was accepted or one is on its way.
  void scheduleMixpanelProfileSyncIfNeeded(const AnalyticsSendContext& context);

  bool hasInitializedProvider() const { return hasInitializedProvider_; }
  bool isProfileSyncInFlight() const { return isProfileSyncInFlight_; }

 private:
  void debugLine(const QString& line) const;

  Dependencies deps_;
  bool hasInitializedProvider_ = false;
  bool isProfileSyncInFlight_ = false;
  bool isPresentingConsent_ = false;
  // Completions that arrive after the manager is gone find this expired.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
