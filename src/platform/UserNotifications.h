#pragma once
// The desktop's user-notification service: its permission state, delivery of
// one notification, the settings page. Every answer comes back later on the
// main thread through a callback, never from inside the call.
//
// Live: the freedesktop notification service on the session bus
// (org.freedesktop.Notifications, platform/linux/freedesktop/DBusUserNotificationCenter.h). Linux has no permission prompt: a running
// notification server counts as notifications allowed with alerts on, and no
// server as a state the program cannot change. FakeUserNotificationCenter
// (platform/fake/FakeUserNotificationCenter.h) is scripted by tests.
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class UserNotificationCenter {
 public:
  enum class AuthorizationState { notDetermined, denied, authorized, provisional, ephemeral, other };
  enum class Setting { enabled, disabled, notSupported };

  struct Settings {
    AuthorizationState authorizationStatus = AuthorizationState::other;
    Setting alertSetting = Setting::notSupported;
    Setting soundSetting = Setting::notSupported;
  };

  struct Request {
    QString identifier;
    QString title;  // plain text
    QString body;   // plain text; escaped by the service where the server reads markup
    bool withDefaultSound = true;
  };

  // Told how to present a notification that arrives while the program is in front.
  class Delegate {
   public:
    virtual ~Delegate() = default;
  };

  virtual ~UserNotificationCenter() = default;

  // Whether the program runs where the service may be used at all.
  virtual bool isRunningFromApplicationBundle() const = 0;
  virtual void setDelegate(Delegate* delegate) = 0;
  virtual void getNotificationSettings(std::function<void(Settings)> done) = 0;
  virtual void requestAuthorization(bool alert, bool sound, std::function<void(bool granted)> done) = 0;
  // done gets an empty text, or what went wrong.
  virtual void add(const Request& request, std::function<void(QString error)> done) = 0;
  virtual void beep() = 0;
  // Opens the desktop's notification settings; false when none could be opened.
  virtual bool openNotificationSettings() = 0;

  static UserNotificationCenter& shared();
  static void setShared(std::shared_ptr<UserNotificationCenter> center);
};
