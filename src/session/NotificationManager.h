#pragma once
// The program's user notifications: the session-complete notification (only
// when the user turned it on), the notices that are always shown, the
// one-time permission prompt at a manual session start, and the permission
// state for the settings page. Work that waits for the service runs as a task
// on the main loop; nothing reports an error to the caller. Main thread only.
#include "platform/UserNotifications.h"

#include <QString>
#include <functional>

class Clock;
class UserDefaults;

class NotificationManager {
 public:
  struct AuthorizationStatus {
    enum class Kind { authorized, unsupportedBundle, notDetermined, denied, unknown };
    Kind kind = Kind::unknown;
    bool alertsEnabled = false;  // authorized only
    bool soundsEnabled = false;  // authorized only

    static AuthorizationStatus authorized(bool alerts, bool sounds) { return {Kind::authorized, alerts, sounds}; }
    static AuthorizationStatus of(Kind kind) { return {kind, false, false}; }
    friend bool operator==(const AuthorizationStatus&, const AuthorizationStatus&) = default;
  };
  using StatusHandler = std::function<void(AuthorizationStatus)>;

  static inline const QString kSessionCompleteNotificationsEnabledKey =
      QStringLiteral("sessionCompleteNotificationsEnabled");
  static inline const QString kPermissionAskedAtSessionStartKey =
      QStringLiteral("notificationPermissionAskedAtSessionStart");

  NotificationManager(UserDefaults& defaults, UserNotificationCenter& center, Clock& clock);
  static NotificationManager& shared();

  UserDefaults& defaults() const { return defaults_; }

  void configure(UserNotificationCenter::Delegate* delegate);
  void authorizationStatus(StatusHandler done);
  void requestAuthorization(StatusHandler done);
  void askForPermissionAtFirstManualStartIfNeeded();
  void showNotification(const QString& title, const QString& body);
  void enqueueNotification(const QString& title, const QString& body, bool respectUserPreference);
  void openNotificationPreferences();

  // The settings switch "Session complete notification": stores the choice at
  // once; turned on, asks for permission when never asked, or opens the
  // notification settings when refused (by the status the page last read),
  // then reads the status afresh into readBack.
  void handleSessionCompleteNotificationToggle(bool enabled, AuthorizationStatus lastReadStatus,
                                               StatusHandler readBack = {});

 private:
  void deliverNotification(const QString& title, const QString& body, bool respectUserPreference);

  UserDefaults& defaults_;
  UserNotificationCenter& center_;
  Clock& clock_;
};
