#pragma once
// Debian's Chromium, headless or on a display of the test's own, with a
// temporary profile, the program's unpacked extension and the real
// native-messaging host, connected to a bridge of the rig's own, with pages
// from a loopback HTTP server. Used by the integration tests and the
// benchmark. Needs KELVO_BROWSER_HOST_PATH and KELVO_BROWSER_EXTENSION_DIR
// defined by the build.
#include "platform/BrowserExtensionProtocol.h"
#include "platform/linux/BrowserExtensionBridge.h"
#include "platform/linux/LiveBrowserScriptHost.h"
#include "support/BuiltPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>


namespace ChromiumExtensionRig {

inline const QString kChromium = QStringLiteral("org.chromium.Chromium");

// Serves a small page for every path. A page asks /next?tab=<its last path
// segment> for an address to go to, so the rig can move that tab; the /start
// page opens each address it is given in a new tab instead (the first time:
// the pages named in `startTabs`). /spa rewrites its own address with
// history.pushState; /blob goes on to a page it made itself (a blob: address
// of its own origin). /huge makes its own address `hugeAddressLength` long;
// /rewriting rewrites its address after each /tick it fetches (counted in
// `ticks`). /opens-pop-up?<address> opens the address in a pop-up window;
// /download/<name> is a file to save, not a page. `served` is told of every
// page it serves.
class PageServer : public QObject {
 public:
  QStringList startTabs;
  std::function<void(const QByteArray& path)> served;
  int hugeAddressLength = 100 * 1024;
  std::atomic<int> ticks{0};
  std::function<void()> ticked;  // after each tick

  PageServer() {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  bool listen() { return server_.listen(QHostAddress::LocalHost); }
  QString url(const QString& host, const QString& path) const {
    // In one pass, so a "%2" in the host ("a%2Ab") is not taken for the port.
    return QStringLiteral("http://%1:%2%3").arg(host, QString::number(server_.serverPort()), path);
  }
  // The tab showing the page with this name goes to the address (the start page opens it in a new tab).
  void send(const QString& tab, const QString& address) { next_.insert(tab, address); }

 private:
  void answer(QTcpSocket* socket) {
    const QByteArray request = socket->readAll();
    const QByteArray path = request.split(' ').value(1);
    QByteArray body;
    QByteArray type = "text/html";
    QByteArray extraHeaders;
    if (path.startsWith("/next?tab=")) {
      body = next_.take(QString::fromLatin1(path.mid(10))).toUtf8();
    } else if (path == "/start") {
      QByteArray opens;
      for (const QString& tab : startTabs) opens += "window.open('" + tab.toUtf8() + "');";
      body = "<!DOCTYPE html><html><body><script>" + opens +
             "setInterval(async () => { const r = await fetch('/next?tab=start'); const t = await r.text();"
             " if (t) window.open(t); }, 50);</script></body></html>";
    } else if (path == "/tick") {
      ++ticks;
      if (ticked) ticked();
    } else if (path.startsWith("/huge")) {
      body = "<!DOCTYPE html><html><head><title>huge</title></head><body><script>"
             "history.replaceState({}, '', '/huge?' + 'x'.repeat(" +
             QByteArray::number(hugeAddressLength) + "));</script></body></html>";
    } else if (path.startsWith("/rewriting")) {
      // Under the browser's limit of 200 address changes in 10 s.
      body = "<!DOCTYPE html><html><body><script>let n = 0; (async function rewrite() {"
             " await fetch('/tick'); history.replaceState({}, '', '/rewriting?n=' + (++n));"
             " setTimeout(rewrite, 60); })();</script></body></html>";
    } else if (path.startsWith("/blob")) {
      body = "<!DOCTYPE html><html><body><script>location.href = URL.createObjectURL(new Blob("
             "['<!DOCTYPE html><title>object</title><p>made by the page</p>'], {type: 'text/html'}));"
             "</script></body></html>";
    } else if (path.startsWith("/opens-pop-up?")) {
      body = "<!DOCTYPE html><html><body><script>window.open(decodeURIComponent(location.search.slice(1)), '_blank',"
             " 'popup,width=480,height=360');</script></body></html>";
    } else if (path.startsWith("/download/")) {
      type = "text/plain";
      extraHeaders = "Content-Disposition: attachment; filename=\"" + path.mid(10) + "\"\r\n";
      body = "saved, not shown\n";
    } else if (path.startsWith("/spa")) {
      body = "<!DOCTYPE html><html><body><script>history.pushState({}, '', '/spa/inbox?item=1');</script></body></html>";
    } else {
      const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
      body = "<!DOCTYPE html><html><body>" + QString::fromLatin1(name).toHtmlEscaped().toUtf8() +
             "<script>setInterval(async () => { const r = await fetch('/next?tab=" + name +
             "'); const t = await r.text(); if (t) location.href = t; }, 100);</script></body></html>";
    }
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\n" + extraHeaders +
                  "Cache-Control: no-store\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    socket->disconnectFromHost();
    if (served && !path.startsWith("/next") && path != "/tick") served(path);
  }

  QTcpServer server_;
  QHash<QString, QString> next_;
};

// The live host, with the rig's bridge (or a wrapper of it) in place of the program's.
class BridgeHost : public LiveBrowserScriptHost {
 public:
  BridgeHost(BrowserExtensionBridge& bridge, BrowserExtensionTabs& tabs) : bridge_(bridge), tabs_(tabs) {}
  BrowserExtensionTabs* extensionTabs() override { return &tabs_; }
  qint32 determinePermissionToAutomate(const QString& bundleID, bool prompt) override {
    return bridge_.consentStatus(bundleID, prompt, 0);
  }

 private:
  BrowserExtensionBridge& bridge_;
  BrowserExtensionTabs& tabs_;
};

class Browser {
 public:
  QTemporaryDir dir;
  PageServer pages;
  std::unique_ptr<BrowserExtensionBridge> bridge;
  std::unique_ptr<QProcess> process;
  QStringList logged;
  // The host the profile names, and whether the unpacked extension is loaded
  // by the command line (else the browser must find it itself). `launcher`
  // runs the browser: its program and arguments, the browser's command after them.
  QString hostPath = BuiltPaths::resolve(KELVO_BROWSER_HOST_PATH);
  bool loadUnpacked = true;
  QStringList launcher;
  QString program = chromium();
  // The X display the browser shows its windows on, as a user's does; empty: headless.
  QByteArray display;
  // The browser's debugging endpoint, through which openTab() opens tabs as its own menus do.
  bool devTools = false;
  // The browser's folder (empty: a profile of the rig's own), and whether the
  // rig writes the host manifest into it before the start (else the program must).
  QString userDataDir;
  bool writesHostManifest = true;
  // More of the browser's options, for its next start.
  QStringList extraArguments;
  // More unpacked extensions, loaded beside the program's (with `loadUnpacked`).
  QStringList moreExtensions;
  // The program's extension loaded from this folder instead of the build's (a changed copy); empty: the build's.
  QString extensionDir;
  // The process started last (whatever started the browser, with a launcher); 0 before.
  std::atomic<qint64> processID{0};

  static QString chromium() { return QStandardPaths::findExecutable(QStringLiteral("chromium")); }

  // The bridge listens in a runtime folder of the rig's own, which the host finds through the environment.
  bool prepare() {
    if (!dir.isValid() || !pages.listen()) return false;
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    if (!QDir().mkpath(runtime)) return false;
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    // The host the rig names in the browser's manifest is the one the bridge takes.
    bridge = std::make_unique<BrowserExtensionBridge>(
        BrowserExtensionBridge::defaultSocketPath(),
        [this](qint64 host) { return BrowserExtensionBridge::browserOfHost(host, {hostPath}); }, nullptr,
        [this](const QString& line) { logged << line; });
    return bridge->listen();
  }

  // Starts the browser on the start page, which opens `tabs` (the last one in
  // front). Started again, it finds the profile of its last run.
  bool start(const QStringList& tabs) {
    pages.startTabs = tabs;
    // The profile's own host folder is where this browser looks for the user's hosts.
    const QString profile = profileFolder();
    const QString hosts = profile + QStringLiteral("/NativeMessagingHosts");
    if (writesHostManifest && !writeHostManifest(hosts)) return false;

    return launch(profile);
  }

  QString profileFolder() const {
    return userDataDir.isEmpty() ? dir.filePath(QStringLiteral("profile")) : userDataDir;
  }

  bool writeHostManifest(const QString& hosts) {
    if (!QDir().mkpath(hosts)) return false;
    const QJsonObject manifest{
        {QStringLiteral("name"), QLatin1String(BrowserExtensionProtocol::kHostName)},
        {QStringLiteral("description"), QStringLiteral("test")},
        {QStringLiteral("path"), hostPath},
        {QStringLiteral("type"), QStringLiteral("stdio")},
        {QStringLiteral("allowed_origins"), QJsonArray{BrowserExtensionProtocol::extensionOrigin()}}};
    QFile file(hosts + QLatin1Char('/') + QLatin1String(BrowserExtensionProtocol::kHostName) + QStringLiteral(".json"));
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(manifest).toJson()) > 0;
  }

  bool launch(const QString& profile) {

    process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("home/.config")));
    if (!display.isEmpty()) environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardOutputFile(logPath(), QIODevice::Append);
    // Nothing of the browser's own goes to the network (there may be none).
    QStringList arguments{QStringLiteral("--user-data-dir=") + profile,
                          QStringLiteral("--no-first-run"),
                          QStringLiteral("--no-default-browser-check"),
                          QStringLiteral("--disable-background-networking"),
                          QStringLiteral("--disable-component-update"),
                          QStringLiteral("--disable-sync"),
                          QStringLiteral("--host-resolver-rules=MAP *.test 127.0.0.1"),
                          // Its shared memory in its temporary folder (the test's own) rather
                          // than /dev/shm, so a browser a test stops leaves nothing there.
                          QStringLiteral("--disable-dev-shm-usage"),
                          // Headless takes one address: the start page opens the others.
                          QStringLiteral("--disable-popup-blocking")};
    if (display.isEmpty()) arguments << QStringLiteral("--headless=new") << QStringLiteral("--disable-gpu");
    if (devTools) arguments << QStringLiteral("--remote-debugging-port=0");
    arguments << extraArguments;
    // Only the rig's own loopback pages load; the sandbox refuses root and needs
    // user namespaces that containers often lack.
    arguments.prepend(QStringLiteral("--no-sandbox"));
    if (loadUnpacked) {
      const QString extensions =
          (QStringList{extensionDir.isEmpty() ? BuiltPaths::resolve(KELVO_BROWSER_EXTENSION_DIR) : extensionDir} +
           moreExtensions).join(QLatin1Char(','));
      arguments << QStringLiteral("--disable-extensions-except=") + extensions
                << QStringLiteral("--load-extension=") + extensions;
    }
    // Options first: Debian's launcher passes on what follows the first address untouched.
    arguments << pages.url(QStringLiteral("allowed.test"), QStringLiteral("/start"));
    if (launcher.isEmpty())
      process->start(program, arguments);
    else
      process->start(launcher.first(), launcher.mid(1) + QStringList{program} + arguments);
    if (!process->waitForStarted()) return false;
    processID = process->processId();
    return true;
  }

  // The browser started last, as the program's check tells it of the user's
  // browser (any thread): the launchers exec it, so it keeps the process id.
  QList<BrowserExtensionBridge::BrowserInstance> instances() const {
    const qint64 pid = processID;
    const auto runningFor = pid > 0 ? BrowserExtensionBridge::processRunningFor(pid) : std::nullopt;
    if (!runningFor) return {};
    return {{pid, *runningFor}};
  }

  // What the browser (and whatever started it) wrote, over all its runs.
  QString logPath() const { return dir.filePath(QStringLiteral("chromium.log")); }
  QByteArray output() const {
    QFile log(logPath());
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
  }

  // Opens a tab on the address as the browser's own menus do (a page's source
  // among them, which no page may open). Needs `devTools`.
  bool openTab(const QString& address) {
    QFile endpoint(profileFolder() + QStringLiteral("/DevToolsActivePort"));
    QElapsedTimer waited;
    waited.start();
    while (!endpoint.exists() && waited.elapsed() < 10000) QTest::qWait(20);
    if (!endpoint.open(QIODevice::ReadOnly)) return false;
    const QByteArray port = endpoint.readLine().trimmed();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port.toUShort());
    if (!socket.waitForConnected(5000)) return false;
    socket.write("PUT /json/new?" + QUrl::toPercentEncoding(address) + " HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                 "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    while (!reply.contains("\r\n") && socket.waitForReadyRead(10000)) reply += socket.readAll();
    return reply.startsWith("HTTP/1.1 200");
  }

  // The browser's pages, private ones too, as its debugging endpoint lists
  // them: each one's address and title. Needs `devTools`; empty while the
  // endpoint does not answer.
  QList<std::pair<QString, QString>> pageTitles() {
    QFile endpoint(profileFolder() + QStringLiteral("/DevToolsActivePort"));
    if (!endpoint.open(QIODevice::ReadOnly)) return {};
    const QByteArray port = endpoint.readLine().trimmed();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port.toUShort());
    if (!socket.waitForConnected(2000)) return {};
    socket.write("GET /json/list HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    while (socket.waitForReadyRead(2000)) reply += socket.readAll();
    reply += socket.readAll();
    QList<std::pair<QString, QString>> pages;
    const qsizetype body = reply.indexOf("\r\n\r\n");
    if (body < 0) return pages;
    for (const QJsonValue& target : QJsonDocument::fromJson(reply.mid(body + 4)).array())
      if (target.toObject().value(QStringLiteral("type")).toString() == QLatin1String("page"))
        pages.append({target.toObject().value(QStringLiteral("url")).toString(),
                      target.toObject().value(QStringLiteral("title")).toString()});
    return pages;
  }

  // Writes into the stopped browser's profile whether the program's extension
  // may run in private windows, as its "Allow in Incognito" switch records it.
  bool allowInPrivateWindows(bool allowed) {
    QFile file(profileFolder() + QStringLiteral("/Default/Preferences"));
    if (!file.open(QIODevice::ReadOnly)) return false;
    QJsonObject preferences = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonObject extensions = preferences.value(QStringLiteral("extensions")).toObject();
    QJsonObject settings = extensions.value(QStringLiteral("settings")).toObject();
    const QString id = BrowserExtensionProtocol::extensionID();
    if (!settings.contains(id)) return false;
    QJsonObject record = settings.value(id).toObject();
    record.insert(QStringLiteral("incognito"), allowed);
    settings.insert(id, record);
    extensions.insert(QStringLiteral("settings"), settings);
    preferences.insert(QStringLiteral("extensions"), extensions);
    const QByteArray text = QJsonDocument(preferences).toJson(QJsonDocument::Compact);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
  }

  // Opens the address in an app window of the running browser, as a site
  // opened as an app is: a second start hands it to the running one.
  bool openAppWindow(const QString& address) {
    if (!process) return false;
    QProcess second;
    second.setProcessEnvironment(process->processEnvironment());
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.setStandardOutputFile(logPath(), QIODevice::Append);
    second.start(program, {QStringLiteral("--no-sandbox"), QStringLiteral("--user-data-dir=") + profileFolder(),
                           QStringLiteral("--app=") + address});
    // The hand-over takes a start of the browser's program: on a busy machine, a while.
    return second.waitForFinished(60000) && second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0;
  }

  // An extension of the test's own, to load with moreExtensions: a tab opened
  // on an address ending in /turn-kelvo-off (/turn-kelvo-on) turns the
  // program's extension off (on), as the user does on the extensions page,
  // in the tab's own profile; done, the tab goes on to the same address ending
  // in /kelvo-turned-off (/kelvo-turned-on), so the rig can wait for it.
  static bool writeSwitchExtension(const QString& folder) {
    const QByteArray manifest = R"json({"manifest_version": 3, "name": "Kelvo switch (test)", "version": "1.0",
      "permissions": ["management", "tabs"], "background": {"service_worker": "background.js"}})json";
    const QByteArray background = R"js(
      chrome.tabs.onUpdated.addListener(async (tabId, change, tab) => {
        const url = change.url || "";
        const on = url.endsWith("/turn-kelvo-on");
        if (!on && !url.endsWith("/turn-kelvo-off")) return;
        let switched = false;
        for (const extension of await chrome.management.getAll())
          if (extension.name === "Kelvo") {
            await chrome.management.setEnabled(extension.id, on);
            switched = true;
          }
        if (switched) await chrome.tabs.update(tabId, { url: url.replace(/\/turn-kelvo-(on|off)$/, "/kelvo-turned-$1") });
      });)js";
    QFile m(folder + QStringLiteral("/manifest.json"));
    QFile b(folder + QStringLiteral("/background.js"));
    return m.open(QIODevice::WriteOnly) && m.write(manifest) == manifest.size() && b.open(QIODevice::WriteOnly) &&
           b.write(background) == background.size();
  }

  void stop() {
    if (!process || process->state() == QProcess::NotRunning) return;
    process->terminate();
    if (!process->waitForFinished(5000)) process->kill();
    process->waitForFinished(5000);
  }

  // The listing, asked from another thread as the script executor does, while this thread serves the bridge.
  QList<BrowserExtensionProtocol::Tab> tabs() {
    auto answer = std::async(std::launch::async, [this] { return bridge->allTabs(kChromium); });
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) QTest::qWait(5);
    return answer.get().tabs;
  }

  std::optional<QString> urlContaining(const QString& marker) {
    for (const auto& tab : tabs())
      if (tab.url.contains(marker)) return tab.url;
    return std::nullopt;
  }

  static QString lockedPagePrefix() {
    return BrowserExtensionProtocol::extensionOrigin() + QStringLiteral("locked.html");
  }
};

}  // namespace ChromiumExtensionRig
