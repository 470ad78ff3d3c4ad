#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TerminationSignals {

namespace {
int pipeFds[2] = {-1, -1};

void handler(int) {
  // Only async-signal-safe work here: wake the main loop. The interrupted code
  // may be about to read errno.
  const int savedErrno = errno;
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(pipeFds[0], &byte, 1);
  errno = savedErrno;
}
}  // namespace

bool install(std::function<void()> onSignal) {
  if (pipeFds[0] >= 0) return true;
  // The handler's end never blocks: with the buffer full a wake-up is already pending.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeFds) != 0) return false;
  ::fcntl(pipeFds[0], F_SETFL, ::fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
  auto* notifier = new QSocketNotifier(pipeFds[1], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onSignal = std::move(onSignal)] {
    char byte;
    [[maybe_unused]] const auto read = ::read(pipeFds[1], &byte, 1);
    onSignal();
  });
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
  return true;
}

}  // namespace TerminationSignals
