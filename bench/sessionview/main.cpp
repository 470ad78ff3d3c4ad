// The program itself, with a session running, on a throw-away X desktop for
// 60 s: prints the CPU time it used against one core (targets: 10% with the
// flip wave, 2% with reduce motion, 0% minimised). The session is the
// crash-recovery snapshot of one, sealed with the key the program finds in its
// private folder, so it resumes at launch without clicks.
//
//   bench_sessionview [--window session|whatsnew|onboarding] [--paused]
//                     [--reduce-motion] [--minimised] [--seconds N]
//   bench_sessionview --memory [--minutes M]
// --reduce-motion gives the program a private bus whose settings portal says
// the desktop has animations off, so the clock changes without its flip.
// --window whatsnew measures the what's-new window over an idle Home (an
// update from a build that recorded no edition), --window onboarding the
// first run's onboarding window (target for both: 15% while they animate).
// --minimised minimises the program's windows before measuring.
// --memory runs a session for M minutes (default 30) and prints the resident
// memory after the first minute and at the end (target: within 2 MB).
// KELVO_GRAB_DIR=<folder> keeps a grab of the screen before measuring.
// KELVO_BENCH_LOG=<file> keeps the program's stderr (with QSG_RENDER_TIMING=1:
// the time of every frame); KELVO_BENCH_PROGRAM=<path> runs another build.
//
// Measured on the 8-core development machine, quiet, 2026-12-13 (Mesa
// llvmpipe, no GPU, window 1050 x 740; 30 s runs unless said):
//   running                  6.20%        (earlier, under load 20-45: 4.96-5.10%;
//                                          OpenGL forced with QSG_RHI_BACKEND=opengl,
//                                          as before the software scene graph: 44.3%
//                                          over 10 min; issue 31 measured 48-53%)
//   reduce motion            1.20%        (before: 4-7%)
//   paused                   0.13%        (earlier)
//   running, minimised       0.20%, 0.23% (nothing is drawn: what is left is the
//                                          session's own second: the recovery
//                                          snapshot sealed and written with its sync
//                                          to disk, a third of it, the launch
//                                          enforcer's one-second hide sweep, the
//                                          front application's check and the
//                                          schedules every 15 s; the target of 0% is
//                                          not met by that work, which a running
//                                          session does whatever its window)
//   running, again later     6.77%        (a tick now re-reads the clock alone, not
//                                          every binding of the view)
//   running, minimised, profiled later (30 s, perf): of the 0.2%, writing the
//                            recovery snapshot 43% (its sync to disk 12%), the
//                            event loop's own wake-ups 21%, the front
//                            application's 0.25 s check 6%, the launch
//                            enforcer's sweep 4%, the view 4% (the clock's text
//                            following the tick; nothing is drawn or animated)
//   running, turning discs   7.03%, 7.70%, (the turning discs had been drawn at the
//     at their place         7.90%         window's origin on the software scene graph,
//                                          over nothing but the page's background;
//                                          that build in the same hour: 6.96%)
//   what's new               2.43%        (the issue measured 44-52%)
//   what's new, minimised    0.10%        (earlier)
//   onboarding               7.30%        (the issue measured about a core)
//   onboarding, minimised    0.05%        (earlier)
//   memory, 30 min session   143.5 -> 143.8 MB (+0.3 MB, peak 144.1 MB; CPU
//                                          7.73% while a test run shared the machine)
//                                          since hover is watched without Qt Quick's
//                                          HoverHandler (KelvoHover); before, the same
//                                          day: 143.3 -> 145.9 MB (+2.6 MB), 6.56%
// Without a GPU the program draws with Qt Quick's software scene graph, which
// redraws only what changed: a second of the running clock redraws the box of
// the discs that turn, about 26 times during the 0.44 s wave, and the one
// frame of the new text. Where OpenGL runs on a GPU it draws as before.
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/linux/FileFallbackKeychain.h"
#include "platform/linux/PrivateFolder.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11Workspace.h"
#include "session/FocusSessionRecovery.h"
#include "session/RecoverySnapshotStore.h"
#include "support/BuiltPaths.h"
#include "support/PrivateSessionBus.h"
#include "support/X11TestDesktop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>
#include <cstdio>
#include <unistd.h>

namespace {
constexpr int kSettleMs = 5000;

// No Secret Service: the key goes to the private folder, where the program looks too.
class NoSecretService : public Keychain {
 public:
  OSStatus add(const QString&, const QString&, const QByteArray&, const KeychainItemText&) override {
    return KeychainStatus::notAvailable;
  }
  OSStatus replace(const QString&, const QString&, const QByteArray&) override { return KeychainStatus::notAvailable; }
  KeychainReadResult copyMatching(const QString&, const QString&) override { return {KeychainStatus::notAvailable, {}}; }
  OSStatus remove(const QString&, const QString&) override { return KeychainStatus::notAvailable; }
};

// The settings portal, as far as the program reads it: animations are off.
class NoAnimationsPortal : public QDBusVirtualObject {
 public:
  static constexpr const char* path = "/org/freedesktop/portal/desktop";
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != QLatin1String("org.freedesktop.portal.Settings") ||
        message.member() != QLatin1String("Read"))
      return false;
    const QVariantList args = message.arguments();
    if (args.size() == 2 && args[0].toString() == QLatin1String("org.gnome.desktop.interface") &&
        args[1].toString() == QLatin1String("enable-animations")) {
      connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant(false)))));
    } else {
      connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                               QStringLiteral("no such setting")));
    }
    return true;
  }
};

void runEventsFor(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    usleep(20000);
  }
}

// User plus system CPU time of a process, in seconds.
double cpuSeconds(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray line = stat.readAll();
  // Fields after the command name, which may hold spaces: ") state ppid ...".
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return -1;
  const double ticks = double(fields[11].toLongLong() + fields[12].toLongLong());
  return ticks / double(sysconf(_SC_CLK_TCK));
}

// Resident memory of a process, in kB.
qint64 residentKB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

enum class Window { session, whatsNew, onboarding };

void seedDefaults(Window window) {
  auto& defaults = UserDefaults::standard();
  defaults.set(QStringLiteral("hasCompletedOnboarding"), window != Window::onboarding);
  if (window != Window::onboarding) defaults.set(QStringLiteral("hasCompletedOnboardingVersion"), 2);
  defaults.set(QStringLiteral("analyticsConsentShown"), true);
  defaults.synchronize();
}

bool seedSession(bool paused) {

  NoSecretService none;
  FileFallbackKeychain keychain(none, PrivateFolder::dataPath());
  FocusSessionRecoveryMACKeyStore keys(keychain, Clock::shared());
  const auto key = keys.loadOrCreate();
  if (!key) return false;

  const QDateTime now = QDateTime::currentDateTimeUtc();
  FocusSessionRecoverySnapshot s;
  s.state = paused ? QStringLiteral("paused") : QStringLiteral("active");
  s.excludedSystemAppBundleIDs = QStringList{};
  s.activeSessionPresetID = QUuid::createUuid();
  s.totalDurationSeconds = 3600;
  s.elapsedTimeSeconds = 754;
  s.remainingTimeSeconds = 3600 - 754;
  s.sessionStartTime = now.addSecs(-754);
  // Apps only: with no browser on the test desktop, website blocking could not resume.
  s.blockedAppBundleIDs = QStringList{"org.telegram.desktop.desktop", "discord.desktop", "steam.desktop"};
  s.lastUpdatedAt = now;
  s.origin = FocusSessionRecoveryOrigin::manual();
  const auto sealed = FocusSessionRecoveryEnvelopeCodec::seal(s, double(now.toMSecsSinceEpoch()), *key.value);
  if (!sealed) return false;
  FileRecoverySnapshotStore store(FileRecoverySnapshotStore::defaultPath());
  store.write(*sealed);
  return store.read().has_value();
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const auto value = [&args](const char* name) -> QString {
    const qsizetype at = args.indexOf(QLatin1String(name));
    return at > 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
  };
  const bool paused = args.contains(QStringLiteral("--paused"));
  const bool reduceMotion = args.contains(QStringLiteral("--reduce-motion"));
  const bool minimised = args.contains(QStringLiteral("--minimised"));
  const bool memory = args.contains(QStringLiteral("--memory"));
  Window window = Window::session;
  if (value("--window") == u"whatsnew") window = Window::whatsNew;
  else if (value("--window") == u"onboarding") window = Window::onboarding;
  else if (!value("--window").isEmpty() && value("--window") != u"session") {
    std::fprintf(stderr, "--window takes session, whatsnew or onboarding\n");
    return 2;
  }
  int seconds = 60;
  if (const QString n = value("--seconds"); !n.isEmpty()) seconds = std::max(1, n.toInt());
  if (memory) seconds = 60 * (value("--minutes").isEmpty() ? 30 : std::max(2, value("--minutes").toInt()));

  if (const QString missing = X11TestDesktop::missingPrograms(); !missing.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(missing));
    return 1;
  }
  X11TestDesktop desktop{QString()};
  if (!desktop.startServer() || !desktop.startWindowManager()) {
    std::fprintf(stderr, "the test desktop did not start\n");
    return 1;
  }

  QProcessEnvironment env = desktop.clientEnvironment();
  for (const char* sub : {"config", "data", "cache", "runtime"}) QDir().mkpath(desktop.homePath(QString::fromLatin1(sub)));
  QFile::setPermissions(desktop.homePath(QStringLiteral("runtime")),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QList<std::pair<const char*, const char*>> dirs = {{"XDG_CONFIG_HOME", "config"},
                                                           {"XDG_DATA_HOME", "data"},
                                                           {"XDG_CACHE_HOME", "cache"},
                                                           {"XDG_RUNTIME_DIR", "runtime"}};
  for (const auto& [name, sub] : dirs) {
    const QString path = desktop.homePath(QString::fromLatin1(sub));
    env.insert(QString::fromLatin1(name), path);
    qputenv(name, path.toLocal8Bit());
  }
  // Nothing of the machine's own session: no Secret Service, no portals.
  env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  PrivateSessionBus busDaemon;
  NoAnimationsPortal portal;
  if (reduceMotion) {
    if (!busDaemon.start()) {
      std::fprintf(stderr, "no private bus (dbus-daemon)\n");
      return 1;
    }
    const QString address = busDaemon.address();
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("portal"));
    if (!bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")) ||
        !bus.registerVirtualObject(QString::fromLatin1(NoAnimationsPortal::path), &portal)) {
      std::fprintf(stderr, "the portal could not be offered on the private bus\n");
      return 1;
    }
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
  }
  env.remove(QStringLiteral("KELVO_UNIT_TESTS"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("KELVO_REPORT_FIRST_FRAME"), QStringLiteral("1"));

  seedDefaults(window);
  if (window == Window::session && !seedSession(paused)) {
    std::fprintf(stderr, "could not seal the session's snapshot\n");
    return 1;
  }

  QProcess kelvo;
  kelvo.setProcessEnvironment(env);
  kelvo.setProcessChannelMode(QProcess::SeparateChannels);
  // KELVO_BENCH_LOG=<file> keeps what the program writes to stderr (with
  // QSG_RENDER_TIMING=1 in the environment: the time of every frame).
  const QString log = qEnvironmentVariable("KELVO_BENCH_LOG");
  kelvo.setStandardErrorFile(log.isEmpty() ? QProcess::nullDevice() : log);
  // KELVO_BENCH_PROGRAM=<path> runs another build of the program (to compare two).
  const QString program = qEnvironmentVariable("KELVO_BENCH_PROGRAM", BuiltPaths::resolve(KELVO_EXECUTABLE));
  kelvo.start(program, {});
  if (!kelvo.waitForStarted(10000)) return 1;
  QByteArray out;
  QDeadlineTimer firstFrame(X11TestDesktop::kTimeoutMs);
  while (!out.contains("first-frame") && !firstFrame.hasExpired() && window != Window::onboarding) {
    runEventsFor(100);  // the portal answers from this thread
    out += kelvo.readAllStandardOutput();
  }
  if (window != Window::onboarding && !out.contains("first-frame")) {
    std::fprintf(stderr, "no first frame from the program\n");
    kelvo.kill();
    kelvo.waitForFinished();
    return 1;
  }
  const auto xdotool = [&env](const QStringList& arguments) {
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), arguments);
    tool.waitForFinished(20000);
    return QString::fromUtf8(tool.readAllStandardOutput());
  };
  if (window == Window::session) {
    // Without a Secret Service the program opens on the account page, which
    // says so; closing it leaves Home, where the session shows.
    runEventsFor(kSettleMs / 2);
    // The page's close button, where the window sits on this 1280x800 screen.
    xdotool({"mousemove", "--sync", "1037", "146", "click", "1"});
  }
  // Past the launch, its recovery and the view's entrance.
  runEventsFor(kSettleMs);
  if (minimised) {
    // As a taskbar minimises: each of the program's windows asked to go iconic.
    X11Workspace workspace(std::make_shared<X11Connection>(desktop.display()), X11WorkspaceOptions{});
    runEventsFor(500);
    if (!workspace.hide(qint32(kelvo.processId()))) {
      std::fprintf(stderr, "the program's windows could not be minimised\n");
      kelvo.kill();
      kelvo.waitForFinished();
      return 1;
    }
    runEventsFor(kSettleMs / 2);
  }

  if (const QString grabs = qEnvironmentVariable("KELVO_GRAB_DIR"); !grabs.isEmpty()) {
    QDir().mkpath(grabs);
    const QString name = window == Window::whatsNew     ? QStringLiteral("whatsnew")
                         : window == Window::onboarding ? QStringLiteral("onboarding")
                         : paused                       ? QStringLiteral("sessionview-paused")
                                                        : QStringLiteral("sessionview-active");
    QProcess grab;
    grab.setProcessEnvironment(env);
    grab.start(QStringLiteral("import"), {"-window", "root", QDir(grabs).filePath(name + QStringLiteral(".png"))});
    grab.waitForFinished(20000);
  }

  const qint64 pid = kelvo.processId();
  const double cpuBefore = cpuSeconds(pid);
  QElapsedTimer wall;
  wall.start();
  qint64 residentAfterMinute = -1, residentPeak = 0;
  if (memory) {
    runEventsFor(60 * 1000);
    residentAfterMinute = residentKB(pid);
    while (wall.elapsed() < qint64(seconds) * 1000) {
      runEventsFor(10 * 1000);
      residentPeak = std::max(residentPeak, residentKB(pid));
    }
  } else {
    runEventsFor(seconds * 1000);
  }
  const double cpu = cpuSeconds(pid) - cpuBefore;
  const qint64 residentEnd = residentKB(pid);
  const double elapsed = double(wall.nsecsElapsed()) / 1e9;
  const bool stillStored = FileRecoverySnapshotStore(FileRecoverySnapshotStore::defaultPath()).read().has_value();
  const bool exited = kelvo.state() == QProcess::NotRunning;
  kelvo.terminate();
  if (!kelvo.waitForFinished(10000)) {
    kelvo.kill();
    kelvo.waitForFinished();
  }
  busDaemon.stop();
  if (cpuBefore < 0 || exited) {
    std::fprintf(stderr, "the program ended before the measurement did\n");
    return 1;
  }

  const char* what = window == Window::whatsNew     ? "the what's-new window"
                     : window == Window::onboarding ? "the onboarding window"
                     : paused                       ? "a paused session"
                                                    : "a running session";
  std::printf("kelvo showing %s on Xvfb%s%s, %.1f s\n", what, reduceMotion ? ", reduce motion on" : "",
              minimised ? ", minimised" : "", elapsed);
  const char* target = minimised ? "0%" : reduceMotion || paused ? "2%" : window == Window::session ? "10%" : "15%";
  std::printf("  CPU time: %.2f s = %.2f%% of one core (target %s)\n", cpu, 100.0 * cpu / elapsed, target);
  if (memory) {
    std::printf("  resident memory: %.1f MB after the first minute, %.1f MB at the end (peak %.1f MB): %+.1f MB "
                "(target within 2 MB)\n",
                residentAfterMinute / 1024.0, residentEnd / 1024.0, residentPeak / 1024.0,
                (residentEnd - residentAfterMinute) / 1024.0);
  } else {
    std::printf("  resident memory at the end: %.1f MB\n", residentEnd / 1024.0);
  }
  if (window == Window::session && !stillStored)
    std::printf("  warning: the session's snapshot is gone; the session may not have run\n");
  return 0;
}
