// Changing a running session's blocked apps and websites, and blocking a
// browser that refuses Automation for the rest of the session.
#include "platform/Workspace.h"
#include "web/WebsiteIconStore.h"
#include "support/SessionFixture.h"

#include <QTest>

namespace {
using State = Manager::State;
using AddKind = Manager::SessionWebsiteAddResult::Kind;
using Disposition = FocusAppAccessPolicy::Disposition;

// Carries the desktop-entry suffix. The blocker's own table names the same browser without it, and
// some tests below depend on that difference.
const QString kBrowser = QStringLiteral("org.chromium.Chromium.desktop");

// The identifier tells the session which browser to block; the name and the message are for
// display.
SessionWebsiteProtection refusedBy(const QString& bundleID, const QString& name = "Chromium") {
  return {SessionWebsiteProtection::Kind::unavailable, name, name + " does not allow Kelvo to control it.", bundleID};
}

// A running session that blocks Discord and youtube.com.
void startWithWebsite(Fixture& f) {
  // Saved before the start so that the session begins with the website. Clearing the log
  // afterwards lets the tests count from zero without the entries of the start.
  f.manager->saveBlockedDomains({"youtube.com"});
  QVERIFY(f.startQuick(1500));
  f.log.clear();
}

// The notification carries no status of its own, so the fake blocker has to hold the new one
// before the post. Running the pending work then lets deferred handling finish before the caller
// checks anything.
void report(Fixture& f, const SessionWebsiteProtection& status) {
  f.web->status = status;
  f.center.post(Notifications::websiteBlockerProtectionDidChange);
  f.clock.runPending();
}
}  // namespace

// Each test builds its own fixture, so nothing carries over between them. Most checks count
// entries in the fixture's log, where "post:" marks a notification and "toast:" a message shown
// about an app.
class SessionChangesTest : public QObject {
  Q_OBJECT
 private slots:
  // ---------------------------------------------------------------- apps

  void appChangesNeedARunningSession() {
    // The session is never started, so the four calls must refuse. Adding a website says why
    // through its kind, the others just return false.
    Fixture f;
    QVERIFY(!f.manager->addBlockedAppDuringSession("slack", "Slack"));
    QVERIFY(!f.manager->removeBlockedAppDuringSession("discord"));
    QCOMPARE(f.manager->addBlockedWebsiteDuringSession("x.com").kind, AddKind::noRunningSession);
    QVERIFY(!f.manager->removeBlockedWebsiteDuringSession("x.com"));
  }

  void addingAndRemovingApps() {
    Fixture f;
    QVERIFY(f.startQuick());
    f.log.clear();
    // The identifier is trimmed before it is stored: " slack \n" becomes "slack". That is why the
    // next call is a duplicate and the blank one after it is refused as empty.
    QVERIFY(f.manager->addBlockedAppDuringSession(" slack \n", "Slack"));
    QVERIFY(!f.manager->addBlockedAppDuringSession("slack", "Slack"));
    QVERIFY(!f.manager->addBlockedAppDuringSession("  ", "Blank"));
    QCOMPARE(f.manager->blockedApps().last(), (AppPair{"slack", "Slack"}));
    QCOMPARE(f.manager->appAccessPolicy().disposition("slack"), Disposition::blockedOrdinaryApp);
    // The enforcer must hold the same policy as the manager, or the listed apps and the blocked
    // ones would drift apart.
    QCOMPARE(f.focus->policy, f.manager->appAccessPolicy());
    // Three additions were tried and one took effect, so there is one enforcement and one
    // notification.
    QCOMPARE(f.log.count("launch.enforce"), 1);
    QCOMPARE(f.log.count("post:" + Notifications::blockedAppsDidChange), 1);
    // Removal compares the identifier exactly.
    QVERIFY(!f.manager->removeBlockedAppDuringSession(" slack "));
    QVERIFY(f.manager->removeBlockedAppDuringSession("discord"));
    QCOMPARE(f.manager->appAccessPolicy().disposition("discord"), Disposition::allowedOrdinaryApp);
    // Discord came with the session and is gone now, which leaves the app added above.
    QCOMPARE(*f.manager->sessionBlockedApps(), QSet<QString>{"slack"});
    // The change is in the snapshot a restart would resume.
    const auto opened = FocusSessionRecoveryEnvelopeCodec::open(
        *f.recovery.read(), FocusSessionRecoveryEnvelopeCodec::millis(f.clock.now()),
        *FocusSessionRecoveryMACKeyStore(f.keychain, f.clock).loadOrCreate().value);
    // The new key store shares the fixture's keychain and so finds the key the session sealed
    // with; under another key the envelope would not open.
    QCOMPARE(opened.value->blockedAppBundleIDs, std::optional<QStringList>(QStringList{"slack"}));
  }

  // The call is the same as for an ordinary app. What the app is decides the outcome, and a system
  // app gets excludedSystemApp instead of blockedOrdinaryApp.
  void addedSystemAppIsTurnedOffNotHidden() {
    Fixture f;
    QVERIFY(f.startQuick());
    QVERIFY(f.manager->addBlockedAppDuringSession("org.gnome.Nautilus", "Files"));
    QCOMPARE(f.manager->appAccessPolicy().disposition("org.gnome.Nautilus"), Disposition::excludedSystemApp);
  }

  // ---------------------------------------------------------------- websites

  void addingWebsites_data() {
    QTest::addColumn<bool>("paused");
    QTest::addColumn<QStringList>("browsers");
    QTest::addColumn<QString>("text");
    // Kept as an int, so the enum needs no metatype declaration to be a column.
    QTest::addColumn<int>("kind");
    // Holds the normalised domain when the website is or was already blocked, and the message for
    // the user when it is refused.
    QTest::addColumn<QString>("value");
    const QStringList chrome{"Chrome"};
    // Spaces, upper case and the path are dropped, so " News.Example.org/path " is stored as
    // news.example.org.
    QTest::newRow("added") << false << chrome << " News.Example.org/path " << int(AddKind::added) << "news.example.org";
    QTest::newRow("already blocked") << false << chrome << "www.youtube.com" << int(AddKind::alreadyBlocked) << "youtube.com";
    QTest::newRow("empty") << false << chrome << "  " << int(AddKind::invalid) << "Enter a website, such as example.com.";
    QTest::newRow("not a website") << false << chrome << "not a site" << int(AddKind::invalid)
                                   << "Enter a valid website, such as example.com.";
    // An active session has to block at once and needs a browser it can control. The paused row
    // below has nothing to enforce yet and accepts the same website.
    QTest::newRow("no browser while active") << false << QStringList{} << "reddit.com" << int(AddKind::blockingUnavailable)
                                             << "Install Chrome, Edge, Brave, Vivaldi, or Opera to block websites.";
    QTest::newRow("no browser while paused") << true << QStringList{} << "reddit.com" << int(AddKind::added) << "reddit.com";
  }
  void addingWebsites() {
    QFETCH(bool, paused);
    QFETCH(QStringList, browsers);
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(QString, value);
    Fixture f;
    startWithWebsite(f);
    if (paused) f.manager->pauseSession();
    // Set after the start, so that an empty list affects the addition and not the starting of the
    // session.
    f.permissions->automation = browsers;
    const QStringList before = f.manager->getBlockedDomains();
    const auto result = f.manager->addBlockedWebsiteDuringSession(text);
    QCOMPARE(int(result.kind), kind);
    QCOMPARE(result.value, value);
    const bool added = result.kind == AddKind::added;
    // For a refusal the value is a message, which can't be in the list, so the same check covers
    // all kinds.
    QCOMPARE(f.manager->getBlockedDomains().contains(value), added || result.kind == AddKind::alreadyBlocked);
    // The session starts with one domain: an addition makes two, any other result leaves one.
    QCOMPARE(f.manager->getBlockedDomains().size(), before.size() + (added ? 1 : 0));
    QCOMPARE(f.log.count("post:" + Notifications::blockedDomainsDidChange), added ? 1 : 0);
  }

  void firstWebsiteStartsBlockingAndLastOneStopsIt() {
    Fixture f;
    QVERIFY(f.startQuick());
    f.log.clear();
    QCOMPARE(f.manager->addBlockedWebsiteDuringSession("x.com").kind, AddKind::added);
    // There was no website at the start, so the first one has to start the blocker rather than
    // update it.
    QCOMPARE(f.log.count("web.start"), 1);
    QCOMPARE(f.web->started, QSet<QString>{"x.com"});
    // The fake doesn't report blocking by itself here. The flag makes the removal below go to a
    // running blocker as an update.
    f.web->blocking = true;
    // A full address is reduced to x.com before the lookup, unlike an app identifier, which must
    // match exactly.
    QVERIFY(f.manager->removeBlockedWebsiteDuringSession("https://x.com/home"));
    QCOMPARE(f.log.count("web.update"), 1);
    // Removing the last website hands over an empty set.
    QCOMPARE(f.web->updated, QSet<QString>{});
    QVERIFY(!f.manager->removeBlockedWebsiteDuringSession("x.com"));
  }

  // With website blocking switched off an addition would be listed as blocked
  // while nothing blocks it: it is refused, active or paused, and changes nothing.
  void websiteBlockingOffRefusesAdditions_data() {
    QTest::addColumn<bool>("paused");
    QTest::newRow("active") << false;
    QTest::newRow("paused") << true;
  }
  void websiteBlockingOffRefusesAdditions() {
    QFETCH(bool, paused);
    Fixture f;
    f.defaults.set(SessionConfiguration::kWebsiteBlockingEnabledKey, false);
    QVERIFY(f.startQuick());
    if (paused) f.manager->pauseSession();
    // With the blocker marked as running an update would be possible, so the missing update below
    // is due to the setting alone.
    f.web->blocking = true;
    f.log.clear();
    const auto result = f.manager->addBlockedWebsiteDuringSession(" X.com/feed ");
    QCOMPARE(result.kind, AddKind::blockingUnavailable);
    // The message names the normalised x.com, not the text " X.com/feed " that was typed.
    QCOMPARE(result.value, QStringLiteral("Website blocking is turned off, so x.com can't be blocked in this session."));
    QCOMPARE(f.manager->getBlockedDomains(), QStringList{});
    QCOMPARE(f.log.count("post:" + Notifications::blockedDomainsDidChange), 0);
    QCOMPARE(f.log.count("web.update") + f.log.count("web.start"), 0);
    // What the entry says about the text itself still comes first.
    QCOMPARE(f.manager->addBlockedWebsiteDuringSession("not a site").kind, AddKind::invalid);
  }

  void websiteBlockingOffRemovalAppliesNothing() {
    Fixture f;
    f.defaults.set(SessionConfiguration::kWebsiteBlockingEnabledKey, false);
    f.manager->saveBlockedDomains({"x.com", "y.com"});
    QVERIFY(f.startQuick());
    f.web->blocking = true;
    QVERIFY(f.manager->removeBlockedWebsiteDuringSession("x.com"));
    QCOMPARE(f.manager->getBlockedDomains(), QStringList{"y.com"});
    // y.com stays in the list for the user, but it must not reach the blocker while website
    // blocking is off.
    QCOMPARE(f.web->updated, QSet<QString>{});
  }

  void addedWebsiteGetsAnIconAddressUnlessOneIsKnown() {
    Fixture f;
    QVERIFY(f.startQuick());
    // Uses the same defaults as the manager, so this store sees what the manager writes and the
    // other way round.
    WebsiteIconStore icons(f.defaults);
    icons.setIconURL(QUrl("https://known.org/static/icon.png"), "known.org");
    f.manager->addBlockedWebsiteDuringSession("known.org");
    f.manager->addBlockedWebsiteDuringSession("fresh.org");
    QCOMPARE(icons.iconURL("known.org"), std::optional<QUrl>(QUrl("https://known.org/static/icon.png")));
    // With no address known, the domain's own /favicon.ico is filled in; the known one above must
    // not be overwritten by it.
    QCOMPARE(icons.iconURL("fresh.org"), std::optional<QUrl>(QUrl("https://fresh.org/favicon.ico")));
  }

  // ---------------------------------------------------------------- browsers refusing Automation

  void refusalsThatBlockNothing_data() {
    // The numbers select the branches in the test below, so a new row needs a matching branch
    // there.
    QTest::addColumn<int>("situation");
    QTest::newRow("paused") << 0;
    QTest::newRow("no websites") << 1;
    QTest::newRow("website blocking off") << 2;
    QTest::newRow("no browser named") << 3;
    QTest::newRow("browser already blocked by the user") << 4;
    QTest::newRow("idle") << 5;
    QTest::newRow("browser blocked by the user under its desktop id") << 6;
    QTest::newRow("system browser turned off under its desktop id") << 7;
  }
  void refusalsThatBlockNothing() {
    QFETCH(int, situation);
    Fixture f;
    // The setting and the excluded system app have to be in place before the session starts.
    if (situation == 2) f.defaults.set(SessionConfiguration::kWebsiteBlockingEnabledKey, false);
    if (situation == 7) {
      f.catalog->system.insert("chromium.desktop");
      f.manager->setExcludedSystemAppBundleIDs({"chromium.desktop"});
    }
    // Situation 1 starts a session without websites and 5 starts none; the rest block youtube.com.
    if (situation == 1) {
      QVERIFY(f.startQuick());
    } else if (situation != 5) {
      startWithWebsite(f);
    }
    if (situation == 0) f.manager->pauseSession();
    if (situation == 4) f.manager->addBlockedAppDuringSession(kBrowser, "Chromium");
    // The blocker names the browser by its table row, the user picked its desktop entry.
    if (situation == 6) f.manager->addBlockedAppDuringSession("chromium.desktop", "Chromium");
    f.log.clear();
    // In 6 and 7 the refusal arrives under the table identifier while the block exists under
    // chromium.desktop. The manager has to see that both mean one browser.
    const QString browser = situation >= 6 ? QStringLiteral("org.chromium.Chromium") : kBrowser;
    auto status = refusedBy(browser);
    // Without an identifier there is no app that could be blocked.
    if (situation == 3) status.browserBundleID.reset();
    report(f, status);
    // A refusal that counts would leave four traces: the refused set, a toast, a notification and
    // the running re-check. None of them may appear.
    QVERIFY(f.manager->automationRefusedBrowserBundleIDs().isEmpty());
    QVERIFY(!f.log.contains("toast:" + browser));
    QVERIFY(f.service.added.isEmpty());
    QVERIFY(!f.manager->isAutomationRefusalRecheckRunning());
  }

  void refusingBrowserIsBlockedOnceAndLetBackInWhenGranted() {
    Fixture f;
    startWithWebsite(f);
    report(f, refusedBy(kBrowser));
    // One report has to do several things: remember the browser, change the policy, show a toast,
    // add a notification and start the re-check.
    QCOMPARE(f.manager->automationRefusedBrowserBundleIDs(), QSet<QString>{kBrowser});
    QCOMPARE(f.manager->appAccessPolicy().disposition(kBrowser), Disposition::blockedOrdinaryApp);
    QCOMPARE(f.log.count("toast:" + kBrowser), 1);
    QCOMPARE(f.service.added.size(), 1);
    QCOMPARE(f.service.added[0].title, QStringLiteral("Chromium is blocked"));
    QVERIFY(f.manager->isAutomationRefusalRecheckRunning());

    report(f, refusedBy(kBrowser));  // the same browser again changes nothing
    QCOMPARE(f.log.count("toast:" + kBrowser), 1);

    // Every 30 s a fresh permission snapshot is asked for, unless one is on its way.
    f.clock.advance(30);
    QCOMPARE(f.permissions->refreshRequests, 1);
    f.permissions->refreshing = true;
    // 60 s have passed, but a snapshot is marked as on its way, so the count stays at 1.
    f.clock.advance(30);
    QCOMPARE(f.permissions->refreshRequests, 1);

    // Delivers a snapshot as the permission service would: first whether it is loaded, then the
    // browsers that allow control. It has to be connected before the calls below.
    QVERIFY(f.permissions->publish);
    f.permissions->publish({true, {"com.google.Chrome"}});  // another browser: nothing
    QCOMPARE(f.manager->automationRefusedBrowserBundleIDs(), QSet<QString>{kBrowser});
    f.permissions->publish({false, {kBrowser}});  // not loaded: nothing
    QCOMPARE(f.manager->automationRefusedBrowserBundleIDs(), QSet<QString>{kBrowser});
    // Loaded and naming the refused browser: both are needed to let it back in.
    f.permissions->publish({true, {kBrowser}});
    QVERIFY(f.manager->automationRefusedBrowserBundleIDs().isEmpty());
    QCOMPARE(f.manager->appAccessPolicy().disposition(kBrowser), Disposition::allowedOrdinaryApp);
    // With no refused browser left there is nothing to ask about, so the timer stops too.
    QVERIFY(!f.manager->isAutomationRefusalRecheckRunning());

    // Refused again in the same session: a toast, but no second notification.
    report(f, refusedBy(kBrowser));
    // The toast count goes from 1 to 2, while the notification from the first refusal remains the
    // only one.
    QCOMPARE(f.log.count("toast:" + kBrowser), 2);
    QCOMPARE(f.service.added.size(), 1);
  }

  // The blocker names a browser by its table identifier; the enforcers see
  // the desktop-entry ids of the same browser.
  void refusedBrowserIsBlockedUnderItsDesktopIds() {
    Fixture f;
    startWithWebsite(f);
    report(f, refusedBy(QStringLiteral("com.google.Chrome"), QStringLiteral("Google Chrome")));
    const auto policy = f.manager->appAccessPolicy();
    // One refusal has to cover the table identifier and both desktop ids, since an enforcer may
    // meet the browser under any of them.
    for (const char* id : {"com.google.Chrome", "google-chrome.desktop", "com.google.Chrome.desktop"})
      QCOMPARE(policy.disposition(QString::fromLatin1(id)), Disposition::blockedOrdinaryApp);
    QCOMPARE(policy.disposition(QStringLiteral("chromium.desktop")), Disposition::allowedOrdinaryApp);
    // The grant also arrives under the table identifier and must lift the block from the desktop
    // ids.
    f.permissions->publish({true, {"com.google.Chrome"}});
    QCOMPARE(f.manager->appAccessPolicy().disposition(QStringLiteral("google-chrome.desktop")),
             Disposition::allowedOrdinaryApp);
  }

  void refusingSystemBrowserIsOnlySteeredAway() {
    Fixture f;
    // The browser must be in the catalogue as a system app before the refusal, because that is
    // what the policy goes by.
    f.catalog->system.insert(kBrowser);
    f.catalog->scanned = true;
    startWithWebsite(f);
    report(f, refusedBy(kBrowser));
    QCOMPARE(f.manager->appAccessPolicy().disposition(kBrowser), Disposition::excludedSystemApp);
  }

  // What the user fixed while the session was paused counts at the resume,
  // not at the next 30 s re-check; without a refused browser nothing is asked.
  void aResumeAsksForASnapshotAtOnce() {
    Fixture f;
    startWithWebsite(f);
    f.manager->pauseSession();
    f.manager->resumeSession();
    QCOMPARE(f.permissions->refreshRequests, 0);
    report(f, refusedBy(kBrowser));
    f.manager->pauseSession();
    f.manager->resumeSession();
    // The clock hasn't been advanced, so this request comes from the resume and not from the 30 s
    // re-check.
    QCOMPARE(f.permissions->refreshRequests, 1);
    f.permissions->publish({true, {kBrowser}});
    QVERIFY(f.manager->automationRefusedBrowserBundleIDs().isEmpty());
  }

  void leavingSystemSettingsAsksForASnapshotAtOnce() {
    Fixture f;
    startWithWebsite(f);
    report(f, refusedBy(kBrowser));
    // Posts an activation the way the workspace reports it. Leaving an app is not an event of its
    // own; it shows when another app is activated next.
    auto activate = [&](const QString& id) {
      RunningApplication app;
      app.bundleIdentifier = id;
      f.workspaceCenter.post(WorkspaceNotifications::didActivateApplication, {}, WorkspaceNotifications::userInfo(app));
    };
    activate("org.gnome.TextEditor.desktop");
    activate("org.gnome.Terminal.desktop");  // leaving another application
    // A browser is refused, yet switching between two ordinary apps asks for nothing.
    QCOMPARE(f.permissions->refreshRequests, 0);
    activate("org.gnome.Settings.desktop");
    activate("org.gnome.Terminal.desktop");  // leaving the settings
    QCOMPARE(f.permissions->refreshRequests, 1);
  }

  // Injected session effects stand in for the toast, the enforcers and the
  // re-check: no notification, no timer.
  void refusalThroughSessionEffects() {
    // Declared before the fixture so that it outlives it: the lambdas below keep a reference to
    // this list.
    QStringList effects;
    Manager::SessionEffects e;
    e.isAccessibilityGranted = [] { return true; };
    // An empty optional means that nothing stands in the way of blocking, so the session can start
    // with its website.
    e.websiteBlockingFailure = [](const QSet<QString>&) { return std::optional<QString>(); };
    e.startWebsites = [](const QSet<QString>&) { return true; };
    e.startApps = [] {};
    e.applyAppPolicy = [&] { effects << "policy"; };
    e.postBlockFeedback = [&](const QString& id, const QString& name) { effects << "toast:" + id + ":" + name; };
    Fixture f(e);
    startWithWebsite(f);
    // Called directly, without the notification that the other tests post.
    f.manager->handleWebsiteProtectionStatus(refusedBy(kBrowser));
    // Compares the whole list, so the order counts and so would a repeat: the toast comes first,
    // then one application of the policy.
    QCOMPARE(effects, (QStringList{"toast:" + kBrowser + ":Chromium", "policy"}));
    QCOMPARE(f.manager->appAccessPolicy().disposition(kBrowser), Disposition::blockedOrdinaryApp);
    QVERIFY(f.service.added.isEmpty());
    QVERIFY(!f.manager->isAutomationRefusalRecheckRunning());
  }

  void endingTheSessionForgetsRefusals() {
    Fixture f;
    startWithWebsite(f);
    report(f, refusedBy(kBrowser));
    // Refusals belong to one session. A re-check that outlived it would keep asking for
    // permissions with no session to use them.
    f.manager->stopSession();
    QVERIFY(f.manager->automationRefusedBrowserBundleIDs().isEmpty());
    QVERIFY(!f.manager->isAutomationRefusalRecheckRunning());
  }

  void catalogueChangeWhileIdleOnlyRebuildsThePolicy() {
    Fixture f;
    f.log.clear();
    f.catalog->scanned = true;
    f.center.post(Notifications::installedAppsCatalogDidChange);
    // Compares the entire log: one notification about system apps, and no enforcement or website
    // entry beside it.
    QCOMPARE(f.log, QStringList{"post:" + Notifications::systemAppAccessDidChange});
    // With no session running there is nothing to resume, so no snapshot may be written.
    QVERIFY(!f.recovery.read());
  }
};

QTEST_GUILESS_MAIN(SessionChangesTest)
#include "tst_sessionchanges.moc"
