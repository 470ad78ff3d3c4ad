#include "session/NotificationManager.h"

#include "platform/Clock.h"
#include "platform/KelvoRuntime.h"
#include "platform/UserDefaults.h"

#include <QUuid>

using Status = NotificationManager::AuthorizationStatus;
using Kind = Status::Kind;
using State = UserNotificationCenter::AuthorizationState;
using Setting = UserNotificationCenter::Setting;

NotificationManager::NotificationManager(UserDefaults& defaults, UserNotificationCenter& center, Clock& clock)
    : defaults_(defaults), center_(center), clock_(clock) {}

NotificationManager& NotificationManager::shared() {
  static NotificationManager manager(UserDefaults::standard(), UserNotificationCenter::shared(), Clock::shared());
  return manager;
}

void NotificationManager::configure(UserNotificationCenter::Delegate* delegate) {
  if (center_.isRunningFromApplicationBundle()) center_.setDelegate(delegate);
}

void NotificationManager::authorizationStatus(StatusHandler done) {
  if (!center_.isRunningFromApplicationBundle()) {
    // Answer on a later turn, like the service would.
    clock_.post([done = std::move(done)] { done(Status::of(Kind::unsupportedBundle)); });
    return;
  }
  center_.getNotificationSettings([done = std::move(done)](const UserNotificationCenter::Settings& s) {
    switch (s.authorizationStatus) {
      case State::notDetermined: return done(Status::of(Kind::notDetermined));
      case State::denied: return done(Status::of(Kind::denied));
      case State::authorized:
      case State::provisional:
      case State::ephemeral:
        return done(Status::authorized(s.alertSetting == Setting::enabled, s.soundSetting == Setting::enabled));
      case State::other: break;
    }
    done(Status::of(Kind::unknown));
  });
}

void NotificationManager::requestAuthorization(StatusHandler done) {
  if (!center_.isRunningFromApplicationBundle()) {
    clock_.post([done = std::move(done)] { done(Status::of(Kind::unsupportedBundle)); });
    return;
  }
  center_.requestAuthorization(true, true, [this, done = std::move(done)](bool) { authorizationStatus(done); });
}

void NotificationManager::askForPermissionAtFirstManualStartIfNeeded() {
  if (KelvoRuntime::isUnitTesting()) return;
  if (!center_.isRunningFromApplicationBundle()) return;
  if (defaults_.boolValue(kPermissionAskedAtSessionStartKey)) return;
  clock_.post([this] {
    authorizationStatus([this](Status status) {
      if (status.kind != Kind::notDetermined || defaults_.boolValue(kPermissionAskedAtSessionStartKey)) return;
      defaults_.set(kPermissionAskedAtSessionStartKey, true);
      requestAuthorization([](Status) {});
    });
  });
}

void NotificationManager::showNotification(const QString& title, const QString& body) {
  if (!defaults_.boolValue(kSessionCompleteNotificationsEnabledKey)) return;
  enqueueNotification(title, body, true);
}

void NotificationManager::enqueueNotification(const QString& title, const QString& body, bool respectUserPreference) {
  clock_.post([this, title, body, respectUserPreference] { deliverNotification(title, body, respectUserPreference); });
}

void NotificationManager::deliverNotification(const QString& title, const QString& body, bool respectUserPreference) {
  // Read again: turning the setting off before delivery stops the notification.
  if (respectUserPreference && !defaults_.boolValue(kSessionCompleteNotificationsEnabledKey)) return;
  if (!center_.isRunningFromApplicationBundle()) {
    center_.beep();
    return;
  }
  authorizationStatus([this, title, body](Status status) {
    if (status.kind != Kind::authorized || !status.alertsEnabled) return;
    UserNotificationCenter::Request request;
    request.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    request.title = title;
    request.body = body;
    request.withDefaultSound = true;
    center_.add(request, [](const QString&) {});
  });
}

void NotificationManager::openNotificationPreferences() { center_.openNotificationSettings(); }

void NotificationManager::handleSessionCompleteNotificationToggle(bool enabled, Status lastReadStatus,
                                                                  StatusHandler readBack) {
  defaults_.set(kSessionCompleteNotificationsEnabledKey, enabled);
  if (!enabled) return;
  clock_.post([this, lastReadStatus, readBack = std::move(readBack)] {
    const auto readAfresh = [this, readBack] {
      authorizationStatus([readBack](Status s) {
        if (readBack) readBack(s);
      });
    };
    if (lastReadStatus.kind == Kind::denied) {
      openNotificationPreferences();
      readAfresh();
    } else if (lastReadStatus.kind == Kind::notDetermined) {
      requestAuthorization([readAfresh](Status) { readAfresh(); });
    } else {
      readAfresh();
    }
  });
}
