// The settings screen's rules, driven through its view-model with fake
// services: the sidebar and its arrow keys, closing, the Access refresh, the
// open-at-login states against a temporary autostart folder, the notification
// switch and rows, the browser rows, the Account card, and that showing a page
// writes nothing.
#include "SettingsFixture.h"
#include "support/TestSupport.h"
#include "platform/BrowserRefusalWording.h"
#include "platform/fake/FakeUserNotificationCenter.h"
#include "platform/linux/XdgAutostartLoginItem.h"
#include "ui/settings/SettingsViewModel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <deque>



// Runs under Qt Test, which calls each private slot as a test; a slot ending in _data fills a
// table first, and the slot of the same name then runs once per row and reads it with QFETCH.
// Tests of the view-model start from a new Fixture, so runs share no state. They arrange its fakes
// before f.make(), drive the model, then compare its properties with what the fakes logged in
// f.calls or counted. Answers to notification reads wait in a queue until f.answerAll() delivers
// them, so a test must drain the queue before it checks a status.
class SettingsViewModelTest : public QObject {
  Q_OBJECT

 private slots:
  // Routes travel as plain ints, which leaves -1 free to mean that there is no neighbour. The ends
  // of the list are general and support: a step back from the first or on from the last gives -1,
  // not the opposite end. Inside the list, a step back from access gives sound.
  void keyboardRouteHasNoWrap_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("expected");  // -1: none
    QTest::newRow("general back") << int(KelvoSettingsRoute::general) << false << -1;
    QTest::newRow("general on") << int(KelvoSettingsRoute::general) << true << int(KelvoSettingsRoute::shortcuts);
    QTest::newRow("access back") << int(KelvoSettingsRoute::access) << false << int(KelvoSettingsRoute::sound);
    QTest::newRow("support on") << int(KelvoSettingsRoute::support) << true << -1;
    QTest::newRow("support back") << int(KelvoSettingsRoute::support) << false << int(KelvoSettingsRoute::account);
  }
  void keyboardRouteHasNoWrap() {
    QFETCH(int, from);
    QFETCH(bool, forward);
    QFETCH(int, expected);
    const QList<Route> routes = KelvoSettingsRoute::allCases();
    const auto got = SettingsNavKeyboard::route(Route(from), forward ? SettingsNavKeyboard::Step::next
                                                                     : SettingsNavKeyboard::Step::previous, routes);
    // The result is optional and empty at an end of the list. Folding the empty case into -1 lets
    // one comparison cover both the neighbour and its absence.
    QCOMPARE(got ? int(*got) : -1, expected);
  }

  // The step is taken within the list passed in, not within the full set of routes. Access has a
  // next route in the full list, but it is not in this short one, so there is no position to step
  // from and the result is empty.
  void keyboardRouteOutsideTheListIsNone() {
    const QList<Route> some{KelvoSettingsRoute::general, KelvoSettingsRoute::sound};
    QVERIFY(!SettingsNavKeyboard::route(KelvoSettingsRoute::access, SettingsNavKeyboard::Step::next, some));
  }

  void sidebarTableIsInOrder() {
    QStringList labels, icons;
    for (const auto& item : SettingsViewModel::navItemTable()) {
      labels << item.label;
      icons << item.systemImage;
      // The label was appended just above, so size() - 1 is the index of the current row. Each
      // route's numeric value must equal its row: General is 0 and Support is 5. Reordering the
      // table or the enum alone breaks this.
      QCOMPARE(int(item.id), labels.size() - 1);
    }
    QCOMPARE(labels, (QStringList{"General", "Shortcuts", "Sound", "Access", "Account", "Support"}));
    QCOMPARE(icons, (QStringList{"gearshape", "command", "speaker.wave.2", "lock.shield", "person.circle", "envelope"}));
  }

  void clickingTheShownRowOnlyFocusesIt() {
    Fixture f;
    auto model = f.make();
    // The spy is created after the model, so a route change made during construction would not be
    // counted here.
    QSignalSpy routeWrites(&f.navigation, &KelvoAppNavigationModel::settingsRouteChanged);
    QCOMPARE(model->focusedNavRouteValue(), -1);
    model->selectNavItem(int(KelvoSettingsRoute::general));
    QCOMPARE(model->focusedNavRouteValue(), int(KelvoSettingsRoute::general));
    // Choosing the row whose page is already shown moves the focus from -1 to general but must not
    // emit a route change. The later choice of account does change the route and also leaves the
    // settings tab selected.
    QCOMPARE(routeWrites.count(), 0);
    model->selectNavItem(int(KelvoSettingsRoute::account));
    QCOMPARE(f.navigation.settingsRoute(), KelvoSettingsRoute::account);
    QCOMPARE(f.navigation.tab(), KelvoAppNavigationModel::settings);
  }

  // The shown page and the focused row are kept apart on purpose, since a step starts from the
  // focused row. With general shown and sound focused, Down gives access; starting from the shown
  // page would give shortcuts.
  void arrowsMoveFromTheFocusedRow_data() {
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("focused");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("expectedRoute");
    QTest::addColumn<int>("expectedFocus");
    const int general = KelvoSettingsRoute::general, sound = KelvoSettingsRoute::sound,
              access = KelvoSettingsRoute::access, support = KelvoSettingsRoute::support,
              account = KelvoSettingsRoute::account;
    QTest::newRow("down from a row that is not shown") << general << sound << int(Move::Down) << access << access;
    QTest::newRow("right is down") << general << sound << int(Move::Right) << access << access;
    QTest::newRow("left is up") << general << access << int(Move::Left) << sound << sound;
    // A key that leads nowhere must change nothing at all. The page stays on account and the focus
    // on support, so the page is not pulled along to the focused row either.
    QTest::newRow("down on support stays") << account << support << int(Move::Down) << account << support;
    QTest::newRow("up on general stays") << sound << general << int(Move::Up) << sound << general;
    QTest::newRow("another key does nothing") << sound << access << int(Move::Other) << sound << access;
  }
  void arrowsMoveFromTheFocusedRow() {
    QFETCH(int, shown);
    QFETCH(int, focused);
    QFETCH(int, direction);
    QFETCH(int, expectedRoute);
    QFETCH(int, expectedFocus);
    Fixture f;
    auto model = f.make();
    f.navigation.showSettings(Route(shown));
    // Selecting a row sets the focus but moves the page as well, so the next line puts the page
    // back. For shown general and focused sound, the state before the key press is page general
    // with focus still on sound.
    model->selectNavItem(focused);
    if (focused != shown) f.navigation.showSettings(Route(shown));  // the page moved on by other means
    // The focused row is passed in by the caller, together with the direction. Both the route and
    // the focus are checked afterwards because a successful step has to move them together.
    model->moveNavSelection(focused, Move(direction));
    QCOMPARE(int(f.navigation.settingsRoute()), expectedRoute);
    QCOMPARE(model->focusedNavRouteValue(), expectedFocus);
  }

  // Escape closes the screen when it is modal and can be closed; either one missing makes
  // handleEscape() return false. The close button depends on canClose alone, which is why the row
  // that is not modal expects no closing by Escape but one by close().
  void escapeAndClose_data() {
    QTest::addColumn<bool>("modal");
    QTest::addColumn<bool>("canClose");
    QTest::addColumn<bool>("escapeCloses");
    QTest::addColumn<QString>("label");
    // The dialog role says "dialog" after the name.
    QTest::newRow("modal with close") << true << true << true << "Settings";
    QTest::newRow("modal without close") << true << false << false << "Settings";
    QTest::newRow("not modal") << false << true << false << "Settings";
  }
  void escapeAndClose() {
    QFETCH(bool, modal);
    QFETCH(bool, canClose);
    QFETCH(bool, escapeCloses);
    QFETCH(QString, label);
    Fixture f;
    auto model = f.make(modal, canClose);
    QSignalSpy closes(model.get(), &SettingsViewModel::closeRequested);
    QCOMPARE(model->accessibilityLabel(), label);
    // The return value tells the caller whether Escape was used, and it has to agree with the
    // signal count on the next line: true with one emission, false with none.
    QCOMPARE(model->handleEscape(), escapeCloses);
    QCOMPARE(closes.count(), escapeCloses ? 1 : 0);
    // Escape again and the close button: the screen still closes only once.
    model->handleEscape();
    model->close();
    // In the modal row with closing allowed, the first Escape already emitted, and the second
    // Escape and close() add nothing, so the count stays 1. In the row that is not modal the count
    // goes from 0 to 1 through close(). Without canClose it stays 0.
    QCOMPARE(closes.count(), canClose ? 1 : 0);
  }

  // Entering Access starts a browser refresh and leaving it cancels that refresh, whichever way
  // the route changes. The log in f.calls therefore has to hold strictly paired entries in this
  // order.
  void accessPageRefreshesItsBrowsers() {
    Fixture f;
    f.navigation.showSettings(KelvoSettingsRoute::access);
    auto model = f.make();
    model->screenShown();
    // The route was already access when the model was made, yet there is one refresh in the log
    // after screenShown(). A second one from construction would fail here.
    QCOMPARE(f.calls, QStringList{"refresh"});
    model->selectNavItem(int(KelvoSettingsRoute::sound));
    model->moveNavSelection(int(KelvoSettingsRoute::sound), Move::Down);
    f.navigation.showSettings(KelvoSettingsRoute::general);  // another part of the program
    // Choosing sound leaves Access and logs the first cancel. Down from sound goes back to access
    // and logs the second refresh. The last cancel comes from a route change made directly on the
    // navigation model, so the view-model must listen to that model and not just to its own
    // methods.
    QCOMPARE(f.calls, (QStringList{"refresh", "cancel", "refresh", "cancel"}));
    f.calls.clear();
    model->applicationDidBecomeActive();  // not on Access: nothing to refresh
    QCOMPARE(f.calls, QStringList{});
    // Destroying the model logs a cancel even though Access is not the shown page, so work still
    // running cannot be left behind by the page that asked for it.
    model.reset();
    QCOMPARE(f.calls, QStringList{"cancel"});
  }

  void soundsRequestShowsTheSoundPage() {
    Fixture f;
    auto model = f.make();
    QSignalSpy routeWrites(&f.navigation, &KelvoAppNavigationModel::settingsRouteChanged);
    // No event loop runs between the post and the comparison, so the route has to change while the
    // post is being delivered.
    f.platform.center.post(Notifications::settingsSoundsPanelRequested);
    QCOMPARE(f.navigation.settingsRoute(), KelvoSettingsRoute::sound);
    f.platform.center.post(Notifications::settingsSoundsPanelRequested);
    // The second post finds the sound page already shown. The route is written again without
    // effect or not at all, and the signal count stays at 1.
    QCOMPARE(routeWrites.count(), 1);
  }

  void refreshTokenFollowsOutsideChanges() {
    Fixture f;
    auto model = f.make();
    for (const QString& name : {Notifications::focusHistoryDidChange, Notifications::hotkeyBindingsDidChange,
                                Notifications::hotkeyRegistrationStatusDidChange})
      f.platform.center.post(name);
    model->applicationDidBecomeActive();
    // Three posted names and one activation give 4, one step for each event. A name that the model
    // stops observing, or an event that is counted twice, changes the total.
    QCOMPARE(model->refreshToken(), 4);
  }

  // The open-at-login switch against a real autostart folder.
  void launchAtLoginStates_data() {
    QTest::addColumn<QByteArray>("entry");  // empty: none
    QTest::addColumn<bool>("request");
    QTest::addColumn<bool>("shownAfter");
    QTest::addColumn<bool>("entryAfter");
    // Both variants keep the file on disk while marking the entry as off. A file that exists and a
    // login item that is on are therefore separate facts, and the table has a column for each:
    // shownAfter for the switch and entryAfter for the file.
    const QByteArray hidden = kEnabledEntry + "Hidden=true\n";
    const QByteArray switchedOff = kEnabledEntry + "X-GNOME-Autostart-enabled=false\n";
    // Asking for the state that already holds is a success, both for on and for off. Turning on
    // over a hidden entry must also end with the switch on, so finding a file there is not enough
    // to skip the work.
    QTest::newRow("on from nothing") << QByteArray() << true << true << true;
    QTest::newRow("on when on") << kEnabledEntry << true << true << true;
    QTest::newRow("on over a hidden entry") << hidden << true << true << true;
    QTest::newRow("off when on") << kEnabledEntry << false << false << false;
    QTest::newRow("off from nothing") << QByteArray() << false << false << false;
    // An entry the desktop skips today is removed all the same.
    QTest::newRow("off over a hidden entry") << hidden << false << false << false;
    QTest::newRow("off over a switched-off entry") << switchedOff << false << false << false;
    // Removal must not depend on being able to read the entry. Bytes that do not form a desktop
    // entry still have to be gone after the switch is turned off.
    QTest::newRow("off over garbage") << QByteArray("\x01\x02 not an entry") << false << false << false;
  }
  void launchAtLoginStates() {
    QFETCH(QByteArray, entry);
    QFETCH(bool, request);
    QFETCH(bool, shownAfter);
    QFETCH(bool, entryAfter);
    Fixture f;
    // The entry is written before the model is made, so the model meets it as a state found on
    // disk. An empty byte array means that no file is written at all.
    if (!entry.isEmpty()) f.writeEntry(entry);
    auto model = f.make();
    model->updateLaunchAtLogin(request);
    QCOMPARE(model->launchAtLoginEnabled(), shownAfter);
    QCOMPARE(model->launchAtLoginErrorMessage(), QString());
    // The pending value holds a request that has not taken effect. After a successful change it
    // must be empty, as must the error text above.
    QVERIFY(!model->pendingLaunchAtLoginValue());
    QCOMPARE(f.loginItem.hasEntry(), entryAfter);
    // One request moves the token by one, including requests that change nothing, such as turning
    // off with no entry present.
    QCOMPARE(model->refreshToken(), 1);
  }

  void failedChangeWaitsForTheStatus() {
    Fixture f;
    // A file where the folder should be: the entry cannot be written.
    QFile blocker(f.home.path() + QStringLiteral("/autostart"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    // Opening for writing created an empty regular file under the name the folder needs. While it
    // exists, neither the folder nor an entry inside it can be created, so the change below has to
    // fail.
    blocker.close();
    auto model = f.make();
    model->updateLaunchAtLogin(true);
    QVERIFY(!model->launchAtLoginEnabled());
    // The switch shows the real status, which is off, while the requested value is remembered as
    // pending. The later activations compare the status with this value to decide whether the
    // error text can go.
    QCOMPARE(model->pendingLaunchAtLoginValue(), std::optional<bool>(true));
    QVERIFY(model->launchAtLoginErrorMessage().startsWith(QStringLiteral("Could not enable Open at Login.")));
    // The text must fit a Linux desktop, so it may not name a settings application that belongs to
    // another platform.
    QVERIFY(!model->launchAtLoginErrorMessage().contains(QStringLiteral("System Settings")));

    // The status does not match yet: the text stays.
    model->applicationDidBecomeActive();
    QVERIFY(!model->launchAtLoginErrorMessage().isEmpty());

    // The user fixed it elsewhere; coming back shows it and drops the text.
    QVERIFY(blocker.remove());
    f.writeEntry(kEnabledEntry);
    // The activation reads the status again. It is now on and equals the pending true, so the
    // switch, the text and the pending value all settle without another request from the user.
    model->applicationDidBecomeActive();
    QVERIFY(model->launchAtLoginEnabled());
    QVERIFY(model->launchAtLoginErrorMessage().isEmpty());
    QVERIFY(!model->pendingLaunchAtLoginValue());
  }

  void successAfterFailureClearsTheText() {
    Fixture f;
    QFile blocker(f.home.path() + QStringLiteral("/autostart"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto model = f.make();
    model->updateLaunchAtLogin(true);
    QVERIFY(!model->launchAtLoginErrorMessage().isEmpty());
    // The blocking file is still in place, so this succeeds because an entry that does not exist
    // counts as removed. The success must clear the earlier error at once, with no activation in
    // between.
    model->updateLaunchAtLogin(false);  // nothing to remove: a success
    QVERIFY(model->launchAtLoginErrorMessage().isEmpty());
  }

  // Turning the switch off contacts nobody. Turning it on depends on the permission: one prompt if
  // it was never asked, the desktop's settings if it was refused, and a fresh read if it was
  // already allowed. The two counters show which of these paths was taken.
  void notificationToggle_data() {
    QTest::addColumn<bool>("enable");
    QTest::addColumn<int>("initial");  // UNState
    QTest::addColumn<int>("prompts");
    QTest::addColumn<int>("settingsOpened");
    QTest::addColumn<int>("statusAfter");  // Kind
    QTest::newRow("off asks nothing") << false << int(UNState::notDetermined) << 0 << 0 << int(Kind::notDetermined);
    QTest::newRow("on, never asked: the prompt") << true << int(UNState::notDetermined) << 1 << 0 << int(Kind::authorized);
    QTest::newRow("on, refused: the settings") << true << int(UNState::denied) << 0 << 1 << int(Kind::denied);
    QTest::newRow("on, allowed: read again") << true << int(UNState::authorized) << 0 << 0 << int(Kind::authorized);
  }
  void notificationToggle() {
    QFETCH(bool, enable);
    QFETCH(int, initial);
    QFETCH(int, prompts);
    QFETCH(int, settingsOpened);
    QFETCH(int, statusAfter);
    Fixture f;
    f.setNotificationSettings(UNState(initial));
    auto model = f.make();
    model->screenShown();
    // Delivers the first status read, so the toggle below acts on a known permission and not on
    // whatever the model assumes before an answer has arrived.
    f.answerAll();
    model->handleSessionCompleteNotificationToggle(enable);
    // The answer to a permission request can itself lead to another status read, which joins the
    // queue. The queue is therefore drained twice before the final status is compared.
    f.answerAll();
    f.answerAll();
    // The stored value is the user's wish, not the permission. In the refused row it is true
    // although the status stays denied, so the wish is still there if the permission is granted
    // later.
    QCOMPARE(f.platform.defaults->object(NotificationManager::kSessionCompleteNotificationsEnabledKey), QVariant(enable));
    QCOMPARE(f.notificationCenter.authorizationRequests, prompts);
    QCOMPARE(f.notificationCenter.settingsOpened, settingsOpened);
    QCOMPARE(int(model->notificationAuthorizationStatus().kind), statusAfter);
    // A refused permission never turns the switch back off.
    QCOMPARE(model->sessionCompleteNotificationEnabled(), enable);
  }

  void newerStatusReadWins() {
    Fixture f;
    f.setNotificationSettings(UNState::denied);
    auto model = f.make();
    model->screenShown();  // read 1 (will answer denied)
    f.setNotificationSettings(UNState::authorized);
    model->applicationDidBecomeActive();  // read 2
    // Nothing has been answered yet, so both reads must still be waiting. The rest of the test
    // depends on having exactly two answers to deliver in the wrong order.
    QCOMPARE(f.pendingAnswers.size(), size_t(2));
    // The service answers the newer read first; the older answer arrives late.
    auto older = f.pendingAnswers.front();
    // Taking the older answer out of the queue leaves the newer one as the only answer that
    // answerAll() can deliver.
    f.pendingAnswers.pop_front();
    // The fake's settings are set just before each answer runs, so the newer read reports
    // authorized and the late one reports denied.
    f.notificationCenter.settings.authorizationStatus = UNState::authorized;
    f.answerAll();
    QCOMPARE(model->notificationAuthorizationStatus().kind, Kind::authorized);
    f.notificationCenter.settings.authorizationStatus = UNState::denied;
    older();
    // A model that took answers in order of arrival would now show denied. The answer to a read
    // that has since been overtaken has to be dropped.
    QCOMPARE(model->notificationAuthorizationStatus().kind, Kind::authorized);
  }

  // The subtitle, status and button are decided together from the permission, the alert and sound
  // settings, and whether the program runs from an installed bundle. An empty action means that
  // the row has no button.
  void notificationRow_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("bundle");
    QTest::addColumn<int>("alerts");
    QTest::addColumn<int>("sounds");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("action");
    const int on = int(UNSetting::enabled), off = int(UNSetting::disabled);
    QTest::newRow("all on") << int(UNState::authorized) << true << on << on << int(PermissionStatus::granted)
                            << "Used only for the session complete notification." << "";
    // Sounds and banners do not weigh the same. With sounds off the row stays granted and merely
    // gains a button; with banners off the status drops to needsReview and the subtitle says so.
    QTest::newRow("sounds off") << int(UNState::provisional) << true << on << off << int(PermissionStatus::granted)
                                << "Used only for the session complete notification." << "Open Settings";
    QTest::newRow("banners off") << int(UNState::authorized) << true << off << on << int(PermissionStatus::needsReview)
                                 << "Notification banners are off. Focus sessions and the timer still work."
                                 << "Open Settings";
    // The bundle check comes before the permission: every setting here is favourable, yet the row
    // reports notInstalled and offers no button.
    QTest::newRow("not installed") << int(UNState::authorized) << false << on << on
                                   << int(PermissionStatus::notInstalled)
                                   << "Notification access is available from the installed Kelvo app." << "";
    QTest::newRow("never asked") << int(UNState::notDetermined) << true << on << on << int(PermissionStatus::needsAccess)
                                 << "Optional. Allow it to show a notification when the timer ends."
                                 << "Allow Notifications";
    QTest::newRow("refused") << int(UNState::denied) << true << on << on << int(PermissionStatus::denied)
                             << "Notifications are off in your desktop. Focus sessions and the timer still work."
                             << "Open Settings";
    QTest::newRow("unreadable") << int(UNState::other) << true << on << on << int(PermissionStatus::needsReview)
                                << "Your desktop did not return notification status. Focus sessions still work."
                                << "Open Settings";
  }
  void notificationRow() {
    QFETCH(int, state);
    QFETCH(bool, bundle);
    QFETCH(int, alerts);
    QFETCH(int, sounds);
    QFETCH(int, status);
    QFETCH(QString, subtitle);
    QFETCH(QString, action);
    Fixture f;
    f.notificationCenter.runningFromBundle = bundle;
    f.setNotificationSettings(UNState(state), UNSetting(alerts), UNSetting(sounds));
    auto model = f.make();
    // The status read starts here and its answer waits in the queue. The row can be compared only
    // after the next line has delivered it.
    model->screenShown();
    f.answerAll();
    QCOMPARE(model->notificationPermissionStatusValue(), status);
    QCOMPARE(model->notificationAccessSubtitle(), subtitle);
    QCOMPARE(model->notificationSystemActionTitle(), action);
  }

  // Three paths that need different setups and checks, so they are separate blocks and not table
  // rows. Each block owns its Fixture, which starts the counters from zero and is destroyed before
  // the next block begins.
  void notificationActionPaths() {
    {
      Fixture f;  // never asked: the prompt, then the row follows the answer
      f.setNotificationSettings(UNState::notDetermined);
      // Makes the fake refuse the request. The row must then show the answer that came back,
      // denied, and not assume that asking leads to permission.
      f.notificationCenter.grantsOnRequest = false;
      auto model = f.make();
      model->screenShown();
      f.answerAll();
      model->handleNotificationSystemAction();
      f.answerAll();
      f.answerAll();
      QCOMPARE(f.notificationCenter.authorizationRequests, 1);
      QCOMPARE(model->notificationPermissionStatus(), PermissionStatus::denied);
    }
    {
      Fixture f;  // refused: the settings
      f.setNotificationSettings(UNState::denied);
      auto model = f.make();
      model->screenShown();
      f.answerAll();
      model->handleNotificationSystemAction();
      // No answer is drained before this check, so the settings have to be opened directly by the
      // action.
      QCOMPARE(f.notificationCenter.settingsOpened, 1);
      QCOMPARE(f.notificationCenter.authorizationRequests, 0);
    }
    {
      Fixture f;  // outside an installed program: nothing to do
      f.notificationCenter.runningFromBundle = false;
      auto model = f.make();
      model->screenShown();
      f.answerAll();
      model->handleNotificationSystemAction();
      f.answerAll();
      // Neither counter can be negative, so a sum of zero proves that both are zero.
      QCOMPARE(f.notificationCenter.settingsOpened + f.notificationCenter.authorizationRequests, 0);
    }
  }

  // No Linux desktop has a page that grants control of other windows: the row
  // says why in place of an "Allow" that would open nothing.
  void accessibilityRow_data() {
    QTest::addColumn<bool>("wayland");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("x11 without a window manager")
        << false
        << "This window manager doesn't let Kelvo hide and switch apps, and no setting changes that. Focus sessions "
           "and the timer still work.";
    QTest::newRow("wayland") << true
                             << "Wayland doesn't let one app hide or switch another app's windows, and no setting "
                                "changes that. Focus sessions and the timer still work.";
  }
  void accessibilityRow() {
    QFETCH(bool, wayland);
    QFETCH(QString, subtitle);
    Fixture f;
    f.desktop.wayland = wayland;
    auto model = f.make();
    QVERIFY(!model->accessibilityGranted());
    QCOMPARE(model->accessibilitySubtitle(), subtitle);
    QCOMPARE(model->accessibilityActionTitle(), QString());
    // There is no page to open, so even a direct call must leave the log empty, matching the
    // missing button title above.
    model->requestAccessibility();
    QCOMPARE(f.calls, QStringList{});
    // Trust is switched on for both rows, while control by the window manager is true for X11 and
    // stays false for Wayland. Both must still show the granted subtitle, so trust outweighs the
    // reasons given before.
    f.trusted = true;
    f.desktop.windowManagerControlsWindows = !wayland;
    QSignalSpy changed(model.get(), &SettingsViewModel::accessChanged);
    // Changing the fakes alone does not tell the model anything. The activation makes it read the
    // access state again and emit accessChanged, which the view needs to redraw the row.
    model->applicationDidBecomeActive();
    QVERIFY(changed.count() >= 1);
    QCOMPARE(model->accessibilitySubtitle(), QStringLiteral("Used to return you to an allowed app during a focus session."));
    QCOMPARE(model->accessibilityActionTitle(), QString());
  }

  // Until the snapshot has loaded the card is checking, and supported browsers are held back: two
  // in the snapshot give zero rows. After loading, noBrowser appears if both lists are empty, so
  // unsupported browsers alone give no card. The unsupported rows are shown in either case.
  void browserStatusCard_data() {
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<int>("supported");
    QTest::addColumn<int>("unsupported");
    QTest::addColumn<int>("card");
    QTest::addColumn<int>("rows");
    using Card = SettingsViewModel::BrowserStatusCard;
    QTest::newRow("checking, nothing known") << false << 0 << 0 << int(Card::checking) << 0;
    QTest::newRow("checking beside unsupported") << false << 0 << 1 << int(Card::checking) << 0;
    QTest::newRow("checking hides supported rows") << false << 2 << 0 << int(Card::checking) << 0;
    QTest::newRow("nothing installed") << true << 0 << 0 << int(Card::noBrowser) << 0;
    QTest::newRow("only unsupported") << true << 0 << 2 << int(Card::none) << 0;
    QTest::newRow("three supported") << true << 3 << 0 << int(Card::none) << 3;
  }
  void browserStatusCard() {
    QFETCH(bool, loaded);
    QFETCH(int, supported);
    QFETCH(int, unsupported);
    QFETCH(int, card);
    QFETCH(int, rows);
    Fixture f;
    // The loop below takes the first browsers from this list by index, so a table row may ask for
    // at most three supported ones. More would need more entries here.
    const QList<AutomationBrowser> table{browser("com.google.Chrome", "Google Chrome"),
                                         browser("com.brave.Browser", "Brave"),
                                         browser("com.vivaldi.Vivaldi", "Vivaldi")};
    for (int i = 0; i < supported; ++i) f.snapshot.supportedBrowsers.append({table.at(i), {}});
    for (int i = 0; i < unsupported; ++i)
      f.snapshot.unsupportedBrowsers.append({QStringLiteral("Firefox %1").arg(i), QStringLiteral("org.mozilla.%1").arg(i), {}});
    f.snapshot.hasLoaded = loaded;
    auto model = f.make();
    QCOMPARE(model->browserStatusCardValue(), card);
    const QVariantList shown = model->browserRows();
    QCOMPARE(shown.size(), rows);
    QCOMPARE(model->unsupportedBrowserRows().size(), unsupported);
    // Every row but the last has a divider.
    for (int i = 0; i < shown.size(); ++i)
      QCOMPARE(shown.at(i).toMap().value("showsDivider").toBool(), i < shown.size() - 1);
    // The unsupported browsers form a list of their own, so their dividers are counted separately.
    // With two of them the first has a divider and the second has none.
    const QVariantList others = model->unsupportedBrowserRows();
    for (int i = 0; i < others.size(); ++i) {
      QCOMPARE(others.at(i).toMap().value("showsDivider").toBool(), i < others.size() - 1);
      QCOMPARE(others.at(i).toMap().value("subtitle").toString(),
               QStringLiteral("Website blocking is not supported in this browser yet."));
    }
  }

  // Each state's button and what it does; a browser the running session
  // blocks (its extension off) offers the pause instead, the one way to reach
  // the browser that opens nothing else, and says so; once paused the row's
  // steps end with the resume.
  void browserRowActions_data() {
    // The state is the browser's own permission state and block is what the running session does
    // with it. The call column is the exact log expected after pressing the button, with an empty
    // string meaning that the press does nothing.
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("block");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("reason");  // why the session refuses the browser; -1: not said (its extension is off)
    const int none = int(SessionBrowserBlock::none), blocked = int(SessionBrowserBlock::blocked),
              paused = int(SessionBrowserBlock::pausedToFix);
    QTest::newRow("allow") << int(BrowserAccessRowState::allow) << none << "Allow" << true
                           << "automation:com.google.Chrome" << -1;
    QTest::newRow("retry") << int(BrowserAccessRowState::retry) << none << "Try again" << true
                           << "automation:com.google.Chrome" << -1;
    QTest::newRow("unavailable") << int(BrowserAccessRowState::unavailable) << none << "Try again" << true
                                 << "automation:com.google.Chrome" << -1;
    QTest::newRow("working") << int(BrowserAccessRowState::working) << none << "Allowing\u2026" << false << "" << -1;
    QTest::newRow("allowed") << int(BrowserAccessRowState::allowed) << none << "" << true << "" << -1;
    QTest::newRow("instructions") << int(BrowserAccessRowState::instructions) << none
                                  << "Copy extensions page address" << true << "extensionsPage:com.google.Chrome" << -1;
    QTest::newRow("retry, blocked by the session") << int(BrowserAccessRowState::retry) << blocked << "Pause session"
                                                   << true << "pauseSession" << -1;
    QTest::newRow("instructions, blocked by the session")
        << int(BrowserAccessRowState::instructions) << blocked << "Pause session" << true << "pauseSession" << -1;
    // On its own, the working state disables its button. A block by the session takes precedence
    // over that, so the button changes to the pause and can be pressed.
    QTest::newRow("working, blocked by the session")
        << int(BrowserAccessRowState::working) << blocked << "Pause session" << true << "pauseSession" << -1;
    QTest::newRow("retry, paused to fix it") << int(BrowserAccessRowState::retry) << paused << "Try again" << true
                                             << "automation:com.google.Chrome" << -1;
    // The browser is allowed and no reason is given, so the block alone must not bring up a pause
    // button.
    QTest::newRow("let back in, still listed") << int(BrowserAccessRowState::allowed) << blocked << "" << true << "" << -1;
    // Paused over a browser whose extension is still connected: each fix is on its extensions page.
    for (const auto& [name, why] : {std::pair{"reads failing", BrowserRefusal::readsFailing},
                                    std::pair{"private window", BrowserRefusal::privateWindow},
                                    std::pair{"another profile", BrowserRefusal::otherProfile},
                                    std::pair{"private window or another profile", BrowserRefusal::privateOrOtherProfile}}) {
      // Each of the four reasons gives two rows, one paused and one blocked. Although the browser
      // itself is allowed, the paused row offers the extensions page and the blocked row below
      // offers the pause, so the reason overrides the usual empty button.
      QTest::newRow(qPrintable(QStringLiteral("allowed, paused to fix it, ") + QLatin1String(name)))
          << int(BrowserAccessRowState::allowed) << paused << "Copy extensions page address" << true
          << "extensionsPage:com.google.Chrome" << int(why);
      QTest::newRow(qPrintable(QStringLiteral("allowed, blocked by the session, ") + QLatin1String(name)))
          << int(BrowserAccessRowState::allowed) << blocked << "Pause session" << true << "pauseSession" << int(why);
    }
    // With the extension off as the reason, an allowed browser is treated as if no reason were
    // given: no button and no call.
    QTest::newRow("allowed, paused to fix it, extension off")
        << int(BrowserAccessRowState::allowed) << paused << "" << true << "" << int(BrowserRefusal::extensionOff);
  }
  void browserRowActions() {
    QFETCH(int, state);
    QFETCH(int, block);
    QFETCH(QString, button);
    QFETCH(bool, enabled);
    QFETCH(QString, call);
    QFETCH(int, reason);
    Fixture f;
    f.snapshot.supportedBrowsers.append({browser("com.google.Chrome", "Google Chrome"), {}});
    f.snapshot.hasLoaded = true;
    f.rowStates.insert("com.google.Chrome", BrowserAccessRowState(state));
    f.sessionBlocks.insert("com.google.Chrome", SessionBrowserBlock(block));
    // A reason of -1 stays out of the map, so the model meets a browser for which the session has
    // given no reason.
    if (reason >= 0) f.sessionReasons.insert("com.google.Chrome", BrowserRefusal(reason));
    auto model = f.make();
    // value(0) returns an empty variant if there is no row, so a missing row fails the comparisons
    // below and does not stop the program on an index out of range.
    const QVariantMap row = model->browserRows().value(0).toMap();
    QCOMPARE(row.value("buttonTitle").toString(), button);
    QCOMPARE(row.value("buttonEnabled").toBool(), enabled);
    // Only a browser the session lets be shows the Allowed capsule.
    const bool refusedConnected = reason > int(BrowserRefusal::extensionOff) && block != int(SessionBrowserBlock::none);
    QCOMPARE(row.value("showsAllowedBadge").toBool(), state == int(BrowserAccessRowState::allowed) && !refusedConnected);
    // One way to the extensions page, the button, not a second link beside it.
    if (refusedConnected) QVERIFY(!row.value("showsExtensionsPageLink").toBool());
    // The expected steps come from the same function the program uses. This test therefore checks
    // which message is chosen and how it is put together, not the wording of the steps.
    const QString steps = BrowserAccessRequest::rowMessage(BrowserAccessRowState(state), QStringLiteral("Google Chrome"));
    QString message = steps;
    // The connected refusals are tested first because they also apply to an allowed browser, which
    // the later branches exclude. Failing reads are separated before unseenWindowOf() is
    // dereferenced, since that result is used only for the window and profile reasons. If no
    // branch matches, the plain steps remain the expected message.
    if (refusedConnected && block == int(SessionBrowserBlock::blocked))
      message = BrowserAccessRequest::blockedInSessionMessage(QStringLiteral("Google Chrome"), BrowserRefusal(reason));
    else if (refusedConnected)
      message = BrowserAccessRequest::pausedToFixMessage(
          BrowserRefusal(reason) == BrowserRefusal::readsFailing
              ? BrowserRefusalWording::readsFailingMessage(QStringLiteral("Google Chrome"))
              : BrowserRefusalWording::unseenWindowMessage(QStringLiteral("Google Chrome"),
                                                           *BrowserRefusalWording::unseenWindowOf(BrowserRefusal(reason))));
    else if (state != int(BrowserAccessRowState::allowed) && block == int(SessionBrowserBlock::blocked))
      message = QStringLiteral("Google Chrome is blocked in this focus session because the Kelvo extension is off. "
                               "Pause the session to turn it back on, then resume.");
    else if (state != int(BrowserAccessRowState::allowed) && block == int(SessionBrowserBlock::pausedToFix))
      message = steps + QStringLiteral(" Then resume the session.");
    QCOMPARE(row.value("message").toString(), message);
    // The name alone would give the letters Go, as the two-word cases in monograms_data show. Ch
    // has to come from the lookup by bundle ID.
    QCOMPARE(row.value("monogram").toString(), QStringLiteral("Ch"));
    // The action is the state the row was built with, even if the manager moved on.
    f.rowStates.insert("com.google.Chrome", BrowserAccessRowState::allowed);
    // In the retry row, for example, the manager now says allowed, for which a press does nothing.
    // The press must still ask for automation, because that is what the button on screen offered.
    model->handleBrowserAccessAction(QStringLiteral("com.google.Chrome"));
    // Joining an empty log gives an empty string, which matches the rows without a call. A second,
    // unwanted call would appear after a comma and fail the comparison.
    QCOMPARE(f.calls.join(','), call);
  }

  // The browser cannot be sent to its extensions page: the press leaves the
  // address on the clipboard and the row says so, until the browser is allowed.
  void theExtensionsPageAddressIsCopiedAndSaid() {
    Fixture f;
    f.snapshot.supportedBrowsers.append({browser("com.brave.Browser", "Brave"), {}});
    f.snapshot.hasLoaded = true;
    f.rowStates.insert("com.brave.Browser", BrowserAccessRowState::retry);
    f.guidance.insert("com.brave.Browser", BrowserExtensionGuidance{false, "/usr/share/kelvo/browser-extension"});
    auto model = f.make();
    QVariantMap row = model->browserRows().value(0).toMap();
    QVERIFY(row.value("showsExtensionsPageLink").toBool());
    QCOMPARE(row.value("extensionsPageNote").toString(), QString());
    model->openExtensionsPage(QStringLiteral("com.brave.Browser"));
    QCOMPARE(f.calls, QStringList{"extensionsPage:com.brave.Browser"});
    // A row is a copy built when browserRows() is called. It has to be fetched again after the
    // press, since the earlier map cannot change.
    row = model->browserRows().value(0).toMap();
    QCOMPARE(row.value("extensionsPageNote").toString(),
             QStringLiteral("Copied chrome://extensions/. Paste it into Brave's address bar and press Enter."));
    f.rowStates.insert("com.brave.Browser", BrowserAccessRowState::allowed);
    // The model learns of a new state through this call. Without it, the step through allowed
    // would go unnoticed and the note would have no reason to disappear.
    model->browserPermissionsDidChange();
    f.rowStates.insert("com.brave.Browser", BrowserAccessRowState::retry);
    model->browserPermissionsDidChange();
    // The check is made after the state has returned to retry. This shows that the note was
    // forgotten when the browser was allowed, and not merely hidden while it was.
    QCOMPARE(model->browserRows().value(0).toMap().value("extensionsPageNote").toString(), QString());
  }

  void accountCard_data() {
    QTest::addColumn<bool>("authenticated");
    // A blank address and no address are separate inputs, which a plain empty string could not
    // tell apart. Both give a signed-in account without a status line.
    QTest::addColumn<QString>("email");  // "-" for none
    QTest::addColumn<int>("setup");
    QTest::addColumn<int>("readFailure");  // 0: none
    QTest::addColumn<QString>("line");     // "-" for no line
    QTest::addColumn<bool>("failureCard");
    const int none = int(KelvoAccountSetupStatus::none), connecting = int(KelvoAccountSetupStatus::connecting),
              needsInternet = int(KelvoAccountSetupStatus::needsInternet);
    QTest::newRow("trimmed address") << true << " \n ada@example.com\t" << none << 0 << "Signed in as ada@example.com"
                                     << false;
    QTest::newRow("first-run account") << true << "-" << none << 0 << "-" << false;
    QTest::newRow("blank address") << true << "   " << none << 0 << "-" << false;
    QTest::newRow("signed out") << false << "-" << none << 0 << "Not signed in." << false;
    QTest::newRow("connecting") << false << "-" << connecting << 0 << "Connecting\u2026" << false;
    QTest::newRow("offline") << false << "-" << needsInternet << 0
                             << "Kelvo needs an internet connection once to finish setting up your account." << false;
    // A read failure shows its card beside the usual line, whether that says signed out or
    // connecting. Once the user is signed in the card stays away, even though the failure is still
    // recorded.
    QTest::newRow("read failure") << false << "-" << none << -26275 << "Not signed in." << true;
    QTest::newRow("read failure while setting up") << false << "-" << connecting << -25300 << "Connecting\u2026" << true;
    QTest::newRow("read failure but signed in") << true << "a@b.co" << none << -26275 << "Signed in as a@b.co" << false;
  }
  void accountCard() {
    QFETCH(bool, authenticated);
    QFETCH(QString, email);
    QFETCH(int, setup);
    QFETCH(int, readFailure);
    QFETCH(QString, line);
    QFETCH(bool, failureCard);
    Fixture f;
    f.account.isAuthenticated = authenticated;
    if (email != "-") f.account.email = email;
    f.account.setupStatus = KelvoAccountSetupStatus(setup);
    // Zero leaves the failure field untouched, so those rows describe an account that never had a
    // failed read.
    if (readFailure) f.account.storedSignInReadFailureStatus = readFailure;
    auto model = f.make();
    // Whether there is a line is checked separately from its text. For rows marked with a dash the
    // text is not compared, so a caller has to ask hasAccountStatusLine() first.
    QCOMPARE(model->hasAccountStatusLine(), line != "-");
    if (line != "-") QCOMPARE(model->accountStatusLine(), line);
    QCOMPARE(model->showsReadFailureCard(), failureCard);
    if (failureCard)
      QCOMPARE(model->readFailureMessage(),
               QStringLiteral("Kelvo couldn't read your saved sign-in on this computer (error %1). Sign in again to "
                              "continue.")
                   .arg(readFailure));
  }

  void signInPostsOneRequestWithoutObject() {
    Fixture f;
    auto model = f.make();
    QList<QVariant> objects;
    auto token = f.platform.center.addObserver(Notifications::kelvoAuthenticationRequested,
                                               [&](const Notification& n) { objects << n.object; });
    model->requestSignIn();
    QCOMPARE(objects.size(), 1);
    // The observer stores the object of each post, so the list size counts the requests. An
    // invalid QVariant shows that nothing was attached to the one that was sent.
    QVERIFY(!objects.first().isValid());
  }

  void soundPage() {
    Fixture f;
    // The second field is the title that appears in the failure text below, and the first is the
    // identifier of the sound, the same one used to switch it off.
    f.soundFailure = SettingsSoundFailure{"calm-river-potholes", "Calm River", "No connection."};
    auto model = f.make();
    QVERIFY(model->soundEnabled());
    const QVariantList rows = model->backgroundSounds();
    QCOMPARE(rows.size(), 14);
    int dividers = 0;
    // Each true adds 1, so fourteen rows have to give thirteen dividers, leaving one row without.
    for (const QVariant& v : rows) dividers += v.toMap().value("showsDivider").toBool();
    QCOMPARE(dividers, 13);
    QCOMPARE(rows.last().toMap().value("title").toString(), QStringLiteral("Wide Lakeside Wind"));
    QCOMPARE(rows.first().toMap().value("subtitle").toString(), QStringLiteral("Selected in the tray menu."));
    QCOMPARE(rows.at(1).toMap().value("subtitle").toString(), QString());
    QCOMPARE(rows.at(8).toMap().value("isOn").toBool(), true);
    QCOMPARE(model->soundLoadFailureTitle(), QStringLiteral("Could not load Calm River"));
    model->setBackgroundSoundEnabled("calm-river-potholes", false);
    model->setSoundEnabledByUser(false);
    model->retryFailedSound();
    // Each setter reaches the service once and in the order of the calls. The booleans are logged
    // as numbers, so both requests to switch off end in 0.
    QCOMPARE(f.calls, (QStringList{"setSound:calm-river-potholes:0", "soundEffects:0", "retrySound"}));
  }

  void generalPage() {
    Fixture f;
    auto model = f.make();
    // Automatic updates are not offered here, so the manual check is a button that opens the
    // website, and its subtitle carries the current version.
    QVERIFY(!model->showsAutomaticUpdates());
    QCOMPARE(model->updateCheckButtonTitle(), QStringLiteral("Open Website"));
    QCOMPARE(model->updateCheckSubtitle(), QStringLiteral("Kelvo 1.4.0"));
    QVERIFY(model->analyticsSubtitle().contains(QStringLiteral("Kelvo and system versions")));
    model->setAnalyticsEnabledByUser(true);
    model->checkForUpdates();
    // Puts the program on a settings page first, so the tour has to move away from it. The tour
    // entry in the log carries the tab and must already hold the focus tab; starting the tour
    // before changing the tab would log settings.
    f.navigation.showSettings(KelvoSettingsRoute::general);
    model->showTourAgain();
    // Home is shown before the tour starts.
    QCOMPARE(f.calls, (QStringList{"analytics:1", "checkForUpdates",
                                   "tour:" + QString::number(int(KelvoAppNavigationModel::focus))}));
  }

  void showingPagesWritesNothing() {
    Fixture f;
    // Both switches are stored as true, so a page that wrote a default of false while being shown
    // would be caught by the checks at the end.
    f.platform.defaults->set(SettingsViewModel::kAnalyticsEnabledKey, true);
    f.platform.defaults->set(NotificationManager::kSessionCompleteNotificationsEnabledKey, true);
    // The entry is on disk but counts as off. If showing the switch as off were treated as a
    // request to turn it off, the file would be removed, which the final read would notice.
    f.writeEntry(kEnabledEntry + "Hidden=true\n");
    QFile entry(f.loginItem.entryPath());
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QByteArray before = entry.readAll();
    entry.close();
    // The keys and the file contents are recorded after the setup but before the model exists, so
    // writes made during construction are caught as well.
    const QStringList keys = f.platform.defaults->keys();
    auto model = f.make();
    model->screenShown();
    for (Route route : KelvoSettingsRoute::allCases()) model->selectNavItem(int(route));
    model->generalPageShown();
    model->applicationDidBecomeActive();
    // Delivers the waiting notification answers, so a write triggered by an answer would also be
    // seen.
    f.answerAll();
    QVERIFY(model->analyticsEnabled());
    QVERIFY(model->sessionCompleteNotificationEnabled());
    QVERIFY(!model->launchAtLoginEnabled());
    // The filter picks out calls that change a setting. Passing through Access may log refresh and
    // cancel entries, and those are allowed. The comparison of the stored keys below covers names,
    // while the checks above cover the values of the two switches.
    QCOMPARE(f.calls.filter(QRegularExpression("^(analytics|soundEffects|autoUpdates|setSound)")), QStringList{});
    QCOMPARE(f.platform.defaults->keys(), keys);
    // Opening the file again reads what is on disk now, from the start, and fails if the entry has
    // been removed.
    QVERIFY(entry.open(QIODevice::ReadOnly));
    QCOMPARE(entry.readAll(), before);
  }

  // The capsule is left out when a button already says what is needed, as with needsAccess and
  // needsReview. A refusal is shown even above a button, and granted stays empty. The word is
  // defined in every case, including those where it is not shown.
  void permissionCapsule_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("hasAction");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("word");
    QTest::newRow("granted, no button: empty column") << int(PermissionStatus::granted) << false << false << "Ready";
    QTest::newRow("needs access with a button: button only") << int(PermissionStatus::needsAccess) << true << false
                                                             << "Allow";
    QTest::newRow("needs access alone") << int(PermissionStatus::needsAccess) << false << true << "Allow";
    QTest::newRow("refused above its button") << int(PermissionStatus::denied) << true << true << "Blocked";
    QTest::newRow("unavailable") << int(PermissionStatus::notInstalled) << false << true << "Unavailable";
    QTest::newRow("review alone") << int(PermissionStatus::needsReview) << false << true << "Review";
    QTest::newRow("review with a button") << int(PermissionStatus::needsReview) << true << false << "Review";
  }
  void permissionCapsule() {
    QFETCH(int, status);
    QFETCH(bool, hasAction);
    QFETCH(bool, shown);
    QFETCH(QString, word);
    QCOMPARE(PermissionStatus::showsCapsule(PermissionStatus::Status(status), hasAction), shown);
    QCOMPARE(PermissionStatus::word(PermissionStatus::Status(status)), word);
  }

  // An exact match of the bundle ID wins. Otherwise the monogram takes the first two letters or
  // digits of the name, the first in upper case and the second in lower case, and a name without
  // any gives a question mark.
  void monograms_data() {
    QTest::addColumn<QString>("bundleID");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("table over name") << "com.apple.Safari" << "Safari" << "Sf";
    QTest::newRow("table keeps case") << "com.operasoftware.OperaGX" << "Opera GX" << "GX";
    // One letter in a different case misses the table entry used in the first row, so the name
    // decides and the result is Sa, not Sf.
    QTest::newRow("lookup is exact") << "com.apple.safari" << "Safari" << "Sa";
    // The letters are simply the first two of the name, not the initials of its words: Firefox
    // Developer Edition gives Fi.
    QTest::newRow("two words") << "x" << "Firefox Developer Edition" << "Fi";
    QTest::newRow("space dropped") << "x" << "Tor Browser" << "To";
    QTest::newRow("lower case") << "x" << "zen" << "Ze";
    QTest::newRow("digit first") << "x" << "1Password" << "1p";
    QTest::newRow("one letter") << "x" << "X" << "X";
    QTest::newRow("punctuation only") << "x" << "-- !" << "?";
    QTest::newRow("empty") << "x" << "" << "?";
    // The hyphen is skipped before the letters are counted, so the second one is the B of Browser,
    // put in lower case.
    QTest::newRow("hyphen dropped") << "x" << "\u00d6-Browser" << "\u00d6b";
    // The letter and its combining accent count as one character, so the c still follows. Counting
    // single code units would stop after the accent and lose it.
    QTest::newRow("combining accent kept") << "x" << "e\u0301cole" << "E\u0301c";
  }
  void monograms() {
    QFETCH(QString, bundleID);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(BrowserGlyph::monogram(bundleID, name), expected);
  }
};

// Provides a main() with a QCoreApplication, so the tests need no display. The moc include that
// follows is required because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(SettingsViewModelTest)
#include "tst_settingsviewmodel.moc"
