#pragma once
// Sleep and wake of the machine, posted as the workspace's willSleep and
// didWake: logind's PrepareForSleep signal on the system bus (true before
// the machine sleeps, false after it woke). Only the signal sent by the
// owner of org.freedesktop.login1 counts.
#include "platform/NotificationCenter.h"

#include <QDBusConnection>
#include <QObject>
#include <optional>

class SleepWakeMonitor : public QObject {
  Q_OBJECT
 public:
  explicit SleepWakeMonitor(NotificationCenter& center, QObject* parent = nullptr);
  ~SleepWakeMonitor() override { stop(); }
  // Listens on `bus`; false when it is not connected.
  bool start(const QDBusConnection& bus);
  void stop();

  static inline const QString service = QStringLiteral("org.freedesktop.login1");
  static inline const QString path = QStringLiteral("/org/freedesktop/login1");
  static inline const QString interface = QStringLiteral("org.freedesktop.login1.Manager");

 public slots:
  void prepareForSleep(bool sleeping);

 private:
  NotificationCenter& center_;
  std::optional<QDBusConnection> bus_;
};
