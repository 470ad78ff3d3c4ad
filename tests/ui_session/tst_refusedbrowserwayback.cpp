// A browser blocked for the session because its extension is off is hidden
// with every window, its extensions page too: the session engine with the
// real website blocker refuses it, and the running session's notice, the
// user notification and Settings' browser row each name the way back, a pause,
// which the running session's notice (pressed in the real view) and the
// Settings row take. While paused they say what to do in the browser, then
// to resume.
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
#include <QtTest>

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
                                              [this](const QString& id, const QString&) { f.log << "toast:" + id; },
                                              &workspace.notificationCenter()},
                              [] { return Calendar(QTimeZone::utc()); }, &f.keychain});
  }
  ~RefusedChrome() { f.manager.reset(); }

  // A session that blocks a website; then the user turns Chrome's extension off and brings Chrome forward.
  bool refuse() {
    f.manager->saveBlockedDomains({"youtube.com"});
    if (!f.startQuick(1500)) return false;
    f.clock.runPending();
    browsers.snapshot.supportedBrowsers.first().status = Permission::denied();
    workspace.setFrontmost(kChromePid);
    workspace.postDidActivate(kChromePid);
    f.clock.runPending();
    return f.manager->automationRefusedBrowserBundleIDs().contains(kChrome);
  }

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

}  // namespace

class TestRefusedBrowserWayBack : public QObject {
  Q_OBJECT

 private slots:
  // The notice under the running session's bar: "Pause to fix" pauses the
  // engine (Chrome is no longer hidden) and opens the browser's steps; the
  // notice then says to resume once the extension is back on.
  void theRunningSessionsNoticePausesToFix() {
    RefusedChrome s;
    QVERIFY(s.refuse());
    QVERIFY(s.f.log.contains("toast:" + kChrome));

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
    QCOMPARE(rows.first()->property("text").toString(),
             QStringLiteral("Chrome is blocked \u00b7 pause to turn the Kelvo extension back on"));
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
                 QStringLiteral("Chrome \u00b7 turn the Kelvo extension back on, then resume"));
    rows = itemsNamed(view.rootObject(), "refusedBrowser");
    QCOMPARE(rows.first()->findChild<QQuickItem*>(QStringLiteral("openSettings"))->property("text").toString(),
             QStringLiteral("Open Settings"));
    s.f.manager->endSession(Reason::userStopped);
  }

  // The user notification says how to get back to the browser.
  void theNotificationNamesThePause() {
    RefusedChrome s;
    s.f.service.settings = {UserNotificationCenter::AuthorizationState::authorized,
                            UserNotificationCenter::Setting::enabled, UserNotificationCenter::Setting::enabled};
    QVERIFY(s.refuse());
    s.f.clock.advance(1.0);
    QCOMPARE(s.f.service.added.size(), 1);
    QCOMPARE(s.f.service.added.first().title, QStringLiteral("Chrome is blocked"));
    QCOMPARE(s.f.service.added.first().body,
             WebsiteBlockerTest::turnOn("Chrome") + QStringLiteral(" Pause the session to do it, then resume."));
    s.f.manager->endSession(Reason::userStopped);
  }

  // Settings' row of the browser, as the engine stands: while the session runs
  // it names the pause and its button pauses; once paused it shows the steps
  // in the browser and ends with the resume; after the session, the steps alone.
  void settingsBrowserRowFollowsTheSession() {
    RefusedChrome s;
    QVERIFY(s.refuse());
    SettingsServices services;
    BrowserPermissionSnapshotState snapshot{{{browser("com.google.Chrome"), Permission::denied()}}, {}, true};
    services.browserSnapshot = [&] { return snapshot; };
    services.browserRowState = [](const BrowserPermissionSnapshot&) { return BrowserAccessRowState::retry; };
    services.extensionGuidance = [](const QString&) {
      return BrowserExtensionGuidance{false, QStringLiteral("/usr/share/kelvo/browser-extension"), std::nullopt, true};
    };
    services.sessionBlock = [&](const QString& id) { return sessionBrowserBlock(*s.f.manager, id); };
    services.pauseSession = [&] { s.f.manager->pauseSession(); };
    SettingsViewModel settings(services);
    const auto row = [&] { return settings.browserRows().value(0).toMap(); };
    const QString steps = QStringLiteral(
        "The Kelvo extension is off in Chrome. Open Chrome's extensions page (chrome://extensions/ in its address bar) "
        "and turn Kelvo back on. This row turns to Allowed when the extension connects.");

    QCOMPARE(row().value("message").toString(),
             QStringLiteral("Chrome is blocked in this focus session because the Kelvo extension is off. Pause the "
                            "session to turn it back on, then resume."));
    QCOMPARE(row().value("buttonTitle").toString(), QStringLiteral("Pause session"));
    QVERIFY(!row().value("showsExtensionsPageLink").toBool());
    settings.handleBrowserAccessAction(kChrome);
    QCOMPARE(s.f.manager->currentState(), State::paused);
    settings.browserPermissionsDidChange();
    QCOMPARE(row().value("message").toString(), steps + QStringLiteral(" Then resume the session."));
    QCOMPARE(row().value("buttonTitle").toString(), QStringLiteral("Try again"));
    QVERIFY(row().value("showsExtensionsPageLink").toBool());
    s.f.manager->endSession(Reason::userStopped);
    settings.browserPermissionsDidChange();
    QCOMPARE(row().value("message").toString(), steps);
  }
};

QTEST_MAIN(TestRefusedBrowserWayBack)
#include "tst_refusedbrowserwayback.moc"
