#pragma once
// The desktop's user-notification service: its permission state, delivery of
// one notification, the settings page. Every answer comes back later on the
// main thread through a callback, never from inside the call.
//
// Live: the freedesktop notification service on the session bus
// (org.freedesktop.Notifications). Linux has no permission prompt: a running
// notification server counts as notifications allowed with alerts on, and no
// server as a state the program cannot change. FakeUserNotificationCenter
// (below) is scripted by tests.
#include <QDBusConnection>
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

// Live, on the freedesktop notification service.
class DBusUserNotificationCenter : public UserNotificationCenter {
 public:
  static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
  static inline const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
  static inline const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

  explicit DBusUserNotificationCenter(QDBusConnection bus = QDBusConnection::sessionBus(),
                                      QString applicationName = QStringLiteral("Kelvo"));
  ~DBusUserNotificationCenter() override;

  bool isRunningFromApplicationBundle() const override { return true; }
  void setDelegate(Delegate* delegate) override { delegate_ = delegate; }
  void getNotificationSettings(std::function<void(Settings)> done) override;
  void requestAuthorization(bool alert, bool sound, std::function<void(bool granted)> done) override;
  void add(const Request& request, std::function<void(QString error)> done) override;
  void beep() override;
  bool openNotificationSettings() override;

 private:
  // The server's capabilities, or nothing when no server answers.
  void capabilities(std::function<void(std::optional<QStringList>)> done);

  QDBusConnection bus_;
  QString applicationName_;
  Delegate* delegate_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Fake: answers with the scripted settings and records requests and beeps.
// Answers are delivered through `post` (a test passes its manual clock's post).
class FakeUserNotificationCenter : public UserNotificationCenter {
 public:
  explicit FakeUserNotificationCenter(std::function<void(std::function<void()>)> post) : post_(std::move(post)) {}

  bool isRunningFromApplicationBundle() const override { return runningFromBundle; }
  void setDelegate(Delegate* d) override { delegate = d; }
  void getNotificationSettings(std::function<void(Settings)> done) override;
  void requestAuthorization(bool alert, bool sound, std::function<void(bool granted)> done) override;
  void add(const Request& request, std::function<void(QString error)> done) override;
  void beep() override { ++beeps; }
  bool openNotificationSettings() override {
    ++settingsOpened;
    return true;
  }

  bool runningFromBundle = true;
  Settings settings;
  // What the user answers to the prompt; the state becomes authorized or denied.
  bool grantsOnRequest = true;
  Delegate* delegate = nullptr;
  QList<Request> added;
  int authorizationRequests = 0;
  int beeps = 0;
  int settingsOpened = 0;

 private:
  std::function<void(std::function<void()>)> post_;
};
