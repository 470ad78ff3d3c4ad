// The program's end of the browser extensions: a local socket here stands in
// for a native-messaging host, and answers the bridge's requests as the
// extension would. Requests are made from another thread, as the script
// executor makes them, while this thread serves the socket.
#include "platform/BrowserExtensionProtocol.h"
#include "platform/NotificationCenter.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/ManualClock.h"
#include "platform/linux/BrowserExtensionBridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace BrowserExtensionProtocol;

namespace {

const QString kChromium = QStringLiteral("org.chromium.Chromium");
// The main process of the Chromium that starts the hosts: a process that
// runs (this one), as a browser whose extension went away does.
const qint64 kChromiumMain = QCoreApplication::applicationPid();
using Instance = BrowserExtensionBridge::BrowserInstance;

// One extension behind its host: says hello and answers requests through `respond`.
class FakeExtension {
 public:
  std::function<std::optional<QByteArray>(const Request&)> respond;
  QList<Request> received;
  QLocalSocket socket;

  bool connectTo(const QString& path, bool greet = true) {
    QObject::connect(&socket, &QLocalSocket::readyRead, [this] { read(); });
    socket.connectToServer(path);
    if (!socket.waitForConnected(2000)) return false;
    if (greet) send("{\"op\":\"hello\",\"version\":\"1.0.0\"}");
    return true;
  }
  void send(const QByteArray& payload) { sendRaw(frame(payload)); }
  void sendRaw(const QByteArray& bytes) {
    socket.write(bytes);
    socket.flush();
  }

 private:
  void read() {
    reader_.append(socket.readAll());
    QByteArray payload;
    while (reader_.next(&payload) == FrameReader::Status::frame) {
      const auto request = parseRequest(payload);
      if (!request) continue;
      received << *request;
      if (!respond) continue;
      if (auto reply = respond(*request)) send(*reply);
    }
  }
  FrameReader reader_;
};

// A command line as /proc has it: each argument ended by a NUL.
QByteArray args(const QList<QByteArray>& arguments) {
  QByteArray line;
  for (const QByteArray& argument : arguments) line += argument + '\0';
  return line;
}

// A manifest key and the extension id it gives.
const QByteArray kKelvoKeyForTest = "S2Vsdm8gdGVzdCBrZXk=";
const QString kKelvoIDForTest = QStringLiteral("imobodgpkdodhnneegeihablampmfckf");

QByteArray reply(qint64 id, const QByteArray& rest) { return "{\"id\":" + QByteArray::number(id) + "," + rest + "}"; }

}  // namespace

class TestBrowserExtensionBridge : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  InMemoryUserDefaults memory_;
  QStringList logged_;
  std::optional<BrowserExtensionBridge::HostBrowser> identified_ = chromiumHost();
  std::unique_ptr<BrowserExtensionBridge> bridge_;

  // Runs `work` on another thread while this one serves the sockets.
  template <class F>
  auto offThread(F work) {
    auto future = std::async(std::launch::async, work);
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) QTest::qWait(5);
    return future.get();
  }

  bool connected(FakeExtension& extension, const QString& bundleID = kChromium) {
    return extension.connectTo(bridge_->socketPath()) && QTest::qWaitFor([&] { return bridge_->isConnected(bundleID); });
  }

  static BrowserExtensionBridge::HostBrowser chromiumHost() { return {kChromium, kChromiumMain}; }

  // Chromium runs from `*startedAt` on `clock` (not while it is none) as the
  // main process that starts the hosts; the bridge measures its grace on `clock`.
  static void followChromium(BrowserExtensionBridge& bridge, ManualClock& clock, const std::optional<double>& startedAt) {
    bridge.setRunningCheck(
        [&clock, &startedAt](const QString& id) -> QList<Instance> {
          if (id != kChromium || !startedAt) return {};
          return {{kChromiumMain, clock.uptime() - *startedAt}};
        },
        &clock);
  }
  // Chromium's instances: main process ids with their starts on `clock`.
  static void followInstances(BrowserExtensionBridge& bridge, ManualClock& clock, const QHash<qint64, double>& starts) {
    bridge.setRunningCheck(
        [&clock, &starts](const QString& id) {
          QList<Instance> running;
          if (id == kChromium)
            for (auto it = starts.cbegin(); it != starts.cend(); ++it) running.append({it.key(), clock.uptime() - it.value()});
          return running;
        },
        &clock);
  }
  ExtensionTabsAnswer::Kind activeTabKind() {
    return offThread([&] { return bridge_->activeTabURL(kChromium); }).kind;
  }

  // A Chromium with its extension, and its windows on a desktop the test
  // draws (see the windows below); the extension lists the windows it sees.
  struct Desktop {
    TestBrowserExtensionBridge& test;
    ManualClock clock;
    std::optional<double> startedAt{0.0};
    FakeExtension extension;
    bool focused = true;
    bool seesPrivateWindows = false;
    // How the extension answers a request for a fresh list of windows.
    enum class ListRequests { listed, unknown, ignored } listRequests = ListRequests::listed;
    QString listed;  // the windows it sees, as last listed
    QList<BrowserExtensionBridge::DesktopWindow> windows;
    // By process: the browser whose main process it is.
    QHash<qint64, QString> browsers{{kChromiumMain, kChromium}};

    explicit Desktop(TestBrowserExtensionBridge& t, bool greet = true) : test(t) {
      using W = BrowserExtensionBridge::DesktopWindow;
      // The browser instance its extension speaks for, as the host was identified.
      const qint64 browser = kChromiumMain;
      // N and M: normal windows, X: a private one, A: an app window of another
      // profile, V: undocked developer tools, P: picture-in-picture, T: the task
      // manager, D: X's file dialog, S: N's "Save link as" dialog.
      windows = {{'N', browser, W::Kind::tab, {}, true, false, QRect(0, 0, 800, 600)},
                 {'M', browser, W::Kind::tab, {}, true, false, QRect(40, 30, 800, 600)},
                 {'X', browser, W::Kind::tab, {}, true, false, QRect(20, 20, 700, 500)},
                 {'A', browser, W::Kind::tab, {}, true, false, QRect(200, 200, 400, 300)},
                 {'V', browser, W::Kind::tab, {}, true, false, QRect(500, 100, 640, 640)},
                 {'P', browser, W::Kind::other, {}, true, false, QRect(900, 500, 300, 200)},
                 {'T', browser, W::Kind::other, {}, true, false, QRect(320, 280, 640, 330)},
                 {'D', browser, W::Kind::dialog, 'X', true, false, QRect(100, 100, 500, 400)},
                 {'S', browser, W::Kind::dialog, 'N', true, false, QRect(100, 100, 500, 400)}};
      startedAt = clock.uptime();
      followChromium(*test.bridge_, clock, startedAt);
      test.bridge_->setProcessBrowser([this](qint64 pid) -> std::optional<QString> {
        if (browsers.contains(pid)) return browsers.value(pid);
        return std::nullopt;
      });
      test.bridge_->setDesktopWindows([this] { return std::optional(windows); });
      extension.respond = [this](const Request& request) -> std::optional<QByteArray> {
        if (request.op == Operation::listWindows) {
          // As the extension does: the list again, no reply; an older one replies it does not know the request.
          if (listRequests == ListRequests::listed) extension.send(windowsMessage(listed));
          if (listRequests == ListRequests::unknown) return reply(request.id, "\"ok\":false,\"error\":\"unknown operation\"");
          return std::nullopt;
        }
        return reply(request.id, QByteArray("\"ok\":true,\"url\":\"https://a/\",\"incognito\":") +
                                     (seesPrivateWindows ? "true" : "false") + ",\"focused\":" + (focused ? "true" : "false"));
      };
      if (!greet) return;
      QVERIFY(extension.connectTo(test.bridge_->socketPath()));
      QVERIFY(QTest::qWaitFor([&] { return test.bridge_->isConnected(kChromium); }));
    }
    // The clock goes with this desktop: the bridge measures on the live one again.
    ~Desktop() {
      test.bridge_->setDesktopWindows({});
      test.bridge_->setProcessBrowser({});
      test.bridge_->setRunningCheck({}, nullptr);
    }
    // Only these windows are on the desktop.
    void keep(const QString& names) {
      windows.removeIf([&](const auto& w) { return !names.contains(QChar(char16_t(w.id))); });
    }
    // The extension lists these desktop windows, as it sees them; "V" as developer tools.
    void list(const QString& names) { list(names, extension); }
    void list(const QString& names, FakeExtension& from) {
      if (&from == &extension) listed = names;
      from.send(windowsMessage(names));
      test.activeTabKind();  // a read after it: its answer comes after the list has been handled
    }
    QByteArray windowsMessage(const QString& names) const {
      QJsonArray entries;
      for (const auto& w : std::as_const(windows)) {
        if (!names.contains(QChar(char16_t(w.id)))) continue;
        entries.append(QJsonObject{{"id", double(w.id)}, {"type", w.id == 'V' ? "devtools" : "normal"},
                                   {"incognito", false}, {"state", w.shown ? "normal" : "minimized"},
                                   {"left", w.bounds->x()}, {"top", w.bounds->y()}, {"width", w.bounds->width()},
                                   {"height", w.bounds->height()}, {"tabs", w.id == 'V' ? 0 : 1}});
      }
      return QJsonDocument(QJsonObject{{"op", "windows"}, {"windows", entries}}).toJson(QJsonDocument::Compact);
    }
    void setShown(quint32 id, bool shown) {
      for (auto& w : windows)
        if (w.id == id) w.shown = shown;
    }
    // "<window>:<0|1>": the window gets the focus and the extension says
    // whether it has it; "~:0": a report alone (a bubble or a menu in front);
    // "minimise <window>", "close <window>". Each step takes a window check.
    void step(const QString& step) {
      const quint32 named = step.back().unicode();
      if (step.startsWith(QStringLiteral("minimise "))) {
        for (auto& w : windows)
          if (w.id == named) w.shown = false;
      } else if (step.startsWith(QStringLiteral("close "))) {
        windows.removeIf([&](const BrowserExtensionBridge::DesktopWindow& w) { return w.id == named; });
      } else {
        if (!step.startsWith(u'~'))
          for (auto& w : windows) w.active = w.id == quint32(step.front().unicode());
        if (step.contains(u':')) report(step.endsWith(u'1'));
      }
      clock.advance(BrowserExtensionBridge::kWindowCheckSeconds);
    }
    void report(bool hasFocus) {
      focused = hasFocus;
      extension.send(QByteArray("{\"op\":\"focus\",\"incognito\":false,\"focused\":") + (focused ? "true" : "false") +
                     "}");
      // A read after it: its answer comes after the report has been handled.
      test.activeTabKind();
    }
    // Refused now, checked both ways the blocker asks.
    bool refused() {
      const bool now = test.bridge_->consentStatus(kChromium, false) == -1743;
      if (test.bridge_->unseenWindowRefusal(kChromium).has_value() != now) qWarning("the two answers differ");
      return now && test.bridge_->unseenWindowRefusal(kChromium).has_value();
    }
  };

 private slots:
  void init() {
    logged_.clear();
    identified_ = chromiumHost();
    memory_.remove(BrowserExtensionBridge::kRememberedKey);
    bridge_ = std::make_unique<BrowserExtensionBridge>(
        dir_.filePath(QStringLiteral("bridge")), [this](qint64) { return identified_; }, &memory_,
        [this](const QString& line) { logged_ << line; });
    QVERIFY(bridge_->listen());
  }
  void cleanup() { bridge_.reset(); }

  void consentFollowsTheExtension() {
    QCOMPARE(bridge_->consentStatus(kChromium, false), -1744);
    {
      FakeExtension extension;
      QVERIFY(connected(extension));
      QCOMPARE(bridge_->consentStatus(kChromium, false), 0);
      QCOMPARE(bridge_->consentStatus(QStringLiteral("com.brave.Browser"), false), -1744);
    }
    QVERIFY(QTest::qWaitFor([&] { return !bridge_->isConnected(kChromium); }));
    // Remembered, in this run and the next.
    QCOMPARE(bridge_->consentStatus(kChromium, false), 0);
    QCOMPARE(memory_.object(BrowserExtensionBridge::kRememberedKey).toStringList(), QStringList{kChromium});
    BrowserExtensionBridge next(dir_.filePath(QStringLiteral("other")), {}, &memory_);
    QCOMPARE(next.consentStatus(kChromium, false), 0);
  }

  // An extension that goes away while its browser runs on (turned off or
  // removed) is refused once a moment showed it was no quit or reconnect, not
  // after the cold-start grace; reads from it say so as well.
  void anExtensionTurnedOffWhileItsBrowserRunsIsRefusedAtOnce() {
    constexpr double settle = BrowserExtensionBridge::kDisconnectSettleSeconds;
    using Kind = ExtensionTabsAnswer::Kind;
    ManualClock clock;
    std::optional<double> startedAt = clock.uptime() - 3600;
    followChromium(*bridge_, clock, startedAt);
    clock.advance(2 * BrowserExtensionBridge::kConnectGraceSeconds);
    // Never set up: undecided however long it runs.
    QCOMPARE(bridge_->consentStatus(kChromium, false), -1744);
    {
      FakeExtension extension;
      QVERIFY(connected(extension));
    }
    QVERIFY(QTest::qWaitFor([&] { return !bridge_->isConnected(kChromium); }));
    // Turned off: granted while a reconnect or the browser's quit may still show,
    clock.advance(settle - 0.25);
    QCOMPARE(bridge_->consentStatus(kChromium, false), 0);
    QCOMPARE(activeTabKind(), Kind::notConnected);
    QVERIFY(!bridge_->isRefused(kChromium));
    // refused once the browser ran on past that.
    clock.advance(0.25);
    QVERIFY(bridge_->isRefused(kChromium));
    QCOMPARE(bridge_->consentStatus(kChromium, false), -1743);
    QCOMPARE(activeTabKind(), Kind::refused);

    // Quit and started again, it stays refused: only its extension connecting lets it in.
    startedAt.reset();
    QCOMPARE(bridge_->consentStatus(kChromium, false), -1743);
    clock.advance(BrowserExtensionBridge::kConnectGraceSeconds);
    startedAt = clock.uptime();
    QCOMPARE(bridge_->consentStatus(kChromium, false), -1743);
    QCOMPARE(activeTabKind(), Kind::refused);

    // Its extension connects again: granted at once, and read.
    FakeExtension again;
    again.respond = [](const Request& request) { return reply(request.id, "\"ok\":true,\"url\":\"https://a.example/\""); };
    QVERIFY(connected(again));
    QCOMPARE(bridge_->consentStatus(kChromium, false), 0);
    QVERIFY(!bridge_->isRefused(kChromium));
    QCOMPARE(activeTabKind(), Kind::answered);
  }

  // A browser quitting ends its extensions first: gone within the moment, it
  // is not refused, and its next start has the cold-start grace.
  // A browser that turned Kelvo's extension off itself (one loaded from a
  // folder, reloaded by "Allow in Incognito" while Developer mode is off) is
  // told apart by its profile's records, also where its command line loads
  // the extension, and for as long as the records say so.
  void theRecordsSayWhenTheBrowserTurnedTheExtensionOff() {
    QTemporaryDir folder;
    const QString profile = folder.filePath(QStringLiteral("profile"));
    const auto write = [](const QString& path, const QByteArray& text) {
      QDir().mkpath(QFileInfo(path).path());
      QFile file(path);
      return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    const auto record = [&](const QString& id, const QByteArray& kelvo) {
      return write(profile + QStringLiteral("/Default/Preferences"),
                   "{\"extensions\":{\"settings\":{\"" + id.toLatin1() + "\":" + kelvo + "}}}");
    };
    QVERIFY(write(folder.filePath(QStringLiteral("kelvo/manifest.json")), "{\"key\":\"" + kKelvoKeyForTest + "\"}"));
    QByteArray commandLine = args({"/usr/lib/chromium/chromium", "--user-data-dir=" + profile.toLocal8Bit(),
                                   "--load-extension=" + folder.filePath(QStringLiteral("kelvo")).toLocal8Bit()});
    ProcessFiles files;
    files.read = [&](qint32 pid, const QString& name) -> std::optional<QByteArray> {
      if (pid == kChromiumMain && name == QLatin1String("cmdline")) return commandLine;
      return std::nullopt;
    };
    using State = ChromiumExtensionState;
    const auto state = [&] { return BrowserExtensionBridge::kelvoExtensionState(kChromiumMain, kChromium, files, kKelvoIDForTest); };
    QVERIFY(record(kKelvoIDForTest, R"({"location":4,"disable_reasons":[16777216],"incognito":true})"));
    QCOMPARE(state(), State::offUntilDeveloperMode);
    // A host is still taken from it: after a restart the records hold the last run's state for a few seconds.
    QVERIFY(BrowserExtensionBridge::kelvoExtensionIsOn(kChromiumMain, kChromium, files, kKelvoIDForTest));
    // Restarted, the browser loads it again and writes it on.
    QVERIFY(record(kKelvoIDForTest, R"({"location":8,"disable_reasons":[],"incognito":true})"));
    QCOMPARE(state(), State::on);
    // Loaded from the command line, any other record still counts as on, as before.
    QVERIFY(record(kKelvoIDForTest, R"({"location":4,"disable_reasons":[1]})"));
    QCOMPARE(state(), State::on);

    // The bridge: the extension went away while Chromium runs on, and the records say why.
    commandLine = args({"/usr/lib/chromium/chromium", "--user-data-dir=" + profile.toLocal8Bit()});
    const QString id = BrowserExtensionProtocol::extensionID();
    ManualClock clock;
    std::optional<double> startedAt = clock.uptime() - 3600;
    followChromium(*bridge_, clock, startedAt);
    bridge_->setProcessFiles(files);
    {
      FakeExtension extension;
      QVERIFY(connected(extension));
      QVERIFY(!bridge_->extensionOffUntilDeveloperMode(kChromium));
    }
    QVERIFY(QTest::qWaitFor([&] { return !bridge_->isConnected(kChromium); }));
    clock.advance(BrowserExtensionBridge::kDisconnectSettleSeconds);
    QVERIFY(bridge_->isRefused(kChromium));
    QVERIFY(record(id, R"({"location":4,"disable_reasons":[16777216],"incognito":true})"));
    QTRY_VERIFY(bridge_->extensionOffUntilDeveloperMode(kChromium));
    // Turned off by the user instead: read again after a moment (on the bridge's workers), it is a plain off.
    QVERIFY(record(id, R"({"location":4,"disable_reasons":[1]})"));
    clock.advance(BrowserExtensionBridge::kOffReasonRecheckSeconds);
    QTRY_VERIFY(!bridge_->extensionOffUntilDeveloperMode(kChromium));
    QVERIFY(record(id, R"({"location":4,"disable_reasons":[16777216]})"));
    clock.advance(BrowserExtensionBridge::kOffReasonRecheckSeconds);
    QTRY_VERIFY(bridge_->extensionOffUntilDeveloperMode(kChromium));
    // Quit: nothing runs to read.
    startedAt.reset();
    clock.advance(BrowserExtensionBridge::kOffReasonRecheckSeconds);
    QTRY_VERIFY(!bridge_->extensionOffUntilDeveloperMode(kChromium));
    // Connected again (Developer mode turned on): nothing to tell.
    startedAt = clock.uptime();
    FakeExtension again;
    QVERIFY(connected(again));
    QVERIFY(!bridge_->extensionOffUntilDeveloperMode(kChromium));
  }

  void aBrowserQuittingIsNotRefused() {
    ManualClock clock;
    std::optional<double> startedAt = clock.uptime() - 3600;
    followChromium(*bridge_, clock, startedAt);
    {
      FakeExtension extension;
      QVERIFY(connected(extension));
    }
    QVERIFY(QTest::qWaitFor([&] { return !bridge_->isConnected(kChromium); }));
    clock.advance(0.5);
    QCOMPARE(bridge_->consentStatus(kChromium, false), 0);
    startedAt.reset();
    clock.advance(BrowserExtensionBridge::kConnectGraceSeconds);
    QCOMPARE(bridge_->consentStatus(kChromium, false), 0);
    startedAt = clock.uptime();
    clock.advance(BrowserExtensionBridge::kConnectGraceSeconds - 0.5);
    QCOMPARE(bridge_->consentStatus(kChromium, false), 0);
    FakeExtension again;
    QVERIFY(connected(again));
    QCOMPARE(bridge_->consentStatus(kChromium, false), 0);
  }

  // The cold-start grace counts per instance of the browser: a young one (a
  // second folder's, a fresh start) does not hold it open for an old one
  // without its extension, and a relaunch goes on with the grace of the
  // instance before it instead of starting it again.
  void theGraceCountsPerInstanceAndOnceAcrossRelaunches() {
    constexpr double grace = BrowserExtensionBridge::kConnectGraceSeconds;
    memory_.set(BrowserExtensionBridge::kRememberedKey, QStringList{kChromium});
    ManualClock clock;
    BrowserExtensionBridge bridge(dir_.filePath(QStringLiteral("instances")), {}, &memory_);
    QHash<qint64, double> starts;
    followInstances(bridge, clock, starts);
    clock.advance(grace + 1);  // past the grace of the bridge's own start

    // Started without its extension; relaunched twice inside the grace.
    starts = {{100, clock.uptime()}};
    QVERIFY(!bridge.isRefused(kChromium));
    clock.advance(grace - 3);
    starts = {};
    QVERIFY(!bridge.isRefused(kChromium));
    clock.advance(1);
    starts = {{101, clock.uptime()}};
    QVERIFY(!bridge.isRefused(kChromium));
    clock.advance(1.5);
    QVERIFY(!bridge.isRefused(kChromium));
    clock.advance(0.5);  // the first start's grace is over
    QVERIFY(bridge.isRefused(kChromium));

    // An hour-old instance without its extension beside one just started: refused at once.
    BrowserExtensionBridge second(dir_.filePath(QStringLiteral("second")), {}, &memory_);
    followInstances(second, clock, starts);
    clock.advance(grace);
    starts = {{200, clock.uptime() - 3600}, {201, clock.uptime() - 1}};
    QVERIFY(second.isRefused(kChromium));
  }

  // Started again long after an instance without its extension ended, a
  // browser has the grace again.
  void aRelaunchIsRememberedOnlyForAWhile() {
    constexpr double grace = BrowserExtensionBridge::kConnectGraceSeconds;
    memory_.set(BrowserExtensionBridge::kRememberedKey, QStringList{kChromium});
    ManualClock clock;
    BrowserExtensionBridge bridge(dir_.filePath(QStringLiteral("memory")), {}, &memory_);
    QHash<qint64, double> starts;
    followInstances(bridge, clock, starts);
    clock.advance(grace + 1);
    starts = {{100, clock.uptime()}};
    QVERIFY(!bridge.isRefused(kChromium));
    clock.advance(1);
    starts = {};
    QVERIFY(!bridge.isRefused(kChromium));
    clock.advance(BrowserExtensionBridge::kRelaunchMemorySeconds + 1);
    starts = {{101, clock.uptime()}};
    QVERIFY(!bridge.isRefused(kChromium));
    clock.advance(grace - 0.5);
    QVERIFY(!bridge.isRefused(kChromium));
    clock.advance(0.5);
    QVERIFY(bridge.isRefused(kChromium));
  }

  // The live check reads the process table: a browser's main processes, not
  // its helpers (which carry a type in the title they rewrite) nor a headless run.
  void theInstancesAreTheBrowsersMainProcesses() {
    QTemporaryDir proc;
    QVERIFY(proc.isValid());
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    const auto write = [&](const QString& name, const QByteArray& contents) {
      QDir().mkpath(QFileInfo(proc.filePath(name)).absolutePath());
      QFile file(proc.filePath(name));
      return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
    };
    QVERIFY(write(QStringLiteral("uptime"), "5000.00 9000.00\n"));
    // pid, parent, seconds since boot at its start, executable, command line
    struct Process {
      qint64 pid;
      qint64 parent;
      double start;
      const char* executable;
      QByteArray commandLine;
    };
    const QList<Process> processes{
        {10, 1, 1000, "/usr/lib/chromium/chromium", args({"/usr/lib/chromium/chromium", "--user-data-dir=/a"})},
        {11, 10, 1001, "/usr/lib/chromium/chromium", "/usr/lib/chromium/chromium --type=zygote --no-sandbox"},
        {12, 11, 4990, "/usr/lib/chromium/chromium", "/usr/lib/chromium/chromium --type=renderer --lang=en-US"},
        {20, 19, 4000, "/usr/lib/chromium/chromium", args({"/usr/lib/chromium/chromium", "--user-data-dir=/b"})},
        {30, 29, 4999, "/usr/lib/chromium/chromium", args({"/usr/lib/chromium/chromium", "--headless=new"})},
        {31, 29, 4999, "/usr/lib/chromium/chromium", args({"/usr/lib/chromium/chromium", "--headless"})},
        {40, 1, 4500, "/opt/google/chrome/chrome", args({"/opt/google/chrome/chrome"})},
        {50, 1, 100, "/usr/lib/chromium/chromium (deleted)", args({"/usr/lib/chromium/chromium"})},
    };
    for (const Process& p : processes) {
      const QString folder = QString::number(p.pid);
      QVERIFY(write(folder + QStringLiteral("/stat"),
                    QByteArray::number(p.pid) + " (chromium) S " + QByteArray::number(p.parent) +
                        " 1 1 0 -1 4194560 100 0 0 0 5 2 0 0 20 0 20 0 " +
                        QByteArray::number(qint64(p.start * double(perSecond))) + " 100000 500"));
      QVERIFY(write(folder + QStringLiteral("/cmdline"), p.commandLine));
      QVERIFY(QFile::link(QString::fromLatin1(p.executable), proc.filePath(folder + QStringLiteral("/exe"))));
    }
    QHash<qint64, double> found;
    for (const Instance& instance : BrowserExtensionBridge::browserInstances(kChromium, proc.path()))
      found.insert(instance.processID, instance.runningFor);
    // The one updated under it (its binary replaced) still counts.
    QCOMPARE(found, (QHash<qint64, double>{{10, 4000.0}, {20, 1000.0}, {50, 4900.0}}));
    QCOMPARE(BrowserExtensionBridge::browserOfProcess(31, ProcessFiles::fromProcRoot(proc.path())), std::nullopt);
    QCOMPARE(BrowserExtensionBridge::browserOfProcess(20, ProcessFiles::fromProcRoot(proc.path())), kChromium);
    QVERIFY(BrowserExtensionBridge::browserInstances(QStringLiteral("org.example.NoSuchBrowser"), proc.path()).isEmpty());
  }

  // Connected, a browser is never refused, however long it has run without it.
  void aConnectedBrowserIsNeverRefused() {
    ManualClock clock;
    std::optional<double> startedAt = clock.uptime();
    followChromium(*bridge_, clock, startedAt);
    clock.advance(BrowserExtensionBridge::kConnectGraceSeconds + 2);
    FakeExtension extension;
    QVERIFY(connected(extension));
    QVERIFY(!bridge_->isRefused(kChromium));
    QCOMPARE(bridge_->consentStatus(kChromium, false), 0);
  }

  // Each profile's extension says whether it has the browser's focused window;
  // the active tab is that one's, and none having it is a window nobody reads.
  void theActiveTabIsTheFocusedProfiles_data() {
    QTest::addColumn<QByteArray>("older");  // the rest of its reply; empty: no such profile
    QTest::addColumn<QByteArray>("latest");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("unseen");
    using K = ExtensionTabsAnswer::Kind;
    const int privateOrProfile = int(UnseenWindow::privateOrOtherProfile);
    const int otherProfile = int(UnseenWindow::otherProfile);
    QTest::newRow("the older profile has the focus")
        << QByteArray("\"url\":\"https://older/\",\"focused\":true,\"incognito\":false")
        << QByteArray("\"url\":\"https://latest/\",\"focused\":false,\"incognito\":false") << int(K::answered)
        << "https://older/" << 0;
    QTest::newRow("a private window in front") << QByteArray()
                                               << QByteArray("\"url\":\"https://normal/\",\"focused\":false,\"incognito\":false")
                                               << int(K::unseenWindow) << ""
                                               << privateOrProfile;
    QTest::newRow("only a private window open") << QByteArray()
                                                << QByteArray("\"noWindow\":true,\"focused\":false,\"incognito\":false")
                                                << int(K::unseenWindow) << "" << privateOrProfile;
    QTest::newRow("a private window the extension runs in")
        << QByteArray() << QByteArray("\"url\":\"https://private/\",\"focused\":true,\"incognito\":true")
        << int(K::answered) << "https://private/" << 0;
    QTest::newRow("a profile without the extension")
        << QByteArray("\"url\":\"https://a/\",\"focused\":false,\"incognito\":true")
        << QByteArray("\"url\":\"https://b/\",\"focused\":false,\"incognito\":true") << int(K::unseenWindow) << ""
        << otherProfile;
    QTest::newRow("one profile may not run in private windows")
        << QByteArray("\"url\":\"https://a/\",\"focused\":false,\"incognito\":false")
        << QByteArray("\"url\":\"https://b/\",\"focused\":false,\"incognito\":true") << int(K::unseenWindow) << ""
        << privateOrProfile;
    QTest::newRow("one profile fails, the other has the focus")
        << QByteArray("\"url\":\"https://a/\",\"focused\":true") << QByteArray() << int(K::answered) << "https://a/" << 0;
  }
  void theActiveTabIsTheFocusedProfiles() {
    QFETCH(QByteArray, older);
    QFETCH(QByteArray, latest);
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(int, unseen);
    FakeExtension first;
    const bool twoProfiles = !older.isEmpty();
    if (twoProfiles) {
      first.respond = [&](const Request& request) { return reply(request.id, "\"ok\":true," + older); };
      QVERIFY(connected(first));
    }
    FakeExtension second;
    second.respond = [&](const Request& request) {
      return reply(request.id, latest.isEmpty() ? QByteArray("\"ok\":false,\"error\":\"busy\"") : "\"ok\":true," + latest);
    };
    QVERIFY(second.connectTo(bridge_->socketPath()));
    // Asked until both hellos are in, so that the answer weighs both profiles.
    ExtensionTabsAnswer answer;
    QVERIFY(QTest::qWaitFor([&] {
      first.received.clear();
      second.received.clear();
      answer = offThread([&] { return bridge_->activeTabURL(kChromium); });
      return !second.received.isEmpty() && (!twoProfiles || !first.received.isEmpty());
    }));
    QCOMPARE(int(answer.kind), kind);
    QCOMPARE(answer.text.value_or(QString()), text);
    if (answer.kind == ExtensionTabsAnswer::Kind::unseenWindow) QCOMPARE(int(answer.unseen), unseen);
  }

  // A focus report never marks a window: with the extension's focus lost to a
  // bubble or a menu (and without the desktop's windows at all) nothing is refused.
  void withoutTheDesktopTheFocusNeverRefuses() {
    ManualClock clock;
    followChromium(*bridge_, clock, clock.uptime());
    FakeExtension extension;
    bool focused = true;
    extension.respond = [&](const Request& request) {
      return reply(request.id, QByteArray("\"ok\":true,\"url\":\"https://a/\",\"incognito\":false,\"focused\":") +
                                   (focused ? "true" : "false"));
    };
    QVERIFY(extension.connectTo(bridge_->socketPath(), false));
    extension.send("{\"op\":\"hello\",\"version\":\"1.2.0\",\"focused\":true,\"incognito\":false}");
    QVERIFY(QTest::qWaitFor([&] { return bridge_->isConnected(kChromium); }));
    focused = false;
    extension.send("{\"op\":\"focus\",\"focused\":false,\"incognito\":false}");
    // The read itself says no extension has the focus; the bridge refuses nothing for it.
    QCOMPARE(activeTabKind(), ExtensionTabsAnswer::Kind::unseenWindow);
    for (int i = 0; i < 30; ++i) {
      clock.advance(0.5);
      QVERIFY(!bridge_->unseenTabWindow(kChromium));
      QCOMPARE(bridge_->consentStatus(kChromium, false), 0);
    }
  }

  // The browser is judged by its tab windows on the desktop against the
  // windows its extension lists, whatever had the focus: a shown tab window it
  // does not list refuses it after the short delay; a window without tabs
  // (picture-in-picture, the task manager) never does, and a dialog counts as
  // the window it belongs to.
  void theTabWindowsOnScreenDecide_data() {
    QTest::addColumn<QString>("shown");   // the windows on the desktop
    QTest::addColumn<QString>("listed");  // the windows the extension lists
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("refused");
    QTest::newRow("a private window beside a focused normal window") << "NX" << "N" << QStringList{"X:0", "N:1"} << true;
    QTest::newRow("a private window whose focus went straight back") << "NX" << "N" << QStringList{"N:1"} << true;
    QTest::newRow("a private window focused") << "NX" << "N" << QStringList{"N:1", "X:0"} << true;
    QTest::newRow("the private window's file dialog in front") << "NXD" << "N" << QStringList{"X:0", "D:0"} << true;
    QTest::newRow("an app window of a profile without the extension") << "NA" << "N" << QStringList{"A:0"} << true;
    QTest::newRow("a bubble or menu in front of an allowed window") << "N" << "N" << QStringList{"N:1", "~:0", "~:0"} << false;
    QTest::newRow("two normal windows, one never focused") << "NM" << "NM" << QStringList{"N:1", "~:0"} << false;
    QTest::newRow("undocked developer tools") << "NV" << "NV" << QStringList{"V:0", "N:1"} << false;
    QTest::newRow("picture-in-picture and the task manager") << "NPT" << "N" << QStringList{"P:0", "T:0", "N:1"} << false;
    QTest::newRow("a dialog of a listed window left open") << "NS" << "N" << QStringList{"N:1", "S:0"} << false;
    QTest::newRow("a private window minimised") << "NX" << "N" << QStringList{"X:0", "minimise X"} << false;
    QTest::newRow("the private window closed") << "NX" << "N" << QStringList{"X:0", "close X"} << false;
  }
  void theTabWindowsOnScreenDecide() {
    QFETCH(QString, shown);
    QFETCH(QString, listed);
    QFETCH(QStringList, steps);
    QFETCH(bool, refused);
    Desktop desktop(*this);
    desktop.keep(shown);
    desktop.list(listed);
    for (const QString& step : steps) desktop.step(step);
    // Sampled for 15 s: refused after the short delay, or never, and never flapping.
    for (int i = 0; i < 30; ++i) {
      desktop.clock.advance(0.5);
      const bool now = desktop.refused();
      if (i == 0 && steps.size() < 3) QVERIFY2(!now, "refused before the delay");
      if (i >= 6 || !refused) QCOMPARE(now, refused);
    }
    QCOMPARE(bridge_->unseenTabWindow(kChromium).has_value(), refused);
  }

  // A window restored without the focus (by this program's unhide, by a
  // window-manager command) raises no event of the extension's: its list still
  // has it minimised. The bridge asks for a fresh list, and only one that still
  // disagrees, or none in time, starts the short delay; an older extension that
  // does not know the request is judged by its list as it is.
  void aWindowRestoredWithoutTheFocusIsNoUnseenWindow_data() {
    QTest::addColumn<int>("listRequests");
    QTest::addColumn<bool>("refused");
    QTest::newRow("the extension lists again") << int(Desktop::ListRequests::listed) << false;
    QTest::newRow("an older extension") << int(Desktop::ListRequests::unknown) << true;
    QTest::newRow("no list comes") << int(Desktop::ListRequests::ignored) << true;
  }
  void aWindowRestoredWithoutTheFocusIsNoUnseenWindow() {
    QFETCH(int, listRequests);
    QFETCH(bool, refused);
    Desktop desktop(*this);
    desktop.listRequests = Desktop::ListRequests(listRequests);
    desktop.keep(QStringLiteral("NM"));
    desktop.setShown('M', false);
    desktop.list(QStringLiteral("NM"));
    desktop.clock.advance(5);
    QVERIFY(!desktop.refused());
    // Restored while Kelvo is in front: no focus, no event of the extension's.
    desktop.setShown('M', true);
    desktop.clock.advance(BrowserExtensionBridge::kWindowCheckSeconds);
    QTRY_VERIFY(std::any_of(desktop.extension.received.cbegin(), desktop.extension.received.cend(),
                            [](const Request& r) { return r.op == Operation::listWindows; }));
    // Sampled for 30 s: never refused, or refused for good after the delay.
    std::optional<double> first;
    for (int i = 1; i <= 60; ++i) {
      (void)activeTabKind();  // the fresh list, if any, handled before the check
      desktop.clock.advance(0.5);
      const bool now = desktop.refused();
      if (now && !first) first = 0.5 * i;
      if (first) QVERIFY2(now, "the refusal flapped");
    }
    QCOMPARE(first.has_value(), refused);
    if (refused) QVERIFY(*first <= BrowserExtensionBridge::kUnseenWindowRefuseSeconds + 1.5);
  }

  // Refused for a private window, the browser hidden by the session, the
  // private window closed and the browser unhidden by the program (no focus):
  // let in for good, not refused again every few seconds.
  void aBrowserUnhiddenAfterItsPrivateWindowClosedStaysIn() {
    Desktop desktop(*this);
    desktop.keep(QStringLiteral("NX"));
    desktop.list(QStringLiteral("N"));
    desktop.clock.advance(BrowserExtensionBridge::kUnseenWindowRefuseSeconds + 0.5);
    QVERIFY(desktop.refused());
    // Hidden by the session: minimising takes the focus away, so the extension lists it minimised.
    desktop.setShown('N', false);
    desktop.setShown('X', false);
    desktop.list(QStringLiteral("N"));
    desktop.clock.advance(1);
    desktop.step("close X");
    QVERIFY(!desktop.refused());
    desktop.setShown('N', true);  // the program's own unhide
    for (int i = 0; i < 60; ++i) {
      (void)activeTabKind();
      desktop.clock.advance(0.5);
      QVERIFY2(!desktop.refused(), qPrintable(QStringLiteral("refused %1 s after the unhide").arg(0.5 * (i + 1))));
    }
    QVERIFY(!bridge_->unseenTabWindow(kChromium));
  }

  // More tab windows than listed ones: the state and bounds tell which is
  // unlisted. Here the unlisted one is minimised, so nothing is refused; the
  // extension's list changing as windows come and go is followed.
  void boundsAndStateTellWhichWindowIsUnlisted() {
    Desktop desktop(*this);
    desktop.keep(QStringLiteral("NMX"));
    for (auto& w : desktop.windows)
      if (w.id == 'X') w.shown = false;
    desktop.list(QStringLiteral("NM"));
    desktop.clock.advance(15);
    QVERIFY(!desktop.refused());
    // The private window comes back on screen.
    for (auto& w : desktop.windows)
      if (w.id == 'X') w.shown = true;
    desktop.clock.advance(BrowserExtensionBridge::kUnseenWindowRefuseSeconds + 0.5);
    QVERIFY(desktop.refused());
    // The extension could see it all along (it may run in private windows now): listed, let in.
    desktop.list(QStringLiteral("NMX"));
    desktop.clock.advance(BrowserExtensionBridge::kWindowCheckSeconds);
    QVERIFY(!desktop.refused());
    // A new normal window shows up before the extension lists it: briefly unlisted, never refused.
    desktop.windows.append({'Y', kChromiumMain, BrowserExtensionBridge::DesktopWindow::Kind::tab, {}, true, false,
                            QRect(60, 60, 800, 600)});
    desktop.clock.advance(1);
    desktop.list(QStringLiteral("NMXY"));
    desktop.clock.advance(15);
    QVERIFY(!desktop.refused());
  }

  // The reason is the true one where it can be told: an extension that may run
  // in private windows would list a private window of its profile.
  void theReasonFollowsWhatTheExtensionCanSee_data() {
    QTest::addColumn<bool>("seesPrivateWindows");
    QTest::addColumn<int>("why");
    QTest::newRow("may not run in private windows") << false << int(UnseenWindow::privateOrOtherProfile);
    QTest::newRow("may run in private windows") << true << int(UnseenWindow::otherProfile);
  }
  void theReasonFollowsWhatTheExtensionCanSee() {
    QFETCH(bool, seesPrivateWindows);
    QFETCH(int, why);
    Desktop desktop(*this, false);
    desktop.seesPrivateWindows = seesPrivateWindows;
    QVERIFY(desktop.extension.connectTo(bridge_->socketPath(), false));
    desktop.extension.send(QByteArray("{\"op\":\"hello\",\"version\":\"1.3.0\",\"focused\":true,\"incognito\":") +
                           (seesPrivateWindows ? "true" : "false") + "}");
    QVERIFY(QTest::qWaitFor([&] { return bridge_->isConnected(kChromium); }));
    desktop.keep(QStringLiteral("NA"));
    desktop.list(QStringLiteral("N"));
    desktop.clock.advance(BrowserExtensionBridge::kUnseenWindowRefuseSeconds + 0.5);
    QCOMPARE(int(bridge_->unseenWindowRefusal(kChromium).value_or(UnseenWindow(-1))), why);
  }

  // An extension that lists no windows (an older one still loaded) leaves its
  // instance uncounted: past the grace from its hello, that refuses the browser
  // with a reason of its own, until it lists them.
  void anExtensionThatListsNoWindowsIsRefusedAsOutdated() {
    Desktop desktop(*this);
    desktop.keep(QStringLiteral("N"));
    desktop.clock.advance(BrowserExtensionBridge::kConnectGraceSeconds - 0.5);
    QVERIFY(!desktop.refused());
    desktop.clock.advance(1);
    QVERIFY(desktop.refused());
    QCOMPARE(bridge_->unseenWindowRefusal(kChromium), UnseenWindow::extensionOutdated);
    desktop.list(QStringLiteral("N"));
    desktop.clock.advance(BrowserExtensionBridge::kWindowCheckSeconds);
    QVERIFY(!desktop.refused());
  }

  // The allowance of an extension that lists no windows is its instance's,
  // not its connection's: one that reconnects every 8 s is refused as outdated
  // from its first hello all the same, and again at each reconnect.
  void anOutdatedExtensionReconnectingHasNoNewAllowance() {
    Desktop desktop(*this);
    desktop.keep(QStringLiteral("N"));
    std::vector<std::unique_ptr<FakeExtension>> extensions;
    std::optional<double> refusedAt;
    for (int i = 1; i <= 80; ++i) {
      if (i % 16 == 0) {
        (extensions.empty() ? desktop.extension : *extensions.back()).socket.abort();
        QTRY_VERIFY(!bridge_->isConnected(kChromium));
        extensions.push_back(std::make_unique<FakeExtension>());
        QVERIFY(connected(*extensions.back()));
      }
      desktop.clock.advance(0.5);
      const bool refused = desktop.refused();
      if (!refusedAt && refused) refusedAt = 0.5 * i;
      if (refusedAt) QVERIFY2(refused, qPrintable(QStringLiteral("let in at %1 s").arg(0.5 * i)));
    }
    QVERIFY(refusedAt && *refusedAt <= BrowserExtensionBridge::kConnectGraceSeconds + 0.5);
    QCOMPARE(bridge_->unseenWindowRefusal(kChromium), UnseenWindow::extensionOutdated);
  }

  // A list that names a window twice, or one in a state no browser has, is
  // refused whole: it hides no private window from the count.
  void aMalformedListHidesNoWindow_data() {
    QTest::addColumn<QByteArray>("second");  // listed beside N
    QTest::newRow("N listed twice") << QByteArray(R"("id":78,"type":"normal","incognito":false,"state":"normal")");
    QTest::newRow("a window in a state no browser has")
        << QByteArray(R"("id":9,"type":"normal","incognito":false,"state":"bogus")");
  }
  void aMalformedListHidesNoWindow() {
    QFETCH(QByteArray, second);
    Desktop desktop(*this);
    desktop.keep(QStringLiteral("NX"));
    desktop.list(QStringLiteral("N"));
    const QByteArray n = R"({"id":78,"type":"normal","incognito":false,"state":"normal","tabs":1})";
    desktop.extension.send(R"({"op":"windows","windows":[)" + n + ",{" + second + R"(,"tabs":1}]})");
    (void)activeTabKind();
    QVERIFY(logged_.last().contains(QStringLiteral("refused a message")));
    desktop.clock.advance(BrowserExtensionBridge::kUnseenWindowRefuseSeconds + 0.5);
    QVERIFY(desktop.refused());
  }

  // Another instance whose profile cannot have Kelvo's extension gets no grace:
  // refused within the short delay of its first tab window, at every launch.
  void anInstanceThatCannotHaveTheExtensionHasNoGrace() {
    Desktop desktop(*this);
    desktop.keep(QStringLiteral("N"));
    desktop.list(QStringLiteral("N"));
    std::atomic<qint64> checked{0};
    std::atomic<bool> checkedHere{false};  // the records are read on a worker, never on this thread
    bridge_->setExtensionCheck([&, main = QThread::currentThread()](qint64 pid, const QString&) {
      if (QThread::currentThread() == main) checkedHere = true;
      checked = pid;
      return false;
    });
    for (qint64 second : {777011, 777012, 777013}) {
      desktop.browsers.insert(second, kChromium);
      desktop.windows.append({'Z', second, BrowserExtensionBridge::DesktopWindow::Kind::tab, {}, true, false,
                              QRect(10, 10, 900, 700)});
      desktop.clock.advance(BrowserExtensionBridge::kWindowCheckSeconds);
      QVERIFY(QTest::qWaitFor([&] { return checked == second; }));
      QVERIFY(!checkedHere);
      // Its answer handled, the window is an unlisted one from now.
      QTRY_COMPARE(bridge_->unseenTabWindow(kChromium), std::optional(UnseenWindow::otherProfile));
      desktop.clock.advance(BrowserExtensionBridge::kUnseenWindowRefuseSeconds - 0.5);
      QVERIFY(!desktop.refused());
      desktop.clock.advance(0.5);
      QVERIFY(desktop.refused());
      QCOMPARE(bridge_->unseenWindowRefusal(kChromium), UnseenWindow::otherProfile);
      desktop.windows.removeLast();  // it quits
      desktop.clock.advance(BrowserExtensionBridge::kWindowCheckSeconds);
      QVERIFY(!desktop.refused());
    }
  }

  // Records that never answer (a file system whose reads never return) deny
  // the grace once their bound passed, timed here: the stuck reader does not
  // leave the instance unjudged.
  void aProfileRecordNotAnsweredInTimeDeniesTheGrace() {
    Desktop desktop(*this);
    desktop.keep(QStringLiteral("N"));
    desktop.list(QStringLiteral("N"));
    // Held by the check itself: the stuck reader may outlive this function.
    struct Gate {
      std::mutex mutex;
      std::condition_variable released;
      bool stuck = true;
      std::atomic<bool> asked{false};
    };
    const auto gate = std::make_shared<Gate>();
    bridge_->setExtensionCheck([gate](qint64, const QString&) {
      gate->asked = true;
      std::unique_lock lock(gate->mutex);
      gate->released.wait(lock, [&] { return !gate->stuck; });
      return true;  // too late: it would have had the grace
    });
    // The reader is let go however the test ends: the bridge waits for its workers.
    const auto release = [gate] {
      {
        std::lock_guard lock(gate->mutex);
        gate->stuck = false;
      }
      gate->released.notify_all();
    };
    const auto releaseAtEnd = qScopeGuard(release);
    constexpr qint64 kSecond = 777021;
    desktop.browsers.insert(kSecond, kChromium);
    desktop.windows.append({'Z', kSecond, BrowserExtensionBridge::DesktopWindow::Kind::tab, {}, true, false,
                            QRect(10, 10, 900, 700)});
    desktop.clock.advance(BrowserExtensionBridge::kWindowCheckSeconds);
    QTRY_VERIFY(gate->asked);
    desktop.clock.advance(BrowserExtensionBridge::kProfileReadSeconds - 0.5);
    QVERIFY(!bridge_->unseenTabWindow(kChromium));
    desktop.clock.advance(0.5);
    QCOMPARE(bridge_->unseenTabWindow(kChromium), std::optional(UnseenWindow::otherProfile));
    desktop.clock.advance(BrowserExtensionBridge::kUnseenWindowRefuseSeconds);
    QVERIFY(desktop.refused());
    release();
    // Its late answer changes nothing.
    QTest::qWait(50);
    desktop.clock.advance(BrowserExtensionBridge::kWindowCheckSeconds);
    QVERIFY(desktop.refused());
  }

  // Every running instance is judged: one without an extension of its own
  // (its own user-data folder) is refused once its grace, counted from its
  // first tab window on screen, has passed; the refusal lifts when it quits.
  void anInstanceWithoutItsOwnExtensionIsRefused() {
    Desktop desktop(*this);
    desktop.keep(QStringLiteral("N"));
    desktop.list(QStringLiteral("N"));
    constexpr qint64 kSecond = 777001;
    desktop.browsers.insert(kSecond, kChromium);
    desktop.clock.advance(30);  // the second instance started long ago, and shows its window only now
    desktop.windows.append({'Z', kSecond, BrowserExtensionBridge::DesktopWindow::Kind::tab, {}, true, false,
                            QRect(10, 10, 900, 700)});
    desktop.clock.advance(BrowserExtensionBridge::kConnectGraceSeconds - 0.5);
    QVERIFY(!desktop.refused());
    desktop.clock.advance(1);
    QVERIFY(desktop.refused());
    QCOMPARE(bridge_->unseenWindowRefusal(kChromium), UnseenWindow::otherProfile);
    desktop.windows.removeLast();  // it quits
    desktop.clock.advance(BrowserExtensionBridge::kWindowCheckSeconds);
    QVERIFY(!desktop.refused());
  }

  // Of two connected instances, the one whose extension is turned off is
  // refused once that settled, though the other stays connected.
  void anInstanceWhoseExtensionWentAwayIsRefused() {
    Desktop desktop(*this);
    desktop.keep(QStringLiteral("N"));
    desktop.list(QStringLiteral("N"));
    constexpr qint64 kSecond = 777002;
    desktop.browsers.insert(kSecond, kChromium);
    desktop.windows.append({'Z', kSecond, BrowserExtensionBridge::DesktopWindow::Kind::tab, {}, true, false,
                            QRect(10, 10, 900, 700)});
    {
      identified_ = BrowserExtensionBridge::HostBrowser{kChromium, kSecond};
      FakeExtension second;
      second.respond = desktop.extension.respond;
      QVERIFY(second.connectTo(bridge_->socketPath()));
      // Taken once identified (on a worker): asked as the instance's extension from then on.
      QVERIFY(QTest::qWaitFor([&] {
        (void)activeTabKind();
        return !second.received.isEmpty();
      }));
      desktop.list(QStringLiteral("Z"), second);
      desktop.clock.advance(15);
      QVERIFY(!desktop.refused());
    }
    QTest::qWait(100);  // the second extension is turned off
    desktop.clock.advance(BrowserExtensionBridge::kDisconnectSettleSeconds - 0.5);
    QVERIFY(!desktop.refused());
    desktop.clock.advance(1);
    QVERIFY(desktop.refused());
    QCOMPARE(bridge_->unseenWindowRefusal(kChromium), UnseenWindow::otherProfile);
  }

  // A browser that is not connected has its grace from its first tab window on
  // screen, not from its start: a start on a loaded machine is not refused.
  void theGraceRunsFromTheFirstTabWindow() {
    memory_.set(BrowserExtensionBridge::kRememberedKey, QStringList{kChromium});
    bridge_ = std::make_unique<BrowserExtensionBridge>(dir_.filePath(QStringLiteral("next")), [](qint64) {
      return std::optional(chromiumHost());
    }, &memory_);
    QVERIFY(bridge_->listen());
    Desktop desktop(*this, false);
    desktop.keep(QString());
    desktop.clock.advance(8.9);
    desktop.windows.append({'N', kChromiumMain, BrowserExtensionBridge::DesktopWindow::Kind::tab, {}, true, false,
                            QRect(0, 0, 800, 600)});
    desktop.clock.advance(12 - 8.9);
    QCOMPARE(bridge_->consentStatus(kChromium, false), 0);
    desktop.clock.advance(8.9 + BrowserExtensionBridge::kConnectGraceSeconds - 12 - 0.5);
    QCOMPARE(bridge_->consentStatus(kChromium, false), 0);
    desktop.clock.advance(1);
    QCOMPARE(bridge_->consentStatus(kChromium, false), -1743);
  }

  // One rule lets the browser back in: no unlisted tab window left. A refresh
  // of the consent, the session hiding (minimising) the windows, time and focus
  // reports do not; closing the private window does, at the next window check, and is told.
  void aRefusalLiftsOnlyWhenNoUnlistedTabWindowIsLeft() {
    Desktop desktop(*this);
    desktop.keep(QStringLiteral("NX"));
    desktop.list(QStringLiteral("N"));
    desktop.step("X:0");
    desktop.step("N:1");
    desktop.clock.advance(BrowserExtensionBridge::kUnseenWindowRefuseSeconds);
    QCOMPARE(bridge_->consentStatus(kChromium, false), -1743);
    for (auto& window : desktop.windows) window.shown = false;  // the session hides the browser
    desktop.clock.advance(60);
    QCOMPARE(bridge_->consentStatus(kChromium, false), -1743);
    desktop.step("N:1");  // the user looks at Kelvo and back: the extension reports
    QCOMPARE(bridge_->consentStatus(kChromium, false), -1743);

    int posted = 0;
    ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        Notifications::browserExtensionsDidChange, [&](const Notification&) { ++posted; });
    desktop.windows.removeIf([](const BrowserExtensionBridge::DesktopWindow& w) { return w.id == 'X'; });
    desktop.clock.advance(BrowserExtensionBridge::kWindowCheckSeconds);
    QCOMPARE(posted, 1);
    QCOMPARE(bridge_->consentStatus(kChromium, false), 0);
    QVERIFY(!bridge_->unseenWindowRefusal(kChromium));
  }

  // Every change of the connected extensions is told, so the browsers' consent is checked again at once.
  void connectingIsPosted() {
    int posted = 0;
    ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        Notifications::browserExtensionsDidChange, [&](const Notification&) { ++posted; });
    {
      FakeExtension extension;
      QVERIFY(connected(extension));
      QCOMPARE(posted, 1);
    }
    QVERIFY(QTest::qWaitFor([&] { return posted == 2; }));
  }

  // A remembered browser running when the program starts has the grace from
  // the program's start, for its extension to find the new bridge.
  void aBrowserRunningAtTheStartHasTheGraceFromTheStart() {
    memory_.set(BrowserExtensionBridge::kRememberedKey, QStringList{kChromium});
    ManualClock clock;
    BrowserExtensionBridge next(dir_.filePath(QStringLiteral("next")), {}, &memory_);
    const std::optional<double> startedAt = clock.uptime() - 3600;
    followChromium(next, clock, startedAt);
    clock.advance(BrowserExtensionBridge::kConnectGraceSeconds - 0.5);
    QCOMPARE(next.consentStatus(kChromium, false), 0);
    clock.advance(0.5);
    QCOMPARE(next.consentStatus(kChromium, false), -1743);
    // Another browser, never set up, keeps its answer.
    QCOMPARE(next.consentStatus(QStringLiteral("com.brave.Browser"), false), -1744);
  }

  // The live check reads the process table.
  void aProcessRunsForAsLongAsItLives() {
    const auto self = BrowserExtensionBridge::processRunningFor(QCoreApplication::applicationPid());
    QVERIFY(self && *self >= 0 && *self < 600);
    QVERIFY(!BrowserExtensionBridge::processRunningFor(0));
    QVERIFY(BrowserExtensionBridge::browserInstances(QStringLiteral("org.example.NoSuchBrowser")).isEmpty());
  }

  void promptingCheckWaitsForTheExtension() {
    FakeExtension extension;
    auto answer = std::async(std::launch::async, [this] { return bridge_->consentStatus(kChromium, true, 5000); });
    QVERIFY(connected(extension));
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) QTest::qWait(5);
    QCOMPARE(answer.get(), 0);
  }

  void operations_data() {
    QTest::addColumn<int>("op");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    using K = ExtensionTabsAnswer::Kind;
    QTest::newRow("active tab") << int(Operation::activeTab) << QByteArray("\"ok\":true,\"url\":\"https://a.example/?q=1\"")
                                << int(K::answered) << "https://a.example/?q=1";
    QTest::newRow("no window") << int(Operation::activeTab) << QByteArray("\"ok\":true,\"noWindow\":true")
                               << int(K::answered) << "";
    QTest::newRow("redirected") << int(Operation::redirectActive) << QByteArray("\"ok\":true,\"result\":\"redirected\"")
                                << int(K::answered) << "redirected";
    QTest::newRow("skipped") << int(Operation::redirectTab) << QByteArray("\"ok\":true,\"result\":\"skipped\"")
                             << int(K::answered) << "skipped";
    QTest::newRow("failure") << int(Operation::activeTab) << QByteArray("\"ok\":false,\"error\":\"No current window\"")
                             << int(K::failed) << "No current window";
    QTest::newRow("wrong kind of answer") << int(Operation::activeTab) << QByteArray("\"ok\":true,\"result\":\"skipped\"")
                                          << int(K::failed) << "The extension gave an answer of the wrong kind";
  }
  void operations() {
    QFETCH(int, op);
    QFETCH(QByteArray, answer);
    QFETCH(int, kind);
    QFETCH(QString, text);
    FakeExtension extension;
    extension.respond = [&](const Request& request) { return reply(request.id, answer); };
    QVERIFY(connected(extension));
    const ExtensionTabsAnswer result = offThread([&] {
      switch (Operation(op)) {
        case Operation::activeTab:
          return bridge_->activeTabURL(kChromium);
        case Operation::redirectActive:
          return bridge_->redirectActiveTab(kChromium, QStringLiteral("chrome-extension://x/locked.html"),
                                            QStringLiteral("https://a.example/"));
        case Operation::redirectTab:
          return bridge_->redirectTab(kChromium, 7, 9, QStringLiteral("t"), QStringLiteral("https://\"a\".example/"));
        case Operation::listTabs:
          break;
      }
      return bridge_->allTabs(kChromium);
    });
    QCOMPARE(int(result.kind), kind);
    QCOMPARE(result.kind == ExtensionTabsAnswer::Kind::failed ? result.error : result.text.value_or(QString()), text);
    QCOMPARE(extension.received.size(), 1);
    QCOMPARE(int(extension.received.first().op), op);
    if (Operation(op) == Operation::redirectTab) {
      // Ids and addresses arrive as the fields they were, quotes and all.
      QCOMPARE(extension.received.first().windowID, 7);
      QCOMPARE(extension.received.first().tabID, 9);
      QCOMPARE(extension.received.first().expected, QStringLiteral("https://\"a\".example/"));
    }
  }

  void listing() {
    // Paged, with a bad entry: the bad one is left out, never the listing, and
    // every page is asked for.
    FakeExtension extension;
    const QByteArray tooLong = QByteArray(kMaxURLLength + 1, 'x');
    extension.respond = [&](const Request& request) {
      if (request.start == 0)
        return reply(request.id, "\"ok\":true,\"next\":3,\"tabs\":[{\"windowId\":1,\"tabId\":2,\"url\":\"https://a/\"},"
                                 "{\"windowId\":1,\"tabId\":4,\"url\":\"" + tooLong + "\"},"
                                 "{\"windowId\":1,\"tabId\":5,\"url\":\"https://b/c\",\"truncated\":true}]");
      return reply(request.id, "\"ok\":true,\"tabs\":[{\"windowId\":1,\"tabId\":3,\"url\":\"about:blank\"}]");
    };
    QVERIFY(connected(extension));
    const ExtensionTabsAnswer result = offThread([&] { return bridge_->allTabs(kChromium); });
    QCOMPARE(result.tabs, (QList<Tab>{{1, 2, QStringLiteral("https://a/")},
                                      {1, 5, QStringLiteral("https://b/c"), true},
                                      {1, 3, QStringLiteral("about:blank")}}));
    QCOMPARE(extension.received.size(), 2);
    QCOMPARE(extension.received.at(1).start, 3);
  }

  void aPageThatDoesNotMoveOnEndsTheListing() {
    // A `next` that is not past its own page would ask for the same page forever.
    FakeExtension extension;
    extension.respond = [](const Request& request) {
      return reply(request.id, "\"ok\":true,\"next\":1,\"tabs\":[{\"windowId\":1,\"tabId\":2,\"url\":\"https://a/\"}]");
    };
    QVERIFY(connected(extension));
    const ExtensionTabsAnswer result = offThread([&] { return bridge_->allTabs(kChromium); });
    QCOMPARE(result.kind, ExtensionTabsAnswer::Kind::answered);
    QCOMPARE(result.tabs.size(), 2);
    QCOMPARE(extension.received.size(), 2);
  }

  void theLatestExtensionAnswers() {
    FakeExtension first;
    first.respond = [](const Request& request) { return reply(request.id, "\"ok\":true,\"url\":\"https://first/\""); };
    QVERIFY(connected(first));
    FakeExtension second;
    second.respond = [](const Request& request) { return reply(request.id, "\"ok\":true,\"url\":\"https://second/\""); };
    QVERIFY(second.connectTo(bridge_->socketPath()));
    QVERIFY(QTest::qWaitFor([&] { return offThread([&] { return bridge_->activeTabURL(kChromium); }).text ==
                                          QStringLiteral("https://second/"); }));
  }

  // One extension per browser profile: listings cover them all, and a listed tab is
  // redirected by the profile that has it.
  void everyProfileIsAsked() {
    FakeExtension work;
    work.respond = [](const Request& request) {
      if (request.op == Operation::redirectTab) return reply(request.id, "\"ok\":true,\"result\":\"skipped\"");
      return reply(request.id, "\"ok\":true,\"tabs\":[{\"windowId\":1,\"tabId\":2,\"url\":\"https://work/\"}]");
    };
    QVERIFY(connected(work));
    FakeExtension personal;
    personal.respond = [](const Request& request) {
      if (request.op == Operation::redirectTab) return reply(request.id, "\"ok\":true,\"result\":\"redirected\"");
      return reply(request.id, "\"ok\":true,\"tabs\":[{\"windowId\":5,\"tabId\":6,\"url\":\"https://home/\"}]");
    };
    QVERIFY(personal.connectTo(bridge_->socketPath()));
    QVERIFY(QTest::qWaitFor([&] { return offThread([&] { return bridge_->allTabs(kChromium); }).tabs.size() == 2; }));
    const auto redirect = offThread([&] { return bridge_->redirectTab(kChromium, 5, 6, "t", "https://home/"); });
    QCOMPARE(redirect.text, QStringLiteral("redirected"));
    // A profile whose window is gone answers a failure; the other's listing still counts.
    personal.respond = [](const Request& request) { return reply(request.id, "\"ok\":false,\"error\":\"busy\""); };
    const auto listing = offThread([&] { return bridge_->allTabs(kChromium); });
    QCOMPARE(listing.kind, ExtensionTabsAnswer::Kind::answered);
    QCOMPARE(listing.tabs, (QList<Tab>{{1, 2, QStringLiteral("https://work/")}}));
  }

  void noExtensionNoAnswer() {
    QCOMPARE(offThread([&] { return bridge_->activeTabURL(kChromium); }).kind, ExtensionTabsAnswer::Kind::notConnected);
    // An extension that never said hello is not counted.
    FakeExtension silent;
    QVERIFY(silent.connectTo(bridge_->socketPath(), false));
    QVERIFY(!bridge_->isConnected(kChromium));
    QCOMPARE(offThread([&] { return bridge_->activeTabURL(kChromium); }).kind, ExtensionTabsAnswer::Kind::notConnected);
  }

  void aSilentExtensionTimesOut() {
    bridge_->setReplyTimeoutMs(100);
    FakeExtension extension;  // reads requests, answers none
    QVERIFY(connected(extension));
    const ExtensionTabsAnswer result = offThread([&] { return bridge_->activeTabURL(kChromium); });
    QCOMPARE(result, ExtensionTabsAnswer::failed(QStringLiteral("The extension did not answer in time")));
    // Its late answer finds nobody waiting and changes nothing.
    extension.send(reply(extension.received.first().id, "\"ok\":true,\"noWindow\":true"));
    // The next request is answered as its own.
    bridge_->setReplyTimeoutMs(BrowserExtensionBridge::kReplyTimeoutMs);
    extension.respond = [](const Request& request) { return reply(request.id, "\"ok\":true,\"url\":\"https://next/\""); };
    QCOMPARE(offThread([&] { return bridge_->activeTabURL(kChromium); }).text, QStringLiteral("https://next/"));
  }

  void callerOnTheBridgeThreadIsRefused() {
    QCOMPARE(bridge_->activeTabURL(kChromium).kind, ExtensionTabsAnswer::Kind::failed);
  }

  void hostileInput() {
    FakeExtension extension;
    QVERIFY(connected(extension));
    extension.send("{not json");
    extension.send("{\"op\":\"launchBrowser\"}");
    QVERIFY(QTest::qWaitFor([&] { return logged_.size() == 2; }));
    QVERIFY(bridge_->isConnected(kChromium));
    QVERIFY(logged_.at(0).contains(QStringLiteral("malformed JSON")));
    QVERIFY(logged_.at(1).contains(QStringLiteral("unknown operation")));
    // Over the limit: the stream cannot be read on, so the connection goes.
    const quint32 length = quint32(kMaxMessageBytes) + 1;
    extension.sendRaw(QByteArray(reinterpret_cast<const char*>(&length), sizeof length));
    QVERIFY(QTest::qWaitFor([&] { return !bridge_->isConnected(kChromium); }));
    QVERIFY(logged_.last().contains(QStringLiteral("over 1 MiB")));
  }

  void aHostOfAnUnknownBrowserIsRefused() {
    identified_.reset();
    FakeExtension extension;
    QVERIFY(extension.connectTo(bridge_->socketPath()));
    QVERIFY(QTest::qWaitFor([&] { return extension.socket.state() == QLocalSocket::UnconnectedState; }));
    QVERIFY(logged_.last().contains(QStringLiteral("not known")));
  }

  // A peer is taken only when it runs Kelvo's own host and was started by a
  // browser's main process that runs none of its children through a command:
  // any other child of a browser (a script given as the renderer's command
  // prefix, say) could say hello and answer every read.
  void onlyKelvosHostStartedByABrowserIsTaken_data() {
    QTest::addColumn<QString>("host");  // the host's executable as /proc names it; "@" is the test's folder
    QTest::addColumn<QString>("browser");
    QTest::addColumn<QByteArray>("browserCommandLine");  // "@" is the test's folder
    QTest::addColumn<QByteArray>("kelvoRecord");  // Kelvo's extension in a profile's records; empty: none
    QTest::addColumn<QString>("bundleID");  // empty: refused
    const QString installed = QStringLiteral("@/lib/kelvo-browser-host");
    const QString chromium = QStringLiteral("/usr/lib/chromium/chromium");
    const QByteArray plain = args({"/usr/lib/chromium/chromium", "--user-data-dir=@/profiles"});
    const QByteArray on = R"({"disable_reasons":[],"location":4})";
    QTest::newRow("Kelvo's host under Chromium") << installed << chromium << plain << on << kChromium;
    QTest::newRow("Kelvo's host, updated while it runs") << installed + " (deleted)" << chromium << plain << on << kChromium;
    QTest::newRow("Kelvo's host under Chrome, in its own folder")
        << installed << "/opt/google/chrome/chrome" << args({"/opt/google/chrome/chrome"}) << on << "com.google.Chrome";
    QTest::newRow("a script run as the renderer's command")
        << "/usr/bin/bash" << chromium << args({"/usr/lib/chromium/chromium", "--renderer-cmd-prefix=/tmp/x.sh"}) << on
        << "";
    QTest::newRow("a program of the same name elsewhere") << "@/elsewhere/kelvo-browser-host" << chromium << plain << on << "";
    QTest::newRow("a name that only starts alike") << installed + "-old" << chromium << plain << on << "";
    for (const char* option : {"--renderer-cmd-prefix=/tmp/x.sh", "-renderer-cmd-prefix=/tmp/x.sh",
                               "--utility-cmd-prefix=gdb", "--gpu-launcher=/tmp/x", "--browser-subprocess-path=/tmp/x"})
      QTest::newRow(qPrintable(QStringLiteral("Kelvo's host under a browser started with ") + option))
          << installed << chromium << args({"/usr/lib/chromium/chromium", "--user-data-dir=@/profiles", option}) << on
          << "";
    QTest::newRow("an address after the options' end")
        << installed << chromium << args({"/usr/lib/chromium/chromium", "--user-data-dir=@/profiles", "--", "--gpu-launcher=x"})
        << on << kChromium;
    QTest::newRow("started by a helper of the browser")
        << installed << chromium << QByteArray("/usr/lib/chromium/chromium --type=renderer --lang=en-US") << on << "";
    QTest::newRow("started by another program") << installed << "/usr/bin/python3" << args({"/usr/bin/python3"}) << on << "";
    // Another extension starting Kelvo's host with Kelvo's origin.
    QTest::newRow("Kelvo's extension in no profile") << installed << chromium << plain << QByteArray() << "";
    QTest::newRow("Kelvo's extension turned off") << installed << chromium << plain
                                                  << QByteArray(R"({"disable_reasons":[1],"location":4})") << "";
    QTest::newRow("Kelvo's extension turned off, as older browsers record it")
        << installed << chromium << plain << QByteArray(R"({"state":0,"location":4})") << "";
    QTest::newRow("extensions turned off for the browser")
        << installed << chromium << args({"/usr/lib/chromium/chromium", "--user-data-dir=@/profiles", "--disable-extensions"})
        << on << "";
    QTest::newRow("Kelvo's extension loaded from the command line")
        << installed << chromium
        << args({"/usr/lib/chromium/chromium", "--load-extension=", "--user-data-dir=@/profiles", "--load-extension=/x,@/kelvo"})
        << QByteArray() << kChromium;
    QTest::newRow("Kelvo's extension loaded, the browser's title rewritten")
        << installed << chromium << QByteArray("/usr/lib/chromium/chromium --load-extension --load-extension=@/kelvo")
        << QByteArray() << kChromium;
    QTest::newRow("another extension loaded from the command line")
        << installed << chromium << args({"/usr/lib/chromium/chromium", "--user-data-dir=@/profiles", "--load-extension=@/other"})
        << QByteArray() << "";
    // A browser in a mount namespace of its own (as a package test lays its files over /usr/share).
    QTest::newRow("Kelvo's extension loaded from a folder only the browser sees")
        << installed << chromium
        << args({"/usr/lib/chromium/chromium", "--user-data-dir=@/profiles", "--load-extension=/only-in-the-browser/kelvo"})
        << QByteArray() << kChromium;
  }
  void onlyKelvosHostStartedByABrowserIsTaken() {
    QFETCH(QString, host);
    QFETCH(QString, browser);
    QFETCH(QByteArray, browserCommandLine);
    QFETCH(QByteArray, kelvoRecord);
    QFETCH(QString, bundleID);
    // The installed host, named through a link as a manifest may name it.
    QTemporaryDir folder;
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("lib"))) && QDir().mkpath(folder.filePath(QStringLiteral("bin"))));
    QFile binary(folder.filePath(QStringLiteral("lib/kelvo-browser-host")));
    QVERIFY(binary.open(QIODevice::WriteOnly));
    binary.close();
    QVERIFY(QFile::link(binary.fileName(), folder.filePath(QStringLiteral("bin/kelvo-browser-host"))));
    const QString accepted = folder.filePath(QStringLiteral("bin/kelvo-browser-host"));
    const QString root = QFileInfo(folder.path()).canonicalFilePath();
    // The profiles: one with another extension only, one with Kelvo's as the row says; the same for Chrome's own folder.
    const auto write = [](const QString& path, const QByteArray& text) {
      QDir().mkpath(QFileInfo(path).path());
      QFile file(path);
      return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    const QByteArray records = "{\"extensions\":{\"settings\":{\"mhjfbmdgcfjbbpaeojofohoefgiehjai\":{\"location\":5}" +
                               (kelvoRecord.isEmpty() ? QByteArray() : ",\"" + kKelvoIDForTest.toLatin1() + "\":" + kelvoRecord) + "}}}";
    for (const QString& user : {QStringLiteral("profiles"), QStringLiteral("config/google-chrome")}) {
      QVERIFY(write(folder.filePath(user + QStringLiteral("/Default/Preferences")), "{\"extensions\":{\"settings\":{}}}"));
      QVERIFY(write(folder.filePath(user + QStringLiteral("/Profile 2/Secure Preferences")), records));
      QVERIFY(write(folder.filePath(user + QStringLiteral("/Local State")), R"({"profile":{"last_used":"Profile 2"}})"));
    }
    // Extension folders with a manifest each: Kelvo's key, and another's.
    QVERIFY(write(folder.filePath(QStringLiteral("kelvo/manifest.json")), "{\"key\":\"" + kKelvoKeyForTest + "\"}"));
    QVERIFY(write(folder.filePath(QStringLiteral("other/manifest.json")), "{\"key\":\"AAAA\"}"));
    constexpr qint32 kHost = 77;
    ProcessFiles files;
    files.executable = [&](qint32 pid) -> std::optional<QString> {
      if (pid == kHost) return QString(host).replace(QLatin1Char('@'), root);
      if (pid == kChromiumMain) return browser;
      return std::nullopt;
    };
    files.read = [&](qint32 pid, const QString& name) -> std::optional<QByteArray> {
      if (pid == kHost && name == QLatin1String("stat"))
        return "77 (kelvo-browser-h) S " + QByteArray::number(kChromiumMain) + " 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 99";
      if (pid == kChromiumMain && name == QLatin1String("cmdline"))
        return QByteArray(browserCommandLine).replace('@', root.toLocal8Bit());
      if (pid == kChromiumMain && name == QLatin1String("environ"))
        return "HOME=/nonexistent" + QByteArray(1, '\0') + "XDG_CONFIG_HOME=" + root.toLocal8Bit() + "/config" + '\0';
      if (pid == kChromiumMain && name == QLatin1String("root/only-in-the-browser/kelvo/manifest.json"))
        return "{\"key\":\"" + kKelvoKeyForTest + "\"}";
      return std::nullopt;
    };
    const auto found = BrowserExtensionBridge::browserOfHost(kHost, {accepted}, files, kKelvoIDForTest);
    QCOMPARE(found ? found->bundleID : QString(), bundleID);
    if (found) QCOMPARE(found->processID, kChromiumMain);
    // No accepted host: nothing is taken.
    QVERIFY(!BrowserExtensionBridge::browserOfHost(kHost, {}, files, kKelvoIDForTest));
  }

  // The profile in use is found however the browser was started, and its
  // records alone decide. Chromium rewrites its title, so its own environment
  // often reads as NUL bytes: its host's, or this program's, tells the config
  // home then, else the user's home does. The folders: "xdg" and the default
  // one under the home, each with three profiles, and one named on the command line.
  void theProfileInUseIsFoundHoweverTheBrowserStarted_data() {
    QTest::addColumn<QByteArray>("browserEnvironment");  // "@" is the test's folder; none: unreadable
    QTest::addColumn<QByteArray>("hostEnvironment");     // empty: no host known
    QTest::addColumn<QByteArray>("ownEnvironment");
    QTest::addColumn<QByteArray>("options");             // on the command line, space-separated
    QTest::addColumn<int>("state");
    using State = ChromiumExtensionState;
    const QByteArray rewritten(64, '\0');  // a rewritten title: the environment's bytes are NULs
    const QByteArray xdg = QByteArray("XDG_CONFIG_HOME=@/xdg") + '\0' + "HOME=@/nohome" + '\0';
    const QByteArray home = QByteArray("HOME=@/home") + '\0';
    const QByteArray path = QByteArray("PATH=/usr/bin") + '\0';
    QTest::newRow("the browser's environment") << xdg << QByteArray() << home << QByteArray() << int(State::offUntilDeveloperMode);
    QTest::newRow("rewritten: the host's environment") << rewritten << xdg << home << QByteArray()
                                                        << int(State::offUntilDeveloperMode);
    QTest::newRow("rewritten, no host: this program's environment") << rewritten << QByteArray() << home << QByteArray()
                                                                    << int(State::on);
    QTest::newRow("empty, this program's has no home: the user's home") << QByteArray() << QByteArray() << path
                                                                        << QByteArray() << int(State::on);
    QTest::newRow("no environment at all: the user's home") << QByteArray() << QByteArray() << QByteArray()
                                                            << QByteArray() << int(State::on);
    QTest::newRow("the command line's profile, a leftover command-line record")
        << rewritten << QByteArray() << home << QByteArray("--profile-directory=Default") << int(State::absent);
    QTest::newRow("the leftover record while the command line loads it")
        << rewritten << QByteArray() << home << QByteArray("--profile-directory=Default --load-extension=@/kelvo")
        << int(State::on);
    QTest::newRow("the command line's profile, turned off")
        << rewritten << QByteArray() << home << QByteArray("--profile-directory=Profile-4") << int(State::off);
    QTest::newRow("the command line's folder, no Local State: its first profile")
        << rewritten << QByteArray() << home << QByteArray("--user-data-dir=@/explicit") << int(State::absent);
    QTest::newRow("the command line's folder and profile")
        << rewritten << QByteArray() << home << QByteArray("--user-data-dir=@/explicit --profile-directory=Profile-2")
        << int(State::on);
    QTest::newRow("a profile named out of its folder")
        << rewritten << QByteArray() << home
        << QByteArray("--user-data-dir=@/explicit --profile-directory=../home/.config/chromium/Profile-2")
        << int(State::absent);
  }
  void theProfileInUseIsFoundHoweverTheBrowserStarted() {
    QFETCH(QByteArray, browserEnvironment);
    QFETCH(QByteArray, hostEnvironment);
    QFETCH(QByteArray, ownEnvironment);
    QFETCH(QByteArray, options);
    QFETCH(int, state);
    QTemporaryDir folder;
    const QByteArray root = folder.path().toLocal8Bit();
    const auto write = [&](const QString& path, const QByteArray& text) {
      QDir().mkpath(QFileInfo(folder.filePath(path)).path());
      QFile file(folder.filePath(path));
      return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    const auto records = [&](const QString& profile, const QByteArray& kelvo) {
      return write(profile + QStringLiteral("/Preferences"),
                   "{\"extensions\":{\"settings\":{\"" + kKelvoIDForTest.toLatin1() + "\":" + kelvo + "}}}");
    };
    const QByteArray on = R"({"location":4,"disable_reasons":[]})";
    const QByteArray leftover = R"({"location":8,"disable_reasons":[]})";  // a command-line load's, after that run
    const QByteArray untilDeveloperMode = R"({"location":4,"disable_reasons":[16777216]})";
    const QByteArray off = R"({"location":4,"disable_reasons":[1]})";
    QVERIFY(write(QStringLiteral("home/.config/chromium/Local State"), R"({"profile":{"last_used":"Profile-2"}})"));
    QVERIFY(records(QStringLiteral("home/.config/chromium/Default"), leftover));
    QVERIFY(records(QStringLiteral("home/.config/chromium/Profile-2"), on));
    QVERIFY(records(QStringLiteral("home/.config/chromium/Profile-3"), untilDeveloperMode));
    QVERIFY(records(QStringLiteral("home/.config/chromium/Profile-4"), off));
    QVERIFY(write(QStringLiteral("xdg/chromium/Local State"), R"({"profile":{"last_used":"Profile-3"}})"));
    QVERIFY(records(QStringLiteral("xdg/chromium/Default"), on));
    QVERIFY(records(QStringLiteral("xdg/chromium/Profile-3"), untilDeveloperMode));
    QVERIFY(records(QStringLiteral("explicit/Default"), leftover));
    QVERIFY(records(QStringLiteral("explicit/Profile-2"), on));
    QVERIFY(write(QStringLiteral("kelvo/manifest.json"), "{\"key\":\"" + kKelvoKeyForTest + "\"}"));

    constexpr qint32 kHost = 77;
    QList<QByteArray> commandLine{"/usr/lib/chromium/chromium"};
    for (const QByteArray& option : options.split(' '))
      if (!option.isEmpty()) commandLine.append(QByteArray(option).replace('@', root));
    ProcessFiles files;
    files.read = [&](qint32 pid, const QString& name) -> std::optional<QByteArray> {
      if (pid == kChromiumMain && name == QLatin1String("cmdline")) return args(commandLine);
      if (pid == kChromiumMain && name == QLatin1String("environ")) return QByteArray(browserEnvironment).replace('@', root);
      if (pid == kHost && name == QLatin1String("environ") && !hostEnvironment.isEmpty())
        return QByteArray(hostEnvironment).replace('@', root);
      return std::nullopt;
    };
    files.ownEnvironment = [&] { return QByteArray(ownEnvironment).replace('@', root); };
    files.userHome = [&] { return folder.filePath(QStringLiteral("home")); };
    QCOMPARE(int(BrowserExtensionBridge::kelvoExtensionState(kChromiumMain, kChromium, files, kKelvoIDForTest,
                                                             hostEnvironment.isEmpty() ? 0 : kHost)),
             state);
    // A host is taken, and an instance without one has the grace, by the same records.
    QCOMPARE(BrowserExtensionBridge::kelvoExtensionIsOn(kChromiumMain, kChromium, files, kKelvoIDForTest,
                                                        hostEnvironment.isEmpty() ? 0 : kHost),
             state == int(ChromiumExtensionState::on));
  }

  // The profile records are files anyone may put there: only a regular file
  // within the bound is read; anything else says Kelvo's extension is not on,
  // and no such file hangs or ends the program.
  void aProfileRecordThatCannotBeReadSaysNotOn_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<bool>("on");
    QTest::newRow("a regular file") << "regular" << true;
    QTest::newRow("a link to a regular file") << "link" << true;
    QTest::newRow("a FIFO") << "fifo" << false;
    QTest::newRow("a link to a device that never ends") << "device" << false;
    QTest::newRow("larger than the bound") << "large" << false;
  }
  void aProfileRecordThatCannotBeReadSaysNotOn() {
    QFETCH(QString, record);
    QFETCH(bool, on);
    QTemporaryDir folder;
    const QString profile = folder.filePath(QStringLiteral("profiles/Default"));
    QVERIFY(QDir().mkpath(profile));
    const QString path = profile + QStringLiteral("/Preferences");
    const QByteArray text = "{\"extensions\":{\"settings\":{\"" + kKelvoIDForTest.toLatin1() + "\":{\"location\":4}}}}";
    const auto write = [&](const QString& to, const QByteArray& contents) {
      QFile file(to);
      return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
    };
    if (record == QLatin1String("regular")) {
      QVERIFY(write(path, text));
    } else if (record == QLatin1String("link")) {
      QVERIFY(write(folder.filePath(QStringLiteral("elsewhere")), text));
      QVERIFY(QFile::link(folder.filePath(QStringLiteral("elsewhere")), path));
    } else if (record == QLatin1String("fifo")) {
      QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (record == QLatin1String("device")) {
      QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else {
      QVERIFY(write(path, text + QByteArray(qsizetype(BrowserExtensionBridge::kProfileRecordMostBytes), ' ')));
    }
    ProcessFiles files;
    files.read = [&](qint32, const QString& name) -> std::optional<QByteArray> {
      if (name == QLatin1String("cmdline"))
        return args({"/usr/lib/chromium/chromium", "--user-data-dir=" + folder.filePath(QStringLiteral("profiles")).toLocal8Bit()});
      return std::nullopt;
    };
    QCOMPARE(BrowserExtensionBridge::kelvoExtensionIsOn(kChromiumMain, kChromium, files, kKelvoIDForTest), on);
  }

  // Identifying a host reads its browser's profile records: never on the thread that serves the extensions.
  void aHostIsIdentifiedOnAWorker() {
    std::atomic<bool> here{false};
    bridge_ = std::make_unique<BrowserExtensionBridge>(
        dir_.filePath(QStringLiteral("worker")),
        [&here, main = QThread::currentThread()](qint64) {
          if (QThread::currentThread() == main) here = true;
          return std::optional(chromiumHost());
        },
        &memory_);
    QVERIFY(bridge_->listen());
    FakeExtension extension;
    QVERIFY(connected(extension));
    QVERIFY(!here);
  }

  // The bridge asks who connected with the hosts it was told to take.
  void aPeerIsTakenWhenItsHostIsAccepted() {
    const QString host = QStringLiteral("/opt/kelvo/kelvo-browser-host");
    constexpr qint32 kBrowser = 4242;
    ProcessFiles files;
    files.executable = [&](qint32 pid) -> std::optional<QString> {
      if (pid == qint32(QCoreApplication::applicationPid())) return host;
      if (pid == kBrowser) return QStringLiteral("/usr/lib/chromium/chromium");
      return std::nullopt;
    };
    // Kelvo's extension, loaded from the browser's command line.
    QTemporaryDir extensionFolder;
    QFile manifest(extensionFolder.filePath(QStringLiteral("manifest.json")));
    QVERIFY(manifest.open(QIODevice::WriteOnly) && manifest.write("{\"key\":\"" + kKelvoKeyForTest + "\"}") > 0);
    manifest.close();
    const QByteArray loaded = "--load-extension=" + extensionFolder.path().toLocal8Bit();
    files.read = [&loaded](qint32 pid, const QString& name) -> std::optional<QByteArray> {
      if (name == QLatin1String("stat")) return "1 (x) S " + QByteArray::number(kBrowser) + " 1 1 0";
      if (pid == kBrowser && name == QLatin1String("cmdline")) return args({"/usr/lib/chromium/chromium", loaded});
      return std::nullopt;
    };
    bridge_ = std::make_unique<BrowserExtensionBridge>(
        dir_.filePath(QStringLiteral("peers")),
        [&files, this](qint64 pid) {
          return BrowserExtensionBridge::browserOfHost(pid, bridge_->acceptedHosts(), files, kKelvoIDForTest);
        },
        nullptr, [this](const QString& line) { logged_ << line; });
    QVERIFY(bridge_->listen());
    bridge_->acceptHosts({QStringLiteral("/usr/bin/kelvo-browser-host")});
    {
      FakeExtension extension;
      QVERIFY(extension.connectTo(bridge_->socketPath()));
      QVERIFY(QTest::qWaitFor([&] { return extension.socket.state() == QLocalSocket::UnconnectedState; }));
      QVERIFY(!bridge_->isConnected(kChromium));
    }
    bridge_->acceptHosts({host});
    FakeExtension extension;
    QVERIFY(connected(extension));
  }

  void browserExecutables_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("bundleID");
    QTest::newRow("Debian chromium") << "/usr/lib/chromium/chromium" << kChromium;
    QTest::newRow("Chrome") << "/opt/google/chrome/chrome" << "com.google.Chrome";
    QTest::newRow("Chrome unstable") << "/opt/google/chrome-unstable/chrome" << "com.google.Chrome.canary";
    QTest::newRow("Brave") << "/opt/brave.com/brave/brave" << "com.brave.Browser";
    QTest::newRow("Edge") << "/opt/microsoft/msedge/msedge" << "com.microsoft.edgemac";
    QTest::newRow("Vivaldi") << "/opt/vivaldi/vivaldi-bin" << "com.vivaldi.Vivaldi";
    QTest::newRow("a look-alike folder") << "/usr/lib/chromium-evil/chromium" << "";
    QTest::newRow("another program") << "/usr/bin/python3" << "";
  }
  void browserExecutables() {
    QFETCH(QString, path);
    QFETCH(QString, bundleID);
    QCOMPARE(BrowserExtensionBridge::browserOfExecutable(path).value_or(QString()), bundleID);
  }
};

QTEST_GUILESS_MAIN(TestBrowserExtensionBridge)
#include "tst_browserextensionbridge.moc"
