// The program starting itself again in the same process: the new run knows
// it by the marker (read once, then gone), the old run's children have ended
// and none of its descriptors passed over. The test runs itself as the
// program: a child that opens a pipe, forks a waiting process and restarts.
#include "platform/linux/ProgramRestart.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
const char* kChildMode = "KELVO_PROGRAM_RESTART_CHILD";
const char* kPipeVariable = "KELVO_PROGRAM_RESTART_PIPE";
const char* kWaiterVariable = "KELVO_PROGRAM_RESTART_WAITER";

// The first run: a descriptor and a child process of its own, then the restart.
int firstRun(char** argv) {
  int fds[2];
  if (::pipe(fds) != 0) return 2;
  qputenv(kPipeVariable, QByteArray::number(fds[0]));
  const pid_t waiter = ::fork();
  if (waiter == 0) {
    ::pause();
    ::_exit(0);
  }
  qputenv(kWaiterVariable, QByteArray::number(waiter));
  const QString failure = ProgramRestart::restart(argv);
  std::printf("not restarted: %s\n", failure.toLocal8Bit().constData());
  return 1;
}

// The new run: says what it found.
int restartedRun() {
  const int fd = qEnvironmentVariableIntValue(kPipeVariable);
  const int waiter = qEnvironmentVariableIntValue(kWaiterVariable);
  std::printf("restarted pid=%d pipe=%s waiter=%s marker=%s\n", int(::getpid()),
              ::fcntl(fd, F_GETFD) == -1 ? "closed" : "open",
              QFile::exists(QStringLiteral("/proc/%1").arg(waiter)) ? "there" : "gone",
              qEnvironmentVariableIsSet(ProgramRestart::kMarkerVariable) ? "left" : "taken");
  return 0;
}
}  // namespace

class TestProgramRestart : public QObject {
  Q_OBJECT
 private slots:
  void theProgramRunsAgainInItsOwnProcess() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildMode), QStringLiteral("1"));
    env.remove(QString::fromLatin1(ProgramRestart::kMarkerVariable));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("an argument")});
    QVERIFY(child.waitForStarted());
    const qint64 pid = child.processId();
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.readAllStandardOutput().trimmed(),
             QStringLiteral("restarted pid=%1 pipe=closed waiter=gone marker=taken").arg(pid).toLatin1());
  }

  void anUnmarkedRunIsNotARestart() {
    qunsetenv(ProgramRestart::kMarkerVariable);
    QVERIFY(!ProgramRestart::takeMarker());
    qputenv(ProgramRestart::kMarkerVariable, "1");
    QVERIFY(ProgramRestart::takeMarker());
    QVERIFY(!qEnvironmentVariableIsSet(ProgramRestart::kMarkerVariable));
    QVERIFY(!ProgramRestart::takeMarker());
  }
};

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsSet(kChildMode)) return ProgramRestart::takeMarker() ? restartedRun() : firstRun(argv);
  QCoreApplication app(argc, argv);
  TestProgramRestart test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_programrestart.moc"
