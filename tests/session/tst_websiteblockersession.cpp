// The session engine with the real website blocker behind its collaborator:
// a session that blocks websites starts the blocker, a blocked tab is sent to
// the locked page, a browser that refuses Automation becomes a blocked
// application, pause and resume reach the blocker, and the end stops it.
#include "platform/OwnIdentity.h"
#include "platform/PlatformWording.h"
#include "platform/fake/FakeBrowserScriptHost.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/linux/BrowserExtensionBridge.h"
#include "support/SessionFixture.h"
#include "support/WebsiteBlockerFixture.h"
#include "web/LiveBrowserAutomation.h"
#include "web/SafariAutomation.h"
#include "web/ScriptExecutor.h"
#include "wiring/WebsiteBlockerSessionAdapter.h"
#include "platform/fake/ManualClock.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

using WebsiteBlockerTest::browser;
using WebsiteBlockerTest::Call;
using WebsiteBlockerTest::kChrome;
using WebsiteBlockerTest::kSafari;
using WebsiteBlockerTest::Permission;
using Status = WebsiteBlocker::ProtectionStatus;
using State = Manager::State;

// Waits on the event loop for answers from the script executor's thread.
bool waitFor(const std::function<bool()>& done, int limitMs = 5000) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!done() && elapsed.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return done();
}

// A session engine whose website blocker is the real one, over the given
// browsers or, without any, over fake browsers answering on the engine's clock.
struct Session {
  explicit Session(BrowserAutomating* automation = nullptr) {
    // The page the blocker writes into its private folder on first use.
    pageAddress = QUrl::fromLocalFile(pages.filePath(QStringLiteral("private/") + LockedPage::kWrittenFileName))
                      .toString(QUrl::FullyEncoded);

    workspace.add(10, kSafari, "Safari");
    workspace.add(11, "google-chrome.desktop", "Chrome");
    workspace.add(30, "org.example.Editor", "Editor");
    workspace.setFrontmost(10);
    snapshot = {{{browser("com.apple.Safari"), Permission::granted()},
                 {browser("com.google.Chrome"), Permission::granted()}},
                {},
                true};
    browsers.snapshot = snapshot;

    WebsiteBlocker::Collaborators c;
    c.workspace = &workspace;
    c.clock = &f.clock;
    c.center = &f.center;  // where the engine listens
    c.latestSessionSnapshot = [this] { return snapshot; };
    c.lockedPage = std::make_shared<LockedPage>(LockedPage::Locations{{}, {pages.filePath(QStringLiteral("private"))}});
    c.ownBundleID = OwnIdentity::desktopEntryID();
    c.ownProcessIdentifier = 40;
    blocker = std::make_unique<WebsiteBlocker>(automation ? *automation : browsers, 0.2, 1.0, std::move(c));
    adapter = std::make_shared<WebsiteBlockerSessionAdapter>(*blocker);

    f.manager = std::make_unique<Manager>(
        f.timer, State::idle, std::nullopt, f.recovery, f.router,
        Manager::Dependencies{f.defaults, f.center, f.clock, f.history, f.analytics, f.notifications, f.cues,
                              f.blockedList,
                              SessionServices{adapter, f.permissions, f.focus, f.launch, f.schedules, f.presets,
                                              f.catalog, f.frontmost, OwnIdentity::desktopEntryID(),
                                              [this](const QString& id, const QString&, BrowserRefusal) { f.log << "toast:" + id; },
                                              &workspace.notificationCenter()},
                              [] { return Calendar(QTimeZone::utc()); }, &f.keychain});
    f.log.clear();
  }
  ~Session() { f.manager.reset(); }  // the engine holds the blocker's collaborator

  QString target(const QString& site) const { return LockedPage::redirectAddress(pageAddress, site); }
  void activate(qint32 pid) {
    workspace.setFrontmost(pid);
    workspace.postDidActivate(pid);
    f.clock.runPending();
  }

  Fixture f{std::nullopt, false};
  FakeBrowserAutomation browsers{f.clock};
  FakeWorkspace workspace;
  BrowserPermissionSnapshotState snapshot;
  QTemporaryDir pages;
  QString pageAddress;
  std::unique_ptr<WebsiteBlocker> blocker;
  std::shared_ptr<WebsiteBlockerSessionAdapter> adapter;
};

const QString kChromium = QStringLiteral("org.chromium.Chromium");

// Browsers reached through the program's extension bridge, as on Linux.
class BridgeScriptHost : public FakeBrowserScriptHost {
 public:
  explicit BridgeScriptHost(BrowserExtensionBridge& bridge) : bridge_(bridge) {}
  BrowserExtensionTabs* extensionTabs() override { return &bridge_; }
  qint32 determinePermissionToAutomate(const QString& bundleID, bool prompt) override {
    return bridge_.consentStatus(bundleID, prompt, 0);
  }

 private:
  BrowserExtensionBridge& bridge_;
};

// Chromium's extension behind its host: says hello and shows one allowed page.
struct ChromiumExtension {
  QLocalSocket socket;
  BrowserExtensionProtocol::FrameReader reader;
  bool connectTo(const QString& path) {
    QObject::connect(&socket, &QLocalSocket::readyRead, [this] {
      reader.append(socket.readAll());
      QByteArray payload;
      while (reader.next(&payload) == BrowserExtensionProtocol::FrameReader::Status::frame)
        if (const auto request = BrowserExtensionProtocol::parseRequest(payload))
          socket.write(BrowserExtensionProtocol::frame(
              "{\"id\":" + QByteArray::number(request->id) + ",\"ok\":true,\"url\":\"https://docs.example.org/\"}"));
    });
    socket.connectToServer(path);
    if (!socket.waitForConnected(2000)) return false;
    socket.write(BrowserExtensionProtocol::frame("{\"op\":\"hello\",\"version\":\"1.0.0\"}"));
    return socket.flush();
  }
};

}  // namespace

class WebsiteBlockerSessionTest : public QObject {
  Q_OBJECT

 private slots:
  // Through the browser scripting host: the scripts the blocker has run reach the browser.
  void aSessionRedirectsABlockedTabThroughTheScriptingHost() {
    FakeBrowserScriptHost host;
    ManualClock executorClock;
    BrowserAppleScriptExecutor executor(host, executorClock, [](const QString&) {});
    BrowserPermissionSnapshotState* snapshot = nullptr;
    LiveBrowserAutomation automation(
        executor, host,
        LiveBrowserAutomation::Permissions{[&] { return *snapshot; }, [] { return false; }, [](quint64) {},
                                           [](const AutomationBrowser& b) { return b.applicationName; }});
    Session s(&automation);
    snapshot = &s.snapshot;

    const QString shown = QStringLiteral("https://www.youtube.com/watch?v=1");
    const QString redirect = SafariAutomation::redirectTabScript(s.target("youtube.com"), shown);
    host.answer(SafariAutomation::activeTabScript, FakeBrowserScriptHost::textResult(shown));
    host.answer(redirect, FakeBrowserScriptHost::textResult(kRedirectedOutput));

    s.f.manager->saveBlockedDomains({"youtube.com"});
    QVERIFY(s.f.startQuick(1500));
    QCOMPARE(s.f.manager->currentState(), State::active);
    QVERIFY(s.adapter->isBlocking());
    QVERIFY(waitFor([&] { return host.scripts().contains(redirect); }));
    QVERIFY(waitFor([&] { return s.blocker->protectionStatus() == Status::protectedIn("Safari"); }));
    QCOMPARE(s.adapter->protectionStatus(),
             (SessionWebsiteProtection{SessionWebsiteProtection::Kind::protectedByBlocker, "Safari", {}, {}}));

    s.f.manager->endSession(Reason::userStopped);
    QVERIFY(!s.adapter->isBlocking());
    QVERIFY(s.blocker->blockedDomains().isEmpty());
    QCOMPARE(s.adapter->protectionStatus(), SessionWebsiteProtection{});
  }

  void theEndOfTheSessionStopsTheBlocker() {
    Session s;
    FakeBrowserAutomation& browsers = s.browsers;
    browsers.setTabs(kSafari, {"https://news.example.org/"});
    browsers.setTabs(kChrome, {"https://docs.example.org/", "https://m.youtube.com/shorts"});

    s.f.manager->saveBlockedDomains({"youtube.com"});
    QVERIFY(s.f.startQuick(3));
    s.f.clock.runPending();
    // The sweep found the tab in the background browser,
    QCOMPARE(browsers.urls(kChrome), (QStringList{"https://docs.example.org/", s.target("m.youtube.com")}));
    // and the active-tab check finds the one in front.
    browsers.setActiveURL(kSafari, "https://youtube.com/");
    s.f.clock.advance(0.2);
    QCOMPARE(browsers.urls(kSafari), QStringList{s.target("youtube.com")});

    s.f.clock.advance(3.0);
    QCOMPARE(s.f.manager->currentState(), State::idle);
    QVERIFY(!s.blocker->isBlocking());
    QCOMPARE(s.blocker->protectionStatus(), Status::inactive());
    const auto calls = browsers.calls.size();
    browsers.setActiveURL(kSafari, "https://youtube.com/again");
    s.activate(10);
    s.f.clock.advance(10.0);
    QCOMPARE(browsers.calls.size(), calls);
    QCOMPARE(browsers.activeURL(kSafari), QStringLiteral("https://youtube.com/again"));
  }

  void pauseAndResumeReachTheBlocker() {
    Session s;
    s.f.manager->saveBlockedDomains({"youtube.com"});
    QVERIFY(s.f.startQuick(1500));
    s.f.clock.runPending();
    s.f.manager->pauseSession();
    QVERIFY(!s.blocker->isBlocking());
    QCOMPARE(s.blocker->blockedDomains(), QSet<QString>{"youtube.com"});
    const auto reads = s.browsers.count(Call::activeTabURL);
    s.f.clock.advance(5.0);
    QCOMPARE(s.browsers.count(Call::activeTabURL), reads);

    s.browsers.setActiveURL(kSafari, "https://youtube.com/");
    s.f.manager->resumeSession();
    s.f.clock.runPending();
    QCOMPARE(s.f.manager->currentState(), State::active);
    QVERIFY(s.blocker->isBlocking());
    QCOMPARE(s.browsers.activeURL(kSafari), s.target("youtube.com"));
  }

  // The blocker's status reaches the engine through websiteBlockerProtectionDidChange.
  void aBrowserRefusingAutomationIsBlockedForTheSession() {
    Session s;
    s.workspace.setFrontmost(30);  // the editor: a refusing browser in front would refuse the start
    s.f.manager->saveBlockedDomains({"youtube.com"});
    QVERIFY(s.f.startQuick(1500));
    s.f.clock.runPending();

    for (auto& entry : s.browsers.snapshot.supportedBrowsers)
      if (entry.browser.bundleID == kChrome) entry.status = Permission::denied();
    s.snapshot = s.browsers.snapshot;
    s.activate(11);
    const QString message = WebsiteBlockerTest::turnOn("Chrome");
    QCOMPARE(s.adapter->protectionStatus(),
             (SessionWebsiteProtection{SessionWebsiteProtection::Kind::unavailable, "Chrome", message, kChrome}));
    QVERIFY(s.f.manager->automationRefusedBrowserBundleIDs().contains(kChrome));
    QVERIFY(s.f.log.contains("toast:" + kChrome));

    // From now on the session steers the user away from Chrome, and the blocker no longer reads it.
    const auto reads = s.browsers.count(Call::activeTabURL);
    s.f.clock.advance(1.0);
    QCOMPARE(s.browsers.count(Call::activeTabURL), reads);
    QCOMPARE(s.blocker->protectionStatus(), Status::monitoring("Browser"));
  }

  // Chromium reached through the program's extension: turning the extension
  // off while Chromium runs on makes the bridge refuse it at once (no cold-start
  // grace), so the session hides it as a blocked app; the 30 s re-check lets
  // it back in once the extension connects again.
  void aBrowserWithItsExtensionTurnedOffIsBlockedUntilItConnects() {
    QTemporaryDir dir;
    InMemoryUserDefaults memory;
    ManualClock bridgeClock;  // the executor's and the bridge's: the grace runs as the test says
    const qint64 chromiumMain = QCoreApplication::applicationPid();  // runs on while its extension is off
    BrowserExtensionBridge bridge(
        dir.filePath(QStringLiteral("bridge")),
        [chromiumMain](qint64) { return BrowserExtensionBridge::HostBrowser{kChromium, chromiumMain}; }, &memory);
    const double chromiumStarted = bridgeClock.uptime() - 3600;
    bridge.setRunningCheck([&](const QString& id) {
      if (id != kChromium) return QList<BrowserExtensionBridge::BrowserInstance>{};
      return QList<BrowserExtensionBridge::BrowserInstance>{{chromiumMain, bridgeClock.uptime() - chromiumStarted}};
    }, &bridgeClock);
    QVERIFY(bridge.listen());
    BridgeScriptHost host(bridge);
    BrowserAppleScriptExecutor executor(host, bridgeClock, [](const QString&) {});
    Session* session = nullptr;
    // What the permission manager does when asked: one consent check per browser, then publishes.
    const auto refresh = [&] {
      BrowserPermissionSnapshotState& snapshot = session->snapshot;
      SessionPermissions::BrowserGrants grants{true, {}};
      for (auto& entry : snapshot.supportedBrowsers) {
        if (entry.browser.bundleID == kChromium)
          entry.status = mapAutomationStatusCode(host.determinePermissionToAutomate(kChromium, false),
                                                 AutomationStatusCode::userConsentRequired,
                                                 AutomationStatusCode::processNotFound);
        if (entry.status.kind == AutomationPermissionStatus::Kind::granted) grants.grantedBundleIDs.insert(entry.browser.bundleID);
      }
      if (session->f.permissions->publish) session->f.permissions->publish(grants);
    };
    LiveBrowserAutomation automation(
        executor, host,
        LiveBrowserAutomation::Permissions{[&] { return session->snapshot; }, [] { return false; },
                                           [&](quint64) { refresh(); },
                                           [](const AutomationBrowser& b) { return b.applicationName; }});
    Session s(&automation);
    session = &s;
    s.f.permissions->refresh = refresh;
    s.workspace.add(12, "chromium.desktop", "Chromium");
    s.snapshot.supportedBrowsers.append({browser("org.chromium.Chromium"), Permission::notDetermined()});

    auto extension = std::make_unique<ChromiumExtension>();
    QVERIFY(extension->connectTo(bridge.socketPath()));
    QVERIFY(waitFor([&] { return bridge.isConnected(kChromium); }));
    refresh();
    s.workspace.setFrontmost(30);
    s.f.manager->saveBlockedDomains({"youtube.com"});
    QVERIFY(s.f.startQuick(1500));
    s.f.clock.runPending();
    s.activate(12);
    QVERIFY(waitFor([&] { return s.blocker->protectionStatus() == Status::protectedIn("Chromium"); }));

    // The user turns the extension off.
    QList<Status> statuses;
    const ObserverToken token = s.f.center.addObserver(
        Notifications::websiteBlockerProtectionDidChange,
        [&](const Notification& note) { statuses << note.object.value<Status>(); });
    extension.reset();
    QVERIFY(waitFor([&] { return !bridge.isConnected(kChromium); }));
    const auto policyOfChromium = [&] { return s.f.focus->policy.disposition("chromium.desktop"); };
    // A moment for a quit or a reconnect to show, no more.
    bridgeClock.advance(BrowserExtensionBridge::kDisconnectSettleSeconds - 0.5);
    s.f.clock.advance(1.0);
    QVERIFY(waitFor([&] { return s.blocker->protectionStatus().kind == Status::Kind::warning; }));
    QVERIFY(s.f.manager->automationRefusedBrowserBundleIDs().isEmpty());
    bridgeClock.advance(0.5);
    const QString message = PlatformWording::adapt(
        "Turn on Kelvo for Chromium in Privacy & Security \u203a Automation to keep blocking websites.");
    QCOMPARE(message, QStringLiteral("Turn the Kelvo extension back on in Chromium to keep blocking websites."));
    QVERIFY(waitFor([&] {
      s.f.clock.advance(0.5);
      return s.f.manager->automationRefusedBrowserBundleIDs().contains(kChromium);
    }));
    QVERIFY(statuses.contains(Status::unavailable("Chromium", message, kChromium)));
    QVERIFY(s.f.log.contains("toast:" + kChromium));
    QCOMPARE(policyOfChromium(), FocusAppAccessPolicy::Disposition::blockedOrdinaryApp);

    // Still off at the next re-check: it stays blocked.
    s.f.clock.advance(30.0);
    QCOMPARE(policyOfChromium(), FocusAppAccessPolicy::Disposition::blockedOrdinaryApp);
    // Turned on again: the re-check after it lets Chromium back in.
    extension = std::make_unique<ChromiumExtension>();
    QVERIFY(extension->connectTo(bridge.socketPath()));
    QVERIFY(waitFor([&] { return bridge.isConnected(kChromium); }));
    s.f.clock.advance(30.0);
    QVERIFY(s.f.manager->automationRefusedBrowserBundleIDs().isEmpty());
    QCOMPARE(policyOfChromium(), FocusAppAccessPolicy::Disposition::allowedOrdinaryApp);
    s.f.manager->endSession(Reason::userStopped);
  }
};

QTEST_GUILESS_MAIN(WebsiteBlockerSessionTest)
#include "tst_websiteblockersession.moc"
