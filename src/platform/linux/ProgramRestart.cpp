#include "platform/linux/ProgramRestart.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QList>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

constexpr int kChildPatienceMs = 2000;

// The earlier run's display connection, until this run lets go of it.
int earlierDisplay = -1;

// The processes whose parent is this one.
QList<pid_t> children() {
  QList<pid_t> found;
  const pid_t self = ::getpid();
  const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& entry : entries) {
    bool number = false;
    const pid_t pid = pid_t(entry.toInt(&number));
    if (!number) continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) continue;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() > 1 && fields.at(1).toInt() == self) found << pid;
  }
  return found;
}

// Children left behind would stay this process's, unreaped, in the new run.
void endChildren() {
  const QList<pid_t> running = children();
  for (pid_t pid : running) ::kill(pid, SIGTERM);
  QList<pid_t> waiting = running;
  QElapsedTimer waited;
  waited.start();
  while (!waiting.isEmpty()) {
    waiting.removeIf([](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
    if (waiting.isEmpty()) break;
    if (waited.elapsed() > kChildPatienceMs) {
      for (pid_t pid : waiting) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
      break;
    }
    QThread::msleep(10);
  }
}

// Files, sockets and pipes of this run do not pass to the next.
void closeOnExec() {
  const QStringList entries = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
  for (const QString& entry : entries) {
    bool number = false;
    const int fd = entry.toInt(&number);
    if (!number || fd <= STDERR_FILENO) continue;
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

// The descriptor of the program's X connection, with what it sent written out; -1 without one.
int displayConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection || xcb_connection_has_error(connection)) return -1;
  xcb_flush(connection);
  return xcb_get_file_descriptor(connection);
}

}  // namespace

namespace ProgramRestart {

bool takeMarker() {
  const bool marked = qgetenv(kMarkerVariable) == "1";
  qunsetenv(kMarkerVariable);
  bool isNumber = false;
  const int display = qEnvironmentVariableIntValue(kDisplayVariable, &isNumber);
  qunsetenv(kDisplayVariable);
  struct stat info {};
  if (marked && isNumber && display > STDERR_FILENO && ::fstat(display, &info) == 0 && S_ISSOCK(info.st_mode)) {
    earlierDisplay = display;
    ::fcntl(display, F_SETFD, ::fcntl(display, F_GETFD) | FD_CLOEXEC);
  }
  // Started through /proc/self/exe, the process took the link's name ("exe")
  // in process lists; it gets its program's name back.
  if (marked) {
    const QByteArray name =
        QFile::encodeName(QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName()).left(15);
    if (!name.isEmpty()) ::prctl(PR_SET_NAME, name.constData());
  }
  return marked;
}

void releaseEarlierDisplay() {
  if (earlierDisplay < 0) return;
  ::close(earlierDisplay);
  earlierDisplay = -1;
}

QString restart(char** argv) {
  endChildren();
  closeOnExec();
  // The display server sees its client stay until the new run has connected.
  const int display = displayConnection();
  if (display > STDERR_FILENO) {
    ::fcntl(display, F_SETFD, ::fcntl(display, F_GETFD) & ~FD_CLOEXEC);
    ::setenv(kDisplayVariable, QByteArray::number(display).constData(), 1);
  }
  ::setenv(kMarkerVariable, "1", 1);
  ::execv("/proc/self/exe", argv);
  const int error = errno;
  ::unsetenv(kMarkerVariable);
  ::unsetenv(kDisplayVariable);
  return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace ProgramRestart
