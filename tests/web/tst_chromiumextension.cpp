// Website blocking in a real Chromium: the program's extension, loaded
// unpacked into a temporary profile of a headless browser, reaches the
// program's bridge through the real native-messaging host; the website
// blocker drives it against pages from a loopback HTTP server.
#include "platform/BrowserExtensionProtocol.h"
#include "platform/fake/FakeWorkspace.h"
#include "platform/fake/ManualClock.h"
#include "platform/linux/BrowserExtensionBridge.h"
#include "platform/linux/LiveBrowserScriptHost.h"
#include "web/LiveBrowserAutomation.h"
#include "web/PermissionsManager.h"
#include "web/ScriptExecutor.h"
#include "web/WebsiteBlocker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <future>
#include <thread>

#include <unistd.h>

namespace {

const QString kChromium = QStringLiteral("org.chromium.Chromium");
constexpr qint32 kBrowserPID = 4242;

// Serves a small page for every path. A page named by its last path segment
// asks /next for an address to go to, so the test can move that tab; /spa
// rewrites its own address with history.pushState.
class PageServer : public QObject {
 public:
  PageServer() {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          const QByteArray request = socket->readAll();
          const QByteArray path = request.split(' ').value(1);
          QByteArray body;
          if (path.startsWith("/next?tab=")) {
            body = next_.take(QString::fromLatin1(path.mid(10))).toUtf8();
          } else if (path == "/start") {
            body = "<!DOCTYPE html><html><body><script>window.open('" + url(QStringLiteral("blocked.test"), QStringLiteral("/background")).toUtf8() +
                   "'); window.open('" + url(QStringLiteral("allowed.test"), QStringLiteral("/second")).toUtf8() + "'); window.open('" +
                   url(QStringLiteral("allowed.test"), QStringLiteral("/front")).toUtf8() + "');</script></body></html>";
          } else if (path.startsWith("/spa")) {
            body = "<!DOCTYPE html><html><body><script>history.pushState({}, '', '/spa/inbox?item=1');</script></body></html>";
          } else {
            const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
            body = "<!DOCTYPE html><html><body>" + QString::fromLatin1(name).toHtmlEscaped().toUtf8() +
                   "<script>setInterval(async () => { const r = await fetch('/next?tab=" + name +
                   "'); const t = await r.text(); if (t) location.href = t; }, 100);</script></body></html>";
          }
          socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store\r\nConnection: close\r\n"
                        "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
          socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  bool listen() { return server_.listen(QHostAddress::LocalHost); }
  QString url(const QString& host, const QString& path) const {
    return QStringLiteral("http://%1:%2%3").arg(host).arg(server_.serverPort()).arg(path);
  }
  // The tab showing the page with this name goes to the address.
  void send(const QString& tab, const QString& address) { next_.insert(tab, address); }

 private:
  QTcpServer server_;
  QHash<QString, QString> next_;
};

// The live host, with this test's bridge in place of the program's.
class BridgeHost : public LiveBrowserScriptHost {
 public:
  explicit BridgeHost(BrowserExtensionBridge& bridge) : bridge_(bridge) {}
  BrowserExtensionTabs* extensionTabs() override { return &bridge_; }
  qint32 determinePermissionToAutomate(const QString& bundleID, bool prompt) override {
    return bridge_.consentStatus(bundleID, prompt, 0);
  }

 private:
  BrowserExtensionBridge& bridge_;
};

}  // namespace

class TestChromiumExtension : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString chromium_;
  PageServer pages_;
  std::unique_ptr<BrowserExtensionBridge> bridge_;
  std::unique_ptr<BridgeHost> host_;
  std::unique_ptr<QProcess> browser_;
  ManualClock clock_;
  FakeWorkspace workspace_;
  std::unique_ptr<BrowserAppleScriptExecutor> executor_;
  std::unique_ptr<LiveBrowserAutomation> automation_;
  std::unique_ptr<WebsiteBlocker> blocker_;
  QStringList logged_;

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

  // The listing, asked from another thread as the executor does.
  QList<BrowserExtensionProtocol::Tab> tabs() {
    auto answer = std::async(std::launch::async, [this] { return bridge_->allTabs(kChromium); });
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) QTest::qWait(10);
    return answer.get().tabs;
  }

  std::optional<QString> urlOfTabWhosePathWas(const QString& marker) {
    for (const auto& tab : tabs())
      if (tab.url.contains(marker)) return tab.url;
    return std::nullopt;
  }

  QString lockedPagePrefix() const { return BrowserExtensionProtocol::extensionOrigin() + QStringLiteral("locked.html"); }

 private slots:
  void initTestCase() {
    chromium_ = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium_.isEmpty()) QSKIP("chromium is not installed (scripts/deps.sh installs it)");
    QVERIFY(dir_.isValid());
    QVERIFY(pages_.listen());
    const QString runtime = dir_.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());

    bridge_ = std::make_unique<BrowserExtensionBridge>(BrowserExtensionBridge::defaultSocketPath(),
                                                       &BrowserExtensionBridge::browserOfHost, nullptr,
                                                       [this](const QString& line) { logged_ << line; });
    QVERIFY(bridge_->listen());
    host_ = std::make_unique<BridgeHost>(*bridge_);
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

    // The profile's own host folder is where this browser looks for the user's hosts.
    const QString profile = dir_.filePath(QStringLiteral("profile"));
    const QString hosts = profile + QStringLiteral("/NativeMessagingHosts");
    QVERIFY(QDir().mkpath(hosts));
    QJsonObject manifest{{QStringLiteral("name"), QLatin1String(BrowserExtensionProtocol::kHostName)},
                         {QStringLiteral("description"), QStringLiteral("test")},
                         {QStringLiteral("path"), QStringLiteral(KELVO_BROWSER_HOST_PATH)},
                         {QStringLiteral("type"), QStringLiteral("stdio")},
                         {QStringLiteral("allowed_origins"), QJsonArray{BrowserExtensionProtocol::extensionOrigin()}}};
    QFile file(hosts + QStringLiteral("/") + QLatin1String(BrowserExtensionProtocol::kHostName) + QStringLiteral(".json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(manifest).toJson());
    file.close();

    browser_ = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), dir_.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("home/.config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    browser_->setProcessEnvironment(environment);
    browser_->setStandardOutputFile(QProcess::nullDevice());
    QStringList arguments{QStringLiteral("--headless=new"),
                          QStringLiteral("--user-data-dir=") + profile,
                          QStringLiteral("--no-first-run"),
                          QStringLiteral("--no-default-browser-check"),
                          QStringLiteral("--disable-gpu"),
                          QStringLiteral("--disable-extensions-except=") + QStringLiteral(KELVO_BROWSER_EXTENSION_DIR),
                          QStringLiteral("--load-extension=") + QStringLiteral(KELVO_BROWSER_EXTENSION_DIR),
                          QStringLiteral("--host-resolver-rules=MAP *.test 127.0.0.1"),
                          // Headless takes one address: the first page opens the others, the last one in front.
                          QStringLiteral("--disable-popup-blocking"),
                          pages_.url(QStringLiteral("allowed.test"), QStringLiteral("/start"))};
    if (::getuid() == 0) arguments.prepend(QStringLiteral("--no-sandbox"));  // the sandbox refuses root
    browser_->setStandardErrorFile(dir_.filePath(QStringLiteral("chromium.log")));
    browser_->start(chromium_, arguments);
    QVERIFY(browser_->waitForStarted());

    workspace_.add(kBrowserPID, QStringLiteral("chromium"), QStringLiteral("Chromium"));
    workspace_.setFrontmost(kBrowserPID);
    QVERIFY2(pumpUntil([this] { return bridge_->isConnected(kChromium); }),
             "the extension never connected through the host");
    QVERIFY(pumpUntil([this] {
      return urlOfTabWhosePathWas(QStringLiteral("/front")).has_value() &&
             urlOfTabWhosePathWas(QStringLiteral("/second")).has_value() &&
             urlOfTabWhosePathWas(QStringLiteral("/background")).has_value();
    }));
  }

  void cleanupTestCase() {
    blocker_.reset();
    automation_.reset();
    executor_.reset();
    if (browser_ && browser_->state() != QProcess::NotRunning) {
      browser_->terminate();
      if (!browser_->waitForFinished(5000)) browser_->kill();
      browser_->waitForFinished(5000);
    }
  }

  void consentIsTheConnectedExtension() {
    QCOMPARE(host_->determinePermissionToAutomate(kChromium, false), AutomationStatusCode::granted);
    // A browser whose extension never connected has not decided yet.
    QCOMPARE(host_->determinePermissionToAutomate(QStringLiteral("com.brave.Browser"), false),
             AutomationStatusCode::userConsentRequired);
  }

  void sweepRedirectsABackgroundTabAndLeavesAnAllowedOne() {
    QVERIFY(blocker_->startBlocking({QStringLiteral("blocked.test")}, false));
    QVERIFY(pumpUntil([this] {
      const auto tabsNow = tabs();
      return std::any_of(tabsNow.begin(), tabsNow.end(), [this](const auto& tab) {
        return tab.url.startsWith(lockedPagePrefix()) && tab.url.endsWith(QStringLiteral("?site=blocked.test"));
      });
    }));
    QVERIFY(!urlOfTabWhosePathWas(QStringLiteral("/background")));
    // A few more checks and sweeps leave the allowed tabs alone.
    for (int i = 0; i < 30; ++i) clock_.advance(0.2), QTest::qWait(10);
    QCOMPARE(urlOfTabWhosePathWas(QStringLiteral("/front")), pages_.url(QStringLiteral("allowed.test"), QStringLiteral("/front")));
    QCOMPARE(urlOfTabWhosePathWas(QStringLiteral("/second")),
             pages_.url(QStringLiteral("allowed.test"), QStringLiteral("/second")));
    QCOMPARE(blocker_->protectionStatus(), WebsiteProtectionStatus::protectedIn(QStringLiteral("Chromium")));
  }

  void addressChangedByPushStateIsCaught() {
    blocker_->pauseBlocking();
    pages_.send(QStringLiteral("second"), pages_.url(QStringLiteral("blocked.test"), QStringLiteral("/spa")));
    QVERIFY(pumpUntil([this] { return urlOfTabWhosePathWas(QStringLiteral("/spa/inbox?item=1")).has_value(); }));
    QVERIFY(blocker_->resumeBlocking());
    QVERIFY(pumpUntil([this] { return !urlOfTabWhosePathWas(QStringLiteral("/spa/inbox")); }));
  }

  void activeTabOnABlockedSiteGoesToTheLockedPage() {
    pages_.send(QStringLiteral("front"), pages_.url(QStringLiteral("blocked.test"), QStringLiteral("/front-blocked")));
    const QString front = pages_.url(QStringLiteral("allowed.test"), QStringLiteral("/front"));
    // The tab left the allowed page, and no tab shows the blocked site.
    QVERIFY(pumpUntil([this, front] {
      const auto tabsNow = tabs();
      return std::none_of(tabsNow.begin(), tabsNow.end(), [&front](const auto& tab) {
        return tab.url == front || tab.url.contains(QStringLiteral("blocked.test:"));
      });
    }));
    QCOMPARE(blocker_->protectionStatus(), WebsiteProtectionStatus::protectedIn(QStringLiteral("Chromium")));
  }

  void closingTheBrowserKeepsTheSessionRunning() {
    browser_->terminate();
    QVERIFY(browser_->waitForFinished(10000));
    QVERIFY(pumpUntil([this] { return !bridge_->isConnected(kChromium); }));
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
};

QTEST_MAIN(TestChromiumExtension)
#include "tst_chromiumextension.moc"
