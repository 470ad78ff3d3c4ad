// The desktop's accent colour and reduce-motion preference, as a settings
// portal on a private bus announces them.
#include "platform/DesktopAppearance.h"
#include "platform/linux/freedesktop/SettingsPortalAppearance.h"
#include "support/PrivateSessionBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

// Builds the colour as one D-Bus structure of three doubles. Without beginStructure() and
// endStructure() the components would be three separate values instead of a single one that fits
// in a variant.
QVariant rgb(double red, double green, double blue) {
  QDBusArgument argument;
  argument.beginStructure();
  argument << red << green << blue;
  argument.endStructure();
  return QVariant::fromValue(argument);
}

}  // namespace

class TestDesktopAppearance : public QObject {
  Q_OBJECT

  PrivateSessionBus bus_;
  QString address_;
  int connections_ = 0;

  // Every call counts up to a fresh name because connectToBus() hands back the existing connection
  // when a name is reused. The follower and the pretend portal therefore talk through the bus
  // daemon as two clients. address_ must be set first, which initTestCase() does.
  QDBusConnection connect() {
    return QDBusConnection::connectToBus(address_, QStringLiteral("kelvo-appearance-%1").arg(++connections_));
  }

  // The value is wrapped in a QDBusVariant so that the third argument travels as a variant
  // whatever its own type is: a structure, a bool and an unsigned number all go through here.
  static void announce(QDBusConnection& bus, const QString& group, const QString& key, const QVariant& value) {
    QDBusMessage signal = QDBusMessage::createSignal(portalPath, settingsInterface, QStringLiteral("SettingChanged"));
    signal << group << key << QVariant::fromValue(QDBusVariant(value));
    QVERIFY(bus.send(signal));
  }

 private slots:
  void initTestCase() {
    // A skip in initTestCase() skips the whole class, so no test runs without a bus.
    if (!PrivateSessionBus::isAvailable()) QSKIP("dbus-daemon is not installed; scripts/deps.sh installs it");
    QVERIFY(bus_.start());
    address_ = bus_.address();
  }

  void cleanupTestCase() { bus_.stop(); }

  void withoutAPortalNothingIsNamed() {
    DesktopAppearance appearance;
    SettingsPortalAppearance follower(appearance, connect(), nullptr, 2000);
    QVERIFY(!appearance.accentColor().isValid());
    QCOMPARE(appearance.reduceMotion(), false);
  }

  void followsTheAnnouncedSettings() {
    DesktopAppearance appearance;
    SettingsPortalAppearance follower(appearance, connect(), nullptr, 2000);
    QDBusConnection portal = connect();
    // The service name is claimed after the follower exists, so this also covers a portal that
    // turns up late.
    QVERIFY(portal.registerService(portalService));
    QSignalSpy accentChanges(&appearance, &DesktopAppearance::accentColorChanged);

    announce(portal, "org.freedesktop.appearance", "accent-color", rgb(0.2, 0.4, 0.6));
    // Components scale from 0..1 to 0..255: 0.2 gives 51 (33 in hex), 0.4 gives 102 (66) and 0.6
    // gives 153 (99).
    QTRY_COMPARE(appearance.accentColor().name(), QStringLiteral("#336699"));

    // The sense is inverted: animations off means reduced motion. Off is sent first because
    // reduceMotion() already starts as false.
    announce(portal, "org.gnome.desktop.interface", "enable-animations", false);
    QTRY_COMPARE(appearance.reduceMotion(), true);
    announce(portal, "org.gnome.desktop.interface", "enable-animations", true);
    QTRY_COMPARE(appearance.reduceMotion(), false);

    // A component out of range means the desktop names no accent.
    announce(portal, "org.freedesktop.appearance", "accent-color", rgb(-1, -1, -1));
    QTRY_VERIFY(!appearance.accentColor().isValid());
    // Another setting of the same group changes nothing here.
    announce(portal, "org.freedesktop.appearance", "color-scheme", 1u);
    // Red also acts as a marker. Signals from one connection arrive in order, so once red shows,
    // the color-scheme signal before it has been delivered too.
    announce(portal, "org.freedesktop.appearance", "accent-color", rgb(1, 0, 0));
    QTRY_COMPARE(appearance.accentColor(), QColor(Qt::red));
    // The three changes are to #336699, to no colour and to red. A fourth would mean that an
    // unrelated signal was reported as a change.
    QCOMPARE(accentChanges.count(), 3);
    portal.unregisterService(portalService);
  }

  void oddAnswersReadAsNothing_data() {
    QTest::addColumn<QVariant>("value");
    QTest::newRow("no value") << QVariant();
    QTest::newRow("a string") << QVariant(QStringLiteral("#ff0000"));
    QTest::newRow("a number") << QVariant(3);
  }
  void oddAnswersReadAsNothing() {
    QFETCH(QVariant, value);
    QVERIFY(!SettingsPortalAppearance::accentFromPortalValue(value).isValid());
    // Absence is an empty optional here, not false, so an unreadable answer stays distinct from
    // animations being switched off.
    QVERIFY(!SettingsPortalAppearance::animationsFromPortalValue(value).has_value());
  }
};

QTEST_GUILESS_MAIN(TestDesktopAppearance)
#include "tst_desktopappearance.moc"
