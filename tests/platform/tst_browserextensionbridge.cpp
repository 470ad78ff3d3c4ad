// The program's end of the browser extensions: a local socket here stands in
// for a native-messaging host, and answers the bridge's requests as the
// extension would. Requests are made from another thread, as the script
// executor makes them, while this thread serves the socket.
#include "platform/BrowserExtensionProtocol.h"
#include "platform/NotificationCenter.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/ManualClock.h"
#include "platform/linux/BrowserExtensionBridge.h"

#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <future>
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
  // draws: N, X, P, T, D and S (see the windows below).
  struct Desktop {
    TestBrowserExtensionBridge& test;
    ManualClock clock;
    std::optional<double> startedAt{0.0};
    FakeExtension extension;
    bool focused = true;
    QList<BrowserExtensionBridge::DesktopWindow> windows;

    explicit Desktop(TestBrowserExtensionBridge& t) : test(t) {
      using W = BrowserExtensionBridge::DesktopWindow;
      // The browser instance its extension speaks for, as the host was identified.
      const qint64 browser = kChromiumMain;
      windows = {{'N', browser, W::Kind::tab, {}, true, false},  {'X', browser, W::Kind::tab, {}, true, false},
                 {'P', browser, W::Kind::other, {}, true, false}, {'T', browser, W::Kind::other, {}, true, false},
                 {'D', browser, W::Kind::dialog, 'X', true, false}, {'S', browser, W::Kind::dialog, 'N', true, false}};
      startedAt = clock.uptime();
      followChromium(*test.bridge_, clock, startedAt);
      test.bridge_->setDesktopWindows([this] { return std::optional(windows); });
      extension.respond = [this](const Request& request) {
        return reply(request.id, QByteArray("\"ok\":true,\"url\":\"https://a/\",\"incognito\":false,\"focused\":") +
                                     (focused ? "true" : "false"));
      };
      QVERIFY(extension.connectTo(test.bridge_->socketPath()));
      QVERIFY(QTest::qWaitFor([&] { return test.bridge_->isConnected(kChromium); }));
    }
    // The clock goes with this desktop: the bridge measures on the live one again.
    ~Desktop() {
      test.bridge_->setDesktopWindows({});
      test.bridge_->setRunningCheck({}, nullptr);
    }
    // "<window>:<0|1>": the window gets the focus and the extension says
    // whether it has it; "<window>": the focus moves without a report; "~:<0|1>":
    // a report alone, at once; "minimise <window>", "close <window>". Every step
    // but a report alone takes a window check.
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
        if (step.startsWith(u'~')) return;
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

  // Without the desktop's windows, the focused window as the extensions say
  // stands for them: one nobody reads refuses the browser after the short
  // delay, until one of its extensions has the focus again.
  void withoutTheDesktopTheFocusedWindowDecides() {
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
    QVERIFY(!bridge_->unseenTabWindow(kChromium));
    focused = false;
    extension.send("{\"op\":\"focus\",\"focused\":false,\"incognito\":false}");
    QVERIFY(QTest::qWaitFor([&] { return bridge_->unseenTabWindow(kChromium).has_value(); }));
    QCOMPARE(*bridge_->unseenTabWindow(kChromium), UnseenWindow::privateOrOtherProfile);

    QCOMPARE(activeTabKind(), ExtensionTabsAnswer::Kind::unseenWindow);
    clock.advance(BrowserExtensionBridge::kUnseenWindowRefuseSeconds - 0.5);
    QCOMPARE(bridge_->consentStatus(kChromium, false), 0);
    QVERIFY(!bridge_->unseenWindowRefusal(kChromium));
    clock.advance(0.5);
    QCOMPARE(bridge_->consentStatus(kChromium, false), -1743);
    QCOMPARE(bridge_->unseenWindowRefusal(kChromium), UnseenWindow::privateOrOtherProfile);
    // A prompting check does not wait for a connection that is already there.
    QCOMPARE(bridge_->consentStatus(kChromium, true, 5000), -1743);
    // Hidden by the session, the browser is read no more; it stays refused.
    clock.advance(60);
    QCOMPARE(bridge_->consentStatus(kChromium, false), -1743);
    // The user comes back to a window the extension sees.
    focused = true;
    extension.send("{\"op\":\"focus\",\"focused\":true,\"incognito\":false}");
    QVERIFY(QTest::qWaitFor([&] { return bridge_->consentStatus(kChromium, false) == 0; }));
    QVERIFY(!bridge_->unseenTabWindow(kChromium));
  }

  // The browser is judged by the tab windows on the desktop: a shown tab
  // window that none of its extensions lists (known from the focus reports),
  // focused or not, refuses it after the short delay; a window without tabs
  // (picture-in-picture, the task manager) never does, and a dialog counts as
  // the window it belongs to. Each step: the windows, the one with the focus,
  // and what the extension said about that focus.
  void theTabWindowsOnScreenDecide_data() {
    QTest::addColumn<QStringList>("steps");  // "<focused window>:<extension has the focus>"
    QTest::addColumn<bool>("refused");
    // N: a normal window, X: a private window, P: picture-in-picture, T: the
    // task manager, D: X's file dialog, S: N's "Save link as" dialog.
    QTest::newRow("a private window beside a focused normal window") << QStringList{"X:0", "N:1"} << true;
    QTest::newRow("a private window focused") << QStringList{"N:1", "X:0"} << true;
    QTest::newRow("the private window's file dialog in front") << QStringList{"X:0", "D:0"} << true;
    QTest::newRow("the file dialog, then back to the normal window") << QStringList{"X:0", "D:0", "N:1"} << true;
    QTest::newRow("picture-in-picture clicked twice") << QStringList{"N:1", "P:0", "N:1", "P:0"} << false;
    QTest::newRow("the task manager focused") << QStringList{"N:1", "T:0"} << false;
    QTest::newRow("a dialog of a listed window left open") << QStringList{"N:1", "S:0", "N:1", "S:0"} << false;
    QTest::newRow("only listed windows") << QStringList{"N:1"} << false;
    QTest::newRow("a private window minimised") << QStringList{"X:0", "N:1", "minimise X"} << false;
    QTest::newRow("the report before the window manager moves the focus") << QStringList{"N:1", "~:0", "X"} << true;
    // The normal window is not taken for the private one: closing that lets the browser be.
    QTest::newRow("the same, and the private window closed") << QStringList{"N:1", "~:0", "X", "X", "close X"} << false;
  }
  void theTabWindowsOnScreenDecide() {
    QFETCH(QStringList, steps);
    QFETCH(bool, refused);
    Desktop desktop(*this);
    for (const QString& step : steps) desktop.step(step);
    // Sampled for 15 s: refused after the short delay, or never, and never flapping.
    for (int i = 0; i < 30; ++i) {
      desktop.clock.advance(0.5);
      const bool now = bridge_->consentStatus(kChromium, false) == -1743;
      QCOMPARE(bridge_->unseenWindowRefusal(kChromium).has_value(), now);
      if (i == 0) QVERIFY2(!now, "refused before the delay");
      if (i >= 6 || !refused) QCOMPARE(now, refused);
    }
    QCOMPARE(bridge_->unseenTabWindow(kChromium).has_value(), refused);
  }

  // One rule lets the browser back in: no unlisted tab window left. A refresh
  // of the consent, the session hiding (minimising) the windows and time do
  // not; closing the private window does, at the next window check, and is told.
  void aRefusalLiftsOnlyWhenNoUnlistedTabWindowIsLeft() {
    Desktop desktop(*this);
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
    QTest::addColumn<QByteArray>("browserCommandLine");
    QTest::addColumn<QString>("bundleID");  // empty: refused
    const QString installed = QStringLiteral("@/lib/kelvo-browser-host");
    const QString chromium = QStringLiteral("/usr/lib/chromium/chromium");
    const QByteArray plain = args({"/usr/lib/chromium/chromium", "--user-data-dir=/home/u/.config/chromium"});
    QTest::newRow("Kelvo's host under Chromium") << installed << chromium << plain << kChromium;
    QTest::newRow("Kelvo's host, updated while it runs") << installed + " (deleted)" << chromium << plain << kChromium;
    QTest::newRow("Kelvo's host under Chrome") << installed << "/opt/google/chrome/chrome"
                                               << args({"/opt/google/chrome/chrome"}) << "com.google.Chrome";
    QTest::newRow("a script run as the renderer's command") << "/usr/bin/bash" << chromium
                                                            << args({"/usr/lib/chromium/chromium", "--renderer-cmd-prefix=/tmp/x.sh"})
                                                            << "";
    QTest::newRow("a program of the same name elsewhere") << "@/elsewhere/kelvo-browser-host" << chromium << plain << "";
    QTest::newRow("a name that only starts alike") << installed + "-old" << chromium << plain << "";
    for (const char* option : {"--renderer-cmd-prefix=/tmp/x.sh", "-renderer-cmd-prefix=/tmp/x.sh",
                               "--utility-cmd-prefix=gdb", "--gpu-launcher=/tmp/x", "--browser-subprocess-path=/tmp/x"})
      QTest::newRow(qPrintable(QStringLiteral("Kelvo's host under a browser started with ") + option))
          << installed << chromium << args({"/usr/lib/chromium/chromium", option}) << "";
    QTest::newRow("an address after the options' end") << installed << chromium
                                                       << args({"/usr/lib/chromium/chromium", "--", "--gpu-launcher=x"})
                                                       << kChromium;
    QTest::newRow("started by a helper of the browser")
        << installed << chromium << QByteArray("/usr/lib/chromium/chromium --type=renderer --lang=en-US") << "";
    QTest::newRow("started by another program") << installed << "/usr/bin/python3" << args({"/usr/bin/python3"}) << "";
  }
  void onlyKelvosHostStartedByABrowserIsTaken() {
    QFETCH(QString, host);
    QFETCH(QString, browser);
    QFETCH(QByteArray, browserCommandLine);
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
      if (pid == kChromiumMain && name == QLatin1String("cmdline")) return browserCommandLine;
      return std::nullopt;
    };
    const auto found = BrowserExtensionBridge::browserOfHost(kHost, {accepted}, files);
    QCOMPARE(found ? found->bundleID : QString(), bundleID);
    if (found) QCOMPARE(found->processID, kChromiumMain);
    // No accepted host: nothing is taken.
    QVERIFY(!BrowserExtensionBridge::browserOfHost(kHost, {}, files));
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
    files.read = [](qint32 pid, const QString& name) -> std::optional<QByteArray> {
      if (name == QLatin1String("stat")) return "1 (x) S " + QByteArray::number(kBrowser) + " 1 1 0";
      if (pid == kBrowser && name == QLatin1String("cmdline")) return args({"/usr/lib/chromium/chromium"});
      return std::nullopt;
    };
    bridge_ = std::make_unique<BrowserExtensionBridge>(
        dir_.filePath(QStringLiteral("peers")),
        [&files, this](qint64 pid) { return BrowserExtensionBridge::browserOfHost(pid, bridge_->acceptedHosts(), files); },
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
