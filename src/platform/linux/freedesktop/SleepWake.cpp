/*
 * Turns logind's sleep signal into workspace notifications: start() subscribes and keeps the
 * connection, which stop() needs to undo the subscription.
 */
#include "platform/linux/freedesktop/SleepWake.h"

#include "platform/Workspace.h"

SleepWakeMonitor::SleepWakeMonitor(NotificationCenter& center, QObject* parent) : QObject(parent), center_(center) {}

bool SleepWakeMonitor::start(const QDBusConnection& bus) {
  // The old subscription goes first, so a start() that fails leaves none behind.
  stop();
  if (!bus.isConnected()) return false;
  // Naming the service makes the bus deliver only what its current owner sends.
  QDBusConnection connection(bus);
  if (!connection.connect(service, path, interface, QStringLiteral("PrepareForSleep"), this,
                          SLOT(prepareForSleep(bool))))
    return false;
  // Kept only after subscribing, since stop() takes a set bus_ as something to undo.
  bus_ = connection;
  return true;
}

void SleepWakeMonitor::stop() {
  if (!bus_) return;
  bus_->disconnect(service, path, interface, QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
  bus_.reset();
}

void SleepWakeMonitor::prepareForSleep(bool sleeping) {
  center_.post(sleeping ? WorkspaceNotifications::willSleep : WorkspaceNotifications::didWake);
}
