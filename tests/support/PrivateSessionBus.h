#pragma once
// A session bus of the test's own: a dbus-daemon started from a configuration
// written here, listening in a temporary folder. It reads no service folder
// but those the test names, so nothing installed on the machine (a keyring, a
// notification server, a portal) starts on it by activation, and it answers
// the same on a bare CI machine and on a desktop with everything installed.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class PrivateSessionBus {
 public:
  static constexpr int kTimeoutMs = 30000;  // a loaded machine is slow to start a process

  // `serviceFolders`: the only folders of .service files the bus may activate.
  explicit PrivateSessionBus(QStringList serviceFolders = {});
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  // Whether dbus-daemon is installed (scripts/deps.sh installs it).
  static bool isAvailable();

  // Starts the daemon and waits for its address; false when it did not come up.
  bool start();
  void stop();
  // "unix:path=…,guid=…", empty until started.
  const QString& address() const { return address_; }
  // The configuration the daemon runs with.
  QString configPath() const;

 private:
  QTemporaryDir dir_;
  QStringList serviceFolders_;
  QProcess daemon_;
  QString address_;
};
