// The live notification seam against a private session bus: the test starts
// its own dbus-daemon and serves a small fake notification server on it.
#include "platform/UserNotifications.h"
#include "platform/linux/freedesktop/DBusUserNotificationCenter.h"
#include "support/PrivateSessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>

namespace {

// Runs a notification center against a fake org.freedesktop.Notifications server on a private bus.
// The first test leaves that name unowned and expects an unsupported alert setting and a non-empty
// error. The second claims the name, sends two notifications through the center and checks what
// the fake recorded. Answers arrive through callbacks run by the event loop, so each test stores
// them in optionals and polls. The bus address read at setup is shared by the connections of both
// tests.
struct Notified {
  QString appName, summary, body;
  QVariantMap hints;
};

class FakeNotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  QStringList caps{QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("sound")};
  QList<Notified> received;
  uint nextId = 1;

 public slots:
  QStringList GetCapabilities() { return caps; }
  // The parameter types and their order form the D-Bus signature of Notify, so the unused ones
  // stay, only unnamed.
  uint Notify(const QString& appName, uint, const QString&, const QString& summary, const QString& body,
              const QStringList&, const QVariantMap& hints, int) {
    received.append({appName, summary, body, hints});
    // Ids count up from 1, since the protocol does not allow 0 as a notification id.
    return nextId++;
  }
  void CloseNotification(uint) {}
  // Qt sends the return value as the first reply argument and the non-const references after it:
  // fake, test, 1, 1.2.
  QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
    vendor = QStringLiteral("test");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake");
  }
};

}  // namespace

class UserNotificationsTest : public QObject {
  Q_OBJECT

  PrivateSessionBus bus_;
  QString address_;
  int connectionCount_ = 0;

  QDBusConnection connect() {
    // Qt hands back the existing connection when a name is used again, so the counter gives server
    // and center separate ones: kelvo-test-1, then kelvo-test-2.
    return QDBusConnection::connectToBus(address_, QStringLiteral("kelvo-test-%1").arg(++connectionCount_));
  }

 private slots:
  void initTestCase() {
    // A skip here skips every test in the class.
    if (!PrivateSessionBus::isAvailable()) QSKIP("dbus-daemon is not installed");
    QVERIFY(bus_.start());
    address_ = bus_.address();
  }

  void cleanupTestCase() { bus_.stop(); }

  void noServerMeansNothingIsShown() {
    DBusUserNotificationCenter center(connect());
    std::optional<UserNotificationCenter::Settings> settings;
    center.getNotificationSettings([&](auto s) { settings = s; });
    QTRY_VERIFY(settings);
    QCOMPARE(settings->authorizationStatus, UserNotificationCenter::AuthorizationState::other);
    QCOMPARE(settings->alertSetting, UserNotificationCenter::Setting::notSupported);
    // An unset optional means no answer yet, while a set but empty string means success.
    std::optional<QString> error;
    center.add({QStringLiteral("id"), QStringLiteral("t"), QStringLiteral("b"), true}, [&](QString e) { error = e; });
    QTRY_VERIFY(error);
    QVERIFY(!error->isEmpty());
  }

  void runningServerDeliversWithEscapedBody() {
    QDBusConnection serverBus = connect();
    FakeNotificationServer server;
    // The object is exported before the name is claimed, so a caller that finds the name also
    // finds the object.
    QVERIFY(serverBus.registerObject(DBusUserNotificationCenter::kPath, &server, QDBusConnection::ExportAllSlots));
    QVERIFY(serverBus.registerService(DBusUserNotificationCenter::kService));

    DBusUserNotificationCenter center(connect());
    std::optional<UserNotificationCenter::Settings> settings;
    center.getNotificationSettings([&](auto s) { settings = s; });
    QVERIFY(!settings);  // answered later, never from inside the call
    QTRY_VERIFY(settings);
    QCOMPARE(settings->authorizationStatus, UserNotificationCenter::AuthorizationState::authorized);
    QCOMPARE(settings->alertSetting, UserNotificationCenter::Setting::enabled);
    QCOMPARE(settings->soundSetting, UserNotificationCenter::Setting::enabled);

    std::optional<QString> error;
    const QString browser = QStringLiteral("Fire<b>fox</b> & Co");
    center.add({QStringLiteral("id"), browser + QStringLiteral(" is blocked"), browser, true},
               [&](QString e) { error = e; });
    QTRY_VERIFY(error);
    QCOMPARE(*error, QString());
    QCOMPARE(server.received.size(), 1);
    QCOMPARE(server.received[0].appName, QStringLiteral("Kelvo"));
    QCOMPARE(server.received[0].summary, QStringLiteral("Fire<b>fox</b> & Co is blocked"));
    QCOMPARE(server.received[0].body, QStringLiteral("Fire&lt;b&gt;fox&lt;/b&gt; &amp; Co"));
    QCOMPARE(server.received[0].hints.value(QStringLiteral("sound-name")).toString(),
             QStringLiteral("message-new-instant"));

    // A plain-text server gets the body as it is, and no sound hint it cannot play.
    server.caps = {QStringLiteral("body")};
    // Without the reset the wait below would pass at once on the first notification's answer.
    error.reset();
    center.add({QStringLiteral("id2"), QStringLiteral("t"), browser, true}, [&](QString e) { error = e; });
    QTRY_VERIFY(error);
    QCOMPARE(server.received.size(), 2);
    QCOMPARE(server.received[1].body, browser);
    QVERIFY(!server.received[1].hints.contains(QStringLiteral("sound-name")));

    // Two flags let a refusal fail on granted instead of running out the wait for an answer.
    bool granted = false, answered = false;
    center.requestAuthorization(true, true, [&](bool g) {
      granted = g;
      answered = true;
    });
    QTRY_VERIFY(answered);
    QVERIFY(granted);
    // The named connection outlives this function, so the service name would otherwise stay owned
    // on the shared bus.
    serverBus.unregisterService(DBusUserNotificationCenter::kService);
  }
};

QTEST_GUILESS_MAIN(UserNotificationsTest)
#include "tst_usernotifications.moc"
