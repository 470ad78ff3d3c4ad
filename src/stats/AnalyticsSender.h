#pragma once
// What AnalyticsManager hands to the service: one filtered event at a time,
// and the once-per-build profile update. The live sender is MixpanelHTTPClient.
#include "stats/AnalyticsEvent.h"

#include <functional>

// The values collected when an event is tracked.
struct AnalyticsSendContext {
  QString token;
  QString distinctID;
  QString appVersion;
  QString buildNumber;
  QString osVersion;
  bool debug = false;
};

class AnalyticsSender {
 public:
  virtual ~AnalyticsSender() = default;

  // Returns at once; the outcome is not reported.
  virtual void sendEvent(const AnalyticsEvent& event, const AnalyticsSendContext& context) = 0;
  // Returns at once; done runs later on the main thread with whether the
  // profile's last request was accepted.
  virtual void sendProfile(const AnalyticsSendContext& context, std::function<void(bool accepted)> done) = 0;
};
