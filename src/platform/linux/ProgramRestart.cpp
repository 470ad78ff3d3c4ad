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
#include <cstdlib>
#include <cstring>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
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

// Whether a TCP peer's address is the loopback's.
bool isLoopback(const sockaddr_storage& peer) {
  if (peer.ss_family == AF_INET)
    return (ntohl(reinterpret_cast<const sockaddr_in&>(peer).sin_addr.s_addr) >> 24) == 127;
  if (peer.ss_family != AF_INET6) return false;
  const in6_addr& address = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
  return IN6_IS_ADDR_LOOPBACK(&address) ||
         (IN6_IS_ADDR_V4MAPPED(&address) && address.s6_addr[12] == 127);
}

// Whether a TCP peer's address is `host`'s, given as a number: names are
// not looked up (a lookup may hang the start); a display named so is not
// recognised.
bool isHostAddress(const sockaddr_storage& peer, const QByteArray& host) {
  addrinfo hints {};
  hints.ai_flags = AI_NUMERICHOST;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.constData(), nullptr, &hints, &found) != 0) return false;
  bool same = false;
  for (addrinfo* a = found; a && !same; a = a->ai_next) {
    if (a->ai_family != peer.ss_family) continue;
    if (a->ai_family == AF_INET)
      same = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr ==
             reinterpret_cast<const sockaddr_in&>(peer).sin_addr.s_addr;
    else if (a->ai_family == AF_INET6)
      same = IN6_ARE_ADDR_EQUAL(&reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr,
                                &reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr);
  }
  ::freeaddrinfo(found);
  return same;
}

// Whether `fd` is connected to the X server that DISPLAY names: its peer is
// that display's socket (the local one, in the file system or the abstract
// namespace, or its TCP port). Anything unsure is no: the descriptor is then
// not this program's to close.
bool isDisplayConnection(int fd) {
  const QByteArray name = qgetenv("DISPLAY");
  char* parsedHost = nullptr;
  int display = -1, screen = 0;
  if (name.isEmpty() || !xcb_parse_display(name.constData(), &parsedHost, &display, &screen) || display < 0) {
    std::free(parsedHost);
    return false;
  }
  const QByteArray host(parsedHost);
  std::free(parsedHost);
  const bool local = host.isEmpty() || host == "unix";
  sockaddr_storage peer {};
  socklen_t size = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return false;
  if (peer.ss_family == AF_UNIX) {
    if (!local || size <= offsetof(sockaddr_un, sun_path)) return false;
    const auto& address = reinterpret_cast<const sockaddr_un&>(peer);
    QByteArray path(address.sun_path, qsizetype(size - offsetof(sockaddr_un, sun_path)));
    // Abstract: a leading NUL, the rest as long as the address says; else up to its NUL.
    path = path.startsWith('\0') ? path.mid(1) : QByteArray(path.constData(), qstrnlen(path.constData(), path.size()));
    return path == "/tmp/.X11-unix/X" + QByteArray::number(display);
  }
  if (peer.ss_family != AF_INET && peer.ss_family != AF_INET6) return false;
  const in_port_t port = peer.ss_family == AF_INET ? reinterpret_cast<const sockaddr_in&>(peer).sin_port
                                                   : reinterpret_cast<const sockaddr_in6&>(peer).sin6_port;
  if (display > 65535 - 6000 || ntohs(port) != 6000 + display) return false;
  // A local display is reached over the loopback when its socket is not there.
  if (local || host == "localhost") return isLoopback(peer);
  return isHostAddress(peer, host);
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
  // Only a connection to this display's server is the earlier run's: any other
  // descriptor that came in is left as it is.
  if (marked && isNumber && display > STDERR_FILENO && ::fstat(display, &info) == 0 && S_ISSOCK(info.st_mode) &&
      isDisplayConnection(display)) {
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
