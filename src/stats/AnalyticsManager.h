#pragma once
// The one way to send a product event. An event leaves the machine only with
// the user's consent, and only with its allow-listed properties (never a preset
// name). There is no way to give consent yet, so the live manager sends nothing.
#include "stats/AnalyticsEvent.h"

#include <QSet>
#include <functional>

class AnalyticsManager {
 public:
  using ConsentCheck = std::function<bool()>;
  using Sender = std::function<void(const AnalyticsEvent&)>;

  // hasConsent is asked on every track; send receives the filtered event.
  AnalyticsManager(ConsentCheck hasConsent, Sender send);
  static AnalyticsManager& shared();

  // The only property keys that are ever sent.
  static const QSet<QString>& allowedEventPropertyKeys();
  static AnalyticsEvent privacySafeEvent(const AnalyticsEvent& event);

  // Returns at once; failures are not reported to the caller.
  void track(const AnalyticsEvent& event);

 private:
  ConsentCheck hasConsent_;
  Sender send_;
};
