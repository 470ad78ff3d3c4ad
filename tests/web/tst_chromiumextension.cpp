// Website blocking in a real Chromium: the program's extension, loaded
// unpacked into a temporary profile of a headless browser, reaches the
// program's bridge through the real native-messaging host; the website
// blocker drives it against pages from a loopback HTTP server. Last, the
// session engine over a blocker of its own meets the browser with its
// extension turned off.
#include "platform/PlatformWording.h"
#include "platform/fake/FakeBrowserInstallations.h"
#include "platform/linux/NativeMessagingManifestWatcher.h"
#include "platform/linux/NativeMessagingManifests.h"
#include "platform/linux/x11/X11Workspace.h"
#include "ui/settings/SettingsViewModel.h"
#include "platform/fake/FakeWorkspace.h"
#include "platform/fake/ManualClock.h"
#include "support/ChromiumExtensionRig.h"
#include "support/SessionFixture.h"
#include "support/X11TestDesktop.h"
#include "support/MissingPart.h"
#include "wiring/WebsiteBlockerSessionAdapter.h"
#include "web/LiveBrowserAutomation.h"
#include "web/PermissionsManager.h"
#include "web/ScriptExecutor.h"
#include "web/WebsiteBlocker.h"

#include <QClipboard>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>
#include <sched.h>
#include <xcb/xtest.h>

using namespace ChromiumExtensionRig;

namespace {
// The window the window manager has made active.
quint32 activeWindowOf(X11Connection& connection) {
  xcb_window_t active = XCB_NONE;
  xcb_ewmh_get_active_window_reply(
      connection.ewmh(), xcb_ewmh_get_active_window(connection.ewmh(), connection.screenNumber()), &active, nullptr);
  return quint32(active);
}

constexpr qint32 kBrowserPID = 4242;
constexpr qint32 kSessionBrowserPID = 4343;  // the browser as the session's desktop knows it
// The grace a browser has to connect, short to keep the rig quick; the cold starts here take about a second.
constexpr double kGraceSeconds = 3.0;

// The bridge, except that a redirect of the self-rewriting page waits until
// that page has rewritten its address twice since it was read: the race such
// a page wins now and then, made certain.
class RacingTabs : public BrowserExtensionTabs {
 public:
  RacingTabs(BrowserExtensionTabs& tabs, PageServer& pages) : tabs_(tabs), pages_(pages) {
    pages_.ticked = [this] {
      std::lock_guard lock(mutex_);
      changed_.notify_all();
    };
  }
  ~RacingTabs() override { pages_.ticked = nullptr; }
  ExtensionTabsAnswer activeTabURL(const QString& bundleID) override { return tabs_.activeTabURL(bundleID); }
  ExtensionTabsAnswer redirectActiveTab(const QString& bundleID, const QString& target,
                                        const QString& expectedURL) override {
    waitForRewrites(expectedURL);
    return tabs_.redirectActiveTab(bundleID, target, expectedURL);
  }
  ExtensionTabsAnswer allTabs(const QString& bundleID) override { return tabs_.allTabs(bundleID); }
  std::optional<UnseenWindow> unseenTabWindow(const QString& bundleID) override { return tabs_.unseenTabWindow(bundleID); }
  std::optional<UnseenWindow> unseenWindowRefusal(const QString& bundleID) const override {
    return tabs_.unseenWindowRefusal(bundleID);
  }
  bool extensionOffUntilDeveloperMode(const QString& bundleID) override {
    return tabs_.extensionOffUntilDeveloperMode(bundleID);
  }
  ExtensionTabsAnswer redirectTab(const QString& bundleID, qint64 windowID, qint64 tabID, const QString& target,
                                  const QString& expectedURL) override {
    waitForRewrites(expectedURL);
    return tabs_.redirectTab(bundleID, windowID, tabID, target, expectedURL);
  }

 private:
  void waitForRewrites(const QString& expectedURL) {
    if (!expectedURL.contains(QStringLiteral("/rewriting"))) return;
    const int wanted = pages_.ticks + 2;
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(5), [&] { return pages_.ticks >= wanted; });
  }

  BrowserExtensionTabs& tabs_;
  PageServer& pages_;
  std::mutex mutex_;
  std::condition_variable changed_;
};
}  // namespace

class TestChromiumExtension : public QObject {
  Q_OBJECT

  Browser browser_;
  std::unique_ptr<RacingTabs> racing_;
  std::unique_ptr<BridgeHost> host_;
  ManualClock clock_;
  FakeWorkspace workspace_;
  std::unique_ptr<BrowserAppleScriptExecutor> executor_;
  std::unique_ptr<LiveBrowserAutomation> automation_;
  std::unique_ptr<WebsiteBlocker> blocker_;

  AutomationBrowser chromiumRow() const { return *PermissionsManager::supportedAutomationBrowser(kChromium); }

  BrowserPermissionSnapshotState snapshot() const {
    BrowserPermissionSnapshotState state;
    state.hasLoaded = true;
    state.supportedBrowsers.append(
        {chromiumRow(), mapAutomationStatusCode(host_->determinePermissionToAutomate(kChromium, false),
                                                AutomationStatusCode::userConsentRequired,
                                                AutomationStatusCode::processNotFound)});
    return state;
  }

  // Real browser time passes while the session's clock moves on in fast-poll steps.
  bool pumpUntil(const std::function<bool()>& done, int limitMs = 20000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < limitMs) {
      clock_.advance(0.2);
      QTest::qWait(20);
    }
    return done();
  }

  // The session engine with a website blocker of its own over the rig's browser.
  struct Engine {
    Fixture f{std::nullopt, false};
    std::unique_ptr<WebsiteBlocker> blocker;
    std::shared_ptr<WebsiteBlockerSessionAdapter> adapter;
    ~Engine() { f.manager.reset(); }
  };
  std::unique_ptr<Engine> engine() {
    auto e = std::make_unique<Engine>();
    WebsiteBlocker::Collaborators c;
    c.workspace = &workspace_;
    c.clock = &e->f.clock;
    c.center = &e->f.center;
    c.latestSessionSnapshot = [this] { return snapshot(); };
    c.ownProcessIdentifier = 1;
    e->blocker = std::make_unique<WebsiteBlocker>(*automation_, 0.2, 1.0, c);
    e->adapter = std::make_shared<WebsiteBlockerSessionAdapter>(*e->blocker);
    Fixture& f = e->f;
    f.manager = std::make_unique<Manager>(
        f.timer, Manager::State::idle, std::nullopt, f.recovery, f.router,
        Manager::Dependencies{f.defaults, f.center, f.clock, f.history, f.analytics, f.notifications, f.cues,
                              f.blockedList,
                              SessionServices{e->adapter, f.permissions, f.focus, f.launch, f.schedules, f.presets,
                                              f.catalog, f.frontmost, OwnIdentity::desktopEntryID(),
                                              [&f](const QString& id, const QString&, BrowserRefusal) { f.log << "toast:" + id; },
                                              &workspace_.notificationCenter()},
                              [] { return Calendar(QTimeZone::utc()); }, &f.keychain});
    f.manager->saveBlockedDomains({QStringLiteral("blocked.test")});
    return e;
  }

  // Chromium stopped, and its host's socket close read by the bridge: a wait on a
  // connection after the next start is then that browser's own (on a busy machine
  // its extension comes late, and the browser would be judged by its grace).
  bool stopChromium() {
    browser_.stop();
    return QTest::qWaitFor([this] { return !browser_.bridge->isConnected(kChromium); }, 60000);
  }

  // Chromium again, its extension loaded or turned off.
  bool restartChromium(bool withExtension) {
    if (!stopChromium()) return false;
    browser_.loadUnpacked = withExtension;
    browser_.extraArguments = withExtension ? QStringList{} : QStringList{QStringLiteral("--disable-extensions")};
    if (!browser_.start({page("allowed.test", "/again")})) return false;
    workspace_.remove(kSessionBrowserPID);
    workspace_.add(kSessionBrowserPID, QStringLiteral("chromium.desktop"), QStringLiteral("Chromium"));
    workspace_.setFrontmost(kSessionBrowserPID);
    return true;
  }

  // Real time passes for the browser and the bridge's grace while the session's clock moves on.
  bool pumpEngine(Engine& e, const std::function<bool()>& done, int limitMs = 20000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < limitMs) {
      e.f.clock.advance(0.2);
      QTest::qWait(20);
    }
    return done();
  }

  QString page(const char* host, const char* path) const {
    return browser_.pages.url(QLatin1String(host), QLatin1String(path));
  }

 private slots:
  void initTestCase() {
    if (Browser::chromium().isEmpty()) KELVO_MISSING(QStringLiteral("chromium is not installed (scripts/deps.sh installs it)"));
    QVERIFY(browser_.prepare());
    racing_ = std::make_unique<RacingTabs>(*browser_.bridge, browser_.pages);
    host_ = std::make_unique<BridgeHost>(*browser_.bridge, *racing_);
    executor_ = std::make_unique<BrowserAppleScriptExecutor>(*host_, clock_);
    automation_ = std::make_unique<LiveBrowserAutomation>(
        *executor_, *host_,
        LiveBrowserAutomation::Permissions{[this] { return snapshot(); }, [] { return false; }, [](quint64) {},
                                           [](const AutomationBrowser& b) { return b.applicationName; }});
    WebsiteBlocker::Collaborators collaborators;
    collaborators.workspace = &workspace_;
    collaborators.clock = &clock_;
    collaborators.latestSessionSnapshot = [this] { return snapshot(); };
    collaborators.ownProcessIdentifier = 1;
    blocker_ = std::make_unique<WebsiteBlocker>(*automation_, 0.2, 1.0, collaborators);
    // Which Chromium runs is the rig's own, not any other of the machine's.
    browser_.bridge->setRunningCheck([this](const QString& id) {
      return id == kChromium ? browser_.instances() : QList<BrowserExtensionBridge::BrowserInstance>{};
    });
    browser_.bridge->setConnectGraceSeconds(kGraceSeconds);

    browser_.devTools = true;
    QVERIFY(browser_.start({page("blocked.test", "/background"), page("allowed.test", "/second"),
                            page("allowed.test", "/front")}));
    workspace_.add(kBrowserPID, QStringLiteral("chromium"), QStringLiteral("Chromium"));
    workspace_.setFrontmost(kBrowserPID);
    // The first start makes the profile: on a busy machine that alone can take longer than a usual wait.
    QVERIFY2(pumpUntil([this] { return browser_.bridge->isConnected(kChromium); }, 60000),
             "the extension never connected through the host");
    QVERIFY(pumpUntil([this] {
      return browser_.urlContaining(QStringLiteral("/front")) && browser_.urlContaining(QStringLiteral("/second")) &&
             browser_.urlContaining(QStringLiteral("/background"));
    }));
  }

  void cleanupTestCase() {
    blocker_.reset();
    automation_.reset();
    executor_.reset();
    browser_.stop();
    racing_.reset();
  }

  // Each function starts with blocking on (it stays on), whatever ran before it.
  void init() {
    if (!blocker_->isBlocking()) QVERIFY(blocker_->startBlocking({QStringLiteral("blocked.test")}, false));
  }

  void consentIsTheConnectedExtension() {
    QCOMPARE(host_->determinePermissionToAutomate(kChromium, false), AutomationStatusCode::granted);
    // A browser whose extension never connected has not decided yet.
    QCOMPARE(host_->determinePermissionToAutomate(QStringLiteral("com.brave.Browser"), false),
             AutomationStatusCode::userConsentRequired);
  }

  void sweepRedirectsABackgroundTabAndLeavesAnAllowedOne() {
    QVERIFY(pumpUntil([this] {
      const auto tabs = browser_.tabs();
      return std::any_of(tabs.begin(), tabs.end(), [](const auto& tab) {
        return tab.url.startsWith(Browser::lockedPagePrefix()) && tab.url.endsWith(QStringLiteral("?site=blocked.test"));
      });
    }));
    QVERIFY(!browser_.urlContaining(QStringLiteral("/background")));
    // A few more checks and sweeps leave the allowed tabs alone.
    for (int i = 0; i < 30; ++i) clock_.advance(0.2), QTest::qWait(10);
    QCOMPARE(browser_.urlContaining(QStringLiteral("/front")), page("allowed.test", "/front"));
    QCOMPARE(browser_.urlContaining(QStringLiteral("/second")), page("allowed.test", "/second"));
    QCOMPARE(blocker_->protectionStatus(), WebsiteProtectionStatus::protectedIn(QStringLiteral("Chromium")));
  }

  void addressChangedByPushStateIsCaught() {
    blocker_->pauseBlocking();
    browser_.pages.send(QStringLiteral("second"), page("blocked.test", "/spa"));
    QVERIFY(pumpUntil([this] { return browser_.urlContaining(QStringLiteral("/spa/inbox?item=1")).has_value(); }));
    QVERIFY(blocker_->resumeBlocking());
    QVERIFY(pumpUntil([this] { return !browser_.urlContaining(QStringLiteral("/spa/inbox")); }));
  }

  void activeTabOnABlockedSiteGoesToTheLockedPage() {
    const QString front = page("allowed.test", "/front");
    browser_.pages.send(QStringLiteral("front"), page("blocked.test", "/front-blocked"));
    // The tab left the allowed page, and no tab shows the blocked site.
    QVERIFY(pumpUntil([this, front] {
      const auto tabs = browser_.tabs();
      return std::none_of(tabs.begin(), tabs.end(), [&front](const auto& tab) {
        return tab.url == front || tab.url.contains(QStringLiteral("blocked.test:"));
      });
    }));
    QCOMPARE(blocker_->protectionStatus(), WebsiteProtectionStatus::protectedIn(QStringLiteral("Chromium")));
  }

  void aTabWithAHugeAddressHidesNoOtherTab() {
    // One page makes its address longer than any the listing may carry; the
    // listing still shows every tab, and a blocked tab opened after it is still
    // redirected. (A listing over the frame limit is the host's own test.)
    blocker_->pauseBlocking();
    browser_.pages.send(QStringLiteral("start"), page("allowed.test", "/huge"));
    QVERIFY(pumpUntil([this] {
      const auto tabs = browser_.tabs();
      return std::any_of(tabs.begin(), tabs.end(), [](const auto& tab) {
        return tab.truncated && tab.url.startsWith(QStringLiteral("http://allowed.test:")) &&
               tab.url.contains(QStringLiteral("/huge?xxxx"));
      });
    }));
    browser_.pages.send(QStringLiteral("start"), page("blocked.test", "/after-huge"));
    QVERIFY(pumpUntil([this] { return browser_.urlContaining(QStringLiteral("/after-huge")).has_value(); }));
    QVERIFY(blocker_->resumeBlocking());
    QVERIFY(pumpUntil([this] { return !browser_.urlContaining(QStringLiteral("/after-huge")); }));
    QVERIFY(browser_.bridge->isConnected(kChromium));
  }

  void aBlockedPageRewritingItsAddressIsStillRedirected() {
    browser_.pages.send(QStringLiteral("start"), page("blocked.test", "/rewriting"));
    QVERIFY(pumpUntil([this] { return browser_.pages.ticks >= 2; }));
    QVERIFY(pumpUntil([this] { return !browser_.urlContaining(QStringLiteral("/rewriting")); }));
    QCOMPARE(blocker_->protectionStatus(), WebsiteProtectionStatus::protectedIn(QStringLiteral("Chromium")));
  }

  // A blocked site under another written form of its address: the host with
  // the dot of a fully qualified name, behind a user-info part longer than the
  // part of an address the extension sends, the site's page source, and a page
  // the site made itself (a blob: address of its origin) and a file it stored
  // (a filesystem: address). And hosts below the site that the browser opens
  // (a wildcard DNS name serves them) though no entry may be typed so; the
  // locked page names such a host itself.
  void aBlockedSiteUnderAnotherAddressFormIsRedirected_data() {
    QTest::addColumn<QString>("opened");
    QTest::addColumn<bool>("fromBrowserMenu");  // as the browser's own menus open it (no page may)
    QTest::addColumn<QString>("listed");        // how the listing shows the tab before the redirect
    QTest::addColumn<QString>("site");          // the locked page's site
    const QString blocked = QStringLiteral("blocked.test");
    const QString trailingDot = page("blocked.test.", "/trailing-dot");
    QTest::newRow("trailing dot") << trailingDot << false << trailingDot << blocked;
    QTest::newRow("long user-info")
        << browser_.pages.url(QString(9000, u'a') + QStringLiteral("@blocked.test"), QStringLiteral("/user-info"))
        << false << page("blocked.test", "/user-info") << blocked;
    // A host longer than the part of an address the extension sends: the path
    // is cut, never the host, so the blocked site at its end still shows.
    const QString longHost = QStringLiteral("%1.").arg(QString(60, u'h')).repeated(150) + blocked;
    QTest::newRow("host over 8 KiB") << browser_.pages.url(longHost, QStringLiteral("/long-host"))
                                     << false << browser_.pages.url(longHost, QString()) << longHost;
    const QString source = QStringLiteral("view-source:") + page("blocked.test", "/page-source");
    QTest::newRow("page source") << source << true << source << blocked;
    QTest::newRow("page made by the site") << page("blocked.test", "/blob") << false
                                           << QStringLiteral("blob:") + page("blocked.test", "/") << blocked;
    const QString stored = QStringLiteral("filesystem:") + page("blocked.test", "/temporary/stored.html");
    QTest::newRow("file the site stored") << stored << true << stored << blocked;
    for (const char* host : {"a_b.blocked.test", "x-.blocked.test", "-x.blocked.test", "xn--ls8h.blocked.test"}) {
      const QString address = page(host, "/host-below");
      QTest::newRow(host) << address << false << address << QString::fromLatin1(host);
    }
    // The browser writes a "*" in a host as "%2A"; the locked page's address escapes its "%".
    QTest::newRow("a*b.blocked.test") << page("a*b.blocked.test", "/host-below") << false
                                      << page("a%2Ab.blocked.test", "/host-below") << "a%252ab.blocked.test";
  }
  void aBlockedSiteUnderAnotherAddressFormIsRedirected() {
    QFETCH(QString, opened);
    QFETCH(bool, fromBrowserMenu);
    QFETCH(QString, listed);
    QFETCH(QString, site);
    // Opened while blocking is paused, so that the tab shows the address before the blocker looks.
    blocker_->pauseBlocking();
    if (fromBrowserMenu)
      QVERIFY(browser_.openTab(opened));
    else
      browser_.pages.send(QStringLiteral("start"), opened);
    qint64 tabID = 0;
    QVERIFY2(pumpUntil([&] {
               for (const auto& tab : browser_.tabs())
                 if (tab.url.startsWith(listed)) tabID = tab.tabID;
               return tabID != 0;
             }),
             "the listing never showed the tab's site");
    QVERIFY(blocker_->resumeBlocking());
    QVERIFY2(pumpUntil([&] {
               const auto tabs = browser_.tabs();
               return std::any_of(tabs.begin(), tabs.end(), [&](const auto& tab) {
                 // A long site makes the locked page's own address one the listing cuts.
                 const qsizetype at = tab.url.indexOf(QStringLiteral("?site="));
                 const QString shown = at < 0 ? QString() : tab.url.mid(at + 6);
                 return tab.tabID == tabID && tab.url.startsWith(Browser::lockedPagePrefix()) && at >= 0 &&
                        (tab.truncated ? site.startsWith(shown) : shown == site);
               });
             }),
             "the tab stayed on the blocked site");
    QCOMPARE(blocker_->protectionStatus(), WebsiteProtectionStatus::protectedIn(QStringLiteral("Chromium")));
  }

  void closingTheBrowserKeepsTheSessionRunning() {
    browser_.process->terminate();
    QVERIFY(browser_.process->waitForFinished(10000));
    QVERIFY(pumpUntil([this] { return !browser_.bridge->isConnected(kChromium); }));
    // Reads while the desktop still lists the browser find nothing to read.
    QVERIFY(pumpUntil([this] {
      return blocker_->protectionStatus() == WebsiteProtectionStatus::protectedIn(QStringLiteral("Chromium"));
    }));
    // The desktop no longer lists the browser.
    workspace_.remove(kBrowserPID);
    workspace_.setFrontmost(std::nullopt);
    for (int i = 0; i < 10; ++i) clock_.advance(0.2), QTest::qWait(10);
    QVERIFY(blocker_->isBlocking());
    QCOMPARE(blocker_->protectionStatus(), WebsiteProtectionStatus::protectedIn(QStringLiteral("Chromium")));
    // Remembered: the browser still counts as allowed when it comes back.
    QCOMPARE(host_->determinePermissionToAutomate(kChromium, false), AutomationStatusCode::granted);
  }

  // The extension had connected (remembered); Chromium now runs without it.
  void aSessionStartedWithTheExtensionTurnedOffIsRefused() {
    QVERIFY(restartChromium(false));
    QVERIFY(QTest::qWaitFor(
        [this] { return host_->determinePermissionToAutomate(kChromium, false) == AutomationStatusCode::denied; },
        int(kGraceSeconds * 1000) + 10000));
    QVERIFY(!browser_.bridge->isConnected(kChromium));
    auto e = engine();
    QVERIFY(!e->f.startQuick(1500));
    QCOMPARE(e->f.manager->currentState(), Manager::State::idle);
    QVERIFY(e->f.manager->lastStartFailure() == Failure::websiteBlockingSetup);
    e->f.clock.runPending();
    const QString expected = QStringLiteral("Turn the Kelvo extension back on in Chromium, on its extensions page.");
    QCOMPARE(e->f.presented, QStringList{expected});
  }

  // A session runs with Chromium protected; the extension goes (Chromium
  // comes back without it) and the session hides Chromium as a blocked app.
  void turningTheExtensionOffDuringASessionHidesChromium() {
    QVERIFY(restartChromium(true));
    QVERIFY(QTest::qWaitFor([this] { return browser_.bridge->isConnected(kChromium); }, 20000));
    auto e = engine();
    QVERIFY(e->f.startQuick(1500));
    QVERIFY(pumpEngine(*e, [&] {
      return e->blocker->protectionStatus() == WebsiteProtectionStatus::protectedIn(QStringLiteral("Chromium"));
    }));
    const auto chromium = [&] { return e->f.focus->policy.disposition(QStringLiteral("chromium.desktop")); };
    QCOMPARE(chromium(), FocusAppAccessPolicy::Disposition::allowedOrdinaryApp);

    // Every status the blocker reports: once Chromium is steered away it goes
    // back to monitoring, so the refusal is looked for among them.
    QList<SessionWebsiteProtection> reported;
    ObserverToken token = e->f.center.addObserver(Notifications::websiteBlockerProtectionDidChange, [&](const Notification& n) {
      reported << WebsiteBlockerSessionAdapter::sessionProtection(n.object.value<WebsiteBlocker::ProtectionStatus>());
    });
    QVERIFY(restartChromium(false));
    QVERIFY(pumpEngine(*e, [&] { return e->f.manager->automationRefusedBrowserBundleIDs().contains(kChromium); },
                       int(kGraceSeconds * 1000) + 20000));
    token.reset();
    QCOMPARE(chromium(), FocusAppAccessPolicy::Disposition::blockedOrdinaryApp);
    QVERIFY(e->f.log.contains("toast:" + kChromium));
    const auto refusal = std::find_if(reported.cbegin(), reported.cend(), [](const SessionWebsiteProtection& status) {
      return status.kind == SessionWebsiteProtection::Kind::unavailable;
    });
    QVERIFY(refusal != reported.cend());
    QCOMPARE(refusal->message, QStringLiteral("Turn the Kelvo extension back on in Chromium to keep blocking websites."));
    e->f.manager->endSession(Reason::userStopped);
  }

  // The user turns the extension off on the extensions page while Chromium
  // runs on: the running session refuses Chromium within a few seconds (no
  // cold-start grace), and lets it back in once the extension is on again.
  void turningTheExtensionOffWhileChromiumRunsRefusesItWithinSeconds() {
    QTemporaryDir switchFolder;
    QVERIFY(Browser::writeSwitchExtension(switchFolder.path()));
    browser_.moreExtensions = {switchFolder.path()};
    const auto restore = qScopeGuard([this] {
      browser_.moreExtensions.clear();
      browser_.bridge->setConnectGraceSeconds(kGraceSeconds);
    });
    QVERIFY(restartChromium(true));
    QVERIFY(QTest::qWaitFor([this] { return browser_.bridge->isConnected(kChromium); }, 20000));
    auto e = engine();
    QVERIFY(e->f.startQuick(1500));
    QVERIFY(pumpEngine(*e, [&] {
      return e->blocker->protectionStatus() == WebsiteProtectionStatus::protectedIn(QStringLiteral("Chromium"));
    }));
    const auto chromium = [&] { return e->f.focus->policy.disposition(QStringLiteral("chromium.desktop")); };

    // The program's own grace for a cold start: none of it is waited for here.
    browser_.bridge->setConnectGraceSeconds(BrowserExtensionBridge::kConnectGraceSeconds);
    browser_.pages.send(QStringLiteral("start"), page("allowed.test", "/turn-kelvo-off"));
    QVERIFY2(pumpEngine(*e, [&] { return !browser_.bridge->isConnected(kChromium); }),
             "the extension was never turned off");
    QElapsedTimer sinceOff;
    sinceOff.start();
    QVERIFY(pumpEngine(*e, [&] { return e->f.manager->automationRefusedBrowserBundleIDs().contains(kChromium); }, 10000));
    QVERIFY2(sinceOff.elapsed() <= 3000, qPrintable(QStringLiteral("refused after %1 ms").arg(sinceOff.elapsed())));
    QCOMPARE(chromium(), FocusAppAccessPolicy::Disposition::blockedOrdinaryApp);
    QVERIFY(e->f.log.contains("toast:" + kChromium));

    // Turned on again: connected, and the re-check lets Chromium back in (as
    // the permission manager does: the browser's consent, published).
    e->f.permissions->refresh = [&] {
      SessionPermissions::BrowserGrants grants{true, {}};
      if (host_->determinePermissionToAutomate(kChromium, false) == AutomationStatusCode::granted)
        grants.grantedBundleIDs.insert(kChromium);
      if (e->f.permissions->publish) e->f.permissions->publish(grants);
    };
    browser_.pages.send(QStringLiteral("start"), page("allowed.test", "/turn-kelvo-on"));
    QVERIFY2(pumpEngine(*e, [&] { return browser_.bridge->isConnected(kChromium); }),
             "the extension never came back");
    QVERIFY(pumpEngine(*e, [&] { return e->f.manager->automationRefusedBrowserBundleIDs().isEmpty(); }));
    QCOMPARE(chromium(), FocusAppAccessPolicy::Disposition::allowedOrdinaryApp);
    e->f.manager->endSession(Reason::userStopped);
  }

  // Chromium on a desktop with a window manager, judged by its tab windows as
  // the desktop lists them. A private window on a blocked site beside the
  // focused normal window (the extension may not run in private windows, the
  // default) refuses a start and, during a session, blocks Chromium as an
  // application with what to do; closing the private window lets it back in
  // within a few seconds. (Picture-in-picture needs playing media and the task
  // manager and a file dialog need keys typed into the browser: the bridge's
  // tests cover those windows.)
  void aPrivateWindowBesideTheFocusedOneIsRefusedUntilItCloses() {
    if (const QString missing = X11TestDesktop::missingPrograms(); !missing.isEmpty()) KELVO_MISSING(missing);
    X11TestDesktop desktop{QString()};
    QVERIFY(desktop.startServer());
    QVERIFY(desktop.startWindowManager());
    auto connection = std::make_shared<X11Connection>(desktop.display());
    QVERIFY(connection->isConnected());
    auto windows = std::make_shared<X11Workspace>(connection, X11WorkspaceOptions{});
    browser_.bridge->setDesktopWindows(BrowserExtensionBridge::desktopWindowsOf(windows));
    const auto forget = qScopeGuard([this] { browser_.bridge->setDesktopWindows({}); });
    using Window = BrowserExtensionBridge::DesktopWindow;
    const auto tabWindows = [&] {
      QList<Window> tabs;
      for (const Window& w : BrowserExtensionBridge::desktopWindowsOf(windows)().value_or(QList<Window>{}))
        if (w.kind == Window::Kind::tab) tabs << w;
      return tabs;
    };
    const auto activate = [&](quint32 window) {
      xcb_ewmh_request_change_active_window(connection->ewmh(), connection->screenNumber(), window,
                                            XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME, XCB_NONE);
      connection->flush();
    };

    std::atomic<bool> privatePageServed{false};
    browser_.pages.served = [&](const QByteArray& path) {
      if (path.startsWith("/private")) privatePageServed = true;
    };
    QVERIFY2(stopChromium(), "the ended browser's host stayed connected");
    browser_.display = desktop.display();
    browser_.loadUnpacked = true;
    browser_.extraArguments = {};
    QVERIFY(browser_.start({page("allowed.test", "/normal")}));
    workspace_.remove(kSessionBrowserPID);
    workspace_.add(kSessionBrowserPID, QStringLiteral("chromium.desktop"), QStringLiteral("Chromium"));
    constexpr qint32 kEditorPID = 4444;
    workspace_.add(kEditorPID, QStringLiteral("org.example.Editor.desktop"), QStringLiteral("Editor"));
    QVERIFY2(QTest::qWaitFor([this] { return browser_.bridge->isConnected(kChromium); }, 20000),
             "the extension never connected");
    QVERIFY2(QTest::qWaitFor([&] { return tabWindows().size() == 1; }, 20000), "the normal window never showed");
    const quint32 normal = tabWindows().first().id;
    activate(normal);

    // The session runs before the private window opens. On a loaded machine the
    // extension's word on the focus can trail the window manager's for a moment,
    // and a start in that moment is refused: the start waits for them to agree,
    // and says what refused it when they never do.
    workspace_.setFrontmost(kEditorPID);
    auto e = engine();
    QStringList refusals;
    const bool started = QTest::qWaitFor([&] {
      if (e->f.startQuick(1500)) return true;
      e->f.clock.runPending();
      refusals << e->f.presented;
      e->f.presented.clear();
      return false;
    }, 10000);
    refusals.removeDuplicates();
    QVERIFY2(started, qPrintable(refusals.join(QStringLiteral(" | "))));

    // The private window, from the browser's own command line, as a launcher's "New Incognito Window" opens it.
    QProcess incognito;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), browser_.dir.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), browser_.dir.filePath(QStringLiteral("home/.config")));
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(desktop.display()));
    incognito.setProcessEnvironment(environment);
    incognito.start(Browser::chromium(), {QStringLiteral("--no-sandbox"),
                                          QStringLiteral("--user-data-dir=") + browser_.profileFolder(),
                                          QStringLiteral("--incognito"), page("blocked.test", "/private")});
    QVERIFY2(QTest::qWaitFor([&] { return privatePageServed.load(); }, 20000), "the private window never opened");
    QVERIFY2(QTest::qWaitFor([&] { return tabWindows().size() == 2; }, 20000), "the private window is not listed");
    quint32 privateWindow = 0;
    for (const Window& w : tabWindows())
      if (w.id != normal) privateWindow = w.id;
    // It has the focus: the extension says it has not. On a loaded machine the
    // window manager can pass over a request for a window it is still taking
    // in, so the request is made again each second.
    const auto activeWindow = [&] { return activeWindowOf(*connection); };
    QElapsedTimer asked;
    activate(privateWindow);
    asked.start();
    const bool unseen = QTest::qWaitFor([&] {
      if (browser_.bridge->unseenTabWindow(kChromium).has_value()) return true;
      if (asked.elapsed() > 1000) {
        activate(privateWindow);
        asked.restart();
      }
      return false;
    }, 30000);
    QVERIFY2(unseen, qPrintable(QStringLiteral("the extension says it has the focus of the private window "
                                               "(the window manager's active window %1, the private one %2)")
                                    .arg(activeWindow())
                                    .arg(privateWindow)));

    // Back to the normal window: the private one stays beside it, readable.
    activate(normal);
    workspace_.setFrontmost(kSessionBrowserPID);
    workspace_.postDidActivate(kSessionBrowserPID);
    QVERIFY(pumpEngine(*e, [&] { return e->f.manager->automationRefusedBrowserBundleIDs().contains(kChromium); }));
    QCOMPARE(e->f.manager->automationRefusal(kChromium), std::optional(BrowserRefusal::privateOrOtherProfile));
    QCOMPARE(e->f.focus->policy.disposition(QStringLiteral("chromium.desktop")),
             FocusAppAccessPolicy::Disposition::blockedOrdinaryApp);
    QVERIFY(e->f.log.contains("toast:" + kChromium));
    const QString expected = QStringLiteral(
        "Kelvo can't see a Chromium window on screen. If it's a private window, allow the Kelvo extension in private "
        "windows on Chromium's extensions page, or close the private window. If Chromium then turns the extension off, "
        "turn on Developer mode there or restart Chromium. If it belongs to another instance or profile, add the Kelvo "
        "extension there.");
    e->f.clock.runPending();
    QCOMPARE(e->f.service.added.size(), 1);
    // The notification adds the way back: a pause lets the browser show again.
    QCOMPARE(e->f.service.added.first().body, expected + QStringLiteral(" Pause the session to do it, then resume."));
    e->f.manager->endSession(Reason::userStopped);
    e.reset();

    // A start while it is on screen is refused with what to do, whatever is in front.
    {
      auto again = engine();
      QVERIFY(!again->f.startQuick(1500));
      again->f.clock.runPending();
      QCOMPARE(again->f.presented, QStringList{expected});
    }

    // Closed, the private window lets Chromium back in within a few seconds.
    QCOMPARE(browser_.bridge->consentStatus(kChromium, false), -1743);
    xcb_ewmh_request_close_window(connection->ewmh(), connection->screenNumber(), privateWindow, XCB_CURRENT_TIME,
                                  XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    connection->flush();
    QElapsedTimer closed;
    closed.start();
    QVERIFY2(QTest::qWaitFor([this] { return browser_.bridge->consentStatus(kChromium, false) == 0; }, 20000),
             "Chromium stayed refused after its private window closed");
    QVERIFY2(closed.elapsed() < 3000, qPrintable(QStringLiteral("let back in after %1 ms").arg(closed.elapsed())));
    QVERIFY(!browser_.bridge->unseenTabWindow(kChromium));
    incognito.waitForFinished(5000);
    browser_.stop();
    browser_.pages.served = nullptr;
  }

  // Chromium's windows on a desktop with a window manager, matched to the
  // windows its extension lists, whatever had the focus: the browser's own
  // bubbles and menus, a second normal window never focused and undocked
  // developer tools never refuse it (sampled for 15 s), nor does a relaunch
  // while every core is busy; a private window whose focus went straight back,
  // a private app window, a pop-up a private window opened (that window then
  // closed), an app window of a profile where the extension is off and a
  // second instance with a user-data folder of its own (no extension there)
  // on a blocked site do; so do a private window beside a normal window moved
  // to another workspace, a second instance without the extension at each of
  // three launches (within the short delay: it gets no grace), and an extension
  // that never lists its windows (as outdated). A window the user minimised
  // stays minimised when the browser is let back in and shown again.
  void everyTabWindowOfEveryInstanceIsJudged_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("refusal");  // -1: never refused
    const int never = -1;
    QTest::newRow("the bookmark bubble on an allowed page") << "bookmark" << never;
    QTest::newRow("the browser's menu on an allowed page") << "menu" << never;
    QTest::newRow("the extensions menu on an allowed page") << "extensions menu" << never;
    QTest::newRow("the downloads bubble on an allowed page") << "download" << never;
    QTest::newRow("two normal windows, one never focused") << "second window" << never;
    QTest::newRow("undocked developer tools") << "developer tools" << never;
    QTest::newRow("a private window whose focus is handed back at once")
        << "private window" << int(UnseenWindow::privateOrOtherProfile);
    QTest::newRow("a private app window") << "private app" << int(UnseenWindow::privateOrOtherProfile);
    QTest::newRow("a pop-up from a private window, that window closed")
        << "private pop-up" << int(UnseenWindow::privateOrOtherProfile);
    // The extension runs in every profile the command line loads it in: the
    // user turns it off in one, on that profile's own extensions page.
    QTest::newRow("an app window of a profile where the extension is off")
        << "other profile app" << int(UnseenWindow::privateOrOtherProfile);
    QTest::newRow("a relaunch while every core is busy") << "busy relaunch" << never;
    QTest::newRow("a second instance with its own user-data folder")
        << "second instance" << int(UnseenWindow::otherProfile);
    QTest::newRow("a private window beside a normal window moved to another workspace")
        << "private beside another workspace" << int(UnseenWindow::privateOrOtherProfile);
    QTest::newRow("a second instance without the extension, launched three times")
        << "second instance thrice" << int(UnseenWindow::otherProfile);
    QTest::newRow("an extension that never lists its windows") << "no window list" << int(UnseenWindow::extensionOutdated);
    QTest::newRow("a window the user minimised stays so when a refusal lifts")
        << "minimised stays" << int(UnseenWindow::privateOrOtherProfile);
    QTest::newRow("a window restored without the focus") << "restored without the focus" << never;
  }
  void everyTabWindowOfEveryInstanceIsJudged() {
    QFETCH(QString, action);
    QFETCH(int, refusal);
    if (const QString missing = X11TestDesktop::missingPrograms(); !missing.isEmpty()) KELVO_MISSING(missing);
    X11TestDesktop desktop{QString()};
    QVERIFY(desktop.startServer());
    QVERIFY(desktop.startWindowManager());
    auto connection = std::make_shared<X11Connection>(desktop.display());
    QVERIFY(connection->isConnected());
    auto windows = std::make_shared<X11Workspace>(connection, X11WorkspaceOptions{});
    browser_.bridge->setDesktopWindows(BrowserExtensionBridge::desktopWindowsOf(windows));
    browser_.bridge->setProcessBrowser([](qint64 pid) { return BrowserExtensionBridge::browserOfProcess(pid); });
    std::vector<std::unique_ptr<QProcess>> others;
    QTemporaryDir switchFolder, rowFolder, extensionCopy;
    const auto forget = qScopeGuard([&] {
      browser_.moreExtensions.clear();
      browser_.extensionDir.clear();
      browser_.bridge->setExtensionCheck({});
      browser_.userDataDir.clear();
      browser_.bridge->setConnectGraceSeconds(kGraceSeconds);
      for (auto& other : others) {
        other->terminate();
        if (!other->waitForFinished(5000)) other->kill();
      }
      browser_.stop();
      browser_.display.clear();
      browser_.bridge->setDesktopWindows({});
      browser_.bridge->setProcessBrowser({});
    });
    using Window = BrowserExtensionBridge::DesktopWindow;
    // A browser's start, or a window it opens, on a busy machine can take most of a minute.
    constexpr int kShowsMs = 60000;
    const auto tabWindows = [&] {
      QList<Window> tabs;
      for (const Window& w : BrowserExtensionBridge::desktopWindowsOf(windows)().value_or(QList<Window>{}))
        if (w.kind == Window::Kind::tab) tabs << w;
      return tabs;
    };
    const auto activate = [&](quint32 window) {
      xcb_ewmh_request_change_active_window(connection->ewmh(), connection->screenNumber(), window,
                                            XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME, XCB_NONE);
      connection->flush();
    };
    // Keys as a person types them into the window in front (the server's usual key codes).
    constexpr xcb_keycode_t kControl = 37, kShift = 50, kAlt = 64, kD = 40, kF = 41, kI = 31;
    const auto activeWindow = [&] { return activeWindowOf(*connection); };
    const auto click = [&](int x, int y) {
      xcb_test_fake_input(connection->xcb(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, connection->root(), qint16(x),
                          qint16(y), 0);
      xcb_test_fake_input(connection->xcb(), XCB_BUTTON_PRESS, 1, 5, XCB_NONE, 0, 0, 0);
      xcb_test_fake_input(connection->xcb(), XCB_BUTTON_RELEASE, 1, 5, XCB_NONE, 0, 0, 0);
      connection->flush();
    };
    // A bubble or menu of the browser on screen, as a person sees it: the part
    // of the screen below the right of the toolbar, blank before, has changed.
    QRect below;
    QByteArray before;
    const auto pixelsBelow = [&] {
      xcb_connection_t* c = connection->xcb();
      std::unique_ptr<xcb_get_image_reply_t, decltype(&free)> image(
          xcb_get_image_reply(c,
                              xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection->root(), qint16(below.x()),
                                            qint16(below.y()), quint16(below.width()), quint16(below.height()), ~0u),
                              nullptr),
          &free);
      return image ? QByteArray(reinterpret_cast<const char*>(xcb_get_image_data(image.get())),
                                xcb_get_image_data_length(image.get()))
                   : QByteArray();
    };
    const auto bubbleShown = [&] { return pixelsBelow() != before; };
    const auto close = [&](quint32 window) {
      xcb_ewmh_request_close_window(connection->ewmh(), connection->screenNumber(), window, XCB_CURRENT_TIME,
                                    XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
      connection->flush();
    };
    const auto chord = [&](const QList<xcb_keycode_t>& keys) {
      for (xcb_keycode_t key : keys) xcb_test_fake_input(connection->xcb(), XCB_KEY_PRESS, key, 0, XCB_NONE, 0, 0, 0);
      for (auto it = keys.crbegin(); it != keys.crend(); ++it)
        xcb_test_fake_input(connection->xcb(), XCB_KEY_RELEASE, *it, 5, XCB_NONE, 0, 0, 0);
      connection->flush();
    };
    // Another start of Chromium on this desktop: handed to the running one, or an instance of its own.
    const auto startChromium = [&](const QStringList& arguments) {
      auto other = std::make_unique<QProcess>();
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert(QStringLiteral("HOME"), browser_.dir.filePath(QStringLiteral("home")));
      environment.insert(QStringLiteral("XDG_CONFIG_HOME"), browser_.dir.filePath(QStringLiteral("home/.config")));
      environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(desktop.display()));
      other->setProcessEnvironment(environment);
      other->setProcessChannelMode(QProcess::MergedChannels);
      other->setStandardOutputFile(browser_.logPath(), QIODevice::Append);
      other->start(Browser::chromium(), QStringList{QStringLiteral("--no-sandbox"), QStringLiteral("--no-first-run"),
                                                    QStringLiteral("--no-default-browser-check"),
                                                    QStringLiteral("--disable-background-networking"),
                                                    QStringLiteral("--disable-component-update"),
                                                    QStringLiteral("--disable-sync"),
                                                    QStringLiteral("--disable-dev-shm-usage"),
                                                    QStringLiteral("--host-resolver-rules=MAP *.test 127.0.0.1")} +
                                            arguments);
      others.push_back(std::move(other));
    };
    const auto refused = [&] { return browser_.bridge->unseenWindowRefusal(kChromium); };
    // Refused as the program asks: a window nobody lists, or no extension connected in time.
    const auto refusedAtAll = [&] {
      return refused().has_value() || browser_.bridge->consentStatus(kChromium, false) == -1743;
    };
    // Which of the two, and what the bridge saw then, for a refusal nobody expected.
    const auto refusedHow = [&] {
      QStringList seen;
      for (const Window& w : BrowserExtensionBridge::desktopWindowsOf(windows)().value_or(QList<Window>{}))
        seen << QStringLiteral("%1 %2%3")
                    .arg(w.id)
                    .arg(w.kind == Window::Kind::tab ? u"tab" : w.kind == Window::Kind::dialog ? u"dialog" : u"other")
                    .arg(w.shown ? QString() : QStringLiteral(" hidden"));
      return QStringLiteral("%1, connected %2, windows on screen %3")
          .arg(refused() ? QStringLiteral("an unlisted window") : QStringLiteral("consent -1743"))
          .arg(browser_.bridge->isConnected(kChromium))
          .arg(seen.join(QStringLiteral(", ")));
    };

    if (action == QLatin1String("other profile app")) {
      QVERIFY(Browser::writeSwitchExtension(switchFolder.path()));
      browser_.moreExtensions = {switchFolder.path()};
      // A folder of the row's own: the profile used last is the one the rows after it would start in.
      browser_.userDataDir = rowFolder.path();
    }
    if (action == QLatin1String("no window list")) {
      // The extension as an older one was: it never sends its list of windows.
      const QString built = BuiltPaths::resolve(KELVO_BROWSER_EXTENSION_DIR);
      for (const QString& name : QDir(built).entryList(QDir::Files)) {
        QFile from(QDir(built).filePath(name));
        QVERIFY(from.open(QIODevice::ReadOnly));
        QByteArray text = from.readAll();
        if (name == QLatin1String("background.js")) {
          const QByteArray sends = "if (!port || !windows) return;";
          QVERIFY(text.contains(sends));
          text.replace(sends, "return;");
        }
        QFile to(extensionCopy.filePath(name));
        QVERIFY(to.open(QIODevice::WriteOnly) && to.write(text) == text.size());
      }
      browser_.extensionDir = extensionCopy.path();
      // A folder of the row's own: a profile that loaded the build's extension keeps it under the same id.
      browser_.userDataDir = rowFolder.path();
      // Its own grace, counted from the hello.
      browser_.bridge->setConnectGraceSeconds(BrowserExtensionBridge::kConnectGraceSeconds);
    }
    QVERIFY2(stopChromium(), "the ended browser's host stayed connected");
    browser_.display = desktop.display();
    browser_.loadUnpacked = true;
    browser_.extraArguments = {};
    QVERIFY(browser_.start({page("allowed.test", "/normal")}));
    QVERIFY2(QTest::qWaitFor([this] { return browser_.bridge->isConnected(kChromium); }, kShowsMs),
             "the extension never connected");
    QVERIFY2(QTest::qWaitFor([&] { return tabWindows().size() == 1; }, kShowsMs), "the normal window never showed");
    const quint32 normal = tabWindows().first().id;
    activate(normal);
    QTest::qWait(1000);  // the extension's list of windows arrives
    QVERIFY(!refused());

    const QString profile = QStringLiteral("--user-data-dir=") + browser_.profileFolder();
    QTemporaryDir ownFolder;
    if (const auto bounds = tabWindows().first().bounds) {
      below = QRect(bounds->right() - 380, bounds->top() + 95, 230, 50);
      before = pixelsBelow();
    }
    if (action == QLatin1String("bookmark")) {
      chord({kControl, kD});
    } else if (action == QLatin1String("extensions menu")) {
      // The toolbar's extensions button, left of the profile and menu buttons.
      const QRect bounds = tabWindows().first().bounds.value_or(QRect());
      QVERIFY(!bounds.isEmpty());
      // A click that comes with the pointer's arrival can go unseen: clicked again until the menu shows.
      QElapsedTimer clicked;
      click(bounds.right() - 116, bounds.top() + 62);
      clicked.start();
      QVERIFY2(QTest::qWaitFor([&] {
                 if (bubbleShown()) return true;
                 if (clicked.elapsed() > 1000) {
                   click(bounds.right() - 116, bounds.top() + 62);
                   clicked.restart();
                 }
                 return false;
               }, 15000),
               "the extensions menu never showed");
    } else if (action == QLatin1String("download")) {
      const QString saved = browser_.dir.filePath(QStringLiteral("home/Downloads/notes.txt"));
      browser_.pages.send(QStringLiteral("normal"), page("allowed.test", "/download/notes.txt"));
      QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(saved); }, kShowsMs), "the file was never saved");
      QVERIFY2(QTest::qWaitFor(bubbleShown, 10000), "the downloads bubble never showed");
    } else if (action == QLatin1String("menu")) {
      chord({kAlt, kF});
    } else if (action == QLatin1String("second window")) {
      startChromium({profile, QStringLiteral("--new-window"), page("allowed.test", "/second-window")});
      QVERIFY2(QTest::qWaitFor([&] { return tabWindows().size() == 2; }, kShowsMs), "the second window never showed");
      activate(normal);
    } else if (action == QLatin1String("developer tools")) {
      QVERIFY(browser_.openAppWindow(page("allowed.test", "/app-window")));
      QVERIFY2(QTest::qWaitFor([&] { return tabWindows().size() == 2; }, kShowsMs), "the app window never showed");
      quint32 app = 0;
      for (const Window& w : tabWindows())
        if (w.id != normal) app = w.id;
      // The keys go to the window in front: on a loaded machine the window
      // manager can pass over a request for a window it is still taking in, so
      // the request is made again each second until the app window has the focus.
      QElapsedTimer asked;
      activate(app);
      asked.start();
      QVERIFY2(QTest::qWaitFor([&] {
                 if (activeWindow() == app) return true;
                 if (asked.elapsed() > 1000) {
                   activate(app);
                   asked.restart();
                 }
                 return false;
               }, 20000),
               "the app window never had the focus");
      // An app window's developer tools open undocked. A chord that reaches the
      // window before its page takes keys is lost (seen on two busy cores), so it
      // is pressed again while nothing has come of it for 15 s; a late first press
      // would already have shown the window by then.
      QElapsedTimer pressed;
      chord({kControl, kShift, kI});
      pressed.start();
      QVERIFY2(QTest::qWaitFor([&] {
                 if (tabWindows().size() == 3) return true;
                 if (pressed.elapsed() > 15000 && tabWindows().size() == 2) {
                   chord({kControl, kShift, kI});
                   pressed.restart();
                 }
                 return false;
               }, kShowsMs),
               "the developer tools never showed");
    } else if (action == QLatin1String("private window")) {
      startChromium({profile, QStringLiteral("--incognito"), page("blocked.test", "/private")});
      QVERIFY2(QTest::qWaitFor([&] { return tabWindows().size() == 2; }, kShowsMs), "the private window never showed");
      activate(normal);
    } else if (action == QLatin1String("private app")) {
      startChromium({profile, QStringLiteral("--incognito"), QStringLiteral("--app=") + page("blocked.test", "/private-app")});
      QVERIFY2(QTest::qWaitFor([&] { return tabWindows().size() == 2; }, kShowsMs), "the private app window never showed");
      activate(normal);
    } else if (action == QLatin1String("private pop-up")) {
      const QString opener = browser_.pages.url(
          QStringLiteral("allowed.test"),
          QStringLiteral("/opens-pop-up?") + QString::fromLatin1(QUrl::toPercentEncoding(page("blocked.test", "/pop-up"))));
      startChromium({profile, QStringLiteral("--incognito"), opener});
      QVERIFY2(QTest::qWaitFor([&] { return tabWindows().size() == 3; }, kShowsMs), "the pop-up never showed");
      // The private window is the larger of the two new ones.
      quint32 privateWindow = 0, popUp = 0;
      qint64 largest = -1;
      for (const Window& w : tabWindows()) {
        if (w.id == normal) continue;
        const qint64 area = w.bounds ? qint64(w.bounds->width()) * w.bounds->height() : 0;
        if (area > largest) {
          if (privateWindow) popUp = privateWindow;
          privateWindow = w.id;
          largest = area;
        } else {
          popUp = w.id;
        }
      }
      activate(normal);
      QVERIFY2(QTest::qWaitFor([&] { return refused().has_value(); }, 15000), "never refused with both open");
      close(privateWindow);
      QVERIFY2(QTest::qWaitFor([&] { return tabWindows().size() == 2; }, 20000), "the private window never closed");
      // The pop-up alone keeps it refused: watched all along, not sampled.
      QElapsedTimer closed;
      closed.start();
      QVERIFY2(!QTest::qWaitFor([&] { return !refused().has_value(); }, 5000),
               qPrintable(QStringLiteral("let in %1 ms after the private window closed").arg(closed.elapsed())));
      QCOMPARE(int(*refused()), refusal);
      close(popUp);
      QVERIFY2(QTest::qWaitFor([&] { return !refused(); }, 10000), "still refused with the pop-up closed");
      return;
    } else if (action == QLatin1String("other profile app")) {
      const QString otherProfile = QStringLiteral("--profile-directory=Profile 2");
      startChromium({profile, otherProfile, page("allowed.test", "/profile-two")});
      QVERIFY2(QTest::qWaitFor([&] { return tabWindows().size() == 2; }, kShowsMs), "the other profile never showed");
      activate(normal);
      // The profile's tab goes to the switch's address (again, while the new
      // profile's extensions may still be starting) until the switch says it
      // turned the extension there off; its window is unlisted then. (A window
      // is unlisted too while the profile's own extension is still starting:
      // that refusal alone does not say the extension is off.) Closed, the
      // browser is let in again.
      std::atomic<bool> turnedOff{false};
      browser_.pages.served = [&](const QByteArray& path) {
        if (path.endsWith("/kelvo-turned-off")) turnedOff = true;
      };
      const auto served = qScopeGuard([this] { browser_.pages.served = nullptr; });
      QElapsedTimer sent;
      int sends = 0;
      QVERIFY2(QTest::qWaitFor([&] {
                 if (turnedOff) return refused().has_value();
                 if (sends == 0 || sent.elapsed() > 3000) {
                   const QString address = page("allowed.test", "/") + QString::number(++sends) + QStringLiteral("/turn-kelvo-off");
                   browser_.pages.send(QStringLiteral("profile-two"), address);
                   browser_.pages.send(QStringLiteral("turn-kelvo-off"), address);
                   sent.start();
                 }
                 return false;
               }, 60000),
               qPrintable(turnedOff ? QStringLiteral("the other profile's window stayed listed")
                                    : QStringLiteral("the extension of the other profile was never turned off")));
      for (const Window& w : tabWindows())
        if (w.id != normal) close(w.id);
      QVERIFY2(QTest::qWaitFor([&] { return tabWindows().size() == 1 && !refused(); }, 20000),
               "still refused with the other profile's window closed");
      startChromium({profile, otherProfile, QStringLiteral("--app=") + page("blocked.test", "/other-profile-app")});
      QVERIFY2(QTest::qWaitFor([&] { return tabWindows().size() == 2; }, kShowsMs), "the app window never showed");
      activate(normal);
    } else if (action == QLatin1String("busy relaunch")) {
      // The program's own grace, counted from the relaunched browser's first window.
      browser_.bridge->setConnectGraceSeconds(BrowserExtensionBridge::kConnectGraceSeconds);
      cpu_set_t cores;
      CPU_ZERO(&cores);
      QVERIFY(sched_getaffinity(0, sizeof cores, &cores) == 0);
      std::vector<std::unique_ptr<QProcess>> busy;
      const auto rest = qScopeGuard([&] {
        for (auto& loop : busy) {
          loop->kill();
          loop->waitForFinished(5000);
        }
      });
      for (int i = 0; i < CPU_COUNT(&cores); ++i) {
        busy.push_back(std::make_unique<QProcess>());
        busy.back()->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        QVERIFY(busy.back()->waitForStarted());
      }
      browser_.stop();
      QVERIFY(browser_.start({page("allowed.test", "/relaunched")}));
      // Never refused from the relaunch until the browser is back and listed, and for a while after.
      QElapsedTimer started;
      started.start();
      std::optional<qint64> backAt;
      while (!backAt || started.elapsed() - *backAt < 10000) {
        QVERIFY2(!refusedAtAll(), qPrintable(QStringLiteral("refused %1 ms after the relaunch (%2)").arg(started.elapsed()).arg(refusedHow())));
        if (!backAt && browser_.bridge->isConnected(kChromium) && tabWindows().size() == 1 &&
            browser_.urlContaining(QStringLiteral("/relaunched")))
          backAt = started.elapsed();
        QVERIFY2(started.elapsed() < 90000, "the relaunched browser never came back");
        (void)QTest::qWaitFor([&] { return refusedAtAll(); }, 250);
      }
      return;
    } else if (action == QLatin1String("private beside another workspace")) {
      startChromium({profile, QStringLiteral("--incognito"), page("blocked.test", "/private")});
      QVERIFY2(QTest::qWaitFor([&] { return tabWindows().size() == 2; }, kShowsMs), "the private window never showed");
      // The normal window goes to the second workspace, as a pager moves it; the window manager calls it iconic there.
      xcb_ewmh_request_change_wm_desktop(connection->ewmh(), connection->screenNumber(), normal, 1,
                                         XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
      connection->flush();
      QVERIFY2(QTest::qWaitFor([&] {
                 for (const auto& c : windows->clientWindows().value_or(QList<X11Workspace::ClientWindow>{}))
                   if (c.window == normal) return c.iconic;
                 return false;
               }, 20000),
               "the normal window never left the workspace");
    } else if (action == QLatin1String("second instance thrice")) {
      // Its profile has no Kelvo extension: no grace, whatever the program's grace is.
      browser_.bridge->setConnectGraceSeconds(BrowserExtensionBridge::kConnectGraceSeconds);
      browser_.bridge->setExtensionCheck([](qint64 pid, const QString& bundleID) {
        return BrowserExtensionBridge::kelvoExtensionIsOn(pid, bundleID, ProcessFiles::fromProcRoot());
      });
      for (int launch = 1; launch <= 3; ++launch) {
        QTemporaryDir own;
        startChromium({QStringLiteral("--user-data-dir=") + own.path(), page("blocked.test", "/instance")});
        QVERIFY2(QTest::qWaitFor([&] { return tabWindows().size() == 2; }, kShowsMs), "the second instance never showed");
        QElapsedTimer shown;
        shown.start();
        activate(normal);
        QVERIFY2(QTest::qWaitFor([&] { return refused().has_value(); }, 15000),
                 qPrintable(QStringLiteral("launch %1 never refused").arg(launch)));
        QCOMPARE(int(*refused()), refusal);
        // Within the short delay (and the time a loaded machine takes to read its records), never the grace.
        QVERIFY2(shown.elapsed() < qint64(BrowserExtensionBridge::kUnseenWindowRefuseSeconds * 1000) + 4000,
                 qPrintable(QStringLiteral("launch %1 refused after %2 ms").arg(launch).arg(shown.elapsed())));
        others.back()->terminate();
        QVERIFY(others.back()->waitForFinished(10000));
        QVERIFY2(QTest::qWaitFor([&] { return tabWindows().size() == 1 && !refused(); }, 20000),
                 qPrintable(QStringLiteral("still refused after launch %1 quit").arg(launch)));
      }
      return;
    } else if (action == QLatin1String("minimised stays")) {
      startChromium({profile, QStringLiteral("--new-window"), page("allowed.test", "/second-window")});
      QVERIFY2(QTest::qWaitFor([&] { return tabWindows().size() == 2; }, kShowsMs), "the second window never showed");
      quint32 mine = 0;
      for (const Window& w : tabWindows())
        if (w.id != normal) mine = w.id;
      const auto minimised = [&](quint32 id) {
        for (const auto& c : windows->clientWindows().value_or(QList<X11Workspace::ClientWindow>{}))
          if (c.window == id) return c.minimised;
        return false;
      };
      // The user minimises the second window.
      const uint32_t iconicState = 3;  // IconicState
      xcb_ewmh_send_client_message(connection->xcb(), mine, connection->root(), connection->wmChangeState(), 1,
                                   &iconicState);
      connection->flush();
      QVERIFY2(QTest::qWaitFor([&] { return minimised(mine); }, 20000), "the second window was never minimised");
      startChromium({profile, QStringLiteral("--incognito"), page("blocked.test", "/private")});
      QVERIFY2(QTest::qWaitFor([&] { return tabWindows().size() == 3; }, kShowsMs), "the private window never showed");
      quint32 privateWindow = 0;
      for (const Window& w : tabWindows())
        if (w.id != normal && w.id != mine) privateWindow = w.id;
      activate(normal);
      QVERIFY2(QTest::qWaitFor([&] { return refused().has_value(); }, 15000), "never refused");
      QCOMPARE(int(*refused()), refusal);
      // The session hides the browser; the private window closes; the browser is let back in and shown again.
      const qint32 chromium = qint32(tabWindows().first().processID);
      QVERIFY(windows->hide(chromium));
      QVERIFY2(QTest::qWaitFor([&] { return minimised(normal); }, 20000), "the browser was never hidden");
      close(privateWindow);
      QVERIFY2(QTest::qWaitFor([&] { return !refused(); }, 20000), "still refused with the private window closed");
      QVERIFY(windows->unhide(chromium));
      QVERIFY2(QTest::qWaitFor([&] { return !minimised(normal); }, 20000), "the browser's window never came back");
      QVERIFY2(minimised(mine), "the window the user minimised came back too");
      return;
    } else if (action == QLatin1String("restored without the focus")) {
      // The extension lists the second window minimised; the program's unhide
      // restores it without the focus, which raises no event of the extension's.
      startChromium({profile, QStringLiteral("--new-window"), page("allowed.test", "/second-window")});
      QVERIFY2(QTest::qWaitFor([&] { return tabWindows().size() == 2; }, kShowsMs), "the second window never showed");
      quint32 second = 0;
      for (const Window& w : tabWindows())
        if (w.id != normal) second = w.id;
      const auto minimised = [&](quint32 id) {
        for (const auto& c : windows->clientWindows().value_or(QList<X11Workspace::ClientWindow>{}))
          if (c.window == id) return c.minimised;
        return false;
      };
      const uint32_t iconicState = 3;  // IconicState
      xcb_ewmh_send_client_message(connection->xcb(), second, connection->root(), connection->wmChangeState(), 1,
                                   &iconicState);
      connection->flush();
      QVERIFY2(QTest::qWaitFor([&] { return minimised(second); }, 20000), "the second window was never minimised");
      activate(normal);
      QTest::qWait(1000);  // the extension's list, with the window minimised, has gone
      QVERIFY(windows->unhide(qint32(tabWindows().first().processID)));
      QVERIFY2(QTest::qWaitFor([&] { return !minimised(second); }, 20000), "the second window never came back");
    } else if (action == QLatin1String("second instance")) {
      startChromium({QStringLiteral("--user-data-dir=") + ownFolder.path(), page("blocked.test", "/instance")});
      QVERIFY2(QTest::qWaitFor([&] { return tabWindows().size() == 2; }, kShowsMs), "the second instance never showed");
      activate(normal);
    }

    if (refusal < 0) {
      // A restored window's list comes again within a moment; watched for 30 s, so a refusal that flaps shows.
      const int samples = action == QLatin1String("restored without the focus") ? 60 : 30;
      for (int i = 0; i < samples; ++i) {
        QTest::qWait(500);
        QVERIFY2(!refusedAtAll(), qPrintable(QStringLiteral("refused after %1 ms (%2)").arg(i * 500).arg(refusedHow())));
      }
      // The menu stayed on screen all the while (the downloads bubble closes by itself after a few seconds).
      if (action == QLatin1String("extensions menu")) QVERIFY(bubbleShown());
      return;
    }
    QElapsedTimer shown;
    shown.start();
    QVERIFY2(QTest::qWaitFor([&] { return refused().has_value(); }, 15000), "never refused");
    QCOMPARE(int(*refused()), refusal);
    QVERIFY(shown.elapsed() < 15000);
    // Not a moment's delay in a listing: it holds, watched all along.
    QElapsedTimer refusedAt;
    refusedAt.start();
    QVERIFY2(!QTest::qWaitFor([&] { return !refused().has_value(); }, 3000),
             qPrintable(QStringLiteral("let in %1 ms after the refusal").arg(refusedAt.elapsed())));
  }

  // A site opened as an app (an app window) in front, on a desktop where
  // windows take the focus: its tab is the active tab read, not the tab of
  // the normal window behind it.
  void anAppWindowInFrontIsTheActiveTab() {
    if (const QString missing = X11TestDesktop::missingPrograms(); !missing.isEmpty()) KELVO_MISSING(missing);
    X11TestDesktop desktop{QString()};
    QVERIFY(desktop.startServer());
    QVERIFY(desktop.startWindowManager());
    browser_.stop();
    browser_.display = desktop.display();
    browser_.loadUnpacked = true;
    browser_.extraArguments = {};
    const auto activeTab = [this] {
      auto answer = std::async(std::launch::async, [this] { return browser_.bridge->activeTabURL(kChromium); });
      while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) QTest::qWait(5);
      return answer.get().text.value_or(QString());
    };
    QVERIFY(browser_.start({page("allowed.test", "/normal-window")}));
    QVERIFY2(QTest::qWaitFor([this] { return browser_.bridge->isConnected(kChromium); }, 20000),
             "the extension never connected");
    QVERIFY2(QTest::qWaitFor([&] { return activeTab().startsWith(page("allowed.test", "/")); }, 20000),
             qPrintable(activeTab()));
    const QString normal = activeTab();
    QVERIFY(!normal.contains(QStringLiteral("/app-window")));
    QVERIFY(browser_.openAppWindow(page("allowed.test", "/app-window")));
    QVERIFY2(QTest::qWaitFor([&] { return activeTab() == page("allowed.test", "/app-window"); }, 20000),
             qPrintable(activeTab()));
    browser_.stop();
    browser_.display.clear();
  }

  // Chromium opens a new tab for an extensions page address given on its
  // command line. Settings' button leaves the address on the clipboard, says
  // so, and starts the browser's entry.
  void theExtensionsPageButtonLeavesItsAddressOnTheClipboard() {
    QVERIFY(restartChromium(true));
    QVERIFY(QTest::qWaitFor([this] { return browser_.bridge->isConnected(kChromium); }, 20000));
    QGuiApplication::clipboard()->clear();
    // The entry's program stands in for the browser's start: a headless
    // Chromium would not hand a second start to the running one, and would
    // outlive the test.
    QTemporaryDir entries;
    const QString entry = entries.filePath(QStringLiteral("chromium.desktop"));
    QFile file(entry);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nName=Chromium\nExec=/bin/true %U\n");
    file.close();

    SettingsServices services;
    BrowserPermissionSnapshotState state{{{chromiumRow(), AutomationPermissionStatus::denied()}}, {}, true};
    services.browserSnapshot = [&] { return state; };
    services.browserRowState = [](const BrowserPermissionSnapshot&) { return BrowserAccessRowState::instructions; };
    services.extensionGuidance = [](const QString& id) { return BrowserExtensionGuide::live(id); };
    bool started = false;
    services.openExtensionsPage = [&](const AutomationBrowser&) { started = BrowserExtensionGuide::openExtensionsPage(entry); };
    SettingsViewModel settings(services);
    QCOMPARE(settings.browserRows().value(0).toMap().value("buttonTitle").toString(),
             QStringLiteral("Copy extensions page address"));
    settings.handleBrowserAccessAction(kChromium);
    QVERIFY(started);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("chrome://extensions/"));
    QCOMPARE(settings.browserRows().value(0).toMap().value("extensionsPageNote").toString(),
             QStringLiteral("Copied chrome://extensions/. Paste it into Chromium's address bar and press Enter."));
    QVERIFY(!browser_.urlContaining(QStringLiteral("chrome://extensions")));
  }

  // A fresh home: Chromium first runs after the program started, so its
  // folder, and the host manifest the program writes there, did not exist at
  // the start. The program's watch writes the manifest once the folder
  // appears, and the extension connects without a restart of the program.
  void aBrowserFolderMadeAfterTheStartGetsTheHostAndConnects() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    Browser fresh;
    QVERIFY(fresh.prepare());
    fresh.bridge->setRunningCheck([&](const QString& id) {
      return id == kChromium ? fresh.instances() : QList<BrowserExtensionBridge::BrowserInstance>{};
    });
    const QString configHome = fresh.dir.filePath(QStringLiteral("home/.config"));
    fresh.userDataDir = configHome + QStringLiteral("/chromium");
    fresh.writesHostManifest = false;
    QVERIFY(QDir().mkpath(configHome));
    FakeBrowserInstallations installations;
    installations.install(kChromium);
    ManualClock watchClock;
    NativeMessagingManifestWatcher watcher(
        configHome,
        [&] {
          NativeMessagingManifests::installForInstalledBrowsers(installations, fresh.hostPath, configHome, true);
        },
        watchClock);
    const QString manifest = *NativeMessagingManifests::folder(kChromium, configHome) + QLatin1Char('/') +
                             NativeMessagingManifests::manifestFileName();

    QVERIFY(!QFileInfo::exists(fresh.userDataDir));
    QVERIFY(fresh.start({page("allowed.test", "/fresh")}));
    QElapsedTimer waited;
    waited.start();
    // The manifest within a few seconds of the folder's appearance.
    while (!QFileInfo::exists(manifest) && waited.elapsed() < 10000) {
      watchClock.advance(0.2);
      QTest::qWait(20);
    }
    QVERIFY2(QFileInfo::exists(manifest), "no manifest was written for the new browser folder");
    // The extension's next try finds the host.
    QVERIFY2(QTest::qWaitFor([&] { return fresh.bridge->isConnected(kChromium); }, 20000),
             "the extension never connected after the manifest was written");
    fresh.stop();
    qputenv("XDG_RUNTIME_DIR", runtime);
  }

  // Allowed in private windows, the extension runs there as well: a private
  // tab on a blocked site shows the locked page, not the browser's refusal
  // to load a page of an extension in a private tab (ERR_BLOCKED_BY_CLIENT,
  // whose title is the address itself).
  void aPrivateTabWhereTheExtensionIsAllowedShowsTheLockedPage() {
    QVERIFY2(stopChromium(), "the ended browser's host stayed connected");
    const auto restore = qScopeGuard([this] {
      browser_.stop();
      browser_.allowInPrivateWindows(false);
      browser_.extraArguments.clear();
    });
    QVERIFY2(browser_.allowInPrivateWindows(true), "the profile has no record of the extension");
    browser_.display.clear();
    browser_.loadUnpacked = true;
    browser_.devTools = true;
    // Only a private window: the start page and the blocked tab it opens are private.
    browser_.extraArguments = {QStringLiteral("--incognito")};
    QVERIFY(browser_.start({page("blocked.test", "/private-tab")}));
    const auto lockedPage = [this]() -> std::optional<std::pair<QString, QString>> {
      for (const auto& shown : browser_.pageTitles())
        if (shown.first.startsWith(Browser::lockedPagePrefix())) return shown;
      return std::nullopt;
    };
    // The private tab, listed by the extension's copy that runs in private windows.
    std::optional<BrowserExtensionProtocol::Tab> privateTab;
    QVERIFY2(QTest::qWaitFor([&] {
               for (const auto& tab : browser_.tabs())
                 if (tab.url.contains(QStringLiteral("/private-tab"))) privateTab = tab;
               return privateTab.has_value();
             }, 60000),
             "the extension never listed the private tab");
    // Redirected as the blocker's sweep redirects a listed tab, to the program's locked page.
    const QString target = QStringLiteral("file:///usr/share/kelvo/locked.html?site=blocked.test");
    auto redirect = std::async(std::launch::async, [&] {
      return browser_.bridge->redirectTab(kChromium, privateTab->windowID, privateTab->tabID, target, privateTab->url);
    });
    while (redirect.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) QTest::qWait(5);
    const ExtensionTabsAnswer answer = redirect.get();
    QCOMPARE(answer.text, std::optional<QString>(QStringLiteral("redirected")));
    QVERIFY2(QTest::qWaitFor([&] { return lockedPage().has_value(); }, 10000), "the private tab went nowhere");
    QVERIFY2(QTest::qWaitFor([&] { return lockedPage()->second == QLatin1String("Kelvo"); }, 10000),
             qPrintable(QStringLiteral("the private tab shows \"%1\" at %2")
                            .arg(lockedPage()->second, lockedPage()->first)));
    QVERIFY(lockedPage()->first.endsWith(QStringLiteral("?site=blocked.test")));
    QVERIFY(!browser_.pageTitles().isEmpty());
    for (const auto& shown : browser_.pageTitles()) QVERIFY2(!shown.first.contains(QStringLiteral("/private-tab")), qPrintable(shown.first));
    // And the blocker, with Chromium in front, sends the next private tab on a blocked site there.
    workspace_.remove(kSessionBrowserPID);
    workspace_.add(kSessionBrowserPID, QStringLiteral("chromium.desktop"), QStringLiteral("Chromium"));
    workspace_.setFrontmost(kSessionBrowserPID);
    browser_.pages.send(QStringLiteral("start"), page("blocked.test", "/private-second"));
    QVERIFY(pumpUntil([&] { return browser_.urlContaining(QStringLiteral("/private-second")).has_value(); }));
    QVERIFY2(pumpUntil([&] { return !browser_.urlContaining(QStringLiteral("/private-second")); }, 30000),
             qPrintable(blocker_->protectionStatus().toString()));
  }
};

QTEST_MAIN(TestChromiumExtension)
#include "tst_chromiumextension.moc"
