// A browser blocked for the session because its extension is off (or the
// browser turned it off itself until Developer mode is on), because
// reading its tabs keeps failing, or because a window of it that the extension
// cannot see is on screen (a private window, another profile's, or one that
// may be either), is hidden with every window, its extensions page too:
// the session engine with the real website blocker refuses it, and the toast,
// the running session's notice, the user notification and Settings' browser
// row each name the way back for that reason, a pause, which the running
// session's notice (pressed in the real view) and the Settings row take. While
// paused they say what to do in the browser, then to resume; a resume while
// the cause is still there is refused with the same fix.
#include "enforcement/BlockFeedback.h"
#include "platform/BrowserRefusalWording.h"
#include "platform/OwnIdentity.h"
#include "platform/SettingsPlaces.h"
#include "support/SessionFixture.h"
#include "support/WebsiteBlockerFixture.h"
#include "support/WindowWait.h"
#include "ui/kit/KelvoQml.h"
#include "ui/session/ActiveSessionViewModel.h"
#include "ui/session/AppIconProvider.h"
#include "ui/settings/SettingsViewModel.h"
#include "wiring/WebsiteBlockerSessionAdapter.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

Q_DECLARE_METATYPE(BrowserRefusal)

namespace {

using WebsiteBlockerTest::browser;
using WebsiteBlockerTest::kChrome;
using WebsiteBlockerTest::Permission;
using State = Manager::State;

constexpr qint32 kChromePid = 11;
constexpr qint32 kEditorPid = 30;

// The engine over the real blocker and fake browsers; Chrome refuses once in front.
struct RefusedChrome {
  RefusedChrome() {
    pageAddress = QUrl::fromLocalFile(pages.filePath(QStringLiteral("private/") + LockedPage::kWrittenFileName))
                      .toString(QUrl::FullyEncoded);
    workspace.add(kChromePid, "google-chrome.desktop", "Chrome");
    workspace.add(kEditorPid, "org.example.Editor", "Editor");
    workspace.setFrontmost(kEditorPid);
    browsers.snapshot = {{{browser("com.google.Chrome"), Permission::granted()}}, {}, true};
    browsers.setTabs(kChrome, {"https://docs.example.org/"});
    WebsiteBlocker::Collaborators c;
    c.workspace = &workspace;
    c.clock = &f.clock;
    c.center = &f.center;
    c.latestSessionSnapshot = [this] { return browsers.snapshot; };
    c.lockedPage = std::make_shared<LockedPage>(LockedPage::Locations{{}, {pages.filePath(QStringLiteral("private"))}});
    c.ownBundleID = OwnIdentity::desktopEntryID();
    c.ownProcessIdentifier = 40;
    blocker = std::make_unique<WebsiteBlocker>(browsers, 0.2, 1.0, std::move(c));
    adapter = std::make_shared<WebsiteBlockerSessionAdapter>(*blocker);
    f.manager = std::make_unique<Manager>(
        f.timer, State::idle, std::nullopt, f.recovery, f.router,
        Manager::Dependencies{f.defaults, f.center, f.clock, f.history, f.analytics, f.notifications, f.cues,
                              f.blockedList,
                              SessionServices{adapter, f.permissions, f.focus, f.launch, f.schedules, f.presets,
                                              f.catalog, f.frontmost, OwnIdentity::desktopEntryID(),
                                              [this](const QString& id, const QString& name, BrowserRefusal why) {
                                                f.log << "toast:" + id;
                                                toasts << BlockFeedbackText::text(
                                                    BlockFeedbackEvent::browserAutomationOff(id, name, why), {});
                                              },
                                              &workspace.notificationCenter()},
                              [] { return Calendar(QTimeZone::utc()); }, &f.keychain});
  }
  ~RefusedChrome() { f.manager.reset(); }

  // A session that blocks a website; then the user turns Chrome's extension off and brings Chrome forward,
  // or Chrome in front stops answering reads, or a window of it the extension cannot see stays on screen
  // beside the editor.
  bool refuse(BrowserRefusal why = BrowserRefusal::extensionOff) {
    // As the permission manager does: a refresh, asked by the session or the blocker, publishes the grants.
    const auto publish = [this] {
      f.clock.post([this] {
        if (!f.permissions->publish) return;
        SessionPermissions::BrowserGrants grants{true, {}};
        for (const BrowserPermissionSnapshot& entry : browsers.snapshot.supportedBrowsers)
          if (entry.status.kind == AutomationPermissionStatus::Kind::granted) grants.grantedBundleIDs.insert(entry.browser.bundleID);
        f.permissions->publish(grants);
      });
    };
    f.permissions->refresh = publish;
    browsers.onRefresh = publish;
    f.manager->saveBlockedDomains({"youtube.com"});
    if (!f.startQuick(1500)) return false;
    f.clock.runPending();
    if (why != BrowserRefusal::readsFailing) browsers.snapshot.supportedBrowsers.first().status = Permission::denied();
    if (why == BrowserRefusal::extensionOffUntilDeveloperMode) browsers.offUntilDeveloperMode.insert(kChrome);
    if (const auto window = BrowserRefusalWording::unseenWindowOf(why)) {
      browsers.unseenWindowRefusals.insert(kChrome, *window);
      f.clock.advance(1.0);  // the next session tick
    } else {
      if (why == BrowserRefusal::readsFailing) browsers.failingReads.insert(kChrome);
      workspace.setFrontmost(kChromePid);
      workspace.postDidActivate(kChromePid);
      f.clock.runPending();
      // Failing reads count as a refusal once they kept failing for a while.
      if (why == BrowserRefusal::readsFailing) f.clock.advance(WebsiteBlocker::kFailingReadsRefuseSeconds + 2.0);
    }
    return f.manager->automationRefusedBrowserBundleIDs().contains(kChrome);
  }
  QStringList toasts;

  Fixture f{std::nullopt, false};
  FakeBrowserAutomation browsers{f.clock};
  FakeWorkspace workspace;
  QTemporaryDir pages;
  QString pageAddress;
  std::unique_ptr<WebsiteBlocker> blocker;
  std::shared_ptr<WebsiteBlockerSessionAdapter> adapter;
};

// Repeated delegates are not QObject children: walk the item tree.
QList<QQuickItem*> itemsNamed(QQuickItem* root, const char* name) {
  QList<QQuickItem*> found;
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == QLatin1String(name)) found << child;
    found << itemsNamed(child, name);
  }
  return found;
}

SettingsPlaces::Meaning extensionGuidance() { return {SettingsPlaces::Kind::browserExtensionGuidance, {}, {}}; }

// The reasons a browser is refused for, as test rows.
void addReasonColumn() {
  QTest::addColumn<BrowserRefusal>("reason");
  QTest::newRow("extension off") << BrowserRefusal::extensionOff;
  QTest::newRow("extension turned off by the browser until Developer mode")
      << BrowserRefusal::extensionOffUntilDeveloperMode;
  QTest::newRow("reads failing") << BrowserRefusal::readsFailing;
  QTest::newRow("private window") << BrowserRefusal::privateWindow;
  QTest::newRow("another profile") << BrowserRefusal::otherProfile;
  QTest::newRow("private window or another profile") << BrowserRefusal::privateOrOtherProfile;
  QTest::newRow("an outdated extension") << BrowserRefusal::extensionOutdated;
}
// What the user does in the browser, for each reason.
QString fix(BrowserRefusal reason) {
  switch (reason) {
    case BrowserRefusal::extensionOff: return QStringLiteral("turn the Kelvo extension back on");
    case BrowserRefusal::extensionOffUntilDeveloperMode:
      return QStringLiteral("turn on Developer mode on Chrome's extensions page or restart Chrome");
    case BrowserRefusal::readsFailing:
      return QStringLiteral("turn the Kelvo extension off and on again, or restart Chrome");
    case BrowserRefusal::privateWindow:
      return QStringLiteral("allow the Kelvo extension in private windows (if Chrome then turns it off, turn on "
                            "Developer mode or restart Chrome) or close the private window");
    case BrowserRefusal::otherProfile: return QStringLiteral("add the Kelvo extension to the other instance or profile");
    case BrowserRefusal::privateOrOtherProfile:
      return QStringLiteral("allow the Kelvo extension in private windows (if Chrome then turns it off, turn on "
                            "Developer mode or restart Chrome) or close the private window, or add it to the other "
                            "instance or profile");
    case BrowserRefusal::extensionOutdated: return QStringLiteral("update the Kelvo extension: restart the browser");
  }
  return {};
}
// While the session runs, and while it is paused.
QString runningFix(BrowserRefusal reason) { return QStringLiteral("pause to ") + fix(reason); }
// The toast: that it is blocked, then the whole fix on a line of its own.
QString toast(BrowserRefusal reason) { return QStringLiteral("Chrome is blocked\nPause to ") + fix(reason); }
QString pausedFix(BrowserRefusal reason) { return fix(reason) + QStringLiteral(", then resume"); }
// The whole sentence: the notification's body and the resume's refusal.
QString fullFix(BrowserRefusal reason) {
  const QString unseen = QStringLiteral("Kelvo can't see a Chrome window on screen. ");
  switch (reason) {
    case BrowserRefusal::extensionOff: return WebsiteBlockerTest::turnOn("Chrome");
    case BrowserRefusal::extensionOffUntilDeveloperMode:
      return QStringLiteral("Chrome turned the Kelvo extension off when it was allowed in private windows. Turn on "
                            "Developer mode on Chrome's extensions page, or restart Chrome.");
    case BrowserRefusal::readsFailing:
      return QStringLiteral("Kelvo can't read the tabs of Chrome. Turn the Kelvo extension off and on again on its "
                            "extensions page, or restart Chrome.");
    case BrowserRefusal::privateWindow:
      return unseen + QStringLiteral("It's a private window: allow the Kelvo extension in private windows on Chrome's "
                                     "extensions page, or close the private window. If Chrome then turns the "
                                     "extension off, turn on Developer mode there or restart Chrome.");
    case BrowserRefusal::otherProfile:
      return unseen + QStringLiteral("Add the Kelvo extension to the other instance or profile it belongs to.");
    case BrowserRefusal::privateOrOtherProfile:
      return unseen + QStringLiteral("If it's a private window, allow the Kelvo extension in private windows on Chrome's "
                                     "extensions page, or close the private window. If Chrome then turns the "
                                     "extension off, turn on Developer mode there or restart Chrome. If it belongs to "
                                     "another instance or profile, add the Kelvo extension there.");
    case BrowserRefusal::extensionOutdated:
      return QStringLiteral("The Kelvo extension in Chrome is out of date, so Kelvo can't see its windows. Update the "
                            "Kelvo extension: restart the browser.");
  }
  return {};
}
// Why the browser is blocked, as Settings' row says it while the session runs.
QString because(BrowserRefusal reason) {
  switch (reason) {
    case BrowserRefusal::extensionOff:
      return QStringLiteral("the Kelvo extension is off. Pause the session to turn it back on");
    case BrowserRefusal::extensionOffUntilDeveloperMode:
      return QStringLiteral("Chrome turned the Kelvo extension off when it was allowed in private windows. Pause the "
                            "session to ") +
             fix(reason);
    case BrowserRefusal::readsFailing: return QStringLiteral("Kelvo can't read its tabs. Pause the session to ") + fix(reason);
    case BrowserRefusal::privateWindow:
    case BrowserRefusal::otherProfile:
    case BrowserRefusal::privateOrOtherProfile:
      return QStringLiteral("Kelvo can't see one of its windows. Pause the session to ") + fix(reason);
    case BrowserRefusal::extensionOutdated:
      return QStringLiteral("its Kelvo extension is out of date. Pause the session to ") + fix(reason);
  }
  return {};
}

}  // namespace

class TestRefusedBrowserWayBack : public QObject {
  Q_OBJECT

 private slots:
  // The notice under the running session's bar: "Pause to fix" pauses the
  // engine (Chrome is no longer hidden) and opens the browser's steps; the
  // notice then says to resume once the extension is back on.
  void theRunningSessionsNoticePausesToFix_data() { addReasonColumn(); }
  void theRunningSessionsNoticePausesToFix() {
    QFETCH(BrowserRefusal, reason);
    RefusedChrome s;
    QVERIFY(s.refuse(reason));
    QVERIFY(s.f.log.contains("toast:" + kChrome));
    QCOMPARE(s.toasts, QStringList{toast(reason)});

    ActiveSessionViewModel model(s.f.clock);
    model.setAutomationPlace(extensionGuidance);
    model.setIconCheck([](const QString&) { return false; });
    model.follow(*s.f.manager);
    QStringList opened;
    ActiveSessionViewModel::Actions actions;
    actions.pause = [&] { s.f.manager->pauseSession(); };
    actions.resume = [&] { s.f.manager->resumeSession(); };
    actions.openAutomationSettings = [&] { opened << "settings"; };
    model.setActions(actions);

    QQuickView view;
    KelvoQml::prepareEngine(*view.engine());
    view.engine()->addImageProvider(QLatin1String(AppIconProvider::kName),
                                    new AppIconProvider([](const QString&) { return QPixmap(); }));
    view.setInitialProperties({{"model", QVariant::fromValue(&model)}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(720, 560);
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Session/ActiveSessionView.qml")));
    QVERIFY2(view.status() == QQuickView::Ready, qPrintable(QDebug::toString(view.errors())));
    view.show();
    QVERIFY(WindowWait::exposed(&view));

    QList<QQuickItem*> rows = itemsNamed(view.rootObject(), "refusedBrowser");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first()->property("text").toString(), QStringLiteral("Chrome is blocked \u00b7 ") + runningFix(reason));
    QQuickItem* button = rows.first()->findChild<QQuickItem*>(QStringLiteral("openSettings"));
    QVERIFY(button && button->isVisible());
    QCOMPARE(button->property("text").toString(), QStringLiteral("Pause to fix"));
    const QImage before = view.grabWindow();
    if (const QString dir = qEnvironmentVariable("KELVO_GRAB_DIR"); !dir.isEmpty())
      before.save(dir + QStringLiteral("/session-pause-to-fix.png"));
    QTest::mouseClick(&view, Qt::LeftButton, {}, button->mapToScene(button->boundingRect().center()).toPoint());

    QCOMPARE(s.f.manager->currentState(), State::paused);
    QCOMPARE(opened, QStringList{"settings"});
    QVERIFY(s.f.log.contains("focus.pause"));
    // Still refused (the resume checks it again), and the notice says what to do now.
    QVERIFY(s.f.manager->automationRefusedBrowserBundleIDs().contains(kChrome));
    QTRY_COMPARE(itemsNamed(view.rootObject(), "refusedBrowser").value(0)->property("text").toString(),
                 QStringLiteral("Chrome \u00b7 ") + pausedFix(reason));
    rows = itemsNamed(view.rootObject(), "refusedBrowser");
    QCOMPARE(rows.first()->findChild<QQuickItem*>(QStringLiteral("openSettings"))->property("text").toString(),
             QStringLiteral("Open Settings"));
    s.f.manager->endSession(Reason::userStopped);
  }

  // The browser writes why it turned its extension off a few seconds after it
  // did: a browser refused for its extension being off is then told apart,
  // and the session's notice and Settings' row give Developer mode or a restart.
  void theBrowsersOwnReasonIsToldOnceItIsWritten() {
    RefusedChrome s;
    QVERIFY(s.refuse(BrowserRefusal::extensionOff));
    QCOMPARE(s.f.manager->automationRefusal(kChrome), std::optional(BrowserRefusal::extensionOff));
    ActiveSessionViewModel model(s.f.clock);
    model.setAutomationPlace(extensionGuidance);
    model.setIconCheck([](const QString&) { return false; });
    model.follow(*s.f.manager);
    const auto notice = [&] { return model.refusedBrowsers().value(0).toMap().value("text").toString(); };
    QCOMPARE(notice(), QStringLiteral("Chrome is blocked \u00b7 ") + runningFix(BrowserRefusal::extensionOff));
    // The user goes back to the editor: the refused browser is away, and the records change meanwhile.
    s.workspace.setFrontmost(kEditorPid);
    s.workspace.postDidActivate(kEditorPid);
    s.browsers.offUntilDeveloperMode.insert(kChrome);
    s.f.clock.advance(1.0);
    QCOMPARE(s.f.manager->automationRefusal(kChrome), std::optional(BrowserRefusal::extensionOffUntilDeveloperMode));
    QTRY_COMPARE(notice(), QStringLiteral("Chrome is blocked \u00b7 ") +
                               runningFix(BrowserRefusal::extensionOffUntilDeveloperMode));
    SettingsServices services;
    BrowserPermissionSnapshotState snapshot{{{browser("com.google.Chrome"), Permission::denied()}}, {}, true};
    services.browserSnapshot = [&] { return snapshot; };
    services.browserRowState = [](const BrowserPermissionSnapshot&) { return BrowserAccessRowState::retry; };
    services.sessionBlock = [&](const QString& id) { return sessionBrowserBlock(*s.f.manager, id); };
    services.sessionBlockReason = [&](const QString& id) { return s.f.manager->automationRefusal(id); };
    SettingsViewModel settings(services);
    QCOMPARE(settings.browserRows().value(0).toMap().value("message").toString(),
             QStringLiteral("Chrome is blocked in this focus session because ") +
                 because(BrowserRefusal::extensionOffUntilDeveloperMode) + QStringLiteral(", then resume."));
    // Told once: the next ticks change nothing.
    s.f.clock.advance(3.0);
    QCOMPARE(s.toasts.size(), 1);
    s.f.manager->endSession(Reason::userStopped);
  }

  // One rule for every reason: the 30 s re-checks never let the browser in
  // while its cause holds (no toast again and again), and once the cause is
  // gone it is let in by itself and no text of it is left on the session.
  void aRefusalHoldsUntilItsCauseIsGone_data() { addReasonColumn(); }
  void aRefusalHoldsUntilItsCauseIsGone() {
    QFETCH(BrowserRefusal, reason);
    RefusedChrome s;
    QVERIFY(s.refuse(reason));
    ActiveSessionViewModel model(s.f.clock);
    model.setAutomationPlace(extensionGuidance);
    model.setIconCheck([](const QString&) { return false; });
    model.follow(*s.f.manager);
    model.observe(s.f.center, [] { return std::optional<FocusEnforcementNotice>(); });
    // The user goes back to the editor; the refused browser is away.
    s.workspace.setFrontmost(kEditorPid);
    s.workspace.postDidActivate(kEditorPid);
    for (int i = 0; i < 95; ++i) s.f.clock.advance(1.0);
    QVERIFY(s.f.permissions->refreshRequests >= 3);
    QVERIFY(s.f.manager->automationRefusedBrowserBundleIDs().contains(kChrome));
    QCOMPARE(s.toasts.size(), 1);
    QCOMPARE(model.refusedBrowsers().size(), 1);

    // The cause goes: the extension is on again, reads answer, the window closed.
    s.browsers.failingReads.clear();
    s.browsers.unseenWindowRefusals.clear();
    s.browsers.offUntilDeveloperMode.clear();
    s.browsers.snapshot.supportedBrowsers.first().status = Permission::granted();
    for (int i = 0; i < 31 && s.f.manager->automationRefusedBrowserBundleIDs().contains(kChrome); ++i)
      s.f.clock.advance(1.0);
    QVERIFY(!s.f.manager->automationRefusedBrowserBundleIDs().contains(kChrome));
    s.f.clock.advance(1.0);
    QCOMPARE(s.toasts.size(), 1);
    QVERIFY(model.refusedBrowsers().isEmpty());
    QCOMPARE(model.websiteWarning(), QString());
    s.f.manager->endSession(Reason::userStopped);
  }

  // A resume refused while the cause holds leaves its advice under the paused
  // clock; once the cause is gone the browser is let in while still paused,
  // and no advice of it is left.
  void aRefusedResumesAdviceGoesWithItsCause_data() {
    QTest::addColumn<BrowserRefusal>("reason");
    // A browser whose reads fail does not hold a resume back (its consent holds).
    QTest::newRow("extension off") << BrowserRefusal::extensionOff;
    QTest::newRow("extension turned off by the browser until Developer mode")
        << BrowserRefusal::extensionOffUntilDeveloperMode;
    QTest::newRow("private window") << BrowserRefusal::privateWindow;
    QTest::newRow("private window or another profile") << BrowserRefusal::privateOrOtherProfile;
  }
  void aRefusedResumesAdviceGoesWithItsCause() {
    QFETCH(BrowserRefusal, reason);
    RefusedChrome s;
    QVERIFY(s.refuse(reason));
    ActiveSessionViewModel model(s.f.clock);
    model.setAutomationPlace(extensionGuidance);
    model.setIconCheck([](const QString&) { return false; });
    model.follow(*s.f.manager);
    model.observe(s.f.center, [] { return std::optional<FocusEnforcementNotice>(); });
    s.f.manager->pauseSession();
    s.f.manager->resumeSession();
    QCOMPARE(s.f.manager->currentState(), State::paused);
    QCOMPARE(model.refusedBrowsers().size(), 1);

    s.browsers.unseenWindowRefusals.clear();
    s.browsers.offUntilDeveloperMode.clear();
    s.browsers.snapshot.supportedBrowsers.first().status = Permission::granted();
    for (int i = 0; i < 31 && s.f.manager->automationRefusedBrowserBundleIDs().contains(kChrome); ++i)
      s.f.clock.advance(1.0);
    QVERIFY(!s.f.manager->automationRefusedBrowserBundleIDs().contains(kChrome));
    s.f.clock.advance(1.0);
    QCOMPARE(s.f.manager->currentState(), State::paused);
    QVERIFY(model.refusedBrowsers().isEmpty());
    QCOMPARE(model.websiteWarning(), QString());
    s.f.manager->resumeSession();
    QCOMPARE(s.f.manager->currentState(), State::active);
    s.f.manager->endSession(Reason::userStopped);
  }

  // The user notification says how to get back to the browser; a resume
  // while the cause is still there is refused with the same fix.
  void theNotificationNamesThePause_data() { addReasonColumn(); }
  void theNotificationNamesThePause() {
    QFETCH(BrowserRefusal, reason);
    RefusedChrome s;
    s.f.service.settings = {UserNotificationCenter::AuthorizationState::authorized,
                            UserNotificationCenter::Setting::enabled, UserNotificationCenter::Setting::enabled};
    QVERIFY(s.refuse(reason));
    s.f.clock.advance(1.0);
    QCOMPARE(s.f.service.added.size(), 1);
    QCOMPARE(s.f.service.added.first().title, QStringLiteral("Chrome is blocked"));
    QCOMPARE(s.f.service.added.first().body, fullFix(reason) + QStringLiteral(" Pause the session to do it, then resume."));

    s.f.manager->pauseSession();
    s.f.presented.clear();
    s.f.manager->resumeSession();
    if (reason == BrowserRefusal::readsFailing) {
      // Its consent holds, so the resume goes on; the browser stays away while its reads fail.
      QCOMPARE(s.f.manager->currentState(), State::active);
      QVERIFY(s.f.presented.isEmpty());
      s.f.clock.advance(1.0);
      QVERIFY(s.f.manager->automationRefusedBrowserBundleIDs().contains(kChrome));
      QCOMPARE(s.f.manager->automationRefusal(kChrome), std::optional(reason));
    } else {
      QCOMPARE(s.f.manager->currentState(), State::paused);
      QCOMPARE(s.f.presented,
               QStringList{reason == BrowserRefusal::extensionOff
                               ? QStringLiteral("Turn the Kelvo extension back on in Chrome, on its extensions page.")
                               : fullFix(reason)});
    }
    s.f.manager->endSession(Reason::userStopped);
  }

  // Settings' row of the browser, as the engine stands: while the session runs
  // it names the pause and its button pauses; once paused it shows the steps
  // in the browser and ends with the resume; after the session, the steps alone.
  void settingsBrowserRowFollowsTheSession_data() { addReasonColumn(); }
  void settingsBrowserRowFollowsTheSession() {
    QFETCH(BrowserRefusal, reason);
    RefusedChrome s;
    QVERIFY(s.refuse(reason));
    SettingsServices services;
    BrowserPermissionSnapshotState snapshot{{{browser("com.google.Chrome"), Permission::denied()}}, {}, true};
    services.browserSnapshot = [&] { return snapshot; };
    services.browserRowState = [](const BrowserPermissionSnapshot&) { return BrowserAccessRowState::retry; };
    const bool developerMode = reason == BrowserRefusal::extensionOffUntilDeveloperMode;
    services.extensionGuidance = [&](const QString&) {
      return BrowserExtensionGuidance{false, QStringLiteral("/usr/share/kelvo/browser-extension"), std::nullopt, true,
                                      developerMode};
    };
    services.sessionBlock = [&](const QString& id) { return sessionBrowserBlock(*s.f.manager, id); };
    services.sessionBlockReason = [&](const QString& id) { return s.f.manager->automationRefusal(id); };
    services.pauseSession = [&] { s.f.manager->pauseSession(); };
    SettingsViewModel settings(services);
    const auto row = [&] { return settings.browserRows().value(0).toMap(); };
    const QString steps =
        developerMode
            ? QStringLiteral("Chrome turned the Kelvo extension off when it was allowed in private windows. Turn on "
                             "Developer mode on Chrome's extensions page (chrome://extensions/ in its address bar), or "
                             "restart Chrome. This row turns to Allowed when the extension connects.")
            : QStringLiteral("The Kelvo extension is off in Chrome. Open Chrome's extensions page (chrome://extensions/ "
                             "in its address bar) and turn Kelvo back on. This row turns to Allowed when the extension "
                             "connects.");

    QCOMPARE(row().value("message").toString(), QStringLiteral("Chrome is blocked in this focus session because ") +
                                                    because(reason) + QStringLiteral(", then resume."));
    QCOMPARE(row().value("buttonTitle").toString(), QStringLiteral("Pause session"));
    QVERIFY(!row().value("showsExtensionsPageLink").toBool());
    settings.handleBrowserAccessAction(kChrome);
    QCOMPARE(s.f.manager->currentState(), State::paused);
    settings.browserPermissionsDidChange();
    QCOMPARE(row().value("message").toString(),
             (reason == BrowserRefusal::extensionOff ? steps : fullFix(reason)) + QStringLiteral(" Then resume the session."));
    QCOMPARE(row().value("buttonTitle").toString(), QStringLiteral("Try again"));
    QVERIFY(row().value("showsExtensionsPageLink").toBool());
    s.f.manager->endSession(Reason::userStopped);
    settings.browserPermissionsDidChange();
    QCOMPARE(row().value("message").toString(), steps);
  }
};

QTEST_MAIN(TestRefusedBrowserWayBack)
#include "tst_refusedbrowserwayback.moc"
