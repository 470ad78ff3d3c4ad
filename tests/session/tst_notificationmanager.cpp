// The notification manager over the scripted notification service.
#include "platform/UserDefaults.h"
#include "session/NotificationManager.h"
#include "support/TestSupport.h"
#include "platform/fake/FakeUserNotificationCenter.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/ManualClock.h"

#include <QTest>

using Status = NotificationManager::AuthorizationStatus;
using Kind = Status::Kind;
using State = UserNotificationCenter::AuthorizationState;
using Setting = UserNotificationCenter::Setting;
// Runs the notification manager against a scripted notification service, in-memory settings and a
// manual clock, and checks when a notice is posted, turned into a beep or dropped, and when the
// user is asked for permission. A test sets the permission state and settings first, calls the
// manager, then runs the clock's pending work, because the service answers through callbacks
// posted to that clock. Before runPending() nothing has been delivered. The enums are registered
// as metatypes so that they can serve as columns in the data tables.
Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(Setting)
Q_DECLARE_METATYPE(Kind)

namespace {
// Starts with everything allowed, so a test changes only what it is about. The member order is
// part of the design: the manager is built from the defaults, the service and the clock, so it is
// declared last, which also makes it the first to be destroyed.
struct Fixture {
  // The service calls back through the clock instead of directly, which leaves each answer waiting
  // until a test runs the pending work.
  Fixture() : service([this](std::function<void()> fn) { clock.post(std::move(fn)); }), manager(defaults, service, clock) {
    allow(State::authorized, Setting::enabled, Setting::enabled);
  }
  void allow(State state, Setting alert, Setting sound) { service.settings = {state, alert, sound}; }
  void settingOn(bool on) { defaults.set(NotificationManager::kSessionCompleteNotificationsEnabledKey, on); }

  ManualClock clock;
  InMemoryUserDefaults defaults;
  FakeUserNotificationCenter service;
  NotificationManager manager;
};

// Runs with the unit-test switch off, for the paths that skip work under tests.
struct OutsideUnitTests {
  // The old value is saved in the initialiser, before the body overwrites it. The object must
  // outlive the calls it is meant for, so tests keep it as a local variable.
  OutsideUnitTests() : saved(qgetenv("KELVO_UNIT_TESTS")) { qputenv("KELVO_UNIT_TESTS", "0"); }
  ~OutsideUnitTests() { qputenv("KELVO_UNIT_TESTS", saved); }
  QByteArray saved;
};
}  // namespace

class NotificationManagerTest : public QObject {
  Q_OBJECT

 private slots:
  // A setting that was never written counts as off.
  void sessionCompleteFollowsTheSetting_data() {
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<int>("posted");
    QTest::newRow("never written") << QVariant() << 0;
    QTest::newRow("off") << QVariant(false) << 0;
    QTest::newRow("on") << QVariant(true) << 1;
  }
  void sessionCompleteFollowsTheSetting() {
    QFETCH(QVariant, setting);
    QFETCH(int, posted);
    Fixture f;
    // An invalid QVariant stands for the missing key, so nothing is written in that row instead of
    // storing an empty value.
    if (setting.isValid()) f.defaults.set(NotificationManager::kSessionCompleteNotificationsEnabledKey, setting);
    f.manager.showNotification(QStringLiteral("Focus Session Complete"), QStringLiteral("You focused for 25m"));
    // This notice does not depend on the setting. It is posted in each row, hence posted + 1
    // below, and it comes last because delivery keeps the order of the calls.
    f.manager.enqueueNotification(QStringLiteral("Focus session paused"), QStringLiteral("body"), false);
    f.clock.runPending();
    QCOMPARE(f.service.added.size(), posted + 1);
    QCOMPARE(f.service.added.last().title, QStringLiteral("Focus session paused"));
    if (posted) QCOMPARE(f.service.added.first().body, QStringLiteral("You focused for 25m"));
  }

  // The setting is read again at delivery. A check made only in showNotification() would let this
  // notice through, since the setting was still on at that point.
  void settingTurnedOffBeforeDeliveryStopsIt() {
    Fixture f;
    f.settingOn(true);
    f.manager.showNotification(QStringLiteral("t"), QStringLiteral("b"));
    f.settingOn(false);
    f.clock.runPending();
    QVERIFY(f.service.added.isEmpty());
  }

  // Two things must hold for a notice to be posted: a state of authorized, provisional or
  // ephemeral, and alerts enabled. The sound setting has no say in it.
  void deliveryByPermission_data() {
    QTest::addColumn<State>("state");
    QTest::addColumn<Setting>("alert");
    QTest::addColumn<Setting>("sound");
    QTest::addColumn<int>("posted");
    QTest::newRow("authorized") << State::authorized << Setting::enabled << Setting::enabled << 1;
    QTest::newRow("sounds off still posts") << State::authorized << Setting::enabled << Setting::disabled << 1;
    QTest::newRow("provisional") << State::provisional << Setting::enabled << Setting::notSupported << 1;
    QTest::newRow("ephemeral") << State::ephemeral << Setting::enabled << Setting::enabled << 1;
    QTest::newRow("alerts off") << State::authorized << Setting::disabled << Setting::enabled << 0;
    QTest::newRow("alerts unsupported") << State::authorized << Setting::notSupported << Setting::enabled << 0;
    QTest::newRow("denied") << State::denied << Setting::enabled << Setting::enabled << 0;
    QTest::newRow("not determined") << State::notDetermined << Setting::enabled << Setting::enabled << 0;
    QTest::newRow("other") << State::other << Setting::enabled << Setting::enabled << 0;
  }
  void deliveryByPermission() {
    QFETCH(State, state);
    QFETCH(Setting, alert);
    QFETCH(Setting, sound);
    QFETCH(int, posted);
    Fixture f;
    f.allow(state, alert, sound);
    f.manager.enqueueNotification(QStringLiteral("Kelvo can't switch apps"), QStringLiteral("b"), false);
    f.clock.runPending();
    QCOMPARE(f.service.added.size(), posted);
    // A notice that may not be posted is dropped silently. The beep is kept for running outside a
    // bundle.
    QCOMPARE(f.service.beeps, 0);
    // The default sound is requested even in the rows where sound is disabled or not supported.
    if (posted) QVERIFY(f.service.added.first().withDefaultSound);
  }

  // Provisional is reported as authorized, with the two flags taken from the settings, where
  // notSupported reads as false. In the other states both flags are false even with the settings
  // enabled, so callers need not check the kind before reading a flag.
  void authorizationStatusMapping_data() {
    QTest::addColumn<bool>("bundle");
    QTest::addColumn<State>("state");
    QTest::addColumn<Setting>("alert");
    QTest::addColumn<Setting>("sound");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("alerts");
    QTest::addColumn<bool>("sounds");
    QTest::newRow("outside a bundle") << false << State::authorized << Setting::enabled << Setting::enabled
                                      << Kind::unsupportedBundle << false << false;
    QTest::newRow("authorized") << true << State::authorized << Setting::enabled << Setting::notSupported
                                << Kind::authorized << true << false;
    QTest::newRow("provisional") << true << State::provisional << Setting::disabled << Setting::enabled
                                 << Kind::authorized << false << true;
    QTest::newRow("denied") << true << State::denied << Setting::enabled << Setting::enabled << Kind::denied << false
                            << false;
    QTest::newRow("not determined") << true << State::notDetermined << Setting::enabled << Setting::enabled
                                    << Kind::notDetermined << false << false;
    QTest::newRow("other") << true << State::other << Setting::enabled << Setting::enabled << Kind::unknown << false
                           << false;
  }
  void authorizationStatusMapping() {
    QFETCH(bool, bundle);
    QFETCH(State, state);
    QFETCH(Setting, alert);
    QFETCH(Setting, sound);
    QFETCH(Kind, kind);
    QFETCH(bool, alerts);
    QFETCH(bool, sounds);
    Fixture f;
    f.service.runningFromBundle = bundle;
    f.allow(state, alert, sound);
    std::optional<Status> got;
    f.manager.authorizationStatus([&](Status s) { got = s; });
    QVERIFY(!got);  // never answered from inside the call
    f.clock.runPending();
    QCOMPARE(got, std::optional<Status>(Status{kind, alerts, sounds}));
  }

  void outsideABundleEveryNoticeIsOneBeep() {
    Fixture f;
    f.service.runningFromBundle = false;
    // Turned on so that showNotification() gets past the setting. The two notices then give the
    // two beeps counted below, and the permission request adds none.
    f.settingOn(true);
    f.manager.showNotification(QStringLiteral("t"), QStringLiteral("b"));
    f.manager.enqueueNotification(QStringLiteral("t"), QStringLiteral("b"), false);
    std::optional<Status> requested;
    f.manager.requestAuthorization([&](Status s) { requested = s; });
    f.clock.runPending();
    QCOMPARE(f.service.beeps, 2);
    QVERIFY(f.service.added.isEmpty());
    // The request is answered with unsupportedBundle without reaching the service.
    QCOMPARE(f.service.authorizationRequests, 0);
    QCOMPARE(requested, std::optional<Status>(Status::of(Kind::unsupportedBundle)));
    f.manager.configure(nullptr);
    QVERIFY(!f.service.delegate);
  }

  void everyRequestHasItsOwnIdentifier() {
    Fixture f;
    f.manager.enqueueNotification(QStringLiteral("t"), QStringLiteral("b"), false);
    f.manager.enqueueNotification(QStringLiteral("t"), QStringLiteral("b"), false);
    f.clock.runPending();
    QCOMPARE(f.service.added.size(), 2);
    // fromString() gives a null UUID for text it cannot parse, so this checks the form of the
    // identifier as well as its presence.
    QVERIFY(!QUuid::fromString(f.service.added[0].identifier).isNull());
    QVERIFY(f.service.added[0].identifier != f.service.added[1].identifier);
  }

  // The key is set only if a request was really made. A user who had already decided is not
  // recorded as asked.
  void promptAtTheFirstManualStart_data() {
    QTest::addColumn<State>("state");
    QTest::addColumn<int>("requests");
    QTest::addColumn<bool>("askedKey");
    QTest::newRow("never asked") << State::notDetermined << 1 << true;
    QTest::newRow("already allowed") << State::authorized << 0 << false;
    QTest::newRow("already refused") << State::denied << 0 << false;
  }
  void promptAtTheFirstManualStart() {
    QFETCH(State, state);
    QFETCH(int, requests);
    QFETCH(bool, askedKey);
    OutsideUnitTests outside;
    Fixture f;
    f.allow(state, Setting::enabled, Setting::enabled);
    // The user refuses, and the second call below must still not ask again: one request in total.
    f.service.grantsOnRequest = false;
    f.manager.askForPermissionAtFirstManualStartIfNeeded();
    f.clock.runPending();
    f.manager.askForPermissionAtFirstManualStartIfNeeded();
    f.clock.runPending();
    QCOMPARE(f.service.authorizationRequests, requests);
    QCOMPARE(f.defaults.boolValue(NotificationManager::kPermissionAskedAtSessionStartKey), askedKey);
  }

  void promptIsSkippedUnderTestsAndOutsideABundle() {
    {
      // No OutsideUnitTests yet: in this block the unit-test switch alone holds the request back,
      // since the state and the bundle would allow it.
      Fixture f;
      f.allow(State::notDetermined, Setting::enabled, Setting::enabled);
      f.manager.askForPermissionAtFirstManualStartIfNeeded();
      f.clock.runPending();
      QCOMPARE(f.service.authorizationRequests, 0);
    }
    OutsideUnitTests outside;
    Fixture f;
    f.service.runningFromBundle = false;
    f.allow(State::notDetermined, Setting::enabled, Setting::enabled);
    f.manager.askForPermissionAtFirstManualStartIfNeeded();
    f.clock.runPending();
    QCOMPARE(f.service.authorizationRequests, 0);
    // Nothing was asked, so nothing is recorded, and a later start from a bundle can still ask.
    QVERIFY(!f.defaults.contains(NotificationManager::kPermissionAskedAtSessionStartKey));
  }

  // Turning the notices on leads to one of three steps, chosen by the last status read: ask, open
  // the system settings after a refusal, or do nothing more. Turning them off never touches
  // permissions.
  void settingsToggle_data() {
    QTest::addColumn<bool>("on");
    QTest::addColumn<Kind>("lastRead");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("opened");
    QTest::addColumn<bool>("readBack");
    QTest::newRow("off only stores") << false << Kind::notDetermined << 0 << 0 << false;
    QTest::newRow("on, never asked: asks") << true << Kind::notDetermined << 1 << 0 << true;
    QTest::newRow("on, refused: opens settings") << true << Kind::denied << 0 << 1 << true;
    QTest::newRow("on, allowed: asks nothing") << true << Kind::authorized << 0 << 0 << true;
  }
  void settingsToggle() {
    QFETCH(bool, on);
    QFETCH(Kind, lastRead);
    QFETCH(int, requests);
    QFETCH(int, opened);
    QFETCH(bool, readBack);
    Fixture f;
    // The service says notDetermined in each row while lastRead varies, so the rows differ only by
    // the status the caller passes in.
    f.allow(State::notDetermined, Setting::enabled, Setting::enabled);
    std::optional<Status> fresh;
    f.manager.handleSessionCompleteNotificationToggle(on, Status::of(lastRead), [&](Status s) { fresh = s; });
    // Checked before the pending work runs: the choice is stored at once, whatever the permission
    // turns out to be.
    QCOMPARE(f.defaults.boolean(NotificationManager::kSessionCompleteNotificationsEnabledKey), std::optional<bool>(on));
    f.clock.runPending();
    QCOMPARE(f.service.authorizationRequests, requests);
    QCOMPARE(f.service.settingsOpened, opened);
    // The callback runs only after turning on, when the status may have changed and the caller has
    // to show the new one.
    QCOMPARE(fresh.has_value(), readBack);
    if (requests) QCOMPARE(fresh, std::optional<Status>(Status::authorized(true, true)));
  }
};

QTEST_GUILESS_MAIN(NotificationManagerTest)
#include "tst_notificationmanager.moc"
