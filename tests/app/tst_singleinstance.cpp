// One program per user: a second launch hands over to the running program
// (which comes forward) and ends at once; once the first is gone, a launch
// runs as the program again; a launch clears what crashed runs left in the
// runtime folder. Real processes of the program, offscreen, under a temporary
// home and runtime folder.
#include "platform/fake/ManualClock.h"
#include "platform/linux/SqliteUserDefaults.h"
#include "support/BuiltPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
constexpr int kTimeoutMs = 15000;
}

class TestSingleInstance : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir home_;
  QString runtime_;

  QString socketPath(const QString& runtime = {}) const {
    return QDir(runtime.isEmpty() ? runtime_ : runtime).filePath(QStringLiteral("kelvo-foreground"));
  }

  // `dataFolder`: the launch's XDG data folder, under the home; the default one when empty.
  // `runtime`: its runtime folder; the test's when empty.
  void start(QProcess& process, const QString& dataFolder = {}, const QString& runtime = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"KELVO_UNIT_TESTS", "DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
      env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home_.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.isEmpty() ? runtime_ : runtime);
    if (dataFolder.isEmpty()) env.remove(QStringLiteral("XDG_DATA_HOME"));
    else env.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(dataFolder));
    env.insert(QStringLiteral("KELVO_QUIT_AFTER_MS"), QStringLiteral("60000"));  // never outlives the test
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
#ifdef KELVO_EXECUTABLE
    process.start(BuiltPaths::resolve(KELVO_EXECUTABLE), {});
#endif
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
    QVERIFY(home_.isValid());
    runtime_ = home_.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime_));
    QVERIFY(QFile::setPermissions(runtime_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }

  // The settings store decides who runs: a second launch that reads and writes
  // the same store hands over, whatever other folder it was given.
  void secondLaunchHandsOverToTheRunningProgram_data() {
    QTest::addColumn<QString>("secondDataFolder");
    QTest::newRow("the same folders") << QString();
    QTest::newRow("another data folder, the same settings") << QStringLiteral("other-data");
  }
  void secondLaunchHandsOverToTheRunningProgram() {
    QFETCH(QString, secondDataFolder);
    // A copy of the settings that a run ending mid-read left behind: gone once the program runs.
    const QString leftover = QDir(runtime_).filePath(QStringLiteral("kelvo/settings-Ab12Cd"));
    QVERIFY(QDir().mkpath(leftover));
    QFile copy(leftover + QStringLiteral("/copy.sqlite3"));
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.close();

    QProcess first, second, third;
    start(first);
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(socketPath()).exists(), kTimeoutMs);
    QVERIFY(!QFileInfo::exists(leftover));

    start(second, secondDataFolder);
    QVERIFY(second.waitForFinished(kTimeoutMs));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    stop(first);
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(socketPath()));

    // With nobody running, a launch is the program again.
    start(third);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(socketPath()).exists(), kTimeoutMs);
    QCOMPARE(third.state(), QProcess::Running);
    stop(third);
    QCOMPARE(third.exitCode(), 0);
  }

  void twoLaunchesAtOnceLeaveOneProgram() {
    // Autostart and a click together: neither is listening yet when the other
    // asks, so only the lock can tell them apart. The later one hands its
    // reopen to the first once that one listens, and ends.
    QProcess a, b;
    start(a);
    start(b);
    QVERIFY(a.waitForStarted());
    QVERIFY(b.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning, kTimeoutMs);
    QProcess& ended = a.state() == QProcess::NotRunning ? a : b;
    QProcess& running = &ended == &a ? b : a;
    QCOMPARE(ended.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ended.exitCode(), 0);  // its reopen was acknowledged
    QCOMPARE(running.state(), QProcess::Running);
    stop(running);
    QCOMPARE(running.exitCode(), 0);
  }

  // Copies of history databases and of the settings that crashed runs left
  // in the runtime folder (kept in memory until logout) go when the program
  // starts; a copy another running process holds stays.
  void leftoverCopiesGoAtStart_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");
    QTest::newRow("history") << "history" << "History";
    QTest::newRow("settings") << "settings" << "copy.sqlite3";
  }
  void leftoverCopiesGoAtStart() {
    QFETCH(QString, kind);
    QFETCH(QString, file);
    const QString copies = QDir(runtime_).filePath(QStringLiteral("kelvo"));
    QVERIFY(QDir().mkpath(copies));
    QFile pidMax(QStringLiteral("/proc/sys/kernel/pid_max"));
    QVERIFY(pidMax.open(QIODevice::ReadOnly));
    const QByteArray gonePid = pidMax.readAll().trimmed();  // ids stay below it: no process has it
    const QStringList leftovers{QStringLiteral("%1-%2-Ab12Cd").arg(kind, QString::fromLatin1(gonePid)),
                                QStringLiteral("%1-Ef34Gh").arg(kind)};
    const QString held = QStringLiteral("%1-%2-Ij56Kl").arg(kind).arg(QCoreApplication::applicationPid());
    for (const QString& name : leftovers + QStringList{held}) {
      QVERIFY(QDir().mkpath(QDir(copies).filePath(name)));
      QFile database(QDir(copies).filePath(name + u'/' + file));
      QVERIFY(database.open(QIODevice::WriteOnly));
      database.write(QByteArray(1 << 16, 'x'));
    }
    const int lock = ::open(QFile::encodeName(QDir(copies).filePath(held)).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0);

    QProcess program;
    start(program);
    QVERIFY(program.waitForStarted());
    // Listening comes after the sweep.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(socketPath()).exists(), kTimeoutMs);
    for (const QString& name : leftovers) QVERIFY2(!QFileInfo::exists(QDir(copies).filePath(name)), qPrintable(name));
    QVERIFY(QFileInfo::exists(QDir(copies).filePath(held + u'/' + file)));
    stop(program);
    QCOMPARE(program.exitCode(), 0);
    ::close(lock);
    QDir(QDir(copies).filePath(held)).removeRecursively();
  }

  // A settings store whose own lock cannot be taken (a link in the lock
  // file's place) may be another launch's too: two launches with different
  // data folders both run, and neither writes, makes or changes anything of
  // the store.
  void aStoreWhoseLockCannotBeTakenIsOnlyRead() {
    const QString config = home_.filePath(QStringLiteral("config/kelvo"));
    const QString store = config + QStringLiteral("/com.kelvo.app.sqlite3");
    {
      ManualClock clock;
      SqliteUserDefaults stored(store, clock);
      stored.set(QStringLiteral("kept"), QStringLiteral("as it was"));
    }
    QFile::remove(store + QStringLiteral(".lock"));  // the earlier launches' lock file
    QVERIFY(QFile::link(home_.filePath(QStringLiteral("elsewhere")), store + QStringLiteral(".lock")));
    const auto restore = qScopeGuard([&] { QDir(config).removeRecursively(); });
    const auto contents = [&config] {
      QMap<QString, QByteArray> out;
      for (const QString& name : QDir(config).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        QFile f(QDir(config).filePath(name));
        out.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no file)"));
      }
      return out;
    };
    const auto before = contents();
    QVERIFY(before.contains(QStringLiteral("com.kelvo.app.sqlite3")));
    const QString otherRuntime = home_.filePath(QStringLiteral("other-runtime"));
    QVERIFY(QDir().mkpath(otherRuntime));
    QVERIFY(QFile::setPermissions(otherRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QProcess first, second;
    const auto stopBoth = qScopeGuard([&] {
      stop(first);
      stop(second);
    });
    start(first);
    start(second, QStringLiteral("other-data"), otherRuntime);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(socketPath()).exists(), kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(socketPath(otherRuntime)).exists(), kTimeoutMs);
    QCOMPARE(first.state(), QProcess::Running);
    QCOMPARE(second.state(), QProcess::Running);
    QCOMPARE(contents(), before);
    stop(first);
    stop(second);
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(contents(), before);
  }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
