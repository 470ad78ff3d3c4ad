// The intro's web engine is loaded only by a launch that shows onboarding: a
// returning user's program never maps it, a first run's intro still has it.
// Nor does a launch to the main window map the audio stack before a sound.
// Real processes of the program, offscreen, under a temporary home; what a
// process mapped is read from /proc/<pid>/maps.
#include "platform/Clock.h"
#include "platform/linux/SqliteUserDefaults.h"
#include "support/BuiltPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr int kTimeoutMs = 30000;

enum class Stored { nothing, onboardingDone, earlierOnboarding, damaged };
}  // namespace
Q_DECLARE_METATYPE(Stored)

class TestLaunchWebEngine : public QObject {
  Q_OBJECT

  static QByteArray mapsOf(qint64 pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
  }

  static void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();  // quits in order
    if (!process.waitForFinished(kTimeoutMs)) process.kill();
    process.waitForFinished();
  }

 private slots:
  void initTestCase() {
#ifndef KELVO_EXECUTABLE
    QSKIP("the program was not built");
#endif
  }

  void webEngineOnlyForALaunchThatShowsOnboarding_data() {
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<QString>("forceOnboarding");
    QTest::addColumn<bool>("showsMainWindow");
    QTest::newRow("returning user") << Stored::onboardingDone << QString() << true;
    QTest::newRow("first run") << Stored::nothing << QString() << false;
    QTest::newRow("onboarding of an earlier edition") << Stored::earlierOnboarding << QString() << false;
    QTest::newRow("settings that cannot be read") << Stored::damaged << QString() << false;
    QTest::newRow("onboarding forced") << Stored::onboardingDone << QStringLiteral("1") << false;
  }

  void webEngineOnlyForALaunchThatShowsOnboarding() {
    QFETCH(Stored, stored);
    QFETCH(QString, forceOnboarding);
    QFETCH(bool, showsMainWindow);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString config = home.filePath(QStringLiteral("config"));
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(config + QStringLiteral("/kelvo")));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString database = config + QStringLiteral("/kelvo/com.kelvo.app.sqlite3");
    if (stored == Stored::damaged) {
      QFile file(database);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(QByteArray(8192, 'x'));
    } else if (stored != Stored::nothing) {
      SqliteUserDefaults defaults(database, Clock::shared());
      defaults.set(QStringLiteral("hasCompletedOnboarding"), true);
      defaults.set(QStringLiteral("hasCompletedOnboardingVersion"), stored == Stored::onboardingDone ? 2 : 1);
      QVERIFY(defaults.synchronize());
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"KELVO_UNIT_TESTS", "DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                             "KELVO_DEBUG_ONBOARDING", "KELVO_FORCE_ONBOARDING", "KELVO_RESET_ONBOARDING"})
      env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // Tests run as root in containers, where the engine's sandbox cannot start.
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("KELVO_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    env.insert(QStringLiteral("KELVO_QUIT_AFTER_MS"), QStringLiteral("60000"));  // never outlives the test
    if (!forceOnboarding.isEmpty()) env.insert(QStringLiteral("KELVO_FORCE_ONBOARDING"), forceOnboarding);

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef KELVO_EXECUTABLE
    program.start(BuiltPaths::resolve(KELVO_EXECUTABLE), {});
#endif
    QVERIFY(program.waitForStarted(kTimeoutMs));
    // Up: listening for a second launch, after its first window was made;
    // the main window also reports its first frame.
    const QString socket = QDir(runtime).filePath(QStringLiteral("kelvo-foreground"));
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += program.readAllStandardOutput(), QFileInfo::exists(socket) &&
                              (!showsMainWindow || out.contains("first-frame"))), kTimeoutMs);
    QCOMPARE(program.state(), QProcess::Running);
    const QByteArray maps = mapsOf(program.processId());
    stop(program);
    QCOMPARE(program.exitCode(), 0);

    QVERIFY(maps.contains("libQt6Core"));
    QCOMPARE(maps.contains("kelvo-introweb.so"), !showsMainWindow);
    QCOMPARE(maps.contains("libQt6WebEngineCore"), !showsMainWindow);
    if (showsMainWindow) QVERIFY(!maps.contains("libQt6Multimedia") && !maps.contains("kelvo-audio.so"));
  }
};

QTEST_GUILESS_MAIN(TestLaunchWebEngine)
#include "tst_launchwebengine.moc"
