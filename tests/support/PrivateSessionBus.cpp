#include "PrivateSessionBus.h"

// GLib's headers name a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>

namespace {

QString escaped(const QString& text) { return text.toHtmlEscaped(); }

QString daemonPath() { return QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")); }

}  // namespace

PrivateSessionBus::PrivateSessionBus(QStringList serviceFolders) : serviceFolders_(std::move(serviceFolders)) {}

PrivateSessionBus::~PrivateSessionBus() { stop(); }

bool PrivateSessionBus::isAvailable() { return !daemonPath().isEmpty(); }

QString PrivateSessionBus::configPath() const { return dir_.filePath(QStringLiteral("session-bus.conf")); }

bool PrivateSessionBus::start() {
  if (!address_.isEmpty()) return true;
  if (!dir_.isValid() || !isAvailable()) return false;
  // No <standard_session_servicedirs/>: the session bus of a desktop reads
  // every installed service file from it, and starts what a call names.
  QString services;
  for (const QString& folder : serviceFolders_)
    services += QStringLiteral("  <servicedir>%1</servicedir>\n").arg(escaped(folder));
  const QString config =
      QStringLiteral(
          "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
          " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
          "<busconfig>\n"
          "  <type>session</type>\n"
          "  <listen>unix:dir=%1</listen>\n"
          "  <auth>EXTERNAL</auth>\n"
          "%2"
          "  <policy context=\"default\">\n"
          "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
          "    <allow eavesdrop=\"true\"/>\n"
          "    <allow own=\"*\"/>\n"
          "  </policy>\n"
          "</busconfig>\n")
          .arg(escaped(dir_.path()), services);
  QFile file(configPath());
  if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) return false;
  file.close();

  daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  daemon_.start(daemonPath(), {QStringLiteral("--config-file=") + configPath(), QStringLiteral("--nofork"),
                               QStringLiteral("--nopidfile"), QStringLiteral("--nosyslog"),
                               QStringLiteral("--print-address=1")});
  if (!daemon_.waitForStarted(kTimeoutMs)) return false;
  QDeadlineTimer deadline(kTimeoutMs);
  while (!daemon_.canReadLine() && !deadline.hasExpired())
    if (!daemon_.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) break;
  if (!daemon_.canReadLine()) {
    stop();
    return false;
  }
  address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  return !address_.isEmpty();
}

void PrivateSessionBus::stop() {
  address_.clear();
  if (daemon_.state() == QProcess::NotRunning) return;
  // GLib's shared session-bus connection (libsecret's, under QtKeychain) ends
  // the process when its bus goes away, as a desktop's log-out does; a test
  // outlives the bus it stops.
  if (GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    g_dbus_connection_set_exit_on_close(shared, FALSE);
    g_object_unref(shared);
  }
  daemon_.terminate();
  if (!daemon_.waitForFinished(kTimeoutMs)) {
    daemon_.kill();
    daemon_.waitForFinished();
  }
}
