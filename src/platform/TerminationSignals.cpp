#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace TerminationSignals {

namespace {
int pipeFds[2] = {-1, -1};

void handler(int) {
  const char byte = 1;
  // Only async-signal-safe work here: wake the main loop.
  [[maybe_unused]] const auto written = ::write(pipeFds[0], &byte, 1);
}
}  // namespace

bool install(std::function<void()> onSignal) {
  if (pipeFds[0] >= 0) return true;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeFds) != 0) return false;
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
