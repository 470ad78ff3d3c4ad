// A focus session of the program itself, with every production collaborator,
// on a real desktop (Xvfb, openbox, X clients): starting it hides the blocked
// client, bringing that client back is undone, and ending the session shows
// it again without bringing it forward; so does the end of a session resumed
// after the program was killed. Only the stores are in memory (a killed
// program keeps its recovery key in its private file) and the home is a
// temporary one.
// The program itself, as a user starts it, hides the client the user is
// typing into; the window manager hands the keys to its main window, and
// what the user types on there does nothing.
// Skipped, with the reason, when Xvfb or openbox is missing.
#include "app/shell/KelvoApp.h"
#include "app/shell/MainWindowController.h"
#include "enforcement/FocusEnforcer.h"
#include "enforcement/LaunchEnforcer.h"
#include "platform/Clock.h"
#include "platform/Keychain.h"
#include "platform/NotificationCenter.h"
#include "platform/Workspace.h"
#include "platform/UserDefaults.h"
#include "platform/linux/AppIdentity.h"
#include "platform/linux/PrivateFolder.h"
#include "platform/linux/SqliteUserDefaults.h"
#include "session/FocusSessionManager.h"
#include "support/BlockingDesktop.h"
#include "platform/fake/InMemoryKeychain.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "support/BuiltPaths.h"
#include "support/ProgramDriver.h"
#include "support/XKeycodes.h"
#include "support/MissingPart.h"
#include "ui/whatsnew/KelvoWhatsNew.h"
#include "ui/whatsnew/KelvoWhatsNewStore.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <xcb/xtest.h>

namespace {
constexpr int kTimeoutMs = X11TestDesktop::kTimeoutMs;
const char* kChildMode = "KELVO_DESKTOP_SESSION_CHILD";
const char* kChildDisplay = "KELVO_DESKTOP_SESSION_DISPLAY";
const char* kChildApplications = "KELVO_DESKTOP_SESSION_APPLICATIONS";
const char* kProgramMode = "KELVO_DESKTOP_SESSION_PROGRAM";
const QString kSentinelID = QStringLiteral("kelvo-sentinel.desktop");

template <typename F>
bool waitFor(F done, int ms = kTimeoutMs) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

// The program in a process of its own on the test desktop. "run" starts a
// session blocking the client given and waits to be killed once it is hidden;
// "resume" recovers that session at launch, ends it and reports.
int childMain() {
  const QByteArray mode = qgetenv(kChildMode);
  if (mode.isEmpty()) return -1;
  const qint32 blocked = qEnvironmentVariableIntValue("KELVO_DESKTOP_SESSION_BLOCKED");
  X11WorkspaceOptions options;
  const QString apps = qEnvironmentVariable(kChildApplications);
  options.desktopEntries = [apps] { return AppIdentityResolver::installedEntries({apps}, {}); };
  auto workspace = std::make_shared<X11Workspace>(std::make_shared<X11Connection>(qgetenv(kChildDisplay)), options);
  Workspace::setShared(workspace);
  auto accessibility = std::make_shared<X11Accessibility>(workspace, false);
  Accessibility::setShared(accessibility);
  WindowList::setShared(std::make_shared<X11WindowList>(workspace));
  UserDefaults::setStandard(std::make_shared<InMemoryUserDefaults>());
  // No Secret Service: the recovery key goes to the program's private file.
  auto keychain = std::make_shared<InMemoryKeychain>();
  keychain->failAdd = KeychainStatus::notAvailable;
  keychain->failCopy = KeychainStatus::notAvailable;
  Keychain::setShared(keychain);
  if (!waitFor([&] { return accessibility->isProcessTrusted() && workspace->runningApplication(blocked); })) return 3;

  FocusSessionManager& manager = FocusSessionManager::shared();
  LaunchEnforcer& enforcer = LaunchEnforcer::shared();
  if (mode == "run") {
    manager.setBlockedApps({{BlockingDesktop::blockedID, QStringLiteral("Blocked Game")}});
    if (!manager.startSession(25 * 60, false, FocusSessionManager::SessionStartOrigin::manual())) return 4;
    if (!waitFor([&] { return enforcer.hiddenByKelvo().contains(blocked); })) return 5;
    say("hidden");
    for (;;) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);  // until killed
  }
  manager.completeLaunchRecovery(Clock::shared().now());
  if (!waitFor([&] { return manager.currentState() == FocusSessionManager::State::active && enforcer.isEnforcing(); }))
    return 6;
  manager.stopSession();
  // Done once every unhide was checked.
  if (!waitFor([&] { return enforcer.restoresInFlight().isEmpty() && !workspace->isHidden(blocked).value_or(true); }))
    return 7;
  say("ended");
  return 0;
}

// The program's side of the typing row: its main window in front, no
// session yet. Once the user is in the client, the test says when to start a
// session blocking it; once the typing has reached the main window (its last
// key, Escape, came), the program tells whether its main window is in front,
// whether the enforcer asked for it, what became of the session and whether
// the client is still hidden. Every state the session passed through
// counts: a Space that paused and a Return that resumed leave it running too.
QByteArray sessionWord(FocusSessionManager::State state) {
  switch (state) {
    case FocusSessionManager::State::idle: return "idle";
    case FocusSessionManager::State::active: return "active";
    case FocusSessionManager::State::paused: return "paused";
  }
  return "other";
}

QByteArray sessionSettings(const FocusSessionManager& manager) {
  QByteArray said = QByteArray::number(manager.totalDurationSeconds()) + " s,";
  for (const auto& app : manager.blockedApps()) said += ' ' + app.bundleID.toUtf8();
  return said;
}

// The test wrote a line on the program's input; reads it.
bool testSaidLine() {
  pollfd in{0, POLLIN, 0};
  if (::poll(&in, 1, 0) <= 0) return false;
  char line[64];
  return ::read(0, line, sizeof line) > 0;
}

// Sees every key sent to one window before anything of the program does
// (installed last, it runs first); remembers whether Escape came.
class KeysToWindow : public QObject {
 public:
  explicit KeysToWindow(QWindow* window) : window_(window) { qApp->installEventFilter(this); }
  bool escapeCame = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
      escapeCame = true;
    return false;
  }

 private:
  QWindow* window_;
};

void driveProgram() {
  if (QThread::currentThread()->loopLevel() < 1) {
    QMetaObject::invokeMethod(qApp, &driveProgram, Qt::QueuedConnection);
    return;
  }
  using ProgramDriver::say;
  QQuickWindow* main = nullptr;
  if (!QTest::qWaitFor([&] {
        for (QWindow* w : QGuiApplication::topLevelWindows())
          if (auto* m = qobject_cast<KelvoMainWindow*>(w); m && m->isVisible()) main = m;
        return main && main->isActive();
      }, kTimeoutMs))
    return say("no main window in front");
  say("in front");
  if (!QTest::qWaitFor([&] { return !main->isActive(); }, kTimeoutMs)) return say("still in front");
  say("behind");
  if (!QTest::qWaitFor(&testSaidLine, kTimeoutMs)) return say("no start");
  FocusSessionManager& manager = FocusSessionManager::shared();
  bool enforcerAsked = false;
  const ObserverToken asked = NotificationCenter::defaultCenter().addObserver(
      Notifications::appOpenMainWindowRequested, [&enforcerAsked](const Notification& n) {
        if (n.object.toString() == FocusEnforcer::kelvoForegroundReason) enforcerAsked = true;
      });
  KeysToWindow keys(main);
  manager.setBlockedApps({{BlockingDesktop::blockedID, QStringLiteral("Blocked Game")}});
  if (!manager.startSession(25 * 60, false, FocusSessionManager::SessionStartOrigin::manual()))
    return say("no session");
  const QByteArray settings = sessionSettings(manager);
  QByteArrayList states;
  const QMetaObject::Connection stateSeen = QObject::connect(
      &manager, &FocusSessionManager::currentStateChanged, main,
      [&manager, &states] { states << sessionWord(manager.currentState()); });
  const auto disconnect = qScopeGuard([&] { QObject::disconnect(stateSeen); });
  // The client is on its way out. The window manager hands the focus to the
  // main window before the program's loop turns again, as it does while the
  // program is busy showing the session: the enforcer's own look at the front
  // comes after and finds the program there, so the keys are on Pause with
  // nothing of the enforcer's to move them.
  const qint32 self = Workspace::currentProcessIdentifier();
  for (QDeadlineTimer deadline(kTimeoutMs);;) {
    if (const auto front = Workspace::shared().frontmostApplication(); front && front->processIdentifier == self) break;
    if (deadline.hasExpired()) return say("the window manager did not hand the focus over");
    QThread::usleep(500);
  }
  if (!QTest::qWaitFor([&] { return keys.escapeCame; }, 4 * kTimeoutMs)) return say("no Escape in the main window");
  QByteArray seen = main->isActive() ? "main window in front" : "main window behind";
  if (enforcerAsked) seen += ", asked for by the enforcer";
  seen += "; session " + sessionWord(manager.currentState());
  if (!states.isEmpty()) seen += " after " + states.join(", ");
  if (sessionSettings(manager) != settings) seen += "; settings " + sessionSettings(manager) + " were " + settings;
  bool hidden = false;
  for (const RunningApplication& app : Workspace::shared().runningApplications())
    if (app.bundleIdentifier == BlockingDesktop::blockedID) hidden = app.isHidden;
  seen += hidden ? "; client hidden" : "; client shown";
  say(seen);
  QCoreApplication::exit(0);
}

void startProgramDriver() { QMetaObject::invokeMethod(qApp, &driveProgram, Qt::QueuedConnection); }

// The user's keyboard: keys through the XTest extension, and which process
// has the keyboard.
class Keyboard {
 public:
  explicit Keyboard(const QByteArray& display) : c_(xcb_connect(display.constData(), nullptr)) {}
  ~Keyboard() { xcb_disconnect(c_); }
  bool ok() const { return !xcb_connection_has_error(c_); }
  // Once the server has handled both, and the typist's pace later.
  void tap(char c) {
    const xcb_keycode_t code = keycode(keysym(c));
    xcb_test_fake_input(c_, XCB_KEY_PRESS, code, 0, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c_, XCB_KEY_RELEASE, code, 0, XCB_NONE, 0, 0, 0);
    free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    QTest::qWait(kKeyGapMs);
  }
  // The process of the window with the keyboard: 0 for none.
  qint32 focus() {
    auto* reply = xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr);
    const xcb_window_t w = reply ? reply->focus : XCB_NONE;
    free(reply);
    if (w == XCB_NONE || w == XCB_INPUT_FOCUS_POINTER_ROOT) return 0;
    auto* pid = xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1),
                                       nullptr);
    qint32 found = 0;
    if (pid && xcb_get_property_value_length(pid) == 4) found = *static_cast<const qint32*>(xcb_get_property_value(pid));
    free(pid);
    return found;
  }

 private:
  static constexpr int kKeyGapMs = 30;
  static xcb_keysym_t keysym(char c) {
    switch (c) {
      case '\t': return 0xff09;
      case '\r': return 0xff0d;
      case '\x1b': return 0xff1b;
      default: return xcb_keysym_t(uchar(c));
    }
  }
  xcb_atom_t atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 1, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : XCB_NONE;
    free(reply);
    return a;
  }
  xcb_keycode_t keycode(xcb_keysym_t sym) { return keycodeOf(c_, sym); }
  xcb_connection_t* c_;
};
}  // namespace

class TestSessionOnDesktop : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<BlockingDesktop> d_;
  qint32 sentinel_ = 0;  // a window of no importance, hidden to see the window manager caught up

 private slots:
  void initTestCase() {
#ifndef KELVO_X11CLIENT
    QSKIP("the test client kelvo_x11client was not built");
#else
    if (const QString missing = X11TestDesktop::missingPrograms(); !missing.isEmpty())
      KELVO_MISSING(QStringLiteral("the desktop test needs Xvfb and openbox: ") + missing);
    d_ = std::make_unique<BlockingDesktop>(BuiltPaths::resolve(KELVO_X11CLIENT));
#endif
    // Nothing of the program may touch the real home.
    qputenv("HOME", d_->desktop.homePath({}).toUtf8());
    qputenv("XDG_CONFIG_HOME", d_->desktop.homePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", d_->desktop.homePath(QStringLiteral("data")).toUtf8());
    const QString runtime = d_->desktop.homePath(QStringLiteral("runtime"));
    QVERIFY(PrivateFolder::ensure(runtime));
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    QVERIFY(d_->desktop.writeEntry(kSentinelID, "Name=Sentinel\nStartupWMClass=KelvoSentinel\nExec=/bin/false\n"));
    UserDefaults::setStandard(std::make_shared<InMemoryUserDefaults>());
    Keychain::setShared(std::make_shared<InMemoryKeychain>());
    QString why;
    QVERIFY2(d_->start(&why), qPrintable(why));
    sentinel_ = d_->desktop.startClient({"--class", "sentinel,KelvoSentinel", "--title", "Sentinel"});
    QVERIFY(sentinel_);
    QTRY_VERIFY_WITH_TIMEOUT(d_->workspace->runningApplication(sentinel_) && d_->user->runningApplication(sentinel_),
                             kTimeoutMs);
  }

  void sessionHidesTheBlockedClientUntilItEnds() {
    const qint32 allowed = d_->allowed, blocked = d_->blocked;
    QVERIFY(d_->user->activate(allowed));
    QTRY_COMPARE_WITH_TIMEOUT(d_->front(), std::optional(allowed), kTimeoutMs);

    FocusSessionManager& manager = FocusSessionManager::shared();
    manager.setBlockedApps({{BlockingDesktop::blockedID, QStringLiteral("Blocked Game")}});
    const bool started = manager.startSession(25 * 60, false, FocusSessionManager::SessionStartOrigin::manual());
    QVERIFY2(started, manager.lastStartFailure() ? qPrintable(FocusSessionManager::message(*manager.lastStartFailure()))
                                                 : "no failure recorded");
    QTRY_VERIFY_WITH_TIMEOUT(d_->isHidden(blocked), kTimeoutMs);
    QCOMPARE(d_->front(), std::optional(allowed));

    // The user brings it back (the desktop says it came back): it goes
    // again, and the allowed client returns.
    ComeBackCounter cameBack(d_->workspace->notificationCenter(), blocked);
    QVERIFY(d_->user->unhide(blocked));
    QVERIFY(d_->user->activate(blocked));
    QTRY_VERIFY_WITH_TIMEOUT(cameBack.count() > 0, kTimeoutMs);
    QTRY_VERIFY2_WITH_TIMEOUT(d_->isHidden(blocked) && d_->front() == allowed, d_->describe(blocked), kTimeoutMs);

    manager.stopSession();
    QCOMPARE(manager.currentState(), FocusSessionManager::State::idle);
    QTRY_VERIFY_WITH_TIMEOUT(!d_->isHidden(blocked), kTimeoutMs);
    // Shown again without being brought forward: the user stays where they
    // are. The window manager handles requests in order, so once it has
    // iconified a window asked after the restore, anything the restore asked
    // of it has been done.
    QVERIFY(d_->user->hide(sentinel_));
    QTRY_VERIFY_WITH_TIMEOUT(d_->isHidden(sentinel_), kTimeoutMs);
    QCOMPARE(d_->front(), std::optional(allowed));
  }

  // The program is killed while a blocked client is hidden; the next launch
  // resumes the session, and its end shows the client without bringing it
  // forward. A hidden process whose id the record names but which started
  // later (the id went to another program) is left as it is.
  void aResumedSessionShowsWhatTheKilledRunHid() {
    const qint32 allowed = d_->allowed, blocked = d_->blocked;
    // This process's own enforcer (the session above) shares the record's
    // folder: it is done with every check before the children run.
    QTRY_VERIFY_WITH_TIMEOUT(LaunchEnforcer::shared().restoresInFlight().isEmpty(), kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!d_->isHidden(blocked), kTimeoutMs);
    QVERIFY(d_->user->activate(allowed));
    QTRY_COMPARE_WITH_TIMEOUT(d_->front(), std::optional(allowed), kTimeoutMs);

    QProcess run;
    startChild("run", run);
    QCOMPARE(X11TestDesktop::readLine(run, kTimeoutMs), QByteArray("hidden"));
    QVERIFY(d_->isHidden(blocked));
    ::kill(pid_t(run.processId()), SIGKILL);
    QVERIFY(run.waitForFinished(kTimeoutMs));

    // The sentinel, hidden by the user, stands for a program that got the id
    // of one the killed run hid.
    QVERIFY(d_->user->hide(sentinel_));
    QTRY_VERIFY_WITH_TIMEOUT(d_->isHidden(sentinel_), kTimeoutMs);
    const QString record = PrivateFolder::runtimePath() + QStringLiteral("/hidden-apps.json");
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QJsonObject kept = QJsonDocument::fromJson(file.readAll()).object();
    QJsonArray list = kept.value("hiddenApps").toArray();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.at(0).toObject().value("pid").toInt(), blocked);
    const auto started = processStartTime(ProcessFiles::fromProcRoot(), sentinel_);
    QVERIFY(started);
    list.append(QJsonObject{{"pid", sentinel_}, {"startTime", QString::number(*started - 1)}, {"bundleID", kSentinelID}});
    kept.insert("hiddenApps", list);
    file.resize(0);
    file.write(QJsonDocument(kept).toJson());
    file.close();

    // What the desktop did before now is not counted.
    d_->workspace->refresh();
    QCoreApplication::processEvents();
    ActivationCounter activations(d_->workspace->notificationCenter(), blocked);
    QProcess resume;
    startChild("resume", resume);
    QVERIFY(resume.waitForFinished(kTimeoutMs));
    QCOMPARE(resume.exitCode(), 0);
    QCOMPARE(resume.readAllStandardOutput().trimmed(), QByteArray("ended"));
    QTRY_VERIFY_WITH_TIMEOUT(!d_->isHidden(blocked), kTimeoutMs);
    QVERIFY(d_->isHidden(sentinel_));
    QVERIFY(!QFile::exists(record));
    // Shown, not brought forward: once a later request of ours is done, so
    // is anything the restore asked.
    QVERIFY(d_->user->unhide(sentinel_));
    QTRY_VERIFY_WITH_TIMEOUT(!d_->isHidden(sentinel_), kTimeoutMs);
    QCOMPARE(activations.count(), 0);
    QCOMPARE(d_->front(), std::optional(allowed));
  }

  // The program itself, its main window last in front. The user goes to the
  // client and types into it; a session blocking it starts, the program
  // hides it and the window manager hands the keys to the main window, where
  // the keys are on Pause. The user, not looking, types on: " more
  // words<Return>", Escape. Each Space and the Return meant for the client
  // does nothing there: the session runs on, never paused on the way, as it
  // was set.
  void typingIntoTheHiddenClientLeavesTheSessionRunning() {
    const qint32 blocked = d_->blocked;
    QTRY_VERIFY_WITH_TIMEOUT(LaunchEnforcer::shared().restoresInFlight().isEmpty(), kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!d_->isHidden(blocked), kTimeoutMs);
    // A user past onboarding, the tour, the question about usage data and
    // what is new in this version.
    const QString config = d_->desktop.homePath(QStringLiteral("config")) + QStringLiteral("/kelvo");
    QVERIFY(QDir().mkpath(config));
    {
      SqliteUserDefaults defaults(config + QStringLiteral("/com.kelvo.app.sqlite3"), Clock::shared());
      defaults.set(QStringLiteral("hasCompletedOnboarding"), true);
      defaults.set(QStringLiteral("hasCompletedOnboardingVersion"), 2);
      defaults.set(QStringLiteral("hasCompletedFirstRunTour"), true);
      defaults.set(QStringLiteral("firstRunTourVersion"), 1);
      defaults.set(QStringLiteral("analyticsConsentShown"), true);
      defaults.set(QStringLiteral("analyticsEnabled"), false);
      defaults.set(KelvoWhatsNewStore::seenEditionKey, KelvoWhatsNew::currentEdition().id);
      QVERIFY(defaults.synchronize());
    }
    QProcessEnvironment env = ProgramDriver::environment(d_->desktop, kProgramMode, QStringLiteral("typing"));
    // The clients' desktop entries, where the program looks for them.
    env.insert(QStringLiteral("XDG_DATA_DIRS"), QFileInfo(d_->desktop.applicationsDir()).path());
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(program.waitForStarted(kTimeoutMs));
    const auto stop = qScopeGuard([&] {
      if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(kTimeoutMs);
      }
    });
    QCOMPARE(ProgramDriver::driverLine(program, 4 * kTimeoutMs), QByteArray("in front"));
    const qint32 kelvo = qint32(program.processId());
    QTRY_COMPARE_WITH_TIMEOUT(d_->front(), std::optional(kelvo), kTimeoutMs);
    // The program's launch may still bring its window forward: the user
    // goes to the client until it stays there.
    QByteArray left;
    for (QDeadlineTimer deadline(kTimeoutMs); left.isEmpty() || (left.startsWith("(nothing") && !deadline.hasExpired());) {
      QVERIFY(d_->user->activate(blocked));
      left = ProgramDriver::driverLine(program, 250);
    }
    QCOMPARE(left, QByteArray("behind"));
    QTRY_COMPARE_WITH_TIMEOUT(d_->front(), std::optional(blocked), kTimeoutMs);

    Keyboard keyboard(d_->desktop.display());
    QVERIFY(keyboard.ok());
    QTRY_COMPARE_WITH_TIMEOUT(keyboard.focus(), blocked, kTimeoutMs);
    for (const char c : QByteArray("hello")) {
      keyboard.tap(c);
      QCOMPARE(keyboard.focus(), blocked);
    }
    // The session starts; the user types on as the client goes, until the
    // main window has the keys.
    program.write("start\n");
    const QByteArray onTheWay = " world, and";
    QDeadlineTimer deadline(kTimeoutMs);
    for (qsizetype i = 0; keyboard.focus() != kelvo; ++i) {
      QVERIFY2(!deadline.hasExpired(), d_->describe(blocked).constData());
      keyboard.tap(onTheWay.at(i % onTheWay.size()));
    }
    for (const char c : QByteArray(" more words\r\x1b")) keyboard.tap(c);
    QCOMPARE(ProgramDriver::driverLine(program, 4 * kTimeoutMs),
             QByteArray("main window in front; session active; client hidden"));
    QVERIFY(program.waitForFinished(kTimeoutMs));
    QTRY_VERIFY_WITH_TIMEOUT(!d_->isHidden(blocked), kTimeoutMs);
  }

  void cleanupTestCase() { d_.reset(); }

 private:
  void startChild(const char* mode, QProcess& child) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildMode, mode);
    env.insert(kChildDisplay, QString::fromLatin1(d_->desktop.display()));
    env.insert(kChildApplications, d_->desktop.applicationsDir());
    env.insert("KELVO_DESKTOP_SESSION_BLOCKED", QString::number(d_->blocked));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted(kTimeoutMs));
  }
};

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsSet(kProgramMode)) {
    qAddPreRoutine(startProgramDriver);
    return KelvoApp::main(argc, argv);
  }
  QApplication app(argc, argv);
  if (const int rc = childMain(); rc >= 0) return rc;
  TestSessionOnDesktop test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_sessionondesktop.moc"
