#pragma once
// GNOME Keyring on a test's private session bus (support/PrivateSessionBus.h):
// its login collection is made from a password and unlocked at start, in the
// test session's throw-away home, and can then be locked the way a desktop
// locks it. SecretServiceMonitor records every message to and from the keyring
// on that bus, so a test can tell whether anything asked for an unlock.
#include <QProcess>
#include <optional>
#include <utility>
#include <QString>

class TestKeyring {
 public:
  static constexpr int kTimeoutMs = 30000;  // a loaded machine is slow to start a process

  // Whether gnome-keyring-daemon is installed (scripts/deps.sh installs it).
  static bool isAvailable();

  TestKeyring() = default;
  ~TestKeyring();
  TestKeyring(const TestKeyring&) = delete;
  TestKeyring& operator=(const TestKeyring&) = delete;

  // Starts the keyring on the session bus of DBUS_SESSION_BUS_ADDRESS and waits
  // until it owns its name with the login collection unlocked.
  bool start();
  void stop();
  // Stops the daemon where it is (SIGSTOP), and lets it go on: a keyring that
  // holds its name on the bus but answers nothing meanwhile.
  void freeze();
  void thaw();
  // Locks the login collection through the Secret Service's Lock, which needs no prompt.
  bool lockLogin();
  // The login collection's Locked property; nothing when it cannot be read.
  std::optional<bool> isLoginLocked() const;
  // How many items with the keychain's attributes for `service` and `account` the
  // keyring holds, unlocked and locked.
  std::optional<std::pair<int, int>> countItems(const QString& service, const QString& account) const;
  // The Label and the "description" attribute of the one unlocked item with
  // the keychain's attributes for `service` and `account`.
  std::optional<std::pair<QString, QString>> itemText(const QString& service, const QString& account) const;

 private:
  QProcess daemon_;
};

class SecretServiceMonitor {
 public:
  explicit SecretServiceMonitor(QString busAddress) : address_(std::move(busAddress)) {}
  ~SecretServiceMonitor();
  SecretServiceMonitor(const SecretServiceMonitor&) = delete;
  SecretServiceMonitor& operator=(const SecretServiceMonitor&) = delete;

  // Starts dbus-monitor on the bus and waits until it is monitoring.
  bool start();
  // Waits until everything sent to the keyring before this call has been seen:
  // a ping of its own goes through the keyring last.
  bool settle();
  // What was seen, in dbus-monitor's own text.
  QString seen() const { return QString::fromUtf8(output_); }
  // An unlock asked for, or a prompt made or used: anything that could show one.
  bool sawPrompting() const;

 private:
  void readOutput();
  QString address_;
  QProcess monitor_;
  QByteArray output_;
  int pings_ = 0;
};
