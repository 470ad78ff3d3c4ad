// A browser blocked for the session because its extension is off, or because
// a window of it that the extension cannot see is on screen (a private window,
// another profile's), is hidden with every window, its extensions page too:
// the session engine with the real website blocker refuses it, and the toast,
// the running session's notice, the user notification and Settings' browser
// row each name the way back for that reason, a pause, which the running
// session's notice (pressed in the real view) and the Settings row take. While
// paused they say what to do in the browser, then to resume; a resume while
// the cause is still there is refused with the same fix.
#include "enforcement/BlockFeedback.h"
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
                                              [this](const QString& id, const QString& name, std::optional<UnseenWindow> why) {
                                                f.log << "toast:" + id;
                                                toasts << BlockFeedbackText::text(
                                                    BlockFeedbackEvent::browserAutomationOff(id, name, why), {});
                                              },
                                              &workspace.notificationCenter()},
                              [] { return Calendar(QTimeZone::utc()); }, &f.keychain});
  }
  ~RefusedChrome() { f.manager.reset(); }

  // A session that blocks a website; then the user turns Chrome's extension off and brings Chrome forward,
  // or (`why`) leaves a window of it the extension cannot see on screen beside the editor.
  bool refuse(std::optional<UnseenWindow> why = std::nullopt) {
    f.manager->saveBlockedDomains({"youtube.com"});
    if (!f.startQuick(1500)) return false;
    f.clock.runPending();
    browsers.snapshot.supportedBrowsers.first().status = Permission::denied();
    if (why) {
      browsers.unseenWindowRefusals.insert(kChrome, *why);
      f.clock.advance(1.0);  // the next session tick
    } else {
      workspace.setFrontmost(kChromePid);
      workspace.postDidActivate(kChromePid);
      f.clock.runPending();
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

// The reasons a browser is refused for, as test rows: none (its extension is off) or the window's.
void addReasonColumn() {
  QTest::addColumn<int>("reason");  // -1: the extension is off
  QTest::newRow("extension off") << -1;
  QTest::newRow("private window") << int(UnseenWindow::privateOrOtherProfile);
  QTest::newRow("another profile") << int(UnseenWindow::otherProfile);
}
std::optional<UnseenWindow> reasonOf(int reason) {
  return reason < 0 ? std::nullopt : std::optional<UnseenWindow>(UnseenWindow(reason));
}
// What the user does, for each reason: while the session runs, and while it is paused.
QString runningFix(int reason) {
  if (reason < 0) return QStringLiteral("pause to turn the Kelvo extension back on");
  if (UnseenWindow(reason) == UnseenWindow::otherProfile)
    return QStringLiteral("pause to add the Kelvo extension to that window's profile");
  return QStringLiteral("pause to allow the Kelvo extension in private windows or close the private window");
}
QString pausedFix(int reason) {
  if (reason < 0) return QStringLiteral("turn the Kelvo extension back on, then resume");
  if (UnseenWindow(reason) == UnseenWindow::otherProfile)
    return QStringLiteral("add the Kelvo extension to that window's profile, then resume");
  return QStringLiteral("allow the Kelvo extension in private windows or close the private window, then resume");
}
// The whole sentence: the notification's body and the resume's refusal.
QString fullFix(int reason) {
  if (reason < 0) return WebsiteBlockerTest::turnOn("Chrome");
  if (UnseenWindow(reason) == UnseenWindow::otherProfile)
    return QStringLiteral("Kelvo can't see a Chrome window on screen. Add the Kelvo extension to that window's profile.");
  return QStringLiteral(
      "Kelvo can't see a Chrome window on screen. If it's a private window, allow the Kelvo extension in private "
      "windows on Chrome's extensions page, or close the private window. If it belongs to another profile, add the "
      "Kelvo extension there.");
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
    QFETCH(int, reason);
    RefusedChrome s;
    QVERIFY(s.refuse(reasonOf(reason)));
    QVERIFY(s.f.log.contains("toast:" + kChrome));
    QCOMPARE(s.toasts, QStringList{QStringLiteral("Chrome is blocked \u00b7 ") + runningFix(reason)});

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

  // The user notification says how to get back to the browser; a resume
  // while the cause is still there is refused with the same fix.
  void theNotificationNamesThePause_data() { addReasonColumn(); }
  void theNotificationNamesThePause() {
    QFETCH(int, reason);
    RefusedChrome s;
    s.f.service.settings = {UserNotificationCenter::AuthorizationState::authorized,
                            UserNotificationCenter::Setting::enabled, UserNotificationCenter::Setting::enabled};
    QVERIFY(s.refuse(reasonOf(reason)));
    s.f.clock.advance(1.0);
    QCOMPARE(s.f.service.added.size(), 1);
    QCOMPARE(s.f.service.added.first().title, QStringLiteral("Chrome is blocked"));
    QCOMPARE(s.f.service.added.first().body, fullFix(reason) + QStringLiteral(" Pause the session to do it, then resume."));

    s.f.manager->pauseSession();
    s.f.presented.clear();
    s.f.manager->resumeSession();
    QCOMPARE(s.f.manager->currentState(), State::paused);
    QCOMPARE(s.f.presented, QStringList{reason < 0 ? QStringLiteral("Turn the Kelvo extension back on in Chrome, on its "
                                                                    "extensions page.")
                                                  : fullFix(reason)});
    s.f.manager->endSession(Reason::userStopped);
  }

  // Settings' row of the browser, as the engine stands: while the session runs
  // it names the pause and its button pauses; once paused it shows the steps
  // in the browser and ends with the resume; after the session, the steps alone.
  void settingsBrowserRowFollowsTheSession_data() { addReasonColumn(); }
  void settingsBrowserRowFollowsTheSession() {
    QFETCH(int, reason);
    RefusedChrome s;
    QVERIFY(s.refuse(reasonOf(reason)));
    SettingsServices services;
    BrowserPermissionSnapshotState snapshot{{{browser("com.google.Chrome"), Permission::denied()}}, {}, true};
    services.browserSnapshot = [&] { return snapshot; };
    services.browserRowState = [](const BrowserPermissionSnapshot&) { return BrowserAccessRowState::retry; };
    services.extensionGuidance = [](const QString&) {
      return BrowserExtensionGuidance{false, QStringLiteral("/usr/share/kelvo/browser-extension"), std::nullopt, true};
    };
    services.sessionBlock = [&](const QString& id) { return sessionBrowserBlock(*s.f.manager, id); };
    services.sessionBlockWindow = [&](const QString& id) { return s.f.manager->automationRefusalWindow(id); };
    services.pauseSession = [&] { s.f.manager->pauseSession(); };
    SettingsViewModel settings(services);
    const auto row = [&] { return settings.browserRows().value(0).toMap(); };
    const QString steps = QStringLiteral(
        "The Kelvo extension is off in Chrome. Open Chrome's extensions page (chrome://extensions/ in its address bar) "
        "and turn Kelvo back on. This row turns to Allowed when the extension connects.");

    const QString because = reason < 0 ? QStringLiteral("the Kelvo extension is off. Pause the session to turn it back on")
                                       : QStringLiteral("Kelvo can't see one of its windows. Pause the session to ") +
                                             runningFix(reason).mid(QStringLiteral("pause to ").size());
    QCOMPARE(row().value("message").toString(),
             QStringLiteral("Chrome is blocked in this focus session because ") + because + QStringLiteral(", then resume."));
    QCOMPARE(row().value("buttonTitle").toString(), QStringLiteral("Pause session"));
    QVERIFY(!row().value("showsExtensionsPageLink").toBool());
    settings.handleBrowserAccessAction(kChrome);
    QCOMPARE(s.f.manager->currentState(), State::paused);
    settings.browserPermissionsDidChange();
    QCOMPARE(row().value("message").toString(),
             (reason < 0 ? steps : fullFix(reason)) + QStringLiteral(" Then resume the session."));
    QCOMPARE(row().value("buttonTitle").toString(), QStringLiteral("Try again"));
    QVERIFY(row().value("showsExtensionsPageLink").toBool());
    s.f.manager->endSession(Reason::userStopped);
    settings.browserPermissionsDidChange();
    QCOMPARE(row().value("message").toString(), steps);
  }
};

QTEST_MAIN(TestRefusedBrowserWayBack)
#include "tst_refusedbrowserwayback.moc"
