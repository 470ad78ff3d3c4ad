// The main window's navigation state: tabs, settings routes and their raw
// values, home requests and the sign-in controller's attempt generations.
#include "ui/main/KelvoAppNavigationModel.h"

#include <QSignalSpy>
#include <QTest>

// Drives the navigation model through its public requests and checks the state it ends in, and how
// often and in what order it signals. Tests that need a model build a fresh one, so no state
// passes between them and the order in which they run does not matter. Qt Test runs a slot once
// per row of the slot with the same name plus _data. The sign-in tests compare a controller's
// generation before and after a call, because a change there is how an older attempt is known to
// be stale.
class TestNavigationModel : public QObject {
  Q_OBJECT

 private slots:
  // The request identifier is set before any request is made, so Home's first request can be told
  // from the initial state by plain comparison.
  void startsOnHomeWithTheGeneralPage() {
    KelvoAppNavigationModel model;
    QCOMPARE(model.tab(), KelvoAppNavigationModel::focus);
    QCOMPARE(model.settingsRoute(), KelvoSettingsRoute::general);
    QCOMPARE(model.homeSection(), KelvoAppNavigationModel::top);
    QVERIFY(!model.homeSectionRequestID().isNull());
    QVERIFY(!model.authenticationViewController());
  }

  // The root view's slide test expects 1.0 towards a later tab and -1.0 towards an earlier one, so
  // reordering these enumerators goes together with those expectations.
  void tabOrderIsTheSlideOrder() {
    QVERIFY(KelvoAppNavigationModel::focus < KelvoAppNavigationModel::schedule);
    QVERIFY(KelvoAppNavigationModel::schedule < KelvoAppNavigationModel::analytics);
    QVERIFY(KelvoAppNavigationModel::analytics < KelvoAppNavigationModel::settings);
  }

  // Raw values match exactly: a capital letter, a leading space or one extra letter gives no
  // route. The -1 marker works as long as no route has a negative value.
  void routesAndRawValues_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<int>("route");  // -1: no route
    QTest::newRow("general") << "general" << int(KelvoSettingsRoute::general);
    QTest::newRow("shortcuts") << "shortcuts" << int(KelvoSettingsRoute::shortcuts);
    QTest::newRow("sound") << "sound" << int(KelvoSettingsRoute::sound);
    QTest::newRow("access") << "access" << int(KelvoSettingsRoute::access);
    QTest::newRow("account") << "account" << int(KelvoSettingsRoute::account);
    QTest::newRow("support") << "support" << int(KelvoSettingsRoute::support);
    QTest::newRow("capitalised") << "Account" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("padded") << " account" << -1;
    QTest::newRow("unknown") << "sounds" << -1;
  }
  void routesAndRawValues() {
    QFETCH(QString, raw);
    QFETCH(int, route);
    const auto parsed = KelvoSettingsRoute::fromRawValue(raw);
    // Rows without a route stop here, because the checks below dereference the parsed value.
    if (route < 0) {
      QVERIFY(!parsed);
      return;
    }
    QVERIFY(parsed);
    QCOMPARE(int(*parsed), route);
    // Checks the way back as well: "sound" gives the sound route, and that route gives "sound"
    // again.
    QCOMPARE(KelvoSettingsRoute::rawValue(*parsed), raw);
  }

  // Pins both the set and its order, so adding or moving a route means updating this list.
  void allRoutesInOrder() {
    QStringList raws;
    for (auto route : KelvoSettingsRoute::allCases()) raws << KelvoSettingsRoute::rawValue(route);
    QCOMPARE(raws, (QStringList{"general", "shortcuts", "sound", "access", "account", "support"}));
  }

  void eachHomeRequestHasANewIdentifier_data() {
    QTest::addColumn<bool>("presets");
    QTest::newRow("showFocus") << false;
    QTest::newRow("showPresets") << true;
  }
  void eachHomeRequestHasANewIdentifier() {
    QFETCH(bool, presets);
    KelvoAppNavigationModel model;
    QSignalSpy tabs(&model, &KelvoAppNavigationModel::tabChanged);
    QSignalSpy requests(&model, &KelvoAppNavigationModel::homeSectionRequestIDChanged);
    // The identifiers are compared in a chain: the initial one with the first request's, then the
    // first request's with the second's.
    const QUuid before = model.homeSectionRequestID();
    presets ? model.showPresets() : model.showFocus();
    const QUuid first = model.homeSectionRequestID();
    presets ? model.showPresets() : model.showFocus();
    QVERIFY(first != before);
    QVERIFY(model.homeSectionRequestID() != first);
    QCOMPARE(model.homeSection(), presets ? KelvoAppNavigationModel::presets : KelvoAppNavigationModel::top);
    QCOMPARE(model.tab(), KelvoAppNavigationModel::focus);
    // Home already showing still publishes the tab, so Home scrolls again.
    QCOMPARE(tabs.count(), 2);
    // Both spies were attached before the first request, so two calls give two signals each,
    // although Home was showing all along.
    QCOMPARE(requests.count(), 2);
  }

  void homeRequestIsSetBeforeTheTab() {
    KelvoAppNavigationModel model;
    // Leaves Home first, so the request below really changes the tab.
    model.showSchedule();
    QUuid seenAtTabChange;
    // The lambda runs inside the emission and records the identifier as a listener would see it at
    // that moment. If the model switched tabs first, the old identifier would be recorded and the
    // comparison below would fail.
    connect(&model, &KelvoAppNavigationModel::tabChanged, this,
            [&] { seenAtTabChange = model.homeSectionRequestID(); });
    model.showPresets();
    QCOMPARE(seenAtTabChange, model.homeSectionRequestID());
  }

  void settingsRouteChangesWithoutLeavingSettings() {
    KelvoAppNavigationModel model;
    model.showSettings(KelvoSettingsRoute::account);
    QCOMPARE(model.tab(), KelvoAppNavigationModel::settings);
    // Attached after the first showSettings, so the single signal counted is the move from account
    // to support.
    QSignalSpy routes(&model, &KelvoAppNavigationModel::settingsRouteChanged);
    model.showSettings(KelvoSettingsRoute::support);
    QCOMPARE(model.tab(), KelvoAppNavigationModel::settings);
    QCOMPARE(model.settingsRouteRawValue(), QStringLiteral("support"));
    QCOMPARE(routes.count(), 1);
    // Other tabs leave the page as it was.
    model.showAnalytics();
    QCOMPARE(model.settingsRoute(), KelvoSettingsRoute::support);
  }

  void presentingRenewsTheShownControllersGeneration() {
    KelvoAppNavigationModel model;
    // The controllers are declared after the model so that they are destroyed before it. An
    // unowned controller becomes the model's child when shown, and a model destroyed first would
    // try to delete these stack objects.
    OnboardingViewController first;
    OnboardingViewController second;
    const QUuid firstStart = first.authenticationAuthority().generation;
    const QUuid secondStart = second.authenticationAuthority().generation;
    model.presentAuthentication(&first);
    QCOMPARE(model.authenticationViewController(), &first);
    QCOMPARE(first.authenticationAuthority().generation, firstStart);  // nothing was shown before

    // The same controller again: its own attempt turns stale, and it stays shown.
    model.presentAuthentication(&first);
    const QUuid firstRenewed = first.authenticationAuthority().generation;
    QVERIFY(firstRenewed != firstStart);
    QCOMPARE(model.authenticationViewController(), &first);

    // Replacing a controller renews the outgoing one's generation and leaves the incoming one's
    // alone, so an attempt already begun on the second stays valid.
    model.presentAuthentication(&second);
    QVERIFY(first.authenticationAuthority().generation != firstRenewed);
    QCOMPARE(second.authenticationAuthority().generation, secondStart);
    QCOMPARE(model.authenticationViewController(), &second);

    model.dismissAuthentication();
    QVERIFY(second.authenticationAuthority().generation != secondStart);
    QVERIFY(!model.authenticationViewController());
  }

  void dismissingWithNothingShownChangesNothing() {
    KelvoAppNavigationModel model;
    QSignalSpy changes(&model, &KelvoAppNavigationModel::authenticationViewControllerChanged);
    model.dismissAuthentication();
    QCOMPARE(changes.count(), 0);
    QVERIFY(!model.authenticationViewController());
  }

  void aShownControllerWithoutOwnerIsKeptAlive() {
    KelvoAppNavigationModel model;
    // A QPointer becomes null when its object is deleted, which lets the last check see whether
    // the controller is still there. The test does not delete it: as the model's child, it goes
    // with the model at the end of the scope.
    QPointer<OnboardingViewController> controller = new OnboardingViewController;
    model.presentAuthentication(controller);
    QCOMPARE(controller->parent(), &model);
    QVERIFY(controller);
  }
};

QTEST_MAIN(TestNavigationModel)
#include "tst_navigationmodel.moc"
