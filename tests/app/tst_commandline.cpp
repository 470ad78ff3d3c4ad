// --help and --version answer on standard output and end the process before
// anything starts: the real program, run where starting would fail (no
// display to connect to) and under a temporary home that must stay empty.
#include "app/shell/CommandLine.h"
#include "support/BuiltPaths.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
// waitForFinished() gives up after this many milliseconds, so a program that starts and keeps
// running fails the test instead of hanging it.
constexpr int kTimeoutMs = 15000;
}

// The answers are checked twice: in this process, by calling CommandLine with argument lists, and
// then by running the built executable with its output captured. The texts expected of the
// executable come from the same CommandLine functions.
class TestCommandLine : public QObject {
  Q_OBJECT

 private slots:
  void answers_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");  // empty: the program starts
    const QString help = CommandLine::helpText(), version = CommandLine::versionText();
    QTest::newRow("--help") << QStringList{"--help"} << help;
    QTest::newRow("-h") << QStringList{"-h"} << help;
    QTest::newRow("--version") << QStringList{"--version"} << version;
    QTest::newRow("-v") << QStringList{"-v"} << version;
    QTest::newRow("first one wins") << QStringList{"--version", "--help"} << version;
    // The scan has to step over an option together with its value, and still find --help behind
    // them.
    QTest::newRow("after Qt's own options") << QStringList{"-platform", "offscreen", "--help"} << help;
    QTest::newRow("an operand after --") << QStringList{"--", "--help"} << QString();
    QTest::newRow("nothing") << QStringList{} << QString();
    QTest::newRow("a look-alike") << QStringList{"--helpful"} << QString();
  }
  void answers() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    const auto answer = CommandLine::answer(arguments);
    // No answer compares as an empty string, which matches the rows whose expected text is empty.
    QCOMPARE(answer ? answer->text : QString(), expected);
    if (answer) QCOMPARE(answer->exitCode, 0);
  }

  void texts() {
    QVERIFY(CommandLine::helpText().startsWith(QLatin1String("Usage: kelvo [options]\n")));
    QVERIFY(CommandLine::helpText().contains(QLatin1String("--version")));
    // KELVO_TEST_VERSION has to be a string literal, since the compiler joins it to its neighbours
    // here.
    QCOMPARE(CommandLine::versionText(), QStringLiteral("Kelvo " KELVO_TEST_VERSION "\n"));
  }

  void theProgramAnswersWithoutStarting_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("expected");
    QTest::newRow("--help") << "--help" << CommandLine::helpText();
    QTest::newRow("--version") << "--version" << CommandLine::versionText();
  }
  void theProgramAnswersWithoutStarting() {
#ifndef KELVO_EXECUTABLE
    QSKIP("the program was not built");
#else
    QFETCH(QString, argument);
    QFETCH(QString, expected);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    // This folder is made before the program runs, so it is the one entry the listing at the end
    // allows.
    QVERIFY(QDir().mkpath(runtime));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child inherits the rest of this environment; DISPLAY is dropped here and set again below
    // to a display of the test's choosing.
    for (const char* name : {"KELVO_UNIT_TESTS", "DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
      env.remove(QString::fromLatin1(name));
    // Started, the program would fail to reach this display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":65000"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(BuiltPaths::resolve(KELVO_EXECUTABLE), {argument});
    QVERIFY(program.waitForFinished(kTimeoutMs));
    // An exit code means something only after a normal exit, so this is checked first.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardOutput()), expected);
    QCOMPARE(program.readAllStandardError(), QByteArray());
    // Nothing was read, written or listened on.
    QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"runtime"});
    // The listing above does not descend into folders, so the runtime folder is looked into
    // separately.
    QVERIFY(QDir(runtime).isEmpty());
#endif
  }
};

// The test runs on a QCoreApplication, so it needs no display itself.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
