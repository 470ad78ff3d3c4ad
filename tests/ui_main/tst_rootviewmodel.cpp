// The root view's rules: slide directions, the settings card and where closing
// it returns to, outside start requests, the start-failure alert with its
// buttons, when Home's keyboard layer is active, and the card sizes.
#include "platform/NotificationCenter.h"
#include "session/SessionFeedbackRouter.h"
#include "ui/main/KelvoAppNavigationModel.h"
#include "ui/main/KelvoRootViewModel.h"

#include <QSignalSpy>
#include <QTest>

using Tab = KelvoAppNavigationModel::Tab;

namespace {

// Wires the rules to a real notification centre, feedback router and navigation model, with
// callbacks that answer from the fixture's own fields. Member order matters: the router is built
// from the centre, and the rules come last so they are destroyed while the objects they point to
// still exist. The callbacks capture this, so a fixture has to stay where it was built.
struct Fixture {
  NotificationCenter center;
  // With this callback in place, the tests find a failure in the rules directly after
  // presentStartError. The router in aFailureBeforeTheWindowWaitsForIt has no such callback, and
  // there the failure stays pending until it is asked for.
  SessionFeedbackRouter router{center, [] { return true; }};
  QHash<QUuid, FocusSessionPreset> presets;
  // Counts calls to the callback that opens the settings page, so a test can tell one opening from
  // none.
  int openedSettings = 0;
  // A place with a page (no Linux desktop has one for Accessibility; the button's path is kept).
  SettingsPlaces::Meaning accessibilityPlace{SettingsPlaces::Kind::desktopSettings, {{"settings-program", {}}}, {}};
  KelvoAppNavigationModel navigation;
  std::unique_ptr<KelvoRootViewModel> rules;

  Fixture() {
    KelvoRootViewModel::Services services;
    services.notificationCenter = &center;
    services.feedbackRouter = &router;
    // The lookup happens at call time, so presets added after construction are found. The contains
    // check is needed because QHash::value returns a default-constructed preset for a missing key,
    // which would pass for a stored one.
    services.preset = [this](const QUuid& id) -> std::optional<FocusSessionPreset> {
      if (!presets.contains(id)) return std::nullopt;
      return presets.value(id);
    };
    // Reads the field on each call, which lets startFailureWithoutASettingsPage swap the place
    // after the rules have been built.
    services.accessibilityPlace = [this] { return accessibilityPlace; };
    services.openAccessibilitySettings = [this] { ++openedSettings; };
    rules = std::make_unique<KelvoRootViewModel>(services);
    rules->setNavigationModel(&navigation);
  }

  // Returns a copy of the stored preset, so the caller has the new identifier to post in a start
  // request.
  FocusSessionPreset addPreset(const QString& name) {
    FocusSessionPreset preset;
    preset.id = QUuid::createUuid();
    preset.name = name;
    presets.insert(preset.id, preset);
    return preset;
  }
};

}  // namespace

// Input reaches the rules in three ways here: calls on the rules themselves, calls on the
// navigation model, and messages through the notification centre or the router. The checks follow
// directly without running an event loop, so they also require each effect to be complete when the
// call returns.
class TestRootViewModel : public QObject {
  Q_OBJECT

 private slots:
  // Covers both directions between the three content tabs. Settings has no row because it opens
  // over the content and keeps the direction; settingsKeepsTheDirectionAndTheContent checks that.
  void slideDirection_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<double>("direction");
    QTest::newRow("home to schedule") << int(Tab::focus) << int(Tab::schedule) << 1.0;
    QTest::newRow("home to analytics") << int(Tab::focus) << int(Tab::analytics) << 1.0;
    QTest::newRow("schedule to analytics") << int(Tab::schedule) << int(Tab::analytics) << 1.0;
    QTest::newRow("analytics to home") << int(Tab::analytics) << int(Tab::focus) << -1.0;
    QTest::newRow("analytics to schedule") << int(Tab::analytics) << int(Tab::schedule) << -1.0;
    QTest::newRow("schedule to home") << int(Tab::schedule) << int(Tab::focus) << -1.0;
  }
  void slideDirection() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(double, direction);
    Fixture f;
    // Arrive at `from` with the opposite sign, so each row shows the change.
    f.rules->select(direction > 0 ? Tab::analytics : Tab::focus);
    // For "home to schedule" the path is Home, Analytics, Home, Schedule: the return to Home gives
    // -1.0 and the last step 1.0. For "analytics to home" it is Home, Analytics, Home, which gives
    // 1.0 and then -1.0.
    f.rules->select(Tab(from));
    QCOMPARE(f.rules->tabTransitionDirection(), -direction);
    f.rules->select(Tab(to));
    QCOMPARE(f.navigation.tab(), Tab(to));
    QCOMPARE(f.rules->visibleContentTab(), Tab(to));
    QCOMPARE(f.rules->tabTransitionDirection(), direction);
  }

  // Selecting the tab already shown has no direction of its own, so the -1.0 from the move back to
  // Home stays. The new request identifier is what still tells Home that it was asked for again.
  void selectingTheShownTabKeepsTheDirectionAndRenewsHome() {
    Fixture f;
    f.rules->select(Tab::analytics);
    f.rules->select(Tab::focus);
    QCOMPARE(f.rules->tabTransitionDirection(), -1.0);
    const QUuid request = f.navigation.homeSectionRequestID();
    f.rules->select(Tab::focus);
    QCOMPARE(f.rules->tabTransitionDirection(), -1.0);
    QVERIFY(f.navigation.homeSectionRequestID() != request);
  }

  void settingsKeepsTheDirectionAndTheContent() {
    Fixture f;
    f.rules->select(Tab::schedule);
    f.rules->select(Tab::settings);
    QCOMPARE(f.navigation.tab(), Tab::settings);
    QCOMPARE(f.rules->tabTransitionDirection(), 1.0);
    // The two tab values differ while the card is up: the navigation model says settings, while
    // the content behind the card is still Schedule.
    QCOMPARE(f.rules->visibleContentTab(), Tab::schedule);
    QCOMPARE(f.rules->lastContentTab(), Tab::schedule);
    QVERIFY(f.rules->isSettingsShown());
  }

  void closingSettingsReturnsToTheLastTab_data() {
    QTest::addColumn<int>("before");  // -1: settings opened before any other tab
    QTest::newRow("home") << int(Tab::focus);
    QTest::newRow("schedule") << int(Tab::schedule);
    QTest::newRow("analytics") << int(Tab::analytics);
    QTest::newRow("first tab opened") << -1;
  }
  void closingSettingsReturnsToTheLastTab() {
    QFETCH(int, before);
    Fixture f;
    // With -1 no content tab is selected before settings opens, and closing then falls back to
    // Home.
    if (before >= 0) f.rules->select(Tab(before));
    f.rules->select(Tab::settings);
    // Read after settings has opened, so a different identifier later can come only from closing
    // the card.
    const QUuid request = f.navigation.homeSectionRequestID();
    f.rules->closeSettingsOverlay();
    const Tab expected = before >= 0 ? Tab(before) : Tab::focus;
    QCOMPARE(f.navigation.tab(), expected);
    QVERIFY(!f.rules->isSettingsShown());
    // Back to Home goes through showFocus, which sends Home to its top.
    QCOMPARE(f.navigation.homeSectionRequestID() != request, expected == Tab::focus);
  }

  // Closing is harmless to call at any time: without the card it must not even signal a tab
  // change, since that signal alone makes Home scroll again.
  void closingWhenSettingsIsNotShownDoesNothing() {
    Fixture f;
    f.rules->select(Tab::analytics);
    QSignalSpy tabs(&f.navigation, &KelvoAppNavigationModel::tabChanged);
    f.rules->closeSettingsOverlay();
    QCOMPARE(tabs.count(), 0);
    QCOMPARE(f.navigation.tab(), Tab::analytics);
  }

  // Choosing Settings through select resets the page to general. The later part therefore sets the
  // account page on the navigation model directly, to show that closing the card keeps whatever
  // page was open.
  void feedbackOpensTheSupportPageOverTheShownTab() {
    Fixture f;
    f.rules->select(Tab::schedule);
    f.rules->shareFeedback();
    QCOMPARE(f.navigation.tab(), Tab::settings);
    QCOMPARE(f.navigation.settingsRoute(), KelvoSettingsRoute::support);
    QCOMPARE(f.rules->visibleContentTab(), Tab::schedule);
    // The sidebar's Settings row then goes back to the general page.
    f.rules->select(Tab::settings);
    QCOMPARE(f.navigation.settingsRoute(), KelvoSettingsRoute::general);
    // Closing leaves the page as it was.
    f.navigation.showSettings(KelvoSettingsRoute::account);
    f.rules->closeSettingsOverlay();
    QCOMPARE(f.navigation.settingsRoute(), KelvoSettingsRoute::account);
    QCOMPARE(f.navigation.tab(), Tab::schedule);
  }

  void startRequestForAStoredPresetSwitchesToHome() {
    Fixture f;
    const auto preset = f.addPreset(QStringLiteral("Deep work"));
    // Analytics followed by the settings card is the hardest start for a request: it has to close
    // the card and also go to Home instead of returning to Analytics.
    f.rules->select(Tab::analytics);
    f.rules->select(Tab::settings);
    const QUuid request = f.navigation.homeSectionRequestID();
    // The object is the QUuid itself wrapped in a QVariant, not its text form.
    f.center.post(Notifications::appStartPresetRequested, QVariant::fromValue(preset.id));
    QCOMPARE(f.navigation.tab(), Tab::focus);
    QVERIFY(f.navigation.homeSectionRequestID() != request);
    QVERIFY(f.rules->startPresetRequest());
    QCOMPARE(f.rules->startPresetRequest()->id, preset.id);
    // QUuid::toString gives lower-case digits, so the expected text is the identifier without
    // braces, turned to upper case.
    QCOMPARE(f.rules->startPresetRequestID(), preset.id.toString(QUuid::WithoutBraces).toUpper());
    // Switching to Home does not use up the request. It stays set until it is cleared, so whoever
    // starts the session has to clear it.
    f.rules->clearStartPresetRequest();
    QVERIFY(!f.rules->startPresetRequest());
  }

  // The fixture holds no presets, so even a well-formed identifier finds nothing. An ignored
  // request leaves the tab alone and must not send the user to Home.
  void startRequestsThatNameNoStoredPresetAreIgnored_data() {
    QTest::addColumn<QVariant>("object");
    QTest::newRow("deleted preset") << QVariant::fromValue(QUuid::createUuid());
    QTest::newRow("identifier as text") << QVariant(QUuid::createUuid().toString());
    QTest::newRow("nothing") << QVariant();
  }
  void startRequestsThatNameNoStoredPresetAreIgnored() {
    QFETCH(QVariant, object);
    Fixture f;
    f.rules->select(Tab::schedule);
    QSignalSpy tabs(&f.navigation, &KelvoAppNavigationModel::tabChanged);
    f.center.post(Notifications::appStartPresetRequested, object);
    QCOMPARE(tabs.count(), 0);
    QCOMPARE(f.navigation.tab(), Tab::schedule);
    QVERIFY(!f.rules->startPresetRequest());
  }

  // The token counts up from 0 by one for each notification. Two in a row are not merged, so the
  // result is 2.
  void historyChangesBumpTheRefreshToken() {
    Fixture f;
    f.center.post(Notifications::focusHistoryDidChange);
    f.center.post(Notifications::focusHistoryDidChange);
    QCOMPARE(f.rules->refreshToken(), 2);
  }

  // The buttons depend on the whole message being equal to the accessibility sentence: one
  // trailing space is enough to get the plain OK. The Open Settings button also needs a place with
  // a page, which the fixture provides by default.
  void startFailureButtons_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("accessibility") << KelvoRootViewModel::kAccessibilitySentence
                                   << QStringList{"Open Settings", "Cancel"};
    QTest::newRow("other") << QStringLiteral("Add at least one app or website to block.") << QStringList{"OK"};
    QTest::newRow("accessibility sentence with a trailing space")
        << KelvoRootViewModel::kAccessibilitySentence + u' ' << QStringList{"OK"};
  }
  void startFailureButtons() {
    QFETCH(QString, message);
    QFETCH(QStringList, buttons);
    Fixture f;
    f.router.presentStartError(message);
    QVERIFY(f.rules->hasStartError());
    QCOMPARE(f.rules->startErrorMessage(), message);
    QCOMPARE(f.rules->startErrorButtons(), buttons);
    QCOMPARE(f.rules->startErrorTitle(), QStringLiteral("Can't start session"));
    // Taken from the router: a second window would not show it again.
    QVERIFY(!f.router.pendingStartErrorMessage);
  }

  // A refused resume has its own title, with the same message and buttons; a
  // later refused start is titled as a start again.
  void aRefusedResumeIsTitledAsOne() {
    Fixture f;
    f.router.presentResumeError(KelvoRootViewModel::kAccessibilitySentence);
    QCOMPARE(f.rules->startErrorTitle(), QStringLiteral("Can't resume session"));
    QCOMPARE(f.rules->startErrorMessage(), KelvoRootViewModel::kAccessibilitySentence);
    // Closes the alert without choosing a button, the same answer the "escape" row of
    // startFailureAnswers uses.
    f.rules->answerStartError(-1);
    f.router.presentStartError(QStringLiteral("Add at least one app or website to block."));
    QCOMPARE(f.rules->startErrorTitle(), QStringLiteral("Can't start session"));
  }

  // Where the desktop has no page for it, or control is always there, no button opens nothing.
  void startFailureWithoutASettingsPage_data() {
    QTest::addColumn<bool>("wayland");
    QTest::addColumn<bool>("windowManagerControlsWindows");
    // An empty sentence means that the message is shown unchanged. Otherwise the explanation
    // follows the accessibility sentence after a blank line.
    QTest::addColumn<QString>("sentence");
    QTest::newRow("wayland") << true << false
                             << "Wayland doesn't let one app hide or switch another app's windows, and no setting "
                                "changes that. Focus sessions and the timer still work.";
    QTest::newRow("x11 with a window manager") << false << true << QString();
  }
  void startFailureWithoutASettingsPage() {
    QFETCH(bool, wayland);
    QFETCH(bool, windowManagerControlsWindows);
    QFETCH(QString, sentence);
    Fixture f;
    f.accessibilityPlace =
        SettingsPlaces::meaning(SettingsPlaces::Place::accessibility, {wayland, windowManagerControlsWindows});
    f.router.presentStartError(KelvoRootViewModel::kAccessibilitySentence);
    QCOMPARE(f.rules->startErrorButtons(), QStringList{"OK"});
    QCOMPARE(f.rules->startErrorMessage(), sentence.isEmpty()
                                               ? KelvoRootViewModel::kAccessibilitySentence
                                               : KelvoRootViewModel::kAccessibilitySentence + "\n\n" + sentence);
    // Index 0 is OK here but Open Settings when two buttons are shown. The answer has to be read
    // against the buttons on screen, or OK would open a page that does not exist.
    f.rules->answerStartError(0);
    QCOMPARE(f.openedSettings, 0);
  }

  // The button number is the position in startErrorButtons: 0 is Open Settings and 1 is Cancel,
  // while -1 closes the alert with no button. In the last row 0 is the lone OK, so nothing is
  // opened.
  void startFailureAnswers_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("opened");
    QTest::newRow("open settings") << KelvoRootViewModel::kAccessibilitySentence << 0 << 1;
    QTest::newRow("cancel") << KelvoRootViewModel::kAccessibilitySentence << 1 << 0;
    QTest::newRow("escape") << KelvoRootViewModel::kAccessibilitySentence << -1 << 0;
    QTest::newRow("ok") << QStringLiteral("Something else.") << 0 << 0;
  }
  void startFailureAnswers() {
    QFETCH(QString, message);
    QFETCH(int, button);
    QFETCH(int, opened);
    Fixture f;
    f.router.presentStartError(message);
    // The fixture starts on Home with nothing over it, so the alert alone turns the keyboard layer
    // off, and any answer turns it on again.
    QVERIFY(!f.rules->keyboardNavigationIsActive());
    f.rules->answerStartError(button);
    QVERIFY(!f.rules->hasStartError());
    QCOMPARE(f.openedSettings, opened);
    QVERIFY(f.rules->keyboardNavigationIsActive());
  }

  // A second failure does not queue behind the first. It takes its place under a new identifier,
  // and the buttons follow the new message, going from two to one.
  void aNewerFailureReplacesTheShownOne() {
    Fixture f;
    f.router.presentStartError(KelvoRootViewModel::kAccessibilitySentence);
    const QUuid first = f.rules->startErrorID();
    f.router.presentStartError(QStringLiteral("Other."));
    QVERIFY(f.rules->startErrorID() != first);
    QCOMPARE(f.rules->startErrorButtons(), QStringList{"OK"});
  }

  // Built by hand instead of with the fixture, because the failure has to reach the router before
  // the rules exist. The centre and the router are declared first so that they outlive the rules.
  // No navigation model or callbacks are set, so showing and answering a plain failure has to work
  // without them.
  void aFailureBeforeTheWindowWaitsForIt() {
    NotificationCenter center;
    SessionFeedbackRouter router(center);
    router.presentStartError(QStringLiteral("Earlier."));
    KelvoRootViewModel::Services services;
    services.notificationCenter = &center;
    services.feedbackRouter = &router;
    KelvoRootViewModel rules(services);
    QVERIFY(!rules.hasStartError());
    rules.presentPendingStartError();  // the view coming on screen
    QCOMPARE(rules.startErrorMessage(), QStringLiteral("Earlier."));
    rules.answerStartError(-1);
    // The first call took the message out of the router, so asking again after the answer must not
    // bring the same alert back.
    rules.presentPendingStartError();  // nothing pending any more
    QVERIFY(!rules.hasStartError());
  }

  void keyboardNavigationIsActiveOnlyOnAnUncoveredHome() {
    Fixture f;
    QSignalSpy changes(f.rules.get(), &KelvoRootViewModel::keyboardNavigationIsActiveChanged);
    QVERIFY(f.rules->keyboardNavigationIsActive());
    f.rules->select(Tab::settings);  // settings card over Home
    QVERIFY(!f.rules->keyboardNavigationIsActive());
    f.rules->closeSettingsOverlay();
    QVERIFY(f.rules->keyboardNavigationIsActive());
    f.rules->select(Tab::schedule);
    QVERIFY(!f.rules->keyboardNavigationIsActive());
    f.rules->select(Tab::focus);
    // Declared after the fixture, so it is destroyed before the navigation model that may have
    // become its parent.
    OnboardingViewController signIn;
    f.navigation.presentAuthentication(&signIn);
    QVERIFY(f.rules->isSignInShown());
    QVERIFY(!f.rules->keyboardNavigationIsActive());
    f.navigation.dismissAuthentication();
    QVERIFY(f.rules->keyboardNavigationIsActive());
    // One signal for each real change: settings opens (1) and closes (2), Schedule hides Home (3),
    // Home returns (4), sign-in appears (5) and goes (6). A repeated signal with an unchanged
    // value would break this count.
    QCOMPARE(changes.count(), 6);
  }

  // Each side is the window minus 32, held between 0 and the card's full size: 860 by 570 for
  // settings, 460 by 440 for sign-in. At 800 by 500 settings gets 768 by 468, while sign-in still
  // fits whole. Below a width of 492, which is 460 plus 32, sign-in narrows too: 480 gives 448. At
  // 20 by 10 the differences are -12 and -22, and both become 0.
  void cardSizes_data() {
    QTest::addColumn<QSizeF>("window");
    QTest::addColumn<QSizeF>("settings");
    QTest::addColumn<QSizeF>("signIn");
    QTest::newRow("large") << QSizeF(1400, 900) << QSizeF(860, 570) << QSizeF(460, 440);
    QTest::newRow("medium") << QSizeF(800, 500) << QSizeF(768, 468) << QSizeF(460, 440);
    QTest::newRow("narrower than 492") << QSizeF(480, 700) << QSizeF(448, 570) << QSizeF(448, 440);
    QTest::newRow("exactly the margins") << QSizeF(32, 32) << QSizeF(0, 0) << QSizeF(0, 0);
    QTest::newRow("smaller than the margins") << QSizeF(20, 10) << QSizeF(0, 0) << QSizeF(0, 0);
  }
  void cardSizes() {
    QFETCH(QSizeF, window);
    QFETCH(QSizeF, settings);
    QFETCH(QSizeF, signIn);
    QCOMPARE(KelvoRootViewModel::settingsCardSize(window), settings);
    QCOMPARE(KelvoRootViewModel::signInCardSize(window), signIn);
  }

  // The sidebar's stops from the keys: the product line is one only where it
  // opens the status menu; the arrows stop at the ends, Tab goes round, and
  // other keys (or chords) move nothing.
  void sidebarStopsFromTheKeys_data() {
    using R = KelvoRootViewModel;
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("statusMenu");
    // A result of -1 means the key moves nothing, which differs from returning the same stop: Up
    // on Home is answered with Home itself.
    QTest::addColumn<int>("to");
    const int none = int(Qt::NoModifier), shift = int(Qt::ShiftModifier);
    // This row and the next differ only in the menu flag. Without the menu, Down skips its line
    // and goes from Analytics to Share Feedback; with it, the line is the stop in between.
    QTest::newRow("Down from Analytics, no menu") << int(R::sidebarAnalytics) << int(Qt::Key_Down) << none << false << int(R::sidebarShareFeedback);
    QTest::newRow("Down from Analytics, menu") << int(R::sidebarAnalytics) << int(Qt::Key_Down) << none << true << int(R::sidebarStatusMenu);
    QTest::newRow("Up from the menu line") << int(R::sidebarStatusMenu) << int(Qt::Key_Up) << none << true << int(R::sidebarAnalytics);
    QTest::newRow("Up from Home stays") << int(R::sidebarHome) << int(Qt::Key_Up) << none << false << int(R::sidebarHome);
    QTest::newRow("Down from Settings stays") << int(R::sidebarSettings) << int(Qt::Key_Down) << none << true << int(R::sidebarSettings);
    QTest::newRow("Tab from Settings goes round") << int(R::sidebarSettings) << int(Qt::Key_Tab) << none << false << int(R::sidebarHome);
    // Qt reports Shift+Tab as Key_Backtab with the Shift modifier still set, so Shift has to be
    // accepted for this key although Ctrl with Tab is refused.
    QTest::newRow("Shift+Tab from Home goes round") << int(R::sidebarHome) << int(Qt::Key_Backtab) << shift << false << int(R::sidebarSettings);
    QTest::newRow("Ctrl+Tab moves nothing") << int(R::sidebarHome) << int(Qt::Key_Tab) << int(Qt::ControlModifier) << false << -1;
    QTest::newRow("Space moves nothing") << int(R::sidebarHome) << int(Qt::Key_Space) << none << false << -1;
    // Focus can still be on the menu line after the menu has gone. That line is then not among the
    // stops, so there is no next one to work out.
    QTest::newRow("the menu line is no stop without the menu") << int(R::sidebarStatusMenu) << int(Qt::Key_Down) << none << false << -1;
  }
  void sidebarStopsFromTheKeys() {
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, statusMenu);
    QFETCH(int, to);
    // The next stop depends on these four arguments alone, so no fixture is needed and the test
    // can call the static function directly.
    QCOMPARE(KelvoRootViewModel::sidebarStopAfter(from, key, modifiers, statusMenu), to);
  }
};

QTEST_MAIN(TestRootViewModel)
#include "tst_rootviewmodel.moc"
