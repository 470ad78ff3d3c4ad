#include "stats/AnalyticsManager.h"

AnalyticsManager::AnalyticsManager(ConsentCheck hasConsent, Sender send)
    : hasConsent_(std::move(hasConsent)), send_(std::move(send)) {}

AnalyticsManager& AnalyticsManager::shared() {
  // No consent can be given yet, and there is no service to send to.
  static AnalyticsManager manager([] { return false; }, {});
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

AnalyticsEvent AnalyticsManager::privacySafeEvent(const AnalyticsEvent& event) {
  AnalyticsEvent safe{event.name, {}};
  const auto& allowed = allowedEventPropertyKeys();
  for (auto it = event.properties.cbegin(); it != event.properties.cend(); ++it)
    if (allowed.contains(it.key())) safe.properties.insert(it.key(), it.value());
  return safe;
}

void AnalyticsManager::track(const AnalyticsEvent& event) {
  if (!hasConsent_ || !hasConsent_()) return;
  if (!send_) return;
  send_(privacySafeEvent(event));
}
