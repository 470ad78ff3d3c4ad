// The program starting itself again in the same process: the new run knows
// it by the marker (read once, then gone), the old run's children have ended
// and none of its descriptors passed over. The test runs itself as the
// program: a child that opens a pipe, forks a waiting process and restarts.
#include "platform/linux/ProgramRestart.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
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
// A listening socket: the display's, as an X server offers it, in the
// abstract namespace (nothing made in the file system) or on its TCP port.
int listenAbstract(int display) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address {};
  address.sun_family = AF_UNIX;
  const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(display);
  std::memcpy(address.sun_path + 1, path.constData(), size_t(path.size()));
  const auto size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(path.size()));
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 && ::listen(fd, 1) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}
int listenTcp(int display) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(in_port_t(6000 + display));
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0)
    return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// A client's descriptor connected to `listener` (with no close-on-exec, as a restart passes it on).
int connectTo(int listener) {
  sockaddr_storage address {};
  socklen_t size = sizeof address;
  if (::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) return -1;
  const int fd = ::socket(address.ss_family, SOCK_STREAM, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), size) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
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

  // The restarted run takes over (and later closes) the descriptor the
  // environment names only when it is a connection to the X server of
  // DISPLAY; any other descriptor that came in stays as it is.
  void onlyAConnectionToTheDisplayIsTaken_data() {
    QTest::addColumn<QString>("peer");     // "local", "tcp" (a server of display N), "other" (a socket pair)
    QTest::addColumn<QString>("display");  // DISPLAY, %1 for N and %2 for N + 1; empty: unset
    QTest::addColumn<bool>("taken");
    QTest::newRow("the display's local socket") << "local" << ":%1" << true;
    QTest::newRow("the display's local socket, with its screen") << "local" << "unix:%1.0" << true;
    QTest::newRow("the local display over the loopback") << "tcp" << ":%1" << true;
    QTest::newRow("the display's TCP port") << "tcp" << "localhost:%1" << true;
    QTest::newRow("the display's TCP port at its address") << "tcp" << "127.0.0.1:%1" << true;
    QTest::newRow("another display's local socket") << "local" << ":%2" << false;
    QTest::newRow("another display's TCP port") << "tcp" << "localhost:%2" << false;
    QTest::newRow("the local socket of a remote display's number") << "local" << "192.0.2.1:%1" << false;
    QTest::newRow("a display named by a host name") << "tcp" << "some-host:%1" << false;
    QTest::newRow("a socket of another program") << "other" << ":%1" << false;
    QTest::newRow("no display") << "local" << "" << false;
  }
  void onlyAConnectionToTheDisplayIsTaken() {
    QFETCH(QString, peer);
    QFETCH(QString, display);
    QFETCH(bool, taken);
    // A display number no server here has: both its sockets can be had.
    int number = 700, listener = -1;
    for (; number < 800 && listener < 0; ++number) {
      const int local = listenAbstract(number), tcp = listenTcp(number);
      listener = peer == u"tcp" ? tcp : local;
      if (local >= 0 && tcp >= 0) {
        ::close(listener == local ? tcp : local);
        break;
      }
      if (local >= 0) ::close(local);
      if (tcp >= 0) ::close(tcp);
      listener = -1;
    }
    QVERIFY(listener >= 0);
    int fd = -1, other = -1;
    if (peer == u"other") {
      int pair[2];
      QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
      fd = pair[0];
      other = pair[1];
    } else {
      fd = connectTo(listener);
    }
    QVERIFY(fd > STDERR_FILENO);
    const QByteArray savedDisplay = qgetenv("DISPLAY");
    const bool hadDisplay = qEnvironmentVariableIsSet("DISPLAY");
    const auto restore = qScopeGuard([&] {
      hadDisplay ? qputenv("DISPLAY", savedDisplay) : qunsetenv("DISPLAY");
      ::close(listener);
      if (other >= 0) ::close(other);
    });
    if (display.isEmpty()) qunsetenv("DISPLAY");
    else
      qputenv("DISPLAY", QString(display)
                             .replace(QLatin1String("%1"), QString::number(number))
                             .replace(QLatin1String("%2"), QString::number(number + 1))
                             .toLatin1());
    qputenv(ProgramRestart::kMarkerVariable, "1");
    qputenv(ProgramRestart::kDisplayVariable, QByteArray::number(fd));

    QVERIFY(ProgramRestart::takeMarker());
    QVERIFY(!qEnvironmentVariableIsSet(ProgramRestart::kDisplayVariable));
    ProgramRestart::releaseEarlierDisplay();
    const bool closed = ::fcntl(fd, F_GETFD) == -1;
    QCOMPARE(closed, taken);
    if (!closed) {
      QCOMPARE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);  // left as it came
      ::close(fd);
    }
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
