/*
 * Runs a real gnome-keyring-daemon for a test and questions it over the session bus, while a
 * dbus-monitor process records the traffic to and from the Secret Service's name.
 * TestKeyring::start() succeeds only after the daemon owns that name and reports its login
 * collection unlocked, so the queries come after it. They are blocking calls limited by
 * kTimeoutMs, and their empty optional means no usable answer, which differs from a negative one.
 * The monitor's text gathers in one buffer, so settle() belongs before sawPrompting().
 */
#include "TestKeyring.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QStandardPaths>
#include <QTest>

#include <sys/prctl.h>

#include <csignal>

namespace {

const QString kName = QStringLiteral("org.freedesktop.secrets");
const QString kPath = QStringLiteral("/org/freedesktop/secrets");
const QString kLogin = QStringLiteral("/org/freedesktop/secrets/collection/login");

// A test that crashes takes its keyring and monitor with it.
void endWithTheTest(QProcess& process) {
  // The modifier runs in the child between fork and exec, so it has to be set before the process
  // starts. The kernel ties the signal to the thread that forked: started from a short-lived
  // thread, the process would end with that thread.
  process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

QString daemonPath() { return QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")); }

void stopProcess(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  // A frozen process keeps SIGTERM pending and runs into the timeout; SIGKILL ends it even while
  // stopped.
  process.terminate();
  if (!process.waitForFinished(TestKeyring::kTimeoutMs)) {
    process.kill();
    process.waitForFinished();
  }
}

}  // namespace

bool TestKeyring::isAvailable() { return !daemonPath().isEmpty(); }

TestKeyring::~TestKeyring() { stop(); }

// False after the daemon has launched leaves it running until stop() or the destructor.
bool TestKeyring::start() {
  if (!isAvailable()) return false;
  daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  daemon_.setStandardOutputFile(QProcess::nullDevice());
  endWithTheTest(daemon_);
  // Only its Secret Service: no SSH or PKCS#11 agent of the test's own.
  daemon_.start(daemonPath(), {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                               QStringLiteral("--components=secrets")});
  if (!daemon_.waitForStarted(kTimeoutMs)) return false;
  // --unlock reads the login password up to the end of its input.
  daemon_.write("test session password");
  // Qt closes the channel only after the queued password has gone out. Both happen in the event
  // loop, which the waits below keep running.
  daemon_.closeWriteChannel();
  QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
  if (!bus) return false;
  // Its name first: the keyring is not asked before it is there.
  return QTest::qWaitFor([bus] { return bus->isServiceRegistered(kName).value(); }, kTimeoutMs) &&
         QTest::qWaitFor([this] { return isLoginLocked() == false; }, kTimeoutMs);
}

void TestKeyring::stop() { stopProcess(daemon_); }

// Call it between start() and stop(). The stopped daemon keeps its bus name, so calls to it hang
// until their timeout instead of failing at once.
void TestKeyring::freeze() { ::kill(pid_t(daemon_.processId()), SIGSTOP); }

void TestKeyring::thaw() { ::kill(pid_t(daemon_.processId()), SIGCONT); }

bool TestKeyring::lockLogin() {
  auto call = QDBusMessage::createMethodCall(kName, kPath, QStringLiteral("org.freedesktop.Secret.Service"),
                                             QStringLiteral("Lock"));
  // Lock takes an array of paths, hence a list even for one collection.
  call << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(kLogin)});
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kTimeoutMs);
  // (locked objects, prompt): the keyring locks without one.
  return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2 &&
         reply.arguments().at(1).value<QDBusObjectPath>().path() == u"/" && isLoginLocked() == true;
}

// An empty result equals neither true nor false, so start() goes on polling while the daemon
// cannot answer yet, and lockLogin() counts it as failure.
std::optional<bool> TestKeyring::isLoginLocked() const {
  auto call = QDBusMessage::createMethodCall(kName, kLogin, QStringLiteral("org.freedesktop.DBus.Properties"),
                                             QStringLiteral("Get"));
  call << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  const QVariant locked = reply.arguments().at(0).value<QDBusVariant>().variant();
  // Without this check toBool() could turn a value of another type into false, which reads as
  // unlocked.
  if (locked.typeId() != QMetaType::Bool) return std::nullopt;
  return locked.toBool();
}

namespace {
// SearchItems by the keychain's attributes: (unlocked, locked).
std::optional<std::pair<QList<QDBusObjectPath>, QList<QDBusObjectPath>>> searchItems(const QString& service,
                                                                                     const QString& account) {
  // Qt can only marshal the attribute map once its type is registered; the static does that on the
  // first search.
  static const QMetaType registered = qDBusRegisterMetaType<QMap<QString, QString>>();
  Q_UNUSED(registered);
  auto call = QDBusMessage::createMethodCall(kName, kPath, QStringLiteral("org.freedesktop.Secret.Service"),
                                             QStringLiteral("SearchItems"));
  call << QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("server"), service},
                                                     {QStringLiteral("user"), account}});
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, TestKeyring::kTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) return std::nullopt;
  return std::pair{qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0)),
                   qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1))};
}

// A dictionary such as Attributes stays a QDBusArgument inside the returned variant, so the caller
// needs qdbus_cast for it, while Label converts directly.
std::optional<QVariant> itemProperty(const QDBusObjectPath& item, const QString& name) {
  auto call = QDBusMessage::createMethodCall(kName, item.path(), QStringLiteral("org.freedesktop.DBus.Properties"),
                                             QStringLiteral("Get"));
  call << QStringLiteral("org.freedesktop.Secret.Item") << name;
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, TestKeyring::kTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  return reply.arguments().at(0).value<QDBusVariant>().variant();
}
}  // namespace

// One match in a locked collection gives (0, 1) and no match gives (0, 0); only a failed search
// gives nullopt.
std::optional<std::pair<int, int>> TestKeyring::countItems(const QString& service, const QString& account) const {
  const auto found = searchItems(service, account);
  if (!found) return std::nullopt;
  return std::pair{int(found->first.size()), int(found->second.size())};
}

// Needs exactly one unlocked match: duplicates or a locked item give nullopt. An item without a
// description gives an empty second string.
std::optional<std::pair<QString, QString>> TestKeyring::itemText(const QString& service, const QString& account) const {
  const auto found = searchItems(service, account);
  if (!found || found->first.size() != 1) return std::nullopt;
  const auto label = itemProperty(found->first.at(0), QStringLiteral("Label"));
  const auto attributes = itemProperty(found->first.at(0), QStringLiteral("Attributes"));
  if (!label || !attributes) return std::nullopt;
  return std::pair{label->toString(),
                   qdbus_cast<QMap<QString, QString>>(*attributes).value(QStringLiteral("description"))};
}

SecretServiceMonitor::~SecretServiceMonitor() { stopProcess(monitor_); }

void SecretServiceMonitor::readOutput() { output_ += monitor_.readAllStandardOutput(); }

bool SecretServiceMonitor::start() {
  const QString path = QStandardPaths::findExecutable(QStringLiteral("dbus-monitor"));
  if (path.isEmpty()) return false;
  // Connected before the start so that the NameLost line awaited below reaches output_.
  QObject::connect(&monitor_, &QProcess::readyReadStandardOutput, [this] { readOutput(); });
  endWithTheTest(monitor_);
  monitor_.start(path, {QStringLiteral("--address"), address_, QStringLiteral("destination='%1'").arg(kName),
                        QStringLiteral("sender='%1'").arg(kName)});
  if (!monitor_.waitForStarted(TestKeyring::kTimeoutMs)) return false;
  // The bus takes its name away once it monitors.
  return QTest::qWaitFor([this] { return output_.contains("member=NameLost"); }, TestKeyring::kTimeoutMs);
}

bool SecretServiceMonitor::settle() {
  // A new number for each call keeps an earlier ping from passing for this one.
  const QString marker = QStringLiteral("/kelvo/test/settle/%1").arg(++pings_);
  auto ping = QDBusMessage::createMethodCall(kName, marker, QStringLiteral("org.freedesktop.DBus.Peer"),
                                             QStringLiteral("Ping"));
  // The reply does not matter, even an error: the bus keeps the order of messages, so once the
  // monitor shows this ping it has shown what this connection sent before it.
  QDBusConnection::sessionBus().call(ping, QDBus::Block, TestKeyring::kTimeoutMs);
  // The semicolon ends the path in the monitor's line, so settle/1 is not found in settle/12.
  const QByteArray seenMarker = "path=" + marker.toUtf8() + ";";
  return QTest::qWaitFor([&] { return output_.contains(seenMarker); }, TestKeyring::kTimeoutMs);
}

// Searches everything recorded since the start, so one sign keeps the answer true. A reply whose
// prompt path is "/" matches none of them.
bool SecretServiceMonitor::sawPrompting() const {
  for (const char* sign : {"member=Unlock", "member=CreateCollection", "interface=org.freedesktop.Secret.Prompt",
                           "/org/freedesktop/secrets/prompt/"})
    if (output_.contains(sign)) return true;
  return false;
}
