// The live desktop layer against a real X server (Xvfb) with a real EWMH
// window manager (openbox) and real X clients started here. Skipped, with the
// reason, when Xvfb or openbox is missing; scripts/deps.sh installs both.
#include "platform/SystemLog.h"
#include "platform/linux/BrowserExtensionBridge.h"
#include "platform/linux/x11/X11Platform.h"
#include "support/BuiltPaths.h"
#include "support/PrivateSessionBus.h"
#include "support/X11TestDesktop.h"
#include "support/MissingPart.h"
#include "ui/stats/AppIdentity.h"
#include "platform/fake/NotificationRecorder.h"
#include "platform/fake/SystemLogCapture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <xcb/xcb_icccm.h>

namespace {

constexpr int kTimeoutMs = X11TestDesktop::kTimeoutMs;
// What a call bounded by the program may take beyond its bound: its own work
// around the waits, slowed by a sanitizer build on a machine loaded by other
// work, and the wait for a processor once the bound has passed (1.5 s seen at
// load 29). A call the bound does not hold waits for the server's release.
constexpr qint64 kLateMs = 3000;
// Whether a call that took `elapsedMs` kept `boundSeconds`.
bool keeps(qint64 elapsedMs, double boundSeconds) { return elapsedMs < qint64(boundSeconds * 1000) + kLateMs; }

bool onScreen(const std::optional<QList<WindowInfo>>& windows, qint32 pid) {
  return windows && std::any_of(windows->begin(), windows->end(), [pid](const auto& w) { return w.ownerPID == pid; });
}

int eventsFor(const NotificationRecorder& recorder, const QString& name, qint32 pid) {
  int n = 0;
  for (const auto& note : recorder.received) {
    const auto app = WorkspaceNotifications::application(note);
    if (note.name == name && app && app->processIdentifier == pid) ++n;
  }
  return n;
}

}  // namespace

class TestX11Workspace : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<X11TestDesktop> desktop_;
  QString client_;
  QByteArray display_;
  std::shared_ptr<X11Connection> connection_;
  std::shared_ptr<X11Workspace> workspace_;
  std::shared_ptr<X11Accessibility> accessibility_;
  std::shared_ptr<X11WindowList> windowList_;
  bool trustedWithoutWindowManager_ = true;
  qint32 alpha_ = 0, beta_ = 0, gamma_ = 0, delta_ = 0;

  void writeEntry(const QString& id, const QByteArray& body) { QVERIFY(desktop_->writeEntry(id, body)); }
  QProcessEnvironment clientEnvironment() const { return desktop_->clientEnvironment(); }
  qint32 startClient(const QStringList& args, const QProcessEnvironment& env) { return desktop_->startClient(args, env); }

  static bool lists(X11Workspace& workspace, const QList<qint32>& pids) {
    const auto apps = workspace.runningApplications();
    return std::all_of(pids.begin(), pids.end(), [&apps](qint32 pid) {
      return std::any_of(apps.begin(), apps.end(), [pid](const auto& a) { return a.processIdentifier == pid; });
    });
  }

 private slots:
  void initTestCase() {
#ifndef KELVO_X11CLIENT
    QSKIP("the test client kelvo_x11client was not built");
#else
    client_ = BuiltPaths::resolve(KELVO_X11CLIENT);
#endif
    if (const QString missing = X11TestDesktop::missingPrograms(); !missing.isEmpty())
      KELVO_MISSING(QStringLiteral("the desktop test needs Xvfb and openbox: ") + missing);
    desktop_ = std::make_unique<X11TestDesktop>(client_);
    QVERIFY2(desktop_->startServer(), "Xvfb did not report its display");
    display_ = desktop_->display();
    const QString applications = desktop_->applicationsDir();

    writeEntry("org.kelvo.Alpha.desktop", "Name=Alpha\nExec=/bin/false\n");
    writeEntry("kelvo-beta.desktop", "Name=Beta\nStartupWMClass=KelvoBeta\nExec=/bin/false\n");
    writeEntry("kelvo-gamma.desktop", "Name=Gamma\nExec=" + client_.toUtf8() + " --class gamma,Gamma\n");
    writeEntry("kelvo-epsilon.desktop", "Name=Epsilon\nStartupWMClass=KelvoEpsilon\nExec=" + client_.toUtf8() +
                                            " --class epsilon,KelvoEpsilon --title \"Epsilon window\" %U\n");

    auto makeWorkspace = [applications](std::shared_ptr<X11Connection> connection) {
      X11WorkspaceOptions options;
      const QString apps = applications;
      options.desktopEntries = [apps] { return AppIdentityResolver::installedEntries({apps}, {}); };
      options.desktopEntriesLifetimeSeconds = 0;
      return std::make_shared<X11Workspace>(std::move(connection), std::move(options));
    };
    auto early = makeWorkspace(std::make_shared<X11Connection>(display_));
    QVERIFY(early->connection().isConnected());
    X11Accessibility earlyAccessibility(early, false);
    trustedWithoutWindowManager_ = earlyAccessibility.isProcessTrusted();

    // The first clients are on screen before the window manager starts: it
    // takes them over at its start, which it does without racing their maps.
    QProcessEnvironment alphaEnv = clientEnvironment();
    alphaEnv.insert(QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE"), applications + "/org.kelvo.Alpha.desktop");
    alpha_ = startClient({"--class", "kelvo-alpha,KelvoAlpha", "--size", "300x200"}, alphaEnv);
    beta_ = startClient({"--class", "beta,KelvoBeta", "--size", "320x240", "--windows", "2"}, clientEnvironment());
    gamma_ = startClient({"--class", "gamma,Gamma", "--opacity", "0.5"}, clientEnvironment());
    delta_ = startClient({"--class", "delta,Delta", "--type", "utility", "--skip-taskbar"}, clientEnvironment());
    QVERIFY(alpha_ && beta_ && gamma_ && delta_);

    QVERIFY(desktop_->startWindowManager());
    QTRY_VERIFY_WITH_TIMEOUT(earlyAccessibility.isProcessTrusted(), kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(lists(*early, {alpha_, beta_, gamma_, delta_}), kTimeoutMs);

    connection_ = std::make_shared<X11Connection>(display_);
    workspace_ = makeWorkspace(connection_);
    accessibility_ = std::make_shared<X11Accessibility>(workspace_, false);
    windowList_ = std::make_shared<X11WindowList>(workspace_);
  }

  void trustNeedsAnEwmhWindowManager() {
    QVERIFY(!trustedWithoutWindowManager_);
    QVERIFY(accessibility_->isProcessTrusted());
    // Under Wayland an X connection sees only X clients: never trusted.
    QVERIFY(!X11Accessibility(workspace_, true).isProcessTrusted());
  }

  void runningApplicationsAndIdentity() {
    const auto apps = workspace_->runningApplications();
    QList<qint32> ours;
    for (const auto& a : apps)
      if (QList<qint32>{alpha_, beta_, gamma_, delta_}.contains(a.processIdentifier)) ours << a.processIdentifier;
    QCOMPARE(ours, (QList<qint32>{alpha_, beta_, gamma_, delta_}));  // the order they appeared in

    struct Expected {
      qint32 pid;
      std::optional<QString> id;
      QString name;
      ActivationPolicy policy;
    };
    const QList<Expected> expected{
        {alpha_, "org.kelvo.Alpha.desktop", "Alpha", ActivationPolicy::regular},  // launcher hint
        {beta_, "kelvo-beta.desktop", "Beta", ActivationPolicy::regular},         // StartupWMClass
        {gamma_, "kelvo-gamma.desktop", "Gamma", ActivationPolicy::regular},      // executable and arguments
        {delta_, std::nullopt, "Delta", ActivationPolicy::accessory},             // unknown: named by its class
    };
    for (const auto& e : expected) {
      const auto app = workspace_->runningApplication(e.pid);
      QVERIFY(app);
      QCOMPARE(app->bundleIdentifier, e.id);
      QCOMPARE(app->localizedName, std::optional<QString>(e.name));
      QCOMPARE(app->activationPolicy, e.policy);
      QVERIFY(!app->isHidden);
      QVERIFY(!app->isTerminated);
    }
    QVERIFY(!workspace_->runningApplication(Workspace::currentProcessIdentifier()));
  }

  // WM_CLASS comes from any client; a value without its terminators, or an
  // empty one, is read within its length.
  void malformedWindowClass() {
    const auto windows = windowList_->onScreenWindowsFrontToBack();
    QVERIFY(windows);
    const auto it = std::find_if(windows->begin(), windows->end(), [this](const auto& w) { return w.ownerPID == delta_; });
    QVERIFY(it != windows->end());
    auto setClass = [this, window = it->windowNumber](const QByteArray& value) {
      xcb_change_property(connection_->xcb(), XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                          uint32_t(value.size()), value.constData());
      connection_->flush();
    };
    auto nameOfDelta = [this] { return workspace_->runningApplication(delta_)->localizedName.value_or(QString()); };

    setClass(QByteArray("zeta\0Zeta\0", 10));
    QTRY_COMPARE_WITH_TIMEOUT(nameOfDelta(), QStringLiteral("Zeta"), kTimeoutMs);
    setClass("abcd");  // no terminators: an instance and no class
    QTRY_COMPARE_WITH_TIMEOUT(nameOfDelta(), QStringLiteral("kelvo_x11client"), kTimeoutMs);  // from /proc
    setClass(QByteArray("ab\0Cd", 5));  // the class runs to the end of the value
    QTRY_COMPARE_WITH_TIMEOUT(nameOfDelta(), QStringLiteral("Cd"), kTimeoutMs);
    setClass(QByteArray());
    QTRY_COMPARE_WITH_TIMEOUT(nameOfDelta(), QStringLiteral("kelvo_x11client"), kTimeoutMs);
    setClass(QByteArray("delta\0Delta\0", 12));
    QTRY_COMPARE_WITH_TIMEOUT(nameOfDelta(), QStringLiteral("Delta"), kTimeoutMs);
  }

  // The picture a _NET_WM_ICON value gives: the smallest at least 64 across,
  // else the largest; a value that holds no whole picture gives none, and
  // nothing past its end is read.
  void iconFromCardinals_data() {
    QTest::addColumn<QList<uint32_t>>("value");
    QTest::addColumn<QSize>("size");  // empty: no picture
    QTest::addColumn<uint32_t>("pixel");  // its top-left pixel
    const auto picture = [](uint32_t side, uint32_t argb) {
      QList<uint32_t> out{side, side};
      out.append(QList<uint32_t>(qsizetype(side) * side, argb));
      return out;
    };
    const uint32_t red = 0xffff0000, green = 0xff00ff00, blue = 0xff0000ff, clear = 0x40ffffff;
    QTest::newRow("one") << picture(16, red) << QSize(16, 16) << red;
    QTest::newRow("the smallest of 64 or more") << picture(16, red) + picture(256, blue) + picture(64, green)
                                                << QSize(64, 64) << green;
    QTest::newRow("all smaller: the largest") << picture(16, red) + picture(48, green) + picture(32, blue)
                                              << QSize(48, 48) << green;
    QTest::newRow("translucent kept") << picture(8, clear) << QSize(8, 8) << clear;
    QTest::newRow("not square") << QList<uint32_t>{2, 1, red, green} << QSize(2, 1) << red;
    QTest::newRow("empty") << QList<uint32_t>{} << QSize(0, 0) << 0u;
    QTest::newRow("a width alone") << QList<uint32_t>{16} << QSize(0, 0) << 0u;
    QTest::newRow("no pixels") << QList<uint32_t>{16, 16} << QSize(0, 0) << 0u;
    QTest::newRow("cut short") << (picture(16, red).mid(0, 100)) << QSize(0, 0) << 0u;
    QTest::newRow("zero wide") << QList<uint32_t>{0, 16, red} << QSize(0, 0) << 0u;
    QTest::newRow("a size past any icon") << QList<uint32_t>{0x10000, 0x10000, red} << QSize(0, 0) << 0u;
    QTest::newRow("sizes that overflow") << QList<uint32_t>{0xffffffff, 0xffffffff, red} << QSize(0, 0) << 0u;
    QTest::newRow("a whole picture, then a cut one") << picture(16, red) + picture(128, green).mid(0, 50)
                                                     << QSize(16, 16) << red;
  }
  void iconFromCardinals() {
    QFETCH(QList<uint32_t>, value);
    QFETCH(QSize, size);
    QFETCH(uint32_t, pixel);
    const QImage icon = X11Workspace::iconFromCardinals(value.constData(), value.size(), 64);
    QCOMPARE(icon.size(), size);
    if (!size.isEmpty()) QCOMPARE(uint32_t(icon.pixel(0, 0)), pixel);
  }

  void windowList() {
    const auto windows = windowList_->onScreenWindowsFrontToBack();
    QVERIFY(windows);
    int betaWindows = 0;
    for (const auto& w : *windows) {
      QCOMPARE(w.layer, std::optional<int>(WindowLayer::normal));
      QVERIFY(w.bounds);
      if (w.ownerPID == alpha_) QCOMPARE(w.bounds->size(), QSizeF(300, 200));
      if (w.ownerPID == beta_) {
        ++betaWindows;
        QCOMPARE(w.bounds->size(), QSizeF(320, 240));
      }
      QVERIFY(w.alpha);
      QVERIFY(qAbs(*w.alpha - (w.ownerPID == gamma_ ? 0.5 : 1.0)) < 1e-6);
    }
    QCOMPARE(betaWindows, 2);
    for (qint32 pid : {alpha_, gamma_, delta_}) QVERIFY(onScreen(windows, pid));
  }

  void activateAndFrontmost() {
    NotificationRecorder recorder(workspace_->notificationCenter(), {WorkspaceNotifications::didActivateApplication});
    for (qint32 pid : {beta_, alpha_}) {
      QVERIFY(workspace_->activate(pid));
      QTRY_COMPARE_WITH_TIMEOUT(workspace_->frontmostApplication().value_or(RunningApplication{}).processIdentifier, pid,
                                kTimeoutMs);
      QTRY_COMPARE_WITH_TIMEOUT(eventsFor(recorder, WorkspaceNotifications::didActivateApplication, pid), 1, kTimeoutMs);
      QCOMPARE(accessibility_->frontmostProcessIdentifier(), std::optional<qint32>(pid));
      QVERIFY(workspace_->runningApplication(pid)->isActive);
      // The active application's window is the front-most on screen.
      const auto windows = windowList_->onScreenWindowsFrontToBack();
      QVERIFY(windows && !windows->isEmpty());
      QCOMPARE(windows->first().ownerPID, std::optional<qint32>(pid));
    }
    QVERIFY(!workspace_->activate(Workspace::currentProcessIdentifier()));  // no window of ours
  }

  void hideAndUnhide() {
    NotificationRecorder recorder(workspace_->notificationCenter(), {WorkspaceNotifications::didUnhideApplication});
    QVERIFY(workspace_->hide(beta_));  // both of its windows
    QTRY_VERIFY_WITH_TIMEOUT(workspace_->runningApplication(beta_)->isHidden, kTimeoutMs);
    QVERIFY(!onScreen(windowList_->onScreenWindowsFrontToBack(), beta_));
    QVERIFY(workspace_->runningApplication(alpha_) && !workspace_->runningApplication(alpha_)->isHidden);

    // Shown again, not brought forward.
    const auto front = workspace_->frontmostApplication().value_or(RunningApplication{}).processIdentifier;
    QVERIFY(front != beta_);
    QVERIFY(workspace_->unhide(beta_));
    QTRY_VERIFY_WITH_TIMEOUT(!workspace_->runningApplication(beta_)->isHidden, kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(eventsFor(recorder, WorkspaceNotifications::didUnhideApplication, beta_), 1, kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(onScreen(windowList_->onScreenWindowsFrontToBack(), beta_), kTimeoutMs);
    QCOMPARE(workspace_->frontmostApplication().value_or(RunningApplication{}).processIdentifier, front);
  }

  void accessibilityMessages() {
    auto app = accessibility_->application(gamma_);
    // The server answers here: only a loaded machine could make it late.
    app->setMessagingTimeout(kTimeoutMs / 1000.0);
    QCOMPARE(app->setBool(AXAttribute::hidden, true), AXError::success);
    QTRY_VERIFY_WITH_TIMEOUT(app->copyBool(AXAttribute::hidden).value, kTimeoutMs);
    QCOMPARE(app->copyBool(AXAttribute::hidden).error, AXError::success);

    QCOMPARE(app->setBool(AXAttribute::frontmost, true), AXError::success);
    QTRY_COMPARE_WITH_TIMEOUT(accessibility_->frontmostProcessIdentifier(), std::optional<qint32>(gamma_), kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!app->copyBool(AXAttribute::hidden).value, kTimeoutMs);
    QVERIFY(app->copyBool(AXAttribute::frontmost).value);
    QCOMPARE(app->raiseMainWindow(), AXError::success);
    QCOMPARE(app->setBool(AXAttribute::frontmost, false), AXError::illegalArgument);
    QCOMPARE(app->setBool(QStringLiteral("AXMinimized"), true), AXError::attributeUnsupported);

    // A process with no window is no element.
    auto none = accessibility_->application(Workspace::currentProcessIdentifier());
    QCOMPARE(none->setBool(AXAttribute::hidden, true), AXError::invalidUIElement);
    QCOMPARE(none->copyBool(AXAttribute::hidden).error, AXError::invalidUIElement);
    QCOMPARE(none->raiseMainWindow(), AXError::invalidUIElement);
  }

  void launchAndTerminateEvents() {
    NotificationRecorder recorder(workspace_->notificationCenter(), {WorkspaceNotifications::didLaunchApplication,
                                                                     WorkspaceNotifications::didTerminateApplication});
    const qint32 eta = startClient({"--class", "eta,Eta"}, clientEnvironment());
    QVERIFY(eta);
    QTRY_VERIFY_WITH_TIMEOUT(workspace_->runningApplication(eta), kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(eventsFor(recorder, WorkspaceNotifications::didLaunchApplication, eta), 1, kTimeoutMs);
    QProcess* process = desktop_->lastClient();
    process->terminate();
    QVERIFY(process->waitForFinished(kTimeoutMs));
    QTRY_COMPARE_WITH_TIMEOUT(eventsFor(recorder, WorkspaceNotifications::didTerminateApplication, eta), 1, kTimeoutMs);
    for (const auto& note : recorder.received)
      if (note.name == WorkspaceNotifications::didTerminateApplication)
        QVERIFY(WorkspaceNotifications::application(note)->isTerminated);
    QVERIFY(!workspace_->runningApplication(eta));
    // Applications already running when the workspace started were not announced.
    QCOMPARE(eventsFor(recorder, WorkspaceNotifications::didLaunchApplication, alpha_), 0);
  }

  // A program that ends while another starts at once: the server may give
  // the new window the id the old one had, and the new one is still known as
  // the new process.
  void aWindowIdUsedAgainBelongsToTheNewProcess() {
    const qint32 first = startClient({"--class", "theta,Theta"}, clientEnvironment());
    QVERIFY(first);
    QTRY_VERIFY_WITH_TIMEOUT(workspace_->runningApplication(first), kTimeoutMs);
    QProcess* process = desktop_->lastClient();
    process->kill();
    QVERIFY(process->waitForFinished(kTimeoutMs));
    // No event is read in between: both changes come in one go.
    const qint32 second = startClient({"--class", "iota,Iota"}, clientEnvironment());
    QVERIFY(second);
    QTRY_VERIFY_WITH_TIMEOUT(workspace_->runningApplication(second), kTimeoutMs);
    QVERIFY(!workspace_->runningApplication(first));
    desktop_->lastClient()->kill();
    desktop_->lastClient()->waitForFinished();
  }

  void openApplication() {
    QString error = QStringLiteral("not called");
    QVERIFY(!workspace_->openApplication(QStringLiteral("org.kelvo.Missing.desktop"), {},
                                         [&error](const QString& e) { error = e; }));
    QTRY_VERIFY(error != QLatin1String("not called") && !error.isEmpty());

    // Started from its entry's Exec: the quoted title is one argument, %U is gone.
    // The hints of our own launcher stay with us: what we start is known by its own entry.
    const QByteArray ownEntry = (desktop_->applicationsDir() + "/org.kelvo.Alpha.desktop").toUtf8();
    qputenv("GIO_LAUNCHED_DESKTOP_FILE", ownEntry);
    qputenv("BAMF_DESKTOP_FILE_HINT", ownEntry);
    const auto restoreEnvironment = qScopeGuard([] {
      qunsetenv("GIO_LAUNCHED_DESKTOP_FILE");
      qunsetenv("BAMF_DESKTOP_FILE_HINT");
    });
    QVERIFY(workspace_->openApplication(QStringLiteral("kelvo-epsilon.desktop"), {}));
    std::optional<RunningApplication> epsilon;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          for (const auto& a : workspace_->runningApplications())
            if (a.bundleIdentifier == QStringLiteral("kelvo-epsilon.desktop")) epsilon = a;
          return epsilon.has_value();
        }(),
        kTimeoutMs);
    desktop_->adopt(epsilon->processIdentifier);
    QCOMPARE(epsilon->localizedName, std::optional<QString>(QStringLiteral("Epsilon")));
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(epsilon->processIdentifier));
    QVERIFY(cmdline.open(QIODevice::ReadOnly));
    QCOMPARE(cmdline.readAll().split('\0'),
             (QList<QByteArray>{client_.toUtf8(), "--class", "epsilon,KelvoEpsilon", "--title", "Epsilon window", ""}));

    // Opening a running application brings it forward instead of starting another.
    QVERIFY(workspace_->activate(alpha_));
    QTRY_COMPARE_WITH_TIMEOUT(workspace_->frontmostApplication().value_or(RunningApplication{}).processIdentifier,
                              alpha_, kTimeoutMs);
    const auto countBefore = workspace_->runningApplications().size();
    QVERIFY(workspace_->openApplication(QStringLiteral("kelvo-epsilon.desktop"), {}));
    QTRY_COMPARE_WITH_TIMEOUT(workspace_->frontmostApplication().value_or(RunningApplication{}).processIdentifier,
                              epsilon->processIdentifier, kTimeoutMs);
    QCOMPARE(workspace_->runningApplications().size(), countBefore);
  }

  // A started application counts as opened once it shows up, however slow its
  // start; one that quits first, or never shows, is an error.
  void openApplicationIsDoneWhenItShowsUp() {
    QTemporaryDir dir;
    const QString show = dir.filePath(QStringLiteral("show"));
    writeEntry("kelvo-slow.desktop", "Name=Slow\nExec=" + client_.toUtf8() + " --class slow,KelvoSlow --show-when " +
                                         show.toUtf8() + "\n");
    writeEntry("kelvo-quits.desktop", "Name=Quits\nExec=/bin/false\n");
    const auto startedPid = [](const QString& path) {
      QFile file(path + QStringLiteral(".started"));
      return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    };

    QStringList errors;
    bool listedWhenDone = false;
    QVERIFY(workspace_->openApplication(QStringLiteral("kelvo-slow.desktop"), {}, [&](const QString& error) {
      errors << error;
      const auto apps = workspace_->runningApplications();
      listedWhenDone = std::any_of(apps.begin(), apps.end(), [](const RunningApplication& a) {
        return a.bundleIdentifier == QStringLiteral("kelvo-slow.desktop");
      });
    }));
    QTRY_VERIFY_WITH_TIMEOUT(startedPid(show) > 0, kTimeoutMs);
    desktop_->adopt(startedPid(show));
    QVERIFY(errors.isEmpty());  // running, but not shown yet
    QVERIFY(QFile(show).open(QIODevice::WriteOnly));
    QTRY_COMPARE_WITH_TIMEOUT(errors, QStringList{QString()}, kTimeoutMs);
    QVERIFY(listedWhenDone);

    errors.clear();
    QVERIFY(workspace_->openApplication(QStringLiteral("kelvo-quits.desktop"), {},
                                        [&](const QString& error) { errors << error; }));
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, kTimeoutMs);
    QCOMPARE(errors.first(), QStringLiteral("The application quit before it opened a window."));

    // One that never shows, under a short bound.
    X11WorkspaceOptions options;
    const QString apps = desktop_->applicationsDir();
    options.desktopEntries = [apps] { return AppIdentityResolver::installedEntries({apps}, {}); };
    options.desktopEntriesLifetimeSeconds = 0;
    options.launchTimeoutSeconds = 0.5;
    X11Workspace bounded(std::make_shared<X11Connection>(display_), std::move(options));
    const QString never = dir.filePath(QStringLiteral("never"));
    writeEntry("kelvo-never.desktop", "Name=Never\nExec=" + client_.toUtf8() + " --show-when " + never.toUtf8() + "\n");
    errors.clear();
    QVERIFY(bounded.openApplication(QStringLiteral("kelvo-never.desktop"), {},
                                    [&](const QString& error) { errors << error; }));
    QTRY_VERIFY_WITH_TIMEOUT(startedPid(never) > 0, kTimeoutMs);
    desktop_->adopt(startedPid(never));
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, kTimeoutMs);
    QCOMPARE(errors.first(), QStringLiteral("The application did not open a window in time."));
  }

  // The browser bridge's view of the windows: a browser's tab windows by
  // their role, a dialog by the window it belongs to (whichever has the
  // focus), and a window without a role (picture-in-picture) as neither.
  void browserWindowsAreToldByRoleAndOwner() {
    const qint32 browser = startClient({"--class", "epsilon,Epsilon", "--role", "browser", "--windows", "2",
                                        "--last-dialog"},
                                       clientEnvironment());
    const qint32 pip = startClient({"--class", "epsilon,Epsilon"}, clientEnvironment());
    QVERIFY(browser > 0 && pip > 0);
    QTRY_VERIFY_WITH_TIMEOUT(lists(*workspace_, {browser, pip}), kTimeoutMs);
    const auto windows = BrowserExtensionBridge::desktopWindowsOf(workspace_);
    using W = BrowserExtensionBridge::DesktopWindow;
    const auto of = [&](qint32 pid) {
      QList<W> out;
      for (const W& w : windows().value_or(QList<W>{}))
        if (w.processID == pid) out << w;
      return out;
    };
    QTRY_COMPARE_WITH_TIMEOUT(of(browser).size(), 2, kTimeoutMs);
    const W tab = of(browser).at(0).kind == W::Kind::tab ? of(browser).at(0) : of(browser).at(1);
    const W dialog = of(browser).at(0).kind == W::Kind::tab ? of(browser).at(1) : of(browser).at(0);
    QCOMPARE(int(tab.kind), int(W::Kind::tab));
    QCOMPARE(int(dialog.kind), int(W::Kind::dialog));
    QCOMPARE(dialog.owner, std::optional<quint32>(tab.id));
    QCOMPARE(of(pip).size(), 1);
    QCOMPARE(int(of(pip).first().kind), int(W::Kind::other));
    QVERIFY(tab.shown && dialog.shown);

    QVERIFY(workspace_->activate(pip));
    QTRY_VERIFY_WITH_TIMEOUT(of(pip).value(0).active, kTimeoutMs);
    QVERIFY(workspace_->hide(browser));
    const auto tabShown = [&] {
      for (const W& w : of(browser))
        if (w.kind == W::Kind::tab) return w.shown;
      return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(!tabShown(), kTimeoutMs);
  }

  // A window on another workspace is iconic to the window manager, yet not
  // minimised: the bridge counts it as shown. Its role is read once, as it
  // mapped: set to another later (anyone may), the window still counts as it did.
  void aBrowserWindowKeepsWhatItIsForOffTheWorkspace() {
    const qint32 browser = startClient({"--class", "zeta,Zeta", "--role", "browser"}, clientEnvironment());
    QVERIFY(browser > 0);
    QTRY_VERIFY_WITH_TIMEOUT(lists(*workspace_, {browser}), kTimeoutMs);
    const auto windows = BrowserExtensionBridge::desktopWindowsOf(workspace_);
    using W = BrowserExtensionBridge::DesktopWindow;
    const auto tab = [&]() -> std::optional<W> {
      for (const W& w : windows().value_or(QList<W>{}))
        if (w.processID == browser) return w;
      return std::nullopt;
    };
    QTRY_VERIFY_WITH_TIMEOUT(tab().has_value(), kTimeoutMs);
    const xcb_window_t id = tab()->id;
    const auto iconic = [&] {
      for (const auto& c : workspace_->clientWindows().value_or(QList<X11Workspace::ClientWindow>{}))
        if (c.window == id) return c.iconic;
      return false;
    };
    // Moved to the second workspace, as a pager asks.
    xcb_ewmh_request_change_wm_desktop(connection_->ewmh(), connection_->screenNumber(), id, 1,
                                       XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    connection_->flush();
    QTRY_VERIFY_WITH_TIMEOUT(iconic(), kTimeoutMs);
    QVERIFY(tab()->shown);
    QCOMPARE(int(tab()->kind), int(W::Kind::tab));

    // Its role set to another, then its opacity: once the second is seen, the first came before it.
    const QByteArray other = "bubble";
    xcb_change_property(connection_->xcb(), XCB_PROP_MODE_REPLACE, id, connection_->windowRole(), XCB_ATOM_STRING, 8,
                        uint32_t(other.size()), other.constData());
    const uint32_t opacity = 0x7fffffff;
    xcb_change_property(connection_->xcb(), XCB_PROP_MODE_REPLACE, id, connection_->windowOpacity(), XCB_ATOM_CARDINAL,
                        32, 1, &opacity);
    connection_->flush();
    QTRY_VERIFY_WITH_TIMEOUT(tab() && workspace_->window(id) && workspace_->window(id)->opacity == opacity, kTimeoutMs);
    QCOMPARE(int(tab()->kind), int(W::Kind::tab));
    QCOMPARE(workspace_->window(id)->role, QByteArray("browser"));
    xcb_ewmh_request_change_wm_desktop(connection_->ewmh(), connection_->screenNumber(), id, 0,
                                       XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    connection_->flush();
  }

  // Shown again after a hide, an application has only the windows the hide
  // minimised back: one the user had minimised before stays minimised.
  void unhideShowsOnlyWhatTheHideMinimised() {
    const qint32 app = startClient({"--class", "eta,Eta", "--windows", "2"}, clientEnvironment());
    QVERIFY(app > 0);
    const auto windowsOf = [&] {
      QList<X11Workspace::ClientWindow> out;
      for (const auto& c : workspace_->clientWindows().value_or(QList<X11Workspace::ClientWindow>{}))
        if (c.record.pid == app) out << c;
      return out;
    };
    QTRY_COMPARE_WITH_TIMEOUT(windowsOf().size(), 2, kTimeoutMs);
    const xcb_window_t mine = windowsOf().at(0).window;
    const xcb_window_t other = windowsOf().at(1).window;
    const auto minimised = [&](xcb_window_t id) {
      for (const auto& c : windowsOf())
        if (c.window == id) return c.minimised;
      return false;
    };
    // The user minimises one.
    const uint32_t iconicState = XCB_ICCCM_WM_STATE_ICONIC;
    xcb_ewmh_send_client_message(connection_->xcb(), mine, connection_->root(), connection_->wmChangeState(), 1,
                                 &iconicState);
    connection_->flush();
    QTRY_VERIFY_WITH_TIMEOUT(minimised(mine), kTimeoutMs);
    QVERIFY(workspace_->hide(app));
    QTRY_VERIFY_WITH_TIMEOUT(minimised(other), kTimeoutMs);
    QVERIFY(workspace_->unhide(app));
    QTRY_VERIFY_WITH_TIMEOUT(!minimised(other), kTimeoutMs);
    QVERIFY(minimised(mine));
    // Unhidden once more (the enforcer asks by each of its mechanisms), then
    // the other window asked to stay above: once the window manager did that,
    // it had taken the unhide before it.
    QVERIFY(workspace_->unhide(app));
    auto* ewmh = connection_->ewmh();
    xcb_ewmh_request_change_wm_state(ewmh, connection_->screenNumber(), other, XCB_EWMH_WM_STATE_ADD,
                                     ewmh->_NET_WM_STATE_ABOVE, XCB_NONE, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    connection_->flush();
    QTRY_VERIFY_WITH_TIMEOUT(workspace_->window(other) && workspace_->window(other)->states.contains(ewmh->_NET_WM_STATE_ABOVE),
                             kTimeoutMs);
    QVERIFY(minimised(mine));
  }

  void sleepAndWakeFromLogind() {
    if (!PrivateSessionBus::isAvailable()) KELVO_MISSING(QStringLiteral("dbus-daemon is needed for the sleep and wake test"));
    PrivateSessionBus bus;
    QVERIFY(bus.start());
    const QString address = bus.address();
    {
      QDBusConnection logind = QDBusConnection::connectToBus(address, QStringLiteral("kelvo-test-logind"));
      QDBusConnection impostor = QDBusConnection::connectToBus(address, QStringLiteral("kelvo-test-impostor"));
      QDBusConnection listener = QDBusConnection::connectToBus(address, QStringLiteral("kelvo-test-listener"));
      QVERIFY(logind.isConnected() && impostor.isConnected() && listener.isConnected());
      QVERIFY(logind.registerService(SleepWakeMonitor::service));

      NotificationCenter center;
      NotificationRecorder recorder(center, {WorkspaceNotifications::willSleep, WorkspaceNotifications::didWake});
      SleepWakeMonitor monitor(center);
      QVERIFY(monitor.start(listener));

      auto signal = [](bool sleeping) {
        QDBusMessage m = QDBusMessage::createSignal(SleepWakeMonitor::path, SleepWakeMonitor::interface,
                                                    QStringLiteral("PrepareForSleep"));
        m << sleeping;
        return m;
      };
      // Someone else's signal under the same name is not logind's.
      QVERIFY(impostor.send(signal(true)));
      // A round trip on that connection: its signal is routed before logind's.
      QVERIFY(impostor.interface()->isServiceRegistered(SleepWakeMonitor::service).value());
      QVERIFY(logind.send(signal(true)));
      QVERIFY(logind.send(signal(false)));
      QTRY_COMPARE_WITH_TIMEOUT(recorder.received.size(), 2, kTimeoutMs);
      QCOMPARE(recorder.received.at(0).name, WorkspaceNotifications::willSleep);
      QCOMPARE(recorder.received.at(1).name, WorkspaceNotifications::didWake);
      monitor.stop();
    }
    for (const char* name : {"kelvo-test-logind", "kelvo-test-impostor", "kelvo-test-listener"})
      QDBusConnection::disconnectFromBus(QString::fromLatin1(name));
    bus.stop();
  }

  // Another client holding the server makes every round trip wait; each
  // call waits at most its bound and the answers say so.
  void messagesTimeOutWhileTheServerIsGrabbed() {
    const auto windows = windowList_->onScreenWindowsFrontToBack();
    QVERIFY(windows);
    const auto alphaWindow =
        std::find_if(windows->begin(), windows->end(), [this](const auto& w) { return w.ownerPID == alpha_; });
    QVERIFY(alphaWindow != windows->end());

    xcb_connection_t* holder = xcb_connect(display_.constData(), nullptr);
    QVERIFY(!xcb_connection_has_error(holder));
    const auto roundTrip = [holder] { free(xcb_get_input_focus_reply(holder, xcb_get_input_focus(holder), nullptr)); };
    // A change the workspace has received but not read: the next call reads
    // it, on top of its own round trips.
    const QByteArray alphaClass("kelvo-alpha\0KelvoAlpha\0", 23);
    xcb_change_property(holder, XCB_PROP_MODE_REPLACE, alphaWindow->windowNumber, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        uint32_t(alphaClass.size()), alphaClass.constData());
    roundTrip();
    QCOMPARE(connection_->sync(), X11Connection::ReplyStatus::ok);
    xcb_grab_server(holder);
    roundTrip();
    // Let go on every way out: a server left held would keep every later client from showing.
    const auto letGo = [holder] {
      xcb_ungrab_server(holder);
      xcb_flush(holder);
      xcb_disconnect(holder);
    };
    auto release = qScopeGuard(letGo);

    const QList<std::pair<const char*, std::function<bool()>>> calls{
        {"activate", [this] { return workspace_->activate(alpha_); }},  // sent, to be done after the grab
        {"window list", [this] { return !windowList_->onScreenWindowsFrontToBack(); }},  // unreadable
    };
    for (const auto& [name, call] : calls) {
      QElapsedTimer one;
      one.start();
      QVERIFY2(call(), name);
      QVERIFY2(keeps(one.elapsed(), X11Connection::kDefaultTimeout),
               qPrintable(QStringLiteral("%1: %2 ms").arg(name).arg(one.elapsed())));
    }

    auto app = accessibility_->application(alpha_);
    constexpr double messaging = 0.1;
    app->setMessagingTimeout(messaging);
    // A message that needs several round trips still waits its timeout in all.
    const QList<std::pair<const char*, std::function<AXError()>>> messages{
        {"raise", [&app] { return app->raiseMainWindow(); }},
        {"frontmost", [&app] { return app->setBool(AXAttribute::frontmost, true); }},
        {"unhide", [&app] { return app->setBool(AXAttribute::hidden, false); }},
    };
    for (const auto& [name, send] : messages) {
      QElapsedTimer one;
      one.start();
      QCOMPARE(send(), AXError::cannotComplete);
      QVERIFY2(keeps(one.elapsed(), messaging), qPrintable(QStringLiteral("%1: %2 ms").arg(name).arg(one.elapsed())));
    }
    QElapsedTimer elapsed;
    elapsed.start();
    // A check the server cannot answer now has not taken the permission away
    // (that would pause the session); with no answer yet there is none to keep.
    QVERIFY(accessibility_->isProcessTrusted());
    QVERIFY(!X11Accessibility(workspace_, false).isProcessTrusted());
    // Each check waits at most its bound.
    QVERIFY2(keeps(elapsed.elapsed(), 2 * X11Connection::kDefaultTimeout), qPrintable(QString::number(elapsed.elapsed())));

    release.dismiss();
    letGo();
    QTRY_VERIFY_WITH_TIMEOUT(accessibility_->isProcessTrusted(), kTimeoutMs);
    // Answered again (each call within its own bound, however slow the machine).
    QTRY_VERIFY_WITH_TIMEOUT(windowList_->onScreenWindowsFrontToBack(), kTimeoutMs);
    app->setMessagingTimeout(kTimeoutMs / 1000.0);
    QCOMPARE(app->raiseMainWindow(), AXError::success);
    QVERIFY(connection_->isConnected());
  }

  // (Late: its clients come and go, and the focus with them.) A running application shows the icon its windows carry; the statistics
  // screen's live lookup takes it where its desktop entry names none.
  void applicationIcons() {
    writeEntry("kelvo-painted.desktop", "Name=Painted\nStartupWMClass=KelvoPainted\nExec=/bin/false\n");
    QList<QProcess*> started;
    qint32 painted = 0, small = 0;
    const auto cleanup = qScopeGuard([&] {
      for (QProcess* client : started) {
        client->kill();
        client->waitForFinished();
      }
      QTRY_VERIFY_WITH_TIMEOUT(!lists(*workspace_, {painted}) && !lists(*workspace_, {small}), kTimeoutMs);
    });
    painted = startClient({"--class", "painted,KelvoPainted", "--icon", "16:ffff0000,128:ff00ff00,48:ff0000ff"},
                                       clientEnvironment());
    if (painted) started << desktop_->lastClient();
    small = startClient({"--class", "small,KelvoSmall", "--icon", "16:ffff0000,32:ff0000ff"},
                                     clientEnvironment());
    if (small) started << desktop_->lastClient();
    QVERIFY(painted && small);
    QTRY_VERIFY_WITH_TIMEOUT(lists(*workspace_, {painted, small}), kTimeoutMs);

    QImage icon = workspace_->applicationIcon(painted);
    QCOMPARE(icon.size(), QSize(128, 128));
    QCOMPARE(icon.pixel(64, 64), 0xff00ff00);
    icon = workspace_->applicationIcon(small);
    QCOMPARE(icon.size(), QSize(32, 32));
    QCOMPARE(icon.pixel(16, 16), 0xff0000ff);
    // (A client that sets none may still show one: openbox gives such windows its own.)
    QVERIFY(workspace_->applicationIcon(Workspace::currentProcessIdentifier()).isNull());  // no window here

    Workspace::setShared(workspace_);
    const auto restore = qScopeGuard([] { Workspace::setShared(nullptr); });
    QCOMPARE(workspace_->runningApplication(painted)->bundleIdentifier, std::optional<QString>("kelvo-painted.desktop"));
    const QPixmap shown = AppIdentity::live().icon(QStringLiteral("kelvo-painted.desktop"));
    QCOMPARE(shown.size(), QSize(128, 128));
    QCOMPARE(shown.toImage().pixel(64, 64), 0xff00ff00);
  }

  // Last: it takes the display away.
  void lostConnectionIsReportedOnce() {
    SystemLog::Capture log;
    QSignalSpy lost(connection_.get(), &X11Connection::connectionLost);
    QVERIFY(desktop_->killServer());
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, kTimeoutMs);
    QVERIFY(!connection_->isConnected());

    for (int round = 0; round < 3; ++round) {
      QVERIFY(workspace_->runningApplications().isEmpty());
      QVERIFY(!workspace_->frontmostApplication());
      QVERIFY(!workspace_->activate(alpha_));
      QVERIFY(!workspace_->hide(alpha_));
      QVERIFY(!accessibility_->isProcessTrusted());
      QCOMPARE(accessibility_->application(alpha_)->setBool(AXAttribute::hidden, true), AXError::apiDisabled);
      QVERIFY(!windowList_->onScreenWindowsFrontToBack());  // unreadable, not empty
      QCoreApplication::processEvents();
    }
    QCOMPARE(lost.count(), 1);
    QCOMPARE(log.lines().size(), 1);
  }

  void cleanupTestCase() {
    // The connections go before the server they talk to.
    windowList_.reset();
    accessibility_.reset();
    workspace_.reset();
    connection_.reset();
    desktop_.reset();
  }
};

// A GUI application: the statistics lookup hands out pixmaps.
QTEST_MAIN(TestX11Workspace)
#include "tst_x11workspace.moc"
