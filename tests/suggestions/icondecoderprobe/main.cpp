// The icon decoder as built, but its worker first does what a body names
// (after "probe:" in it) and then decodes it as ever: a worker made to open a
// file, start a process or the like, as a crafted picture might.
#include "suggestions/WebsiteIconDecoder.h"
#include "suggestions/WebsiteIconDecoderProcess.h"

#include <QThreadPool>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void probe(const QByteArray& what) {
  if (what == "open") {
    const int fd = ::open("/proc/self/cmdline", O_RDONLY);
    if (fd >= 0) ::close(fd);
  } else if (what == "socket") {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd >= 0) ::close(fd);
  } else if (what == "fork") {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    if (child > 0) ::waitpid(child, nullptr, 0);
  } else if (what == "signal") {
    ::kill(::getppid(), 0);
  } else if (what == "executable") {
    void* page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED) ::munmap(page, 4096);
  } else if (what == "thread") {
    // As Qt converts large pictures: on its pool's threads, waited for.
    QThreadPool::globalInstance()->start([] {});
    QThreadPool::globalInstance()->waitForDone();
  }
}

std::optional<QImage> decodeAfterProbe(const QByteArray& body) {
  const qsizetype at = body.indexOf("probe:");
  if (at >= 0) {
    const qsizetype start = at + 6;
    qsizetype end = start;
    while (end < body.size() && body.at(end) >= 'a' && body.at(end) <= 'z') ++end;
    probe(body.mid(start, end - start));
  }
  return WebsiteIconDecoder::decode(body);
}

}  // namespace

int main() { return WebsiteIconDecoderProcess::runHelper(STDIN_FILENO, STDOUT_FILENO, &decodeAfterProbe); }
