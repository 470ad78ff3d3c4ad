#pragma once
#include "platform/UserNotifications.h"

#include <QDBusConnection>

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
