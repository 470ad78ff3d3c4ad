// The program's first run on a desktop (Xvfb, openbox) with the intro's web
// engine: the user clicks through onboarding, and the program starts again in
// its own process for the main window, so the engine's memory and its helper
// processes end with onboarding. The new run shows the main window with the
// first-run tour and has not loaded the engine.
// The test runs itself as the program (beside a link to the engine's library,
// where the program looks for it), with a driver that works the real windows
// from inside the program's main loop and says what it saw on stdout.
// Also on a bare X server (no window manager, nothing else connected), which
// resets when its last client goes: the display keeps its state across the
// restart (an atom the first run made is still there) and the new run finds it.
// The test itself never connects to the display.
// Skipped, with the reason, when Xvfb or openbox is missing.
#include "app/shell/MainWindowController.h"
#include "platform/linux/PrivateFolder.h"
#include "support/BuiltPaths.h"
#include "support/ProgramDriver.h"
#include "support/QuickClicks.h"
#include "support/MissingPart.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {
constexpr int kTimeoutMs = X11TestDesktop::kTimeoutMs;
const char* kChildMode = "KELVO_ONBOARDING_RESTART_CHILD";
using ProgramDriver::driverLine;
using ProgramDriver::say;

QByteArray mapsOfThisProcess() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

// The web engine's helper processes among this process's children.
int engineHelpers() {
  int count = 0;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    const QList<QByteArray> fields = close < 0 ? QList<QByteArray>{} : line.mid(close + 2).split(' ');
    if (fields.size() > 1 && fields.at(1).toInt() == ::getpid() && line.contains("QtWebEngine")) ++count;
  }
  return count;
}

// An atom only the first run makes: the server forgets it when it resets.
const QByteArray kFirstRunAtom = "KELVO_TEST_MADE_BY_THE_FIRST_RUN";

// The atom's number, made when `make`; 0 when it is not there (or no X connection).
xcb_atom_t firstRunAtom(bool make) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return XCB_ATOM_NONE;
  xcb_connection_t* c = x11->connection();
  auto* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, make ? 0 : 1, uint16_t(kFirstRunAtom.size()), kFirstRunAtom.constData()), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  free(reply);
  return atom;
}

bool mainWindowShown() {
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (qobject_cast<KelvoMainWindow*>(w) && w->isVisible()) return true;
  return false;
}

// The first run: onboarding with the engine loaded, worked by clicks to its end.
QByteArray onboarding() {
  using namespace QuickClicks;
  const QByteArray engine = mapsOfThisProcess().contains("kelvo-introweb.so") ? "engine loaded" : "no engine";
  if (firstRunAtom(true) == XCB_ATOM_NONE) return "no atom made on the display";
  for (const char* step : {"letsGoButton", "permissionsContinueButton", "getStartedButton", "skipIntroButton"}) {
    Found shown;
    if (!QTest::qWaitFor([&] { return bool(shown = findShown(QLatin1String(step))); }, kTimeoutMs))
      return QByteArray("no ") + step;
    const auto settled = [window = shown.window] { return onboardingStepSettled(window); };
    if (step == std::string_view("skipIntroButton")) say("onboarding, " + engine + ", pid " + QByteArray::number(::getpid()));
    if (!click(shown.window, QLatin1String(step), settled, kTimeoutMs)) return QByteArray("no click on ") + step;
  }
  // The program quits in order and starts again; this run ends here.
  return {};
}

// The restarted run: the main window with the tour, without the engine.
QByteArray afterRestart() {
  if (!QTest::qWaitFor([] { return mainWindowShown() && bool(QuickClicks::findShown(QStringLiteral("tourCard"))); },
                       kTimeoutMs))
    return "no main window with the tour";
  // Process lists show the program's own name, not the link it was started through.
  QFile comm(QStringLiteral("/proc/self/comm"));
  const QByteArray name = comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
  const QByteArray own =
      QFile::encodeName(QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName()).left(15);
  return "main window with the tour, pid " + QByteArray::number(::getpid()) + ", engine " +
         (mapsOfThisProcess().contains("kelvo-introweb.so") ? "mapped" : "not mapped") + ", " +
         QByteArray::number(engineHelpers()) + " engine helpers, " +
         (name == own ? QByteArray("named as its program") : "named " + name) + ", display " +
         (firstRunAtom(false) != XCB_ATOM_NONE ? "kept" : "reset");
}

void drive() {
  if (QThread::currentThread()->loopLevel() < 1) {
    QMetaObject::invokeMethod(qApp, &drive, Qt::QueuedConnection);
    return;
  }
  // Which run this is shows on screen: onboarding or the main window.
  (void)QTest::qWaitFor([] { return mainWindowShown() || bool(QuickClicks::findShown(QStringLiteral("letsGoButton"))); },
                        kTimeoutMs);
  if (mainWindowShown()) {
    say(afterRestart());
    QCoreApplication::exit(0);
    return;
  }
  if (const QByteArray failure = onboarding(); !failure.isEmpty()) say(failure);
}

void startDriver() { QMetaObject::invokeMethod(qApp, &drive, Qt::QueuedConnection); }

}  // namespace

class TestOnboardingRestart : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
#if !defined(KELVO_X11CLIENT) || !defined(KELVO_INTRO_WEB_ENGINE_LIBRARY)
    QSKIP("the test client kelvo_x11client or the web engine's library was not built");
#else
    if (const QString missing = X11TestDesktop::missingPrograms(); !missing.isEmpty())
      KELVO_MISSING(QStringLiteral("the desktop test needs Xvfb and openbox: ") + missing);
#endif
  }

  void theMainWindowComesInANewRunWithoutTheEngine_data() {
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("a desktop with a window manager") << true;
    QTest::newRow("a bare server, which resets with its last client") << false;
  }
  void theMainWindowComesInANewRunWithoutTheEngine() {
#if defined(KELVO_X11CLIENT) && defined(KELVO_INTRO_WEB_ENGINE_LIBRARY)
    QFETCH(bool, windowManager);
    // The program looks for the engine beside itself.
    QTemporaryDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/onboarding-restart-XXXXXX"));
    QVERIFY(folder.isValid());
    const QString program = folder.filePath(QStringLiteral("kelvo-under-test"));
    if (::link(QFile::encodeName(QCoreApplication::applicationFilePath()).constData(),
               QFile::encodeName(program).constData()) != 0)
      QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    QVERIFY(QFile::link(BuiltPaths::resolve(KELVO_INTRO_WEB_ENGINE_LIBRARY), folder.filePath(QStringLiteral("kelvo-introweb.so"))));

    X11TestDesktop desktop{BuiltPaths::resolve(KELVO_X11CLIENT)};
    QVERIFY(desktop.startServer(/*resetsWithLastClient=*/!windowManager));
    if (windowManager) QVERIFY(desktop.startWindowManager());
    QVERIFY(PrivateFolder::ensure(desktop.homePath(QStringLiteral("runtime"))));
    QProcessEnvironment env = ProgramDriver::environment(desktop, kChildMode, QStringLiteral("1"));
    // Tests run as root in containers, where the engine's sandbox cannot start.
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    // Onboarding asked for by the environment: the restarted run still goes on to the main window.
    env.insert(QStringLiteral("KELVO_FORCE_ONBOARDING"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, {});
    QVERIFY(child.waitForStarted(kTimeoutMs));
    const QByteArray pid = QByteArray::number(child.processId());

    QCOMPARE(driverLine(child, 4 * kTimeoutMs), "onboarding, engine loaded, pid " + pid);
    QCOMPARE(driverLine(child, 4 * kTimeoutMs),
             "main window with the tour, pid " + pid +
                 ", engine not mapped, 0 engine helpers, named as its program, display kept");
    QVERIFY(child.waitForFinished(kTimeoutMs));
    QCOMPARE(child.exitCode(), 0);
#endif
  }
};

int main(int argc, char** argv) {
  return ProgramDriver::main<TestOnboardingRestart>(argc, argv, kChildMode, &startDriver);
}
#include "tst_onboardingrestart.moc"
