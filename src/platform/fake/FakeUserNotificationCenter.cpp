/*
 * Hands each answer to the injected post function, so callbacks run when that function decides.
 * The posted work uses this object, which must outlive it.
 */
#include "platform/fake/FakeUserNotificationCenter.h"

void FakeUserNotificationCenter::getNotificationSettings(std::function<void(Settings)> done) {
  // Settings are read at delivery, so edits made after the call still show in the answer.
  post_([this, done = std::move(done)] { done(settings); });
}

void FakeUserNotificationCenter::requestAuthorization(bool, bool, std::function<void(bool)> done) {
  ++authorizationRequests;
  post_([this, done = std::move(done)] {
    // Only an undetermined state prompts; later requests repeat the earlier decision.
    if (settings.authorizationStatus == AuthorizationState::notDetermined) {
      settings.authorizationStatus = grantsOnRequest ? AuthorizationState::authorized : AuthorizationState::denied;
      settings.alertSetting = grantsOnRequest ? Setting::enabled : Setting::disabled;
    }
    done(settings.authorizationStatus == AuthorizationState::authorized);
  });
}

void FakeUserNotificationCenter::add(const Request& request, std::function<void(QString)> done) {
  post_([this, request, done = std::move(done)] {
    added.append(request);
    done(QString());
  });
}
