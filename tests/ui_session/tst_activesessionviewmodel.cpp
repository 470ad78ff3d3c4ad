/*
 * Checks the model behind the running session's view by feeding it state and reading back the
 * text, counts, icons and focus it offers. Some cases push a hand-built Inputs value through
 * setInputs(); others call follow() on a real engine from Fixture, start a session and expect the
 * model to keep up without further input. Changes to the pop-overs go through the model's own
 * pop-over objects, whose open state also decides who gets the keys. Focus moves that happen a
 * turn later are awaited with QTRY_COMPARE, so those cases need the running event loop. The last
 * cases take the image provider alone and check how an app id becomes a key and back.
 */
#include "enforcement/SessionAppIconCache.h"
#include "platform/NotificationCenter.h"
#include "platform/fake/ManualClock.h"
#include "support/SessionFixture.h"
#include "ui/session/ActiveSessionViewModel.h"
#include "ui/session/AppIconProvider.h"
#include "web/PermissionsManager.h"

#include <QSignalSpy>
#include <QTest>

using State = FocusSessionManager::State;
using Target = ActiveSessionPresentation::FocusTarget;

class TestActiveSessionViewModel : public QObject {
  Q_OBJECT

  static ActiveSessionViewModel::Inputs inputs(State state) {
    ActiveSessionViewModel::Inputs in;
    in.state = state;
    // The three times agree with each other, 300 + 1200 = 1500. Cases that need something else
    // change their own copy of the result before passing it on.
    in.totalDurationSeconds = 1500;
    in.remainingTimeSeconds = 1200;
    in.elapsedTimeSeconds = 300;
    return in;
  }

 private slots:
  void pauseOrResumeFollowsTheStateAtTheClick_data() {
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("called");
    QTest::newRow("active pauses") << State::active << "pause";
    QTest::newRow("paused resumes") << State::paused << "resume";
    // The empty text means that neither action ran: a click that arrives after the session has
    // ended must not start or resume anything.
    QTest::newRow("just ended does nothing") << State::idle << "";
  }
  void pauseOrResumeFollowsTheStateAtTheClick() {
    QFETCH(State, state);
    QFETCH(QString, called);
    ActiveSessionViewModel model;
    QString log;
    // The slots are positional: pause, resume, stop. Each writes its own word, so a swapped pair
    // or a double call shows up in the log. The fourth slot is left empty, as nothing in this case
    // needs it.
    model.setActions({[&] { log += "pause"; }, [&] { log += "resume"; }, [&] { log += "stop"; }, {}});
    model.setInputs(inputs(state));
    model.pauseOrResume();
    QCOMPARE(log, called);
    log.clear();
    // Ending isn't filtered by state: the stop action is expected in all three rows, idle
    // included.
    model.endSession();
    QCOMPARE(log, QStringLiteral("stop"));
  }

  // Pause, Resume and End act on the engine the view follows, not on some other one.
  void theControlsDriveTheFollowedEngine() {
    // Declared before the model so that it is destroyed after it; the model is given this clock
    // and follows this engine.
    Fixture f;
    ActiveSessionViewModel model(f.clock);
    model.follow(*f.manager);
    QVERIFY(f.startQuick(1500));
    // The same call pauses first and resumes second. That works only if the model has picked up
    // the paused state from the engine in between, since nothing here calls setInputs().
    model.pauseOrResume();
    QCOMPARE(f.manager->currentState(), State::paused);
    model.pauseOrResume();
    QCOMPARE(f.manager->currentState(), State::active);
    model.endSession();
    QCOMPARE(f.manager->currentState(), State::idle);
  }

  void pausingHidesTheBlockedLineButKeepsWebsiteWarnings() {
    ActiveSessionViewModel model;
    // Every app counts as having an icon, so the empty icon source further down can only come from
    // the pause.
    model.setIconCheck([](const QString&) { return true; });
    const QString browser = PermissionsManager::supportedAutomationBrowsers().first().bundleID;
    auto in = inputs(State::active);
    in.automationRefusedBrowserBundleIDs = {browser};
    model.setInputs(in);
    model.setEnforcementNotice(FocusEnforcementNotice::blocked("org.gnome.Chess.desktop", "Chess"));
    model.setWebsiteProtectionStatus(WebsiteProtectionStatus::warning("Firefox", "Can't read the open tab."));
    QCOMPARE(model.blockedAppText(), QStringLiteral("Chess is blocked"));
    QCOMPARE(model.blockedAppIconSource(), AppIconProvider::source("org.gnome.Chess.desktop"));
    // 1200 seconds left, divided by 60, is 20:00; the clock shows the remaining time, not the 300
    // seconds elapsed.
    QCOMPARE(model.clockText(), QStringLiteral("20:00"));
    in.state = State::paused;
    // Only the state differs from the first call. The blocked notice isn't withdrawn, so hiding
    // its line is the model's own decision while paused, and the refused browser is still in the
    // inputs.
    model.setInputs(in);
    QVERIFY(model.blockedAppText().isEmpty());
    QVERIFY(model.blockedAppIconSource().isEmpty());
    QCOMPARE(model.pauseResumeTitle(), QStringLiteral("Resume"));
    QCOMPARE(model.websiteWarning(), QStringLiteral("Can't read the open tab."));
    QCOMPARE(model.refusedBrowsers().size(), 1);
  }

  void notificationsUpdateTheNotices() {
    NotificationCenter center;
    ActiveSessionViewModel model;
    model.setInputs(inputs(State::active));
    std::optional<FocusEnforcementNotice> enforcer = FocusEnforcementNotice::activationRefused();
    // The getter would already return a refusal at this point, yet registering it shows nothing.
    // The warning appears only once the notification below arrives.
    model.observe(center, [&] { return enforcer; });
    QVERIFY(model.accessibilityWarning().isEmpty());  // a snapshot, read when the view is built
    // This notification has no payload, so the model has to fetch the notice through the getter.
    // The website one below carries its status with it.
    center.post(Notifications::focusEnforcementStatusDidChange, {}, {});
    QVERIFY(!model.accessibilityWarning().isEmpty());

    const auto status = WebsiteProtectionStatus::unavailable("Firefox", "Blocking is off in Firefox.");
    center.post(Notifications::websiteBlockerProtectionDidChange, QVariant::fromValue(status), {});
    QCOMPARE(model.websiteWarning(), QStringLiteral("Blocking is off in Firefox."));
    // Anything but a status leaves the shown one.
    center.post(Notifications::websiteBlockerProtectionDidChange, QVariant(QStringLiteral("x")), {});
    // QVariant::value() returns a default-constructed status for an empty payload or one of
    // another type. Converting without checking the type first would therefore wipe the warning
    // that is on show.
    center.post(Notifications::websiteBlockerProtectionDidChange, {}, {});
    QCOMPARE(model.websiteWarning(), QStringLiteral("Blocking is off in Firefox."));
  }

  // One pop-over at a time: opening the other segment's closes the open one
  // (a screen reader's press on the segment as a click would), so one Escape closes what shows.
  void openingOnePopoverClosesTheOther() {
    ActiveSessionViewModel model;
    model.setInputs(inputs(State::active));
    model.appsPopover()->setOpen(true);
    model.websitesPopover()->setPresented(true);
    QVERIFY(!model.appsPopover()->isOpen());
    // True for either pop-over. The model uses this one answer to decide that the keys belong to a
    // pop-over, so it has to stay true while one replaces the other.
    QVERIFY(model.isScopePopoverPresented());
    model.appsPopover()->setOpen(true);
    QVERIFY(!model.websitesPopover()->isPresented());
    QVERIFY(model.isScopePopoverPresented());
    model.appsPopover()->setOpen(false);
    QVERIFY(!model.isScopePopoverPresented());
  }

  void keysMoveFocusOnlyWhileTheViewHasTheKeyboard() {
    ActiveSessionViewModel model;
    model.setInputs(inputs(State::active));
    QVERIFY(!model.handleKey(Qt::Key_Tab, Qt::NoModifier));  // the home screen doesn't own the keyboard
    // The target is exposed as an int, and -1 stands for no focus at all.
    QCOMPARE(model.focusTarget(), -1);

    model.setKeyboardNavigationIsActive(true);
    QCOMPARE(model.focusTarget(), -1);  // set one turn later
    // QTRY_COMPARE runs the event loop while it waits; a plain QCOMPARE here would still see -1.
    QTRY_COMPARE(model.focusTarget(), int(Target::activePauseResume));
    // Shift-Tab goes from Pause to the websites segment, and Tab at the end of this case goes the
    // other way, so the two are neighbours in the focus order. A true result means that the key
    // was used up.
    QVERIFY(model.handleKey(Qt::Key_Backtab, Qt::ShiftModifier));
    QCOMPARE(model.focusTarget(), int(Target::activeWebsiteScope));
    QVERIFY(!model.handleKey(Qt::Key_Escape, Qt::NoModifier));
    QCOMPARE(model.focusTarget(), int(Target::activeWebsiteScope));

    // A pop-over's own monitor takes the keys; closing it gives focus back to its segment.
    model.setScopePopoverPresented(true);
    QVERIFY(!model.handleKey(Qt::Key_Tab, Qt::NoModifier));
    model.setScopePopoverPresented(false);
    QCOMPARE(model.focusTarget(), int(Target::activeWebsiteScope));
    QVERIFY(model.handleKey(Qt::Key_Tab, Qt::NoModifier));
    QCOMPARE(model.focusTarget(), int(Target::activePauseResume));
  }

  void followsTheEngine() {
    Fixture f;
    // The model isn't handed the fixture's clock, so the countdown below can reach it only through
    // the engine.
    ActiveSessionViewModel model;
    model.follow(*f.manager);
    QVERIFY(f.startQuick(1500));
    QCOMPARE(model.clockText(), QStringLiteral("25:00"));
    QCOMPARE(model.appsCount(), 1);
    f.clock.advance(3);
    // 1500 - 3 = 1497 seconds, which is 24 * 60 + 57.
    QCOMPARE(model.clockText(), QStringLiteral("24:57"));

    model.pauseOrResume();
    QCOMPARE(f.manager->currentState(), State::paused);
    QVERIFY(model.isPaused());
    QCOMPARE(model.pauseResumeTitle(), QStringLiteral("Resume"));
    model.pauseOrResume();
    QCOMPARE(f.manager->currentState(), State::active);
    QCOMPARE(model.pauseResumeTitle(), QStringLiteral("Pause"));
  }

  // The websites pop-over changes the running session through the engine, and
  // shows what the engine lists afterwards.
  void websitesPopoverWorksThroughTheEngine() {
    Fixture f;
    ActiveSessionViewModel model(f.clock);
    model.follow(*f.manager);
    f.manager->saveBlockedDomains({"youtube.com"});
    QVERIFY(f.startQuick(1500));
    BlockedWebsitesPopoverModel& websites = *model.websitesPopover();
    QCOMPARE(websites.blockedDomains(), QStringList{"youtube.com"});
    QCOMPARE(model.websitesCount(), 1);

    websites.setPresented(true);
    QVERIFY(model.isScopePopoverPresented());
    // Blanks, capitals and a path all have to go: the text is listed as reddit.com. It comes
    // before youtube.com because the list is sorted, not kept in the order of adding.
    websites.setDraft(" Reddit.com/r/all ");
    websites.submitCurrentWebsite();
    QCOMPARE(websites.message(), QString());
    QCOMPARE(websites.blockedDomains(), (QStringList{"reddit.com", "youtube.com"}));
    QCOMPARE(model.websitesCount(), 2);

    websites.setDraft("www.youtube.com");
    websites.submitCurrentWebsite();
    QCOMPARE(websites.message(), QStringLiteral("youtube.com is already blocked."));

    websites.removeDomain("reddit.com");
    // A removal that succeeds also clears the line left by the refused addition above.
    QCOMPARE(websites.message(), QString());
    QCOMPARE(websites.blockedDomains(), QStringList{"youtube.com"});
    // The domain is no longer listed, so a second removal is refused and reported instead of
    // passing as a silent success.
    websites.removeDomain("reddit.com");
    QCOMPARE(websites.message(), QStringLiteral("Could not remove reddit.com from this session."));

    // The session ends while the pop-over is open: the next addition closes it.
    f.manager->stopSession();
    websites.setDraft("x.com");
    websites.submitCurrentWebsite();
    QVERIFY(!websites.isPresented());
    QVERIFY(!model.isScopePopoverPresented());
  }

  // With website blocking switched off nothing would block an added site: the
  // pop-over says so and lists nothing new.
  void websitesPopoverWithWebsiteBlockingOff() {
    Fixture f;
    // Written before the session starts, so the session runs with website blocking off from its
    // first moment.
    f.defaults.set(SessionConfiguration::kWebsiteBlockingEnabledKey, false);
    ActiveSessionViewModel model(f.clock);
    model.follow(*f.manager);
    QVERIFY(f.startQuick(1500));
    BlockedWebsitesPopoverModel& websites = *model.websitesPopover();
    websites.setPresented(true);
    websites.setDraft("reddit.com");
    websites.addAndClose();
    // addAndClose() closes only after an accepted addition. A refusal keeps the pop-over open with
    // its message, and the draft stays for another try.
    QVERIFY(websites.isPresented());
    QCOMPARE(websites.message(),
             QStringLiteral("Website blocking is turned off, so reddit.com can't be blocked in this session."));
    QCOMPARE(websites.draft(), QStringLiteral("reddit.com"));
    QCOMPARE(websites.blockedDomains(), QStringList{});
    QCOMPARE(f.manager->getBlockedDomains(), QStringList{});
  }

  void closingTheWebsitesPopoverGivesFocusBackToItsSegment() {
    ManualClock clock;
    ActiveSessionViewModel model(clock);
    model.setInputs(inputs(State::active));
    model.setKeyboardNavigationIsActive(true);
    model.websitesPopover()->setPresented(true);
    QVERIFY(model.isScopePopoverPresented());
    QVERIFY(!model.handleKey(Qt::Key_Tab, Qt::NoModifier));
    // Focus is cleared first, so finding it on the websites segment afterwards proves that closing
    // put it there and that it wasn't simply left over.
    model.setFocusTarget(std::nullopt);
    model.websitesPopover()->addAndClose();  // "Done"
    QVERIFY(!model.isScopePopoverPresented());
    QTRY_COMPARE(model.focusTarget(), int(Target::activeWebsiteScope));
    // A session that ends takes its open pop-over with it.
    model.websitesPopover()->setPresented(true);
    model.setInputs(inputs(State::idle));
    QVERIFY(!model.websitesPopover()->isPresented());
  }

  // An app without an icon is never asked of the image provider (it would only
  // fail and warn): its source is empty and the view draws the placeholder.
  void iconSourcesOnlyForAppsWithIcons() {
    ActiveSessionViewModel model;
    const QString browser = PermissionsManager::supportedAutomationBrowsers().first().bundleID;
    QStringList asked;
    model.setIconCheck([&](const QString& id) {
      asked << id;
      return id != "steam.desktop" && id != browser;
    });
    auto in = inputs(State::active);
    in.blockedAppBundleIDs = {"org.gnome.Chess.desktop", "steam.desktop", "org.gnome.Mines.desktop", "discord.desktop"};
    in.blockedDomains = {"a.com", "b.com", "c.com", "d.com"};
    // The websites count is an input of its own, apart from the list of domains, so the two have
    // to be kept in step by hand here and again when the list is cleared.
    in.websitesCount = 4;
    in.automationRefusedBrowserBundleIDs = {browser};
    model.setInputs(in);
    // An app without an icon keeps its place as an empty string. Dropping it would move Mines up
    // to second and leave the view one placeholder short.
    QCOMPARE(model.appIconSources(),
             (QStringList{AppIconProvider::source("org.gnome.Chess.desktop"), QString(),
                          AppIconProvider::source("org.gnome.Mines.desktop")}));
    QVERIFY(!asked.contains("discord.desktop"));  // only three are shown
    QCOMPARE(model.websiteIconDomains(), (QStringList{"a.com", "b.com", "c.com"}));
    // The count covers all four apps, although only the first three get an icon.
    QCOMPARE(model.appsCountText(), QStringLiteral("4"));
    QCOMPARE(model.appsAccessibleName(), QStringLiteral("Blocked apps, 4"));
    QCOMPARE(model.refusedBrowsers().first().toMap().value("iconSource").toString(), QString());

    model.setEnforcementNotice(FocusEnforcementNotice::blocked("steam.desktop", "Steam"));
    QCOMPARE(model.blockedAppText(), QStringLiteral("Steam is blocked"));
    QCOMPARE(model.blockedAppIconSource(), QString());
    model.setEnforcementNotice(FocusEnforcementNotice::blocked("org.gnome.Chess.desktop", "Chess"));
    QCOMPARE(model.blockedAppIconSource(), AppIconProvider::source("org.gnome.Chess.desktop"));

    in.blockedAppBundleIDs.clear();
    in.blockedDomains.clear();
    in.websitesCount = 0;
    model.setInputs(in);
    QVERIFY(model.appIconSources().isEmpty());
    QCOMPARE(model.websitesCountText(), QStringLiteral("None"));
    QCOMPARE(model.websitesAccessibleName(), QStringLiteral("Blocked websites, none"));
  }

  // By default the check is the session's icon cache, which the image provider serves from.
  void defaultIconCheckIsTheIconCache() {
    // The first function finds an app's file or returns nullopt, the second turns a file into an
    // icon. It is set on the class, not on an object, and nothing here puts it back; the cases
    // after this one give their provider a loader of their own.
    SessionAppIconCache::setPlatform({[](const QString& id) -> std::optional<QUrl> {
                                        if (id != "org.test.Painted.desktop") return std::nullopt;
                                        return QUrl::fromLocalFile("/usr/share/applications/" + id);
                                      },
                                      [](const QUrl&) {
                                        // The icon is painted in memory, so no desktop file has to
                                        // exist at the path returned above.
                                        QPixmap p(40, 40);
                                        p.fill(Qt::red);
                                        return QIcon(p);
                                      }});
    QCOMPARE(AppIconProvider::sourceIfAny("org.test.Painted.desktop"), AppIconProvider::source("org.test.Painted.desktop"));
    QCOMPARE(AppIconProvider::sourceIfAny("org.test.Missing.desktop"), QString());
    ActiveSessionViewModel model;
    auto in = inputs(State::active);
    // The missing app comes first, so the test also sees that its empty source holds the first
    // place.
    in.blockedAppBundleIDs = {"org.test.Missing.desktop", "org.test.Painted.desktop"};
    model.setInputs(in);
    QCOMPARE(model.appIconSources(), (QStringList{QString(), AppIconProvider::source("org.test.Painted.desktop")}));
  }

  void iconKeysAreOpaque_data() {
    QTest::addColumn<QString>("bundleID");
    QTest::newRow("desktop entry") << "org.gnome.Chess.desktop";
    // Slashes, dots, "?" and "#" have a meaning of their own in a URL. Left as they are in a key,
    // they could be read as a path, a query or a fragment and the id would arrive changed.
    QTest::newRow("path-like") << "../../etc/passwd";
    QTest::newRow("url-like") << "http://example.com/a?b#c";
    QTest::newRow("spaces and unicode") << QString::fromUtf8("Caf\u00e9 app.desktop");
  }
  void iconKeysAreOpaque() {
    QFETCH(QString, bundleID);
    const QString key = AppIconProvider::key(bundleID);
    // Apart from "%", only letters and digits may occur in a key, so even the dot in ".desktop"
    // has to be escaped. The next check decodes the key and expects the exact id back.
    for (const QChar c : key) QVERIFY2(c.isLetterOrNumber() || c == u'%', qPrintable(key));
    QCOMPARE(AppIconProvider::bundleID(key), std::optional(bundleID));

    QString asked;
    AppIconProvider provider([&](const QString& id) {
      asked = id;
      QPixmap p(40, 40);
      p.fill(Qt::red);
      return p;
    });
    QSize size;
    const QPixmap icon = provider.requestPixmap(key, &size, QSize(18, 18));
    QCOMPARE(asked, bundleID);
    // The reported size is that of the 18 x 18 pixmap handed out, not the 40 x 40 one the loader
    // painted.
    QCOMPARE(size, QSize(18, 18));
    QCOMPARE(icon.size(), QSize(18, 18));
  }

  void badIconKeysGiveNoIcon() {
    int asked = 0;
    AppIconProvider provider([&](const QString&) { ++asked; return QPixmap(); });
    // Starts at 1 x 1, so the 0 x 0 at the end shows that the provider wrote to it even when it
    // had no icon to give.
    QSize size(1, 1);
    QVERIFY(provider.requestPixmap(QString(), &size, {}).isNull());
    QVERIFY(provider.requestPixmap(QStringLiteral("%0A"), &size, {}).isNull());   // a control character
    QVERIFY(provider.requestPixmap(QStringLiteral("%FF%FE"), &size, {}).isNull());  // not UTF-8
    // All three keys are turned down before the loader is reached; an undecodable key must never
    // become a lookup.
    QCOMPARE(asked, 0);
    QCOMPARE(size, QSize(0, 0));
  }
};

QTEST_MAIN(TestActiveSessionViewModel)
#include "tst_activesessionviewmodel.moc"
