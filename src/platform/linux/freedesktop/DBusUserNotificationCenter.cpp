#include "platform/linux/freedesktop/DBusUserNotificationCenter.h"

#include "platform/SettingsPlaces.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <cstdio>

namespace {
// Calls a method without blocking; `done` runs on the main loop with the reply.
void callAsync(QDBusConnection& bus, const QDBusMessage& message, std::function<void(const QDBusMessage&)> done) {
  // A call still waiting when the program ends goes with the application.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), QCoreApplication::instance());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [done = std::move(done)](QDBusPendingCallWatcher* w) {
                     const QDBusMessage reply = w->reply();
                     w->deleteLater();
                     done(reply);
                   });
}
}  // namespace

DBusUserNotificationCenter::DBusUserNotificationCenter(QDBusConnection bus, QString applicationName)
    : bus_(std::move(bus)), applicationName_(std::move(applicationName)) {}

DBusUserNotificationCenter::~DBusUserNotificationCenter() { *alive_ = false; }

void DBusUserNotificationCenter::capabilities(std::function<void(std::optional<QStringList>)> done) {
  const auto message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
  callAsync(bus_, message, [done = std::move(done)](const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return done(std::nullopt);
    done(reply.arguments().constFirst().toStringList());
  });
}

void DBusUserNotificationCenter::getNotificationSettings(std::function<void(Settings)> done) {
  capabilities([done = std::move(done)](const std::optional<QStringList>& caps) {
    Settings s;
    if (caps) {
      s.authorizationStatus = AuthorizationState::authorized;
      s.alertSetting = Setting::enabled;
      s.soundSetting = caps->contains(QStringLiteral("sound")) ? Setting::enabled : Setting::notSupported;
    }
    done(s);
  });
}

void DBusUserNotificationCenter::requestAuthorization(bool, bool, std::function<void(bool)> done) {
  // No prompt exists here; the answer is whether a server is there.
  capabilities([done = std::move(done)](const std::optional<QStringList>& caps) { done(caps.has_value()); });
}

void DBusUserNotificationCenter::add(const Request& request, std::function<void(QString)> done) {
  std::weak_ptr<bool> alive = alive_;
  capabilities([this, alive, request, done = std::move(done)](const std::optional<QStringList>& caps) {
    if (alive.expired()) return done(QStringLiteral("gone"));
    if (!caps) return done(QStringLiteral("no notification server"));
    // Names of applications and browsers come from outside: a server that reads
    // markup in the body gets it escaped so it shows as typed.
    const QString body = caps->contains(QStringLiteral("body-markup")) ? request.body.toHtmlEscaped() : request.body;
    QVariantMap hints;
    if (request.withDefaultSound && caps->contains(QStringLiteral("sound")))
      hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    auto message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    message << applicationName_ << uint(0) << QString() << request.title << body << QStringList() << hints
            << int(-1);
    callAsync(bus_, message, [done](const QDBusMessage& reply) {
      done(reply.type() == QDBusMessage::ReplyMessage ? QString() : reply.errorMessage());
    });
  });
}

void DBusUserNotificationCenter::beep() {
  std::fputc('\a', stderr);
  std::fflush(stderr);
}

bool DBusUserNotificationCenter::openNotificationSettings() {
  return SettingsPlaces::open(SettingsPlaces::Place::notifications);
}
