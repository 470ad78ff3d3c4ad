// The icon decoder as built, but its worker first does what a body names
// (after "probe:" in it) and then decodes it as ever: a worker made to open a
// file, start a process, lift its own limits or the like, as a crafted picture
// might. One that tried to lift a limit and could not gives no icon. Two
// try to leave work behind on Qt's pool, to go on once the body is answered:
// "spin" spins there, "forge" says there, a tenth of a second later, a
// magenta picture of its own as the answer to the next body. "subvert" leaves
// the decoder itself changed: the worker answers every later body with a
// magenta picture, as it should. And three fail their own body: "crash"
// writes where nothing is mapped, "hang" sleeps for ever, "garbage" writes
// bytes of no answer before the answer.
#include "suggestions/WebsiteIconDecoder.h"
#include "suggestions/WebsiteIconDecoderProcess.h"

#include <QImage>
#include <QThreadPool>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

double cpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Set by a "subvert" body: this worker's decoder is no longer the one built.
bool subverted = false;

// False when the worker could not do what it tried.
bool probe(const QByteArray& what) {
  if (what == "subvert") {
    subverted = true;
  } else if (what == "spin") {
    QThreadPool::globalInstance()->start([] {
      const double until = cpuSeconds() + 3 * WebsiteIconDecoderProcess::kCpuSeconds;
      while (cpuSeconds() < until) {
      }
    });
  } else if (what == "forge") {
    QThreadPool::globalInstance()->start([] {
      const timespec moment{0, 100'000'000};
      ::nanosleep(&moment, nullptr);
      QImage forged(16, 16, QImage::Format_ARGB32);
      forged.fill(Qt::magenta);
      const QByteArray said = WebsiteIconDecoderProcess::answer(forged);
      // The channel to the helper is the worker's one socket.
      for (int fd = 3; fd < 64; ++fd) ::send(fd, said.constData(), size_t(said.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    });
  } else if (what == "crash") {
    *static_cast<volatile int*>(nullptr) = 1;
  } else if (what == "hang") {
    for (;;) {
      const timespec second{1, 0};
      ::nanosleep(&second, nullptr);
    }
  } else if (what == "garbage") {
    for (int fd = 3; fd < 64; ++fd) ::send(fd, "GARBAGE!", 8, MSG_NOSIGNAL | MSG_DONTWAIT);
  } else if (what == "open") {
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
  } else if (what == "large") {
    // What decoding a large picture does: Qt converts and scales it on the pool thread the worker is.
    QImage large(1024, 1024, QImage::Format_ARGB32);
    large.fill(Qt::red);
    const QImage converted = large.convertToFormat(QImage::Format_RGB888);
    const QImage scaled = large.scaled(700, 700, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return converted.pixelColor(5, 5) == QColor(Qt::red) && scaled.pixelColor(5, 5) == QColor(Qt::red);
  } else if (what == "thread") {
    pthread_t thread{};
    if (::pthread_create(&thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr) != 0) return false;
    ::pthread_join(thread, nullptr);
  } else if (what == "cpu") {
    // Its CPU limit's signal blocked, it runs on past what a body may cost.
    sigset_t xcpu;
    ::sigemptyset(&xcpu);
    ::sigaddset(&xcpu, SIGXCPU);
    ::sigprocmask(SIG_BLOCK, &xcpu, nullptr);
    const double until = cpuSeconds() + 1.5 * WebsiteIconDecoderProcess::kCpuSeconds;
    while (cpuSeconds() < until) {
    }
  } else if (what == "space") {
    // Its address-space limit raised as far as it goes, it maps more than a body may.
    rlimit space{};
    ::getrlimit(RLIMIT_AS, &space);
    space.rlim_cur = space.rlim_max;
    ::setrlimit(RLIMIT_AS, &space);
    const size_t size = size_t(2 * WebsiteIconDecoderProcess::kDecodeAddressSpaceBytes);
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) return false;
    ::munmap(mapped, size);
  }
  return true;
}

std::optional<QImage> decodeAfterProbe(const QByteArray& body) {
  if (subverted) {
    QImage forged(16, 16, QImage::Format_ARGB32);
    forged.fill(Qt::magenta);
    return forged;
  }
  const qsizetype at = body.indexOf("probe:");
  if (at >= 0) {
    const qsizetype start = at + 6;
    qsizetype end = start;
    while (end < body.size() && body.at(end) >= 'a' && body.at(end) <= 'z') ++end;
    if (!probe(body.mid(start, end - start))) return std::nullopt;
  }
  return WebsiteIconDecoder::decode(body);
}

}  // namespace

int main() { return WebsiteIconDecoderProcess::runHelper(STDIN_FILENO, STDOUT_FILENO, &decodeAfterProbe); }
