#include "suggestions/WebsiteIconDecoderProcess.h"

#include "suggestions/WebsiteIconDecoder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSemaphore>
#include <QThreadPool>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <utility>
#include <vector>
#if __has_include(<linux/close_range.h>)
#include <linux/close_range.h>
#endif

namespace {

using namespace WebsiteIconDecoderProcess;

constexpr qsizetype kTagBytes = 4;
// How long a helper whose end was closed may take to end by itself.
constexpr int kStopWaitMs = 200;
constexpr qsizetype kHeaderBytes = 2 * sizeof(quint32);
// The stack of the helper's one pool thread, on which it serves and its
// workers decode: what a main thread has.
constexpr size_t kThreadStackBytes = 8 * 1024 * 1024;

// What one body may still cost its worker, read from the worker's CPU clock
// (all its threads): the helper, not the worker, keeps the bound.
struct CpuBudget {
  clockid_t clock{};
  double endsAt = 0;  // the clock's reading, in seconds

  static double seconds(const timespec& t) { return double(t.tv_sec) + double(t.tv_nsec) / 1e9; }
  // How long the worker may run before it could have spent the rest; 0 once it is spent (or cannot be read).
  int msLeft() const {
    timespec now{};
    if (::clock_gettime(clock, &now) != 0) return 0;
    const double left = endsAt - seconds(now);
    if (left <= 0) return 0;
    return std::max(1, int(left * 1000));
  }
};

int remainingMs(const QDeadlineTimer& deadline) {
  return deadline.isForever() ? -1 : int(qMin<qint64>(deadline.remainingTime(), INT_MAX));
}

// Reads up to `size` bytes, fewer only at the end of the stream; -1 on an
// error, once the deadline passes, or once the writer has spent `budget`.
qsizetype readFully(int fd, char* to, qsizetype size, const QDeadlineTimer& deadline,
                    const CpuBudget* budget = nullptr) {
  qsizetype at = 0;
  while (at < size) {
    pollfd ready{fd, POLLIN, 0};
    int wait = remainingMs(deadline);
    if (budget) {
      const int left = budget->msLeft();
      if (left == 0) return -1;
      if (wait < 0 || left < wait) wait = left;
    }
    const int polled = ::poll(&ready, 1, wait);
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0 && budget && !deadline.hasExpired()) continue;  // its CPU time is looked at again
    if (polled <= 0) return -1;
    const ssize_t n = ::read(fd, to + at, size_t(size - at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    at += n;
  }
  return at;
}

bool writeAll(int fd, const QByteArray& bytes) {
  for (qsizetype at = 0; at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
  }
  return true;
}

// To the helper: a helper that has gone gives an error, not SIGPIPE.
bool sendAll(int fd, const QByteArray& bytes) {
  for (qsizetype at = 0; at < bytes.size();) {
    const ssize_t n = ::send(fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
  }
  return true;
}

void reap(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Marks every descriptor above 2 to close at exec. Async-signal-safe.
void closeAboveStandardOnExec() {
#if defined(SYS_close_range) && defined(CLOSE_RANGE_CLOEXEC)
  if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  const int last = files.rlim_cur == RLIM_INFINITY || files.rlim_cur > (1u << 20) ? 1 << 20 : int(files.rlim_cur);
  for (int fd = 3; fd < last; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// The helper's side of the fork, up to exec: only async-signal-safe calls. It
// inherits no descriptor but its channel (as standard input and output) and
// nothing of the program's environment, cannot gain privileges, and runs
// under its limits. An exec that fails reports its errno on `report`.
[[noreturn]] void execHelper(int channel, int report, char* const argv[], char* const envp[]) {
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &byDefault, nullptr);
  const rlimit cpu{kHelperCpuSeconds, kHelperCpuSeconds + 1};
  // A helper that dies leaves nothing behind.
  const rlimit core{0, 0};
  const rlimit space{rlim_t(kAddressSpaceBytes), rlim_t(kAddressSpaceBytes)};
  int null = -1;
  if (::dup2(channel, STDIN_FILENO) >= 0 && ::dup2(channel, STDOUT_FILENO) >= 0 &&
      ::fcntl(STDIN_FILENO, F_SETFD, 0) == 0 && ::fcntl(STDOUT_FILENO, F_SETFD, 0) == 0 &&
      (null = ::open("/dev/null", O_WRONLY)) >= 0 && ::dup2(null, STDERR_FILENO) >= 0 &&
      ::setrlimit(RLIMIT_CPU, &cpu) == 0 &&
      ::setrlimit(RLIMIT_CORE, &core) == 0 && (kSanitized || ::setrlimit(RLIMIT_AS, &space) == 0) &&
      ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0) {
    closeAboveStandardOnExec();
    ::execve(argv[0], argv, envp);
  }
  const int error = errno;
  [[maybe_unused]] const ssize_t n = ::write(report, &error, sizeof error);
  ::_exit(127);
}

// The address space mapped now, from this process's /proc status file
// opened on `status` (read afresh from its start each time).
std::optional<qint64> addressSpaceInUse(int status) {
  char text[8192];
  const ssize_t n = ::pread(status, text, sizeof text, 0);
  if (n <= 0) return std::nullopt;
  for (const QByteArray& line : QByteArray(text, qsizetype(n)).split('\n'))
    if (line.startsWith("VmSize:")) return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
  return std::nullopt;
}

// What a worker may still ask of the kernel once it has its bodies' channel
// and limits: reading and writing what it holds, memory (none of
// it executable), futexes, clocks, lowering its own limits (each is hard, so
// none can be raised), its signals' return, and ending. Anything else (opening
// a file, a socket, a process or thread, a signal to another or a mask or
// timer of its own) ends it at once, as a failed body: a decoder subverted by
// a crafted picture can do nothing but answer, within the bounds the helper
// keeps.
#if defined(__x86_64__)
constexpr quint32 kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr quint32 kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr quint32 kAuditArch = 0;  // not filtered
#endif

std::vector<sock_filter> decodingOnlyFilter() {
  std::vector<sock_filter> f;
  const auto op = [&f](quint16 code, quint32 k) { f.push_back(BPF_STMT(code, k)); };
  const auto jump = [&f](quint16 code, quint32 k, quint8 yes, quint8 no) { f.push_back(BPF_JUMP(code, k, yes, no)); };
  constexpr quint32 kill = SECCOMP_RET_KILL_PROCESS, allow = SECCOMP_RET_ALLOW;
  const auto load = [&op](quint32 offset) { op(BPF_LD | BPF_W | BPF_ABS, offset); };
  const auto loadNumber = [&load] { load(offsetof(seccomp_data, nr)); };
  // The low half of an argument: all that the flags and ids checked here use.
  const auto argument = [](int i) { return quint32(offsetof(seccomp_data, args) + 8 * i); };

  load(offsetof(seccomp_data, arch));
  jump(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0);
  op(BPF_RET | BPF_K, kill);
  loadNumber();
#if defined(__x86_64__)
  jump(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u /* the x32 calls */, 0, 1);
  op(BPF_RET | BPF_K, kill);
#endif
  for (const long call : {
#ifdef SYS_poll
           long(SYS_poll),
#endif
#ifdef SYS_nanosleep
           long(SYS_nanosleep),
#endif
           long(SYS_read), long(SYS_write), long(SYS_readv), long(SYS_writev), long(SYS_pread64),
           long(SYS_recvmsg), long(SYS_sendmsg), long(SYS_recvfrom), long(SYS_sendto), long(SYS_ppoll),
           long(SYS_close), long(SYS_munmap), long(SYS_mremap), long(SYS_brk), long(SYS_madvise), long(SYS_futex),
           long(SYS_eventfd2), long(SYS_sched_yield), long(SYS_sched_getaffinity), long(SYS_getpid),
           long(SYS_gettid), long(SYS_getrandom), long(SYS_clock_gettime), long(SYS_clock_getres),
           long(SYS_gettimeofday), long(SYS_clock_nanosleep), long(SYS_rt_sigreturn), long(SYS_exit),
           long(SYS_exit_group)}) {
    jump(BPF_JMP | BPF_JEQ | BPF_K, quint32(call), 0, 1);
    op(BPF_RET | BPF_K, allow);
  }
  // Calls allowed only with some argument's bits `mask` equal to `value`.
  struct Only {
    long call;
    int argument;
    quint32 mask;
    quint32 value;
  };
  for (const Only& only : {
           Only{SYS_mmap, 2, PROT_EXEC, 0},
           Only{SYS_mprotect, 2, PROT_EXEC, 0},
           Only{SYS_prlimit64, 0, ~0u, 0},  // its own limits (pid 0)
       }) {
    jump(BPF_JMP | BPF_JEQ | BPF_K, quint32(only.call), 0, 5);
    load(argument(only.argument));
    op(BPF_ALU | BPF_AND | BPF_K, only.mask);
    jump(BPF_JMP | BPF_JEQ | BPF_K, only.value, 0, 1);
    op(BPF_RET | BPF_K, allow);
    loadNumber();  // on to the next, which may allow the same call otherwise
  }
  op(BPF_RET | BPF_K, kill);
  return f;
}

// False only where the filter could not be set though the kernel has them.
bool confineToDecoding() {
  // The sanitizers' runtime reads files and maps of its own when it reports.
  if (kSanitized || kAuditArch == 0) return true;
  std::vector<sock_filter> filter = decodingOnlyFilter();
  const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  // On every thread: the pool's, started before, too.
  const long set = ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program);
  if (set == 0) return true;
  return set < 0 && (errno == EINVAL || errno == ENOSYS);  // a kernel without them: the limits still hold
}

// An answer read from `fd`: "NONE", or "ICON" with a size within the kept side
// and its pixels; none when anything else comes, the stream ends, the deadline
// passes, or more follows the answer before the next body is sent.
std::optional<QByteArray> readAnswer(int fd, const QDeadlineTimer& deadline, const CpuBudget* budget = nullptr) {
  QByteArray said(kTagBytes + kHeaderBytes, Qt::Uninitialized);
  if (readFully(fd, said.data(), kTagBytes, deadline, budget) != kTagBytes) return std::nullopt;
  said.truncate(kTagBytes);
  if (said == noIcon()) {
  } else if (said == "ICON") {
    said.resize(kTagBytes + kHeaderBytes);
    if (readFully(fd, said.data() + kTagBytes, kHeaderBytes, deadline, budget) != kHeaderBytes) return std::nullopt;
    quint32 size[2];
    std::memcpy(size, said.constData() + kTagBytes, kHeaderBytes);
    const quint32 side = WebsiteIconDecoder::kKeptSide;
    if (size[0] == 0 || size[1] == 0 || size[0] > side || size[1] > side) return std::nullopt;
    const qsizetype pixels = qsizetype(size[0]) * size[1] * 4;
    said.resize(said.size() + pixels);
    if (readFully(fd, said.data() + kTagBytes + kHeaderBytes, pixels, deadline, budget) != pixels)
      return std::nullopt;
  } else {
    return std::nullopt;
  }
  pollfd more{fd, POLLIN, 0};
  if (::poll(&more, 1, 0) != 0) return std::nullopt;
  return said;
}

// The helper's worker: decodes the bodies the helper sends on `channel`, one
// after another, each within an address space of what the worker maps before
// the body plus kDecodeAddressSpaceBytes, a bound it cannot raise (the helper
// keeps its CPU time). Its exit code.
int serveBodies(int channel, int in, int out, Decode decode) {
  // The program's channel is the helper's alone.
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0 || ::dup2(null, in) < 0 || ::dup2(null, out) < 0) return 2;
  rlimit space{};
  ::getrlimit(RLIMIT_AS, &space);
  const int status = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (status < 0 && !kSanitized) return 2;
  // What a codec says of a damaged picture goes nowhere (standard error is
  // /dev/null) and costs no call.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  if (!confineToDecoding()) return 2;
  for (;;) {
    quint32 length = 0;
    const qsizetype got = readFully(channel, reinterpret_cast<char*>(&length), sizeof length, QDeadlineTimer::Forever);
    if (got == 0) return 0;
    if (got != qsizetype(sizeof length) || length > quint32(kMaxBodyBytes)) return 2;
    QByteArray body(qsizetype(length), Qt::Uninitialized);
    if (readFully(channel, body.data(), body.size(), QDeadlineTimer::Forever) != body.size()) return 2;
    if (!kSanitized) {
      const std::optional<qint64> inUse = addressSpaceInUse(status);
      if (!inUse) return 2;
      // Soft and hard alike: a decoder made to raise it cannot. A later body
      // gets no more than an earlier one left it.
      const rlim_t bound = rlim_t(*inUse + kDecodeAddressSpaceBytes);
      const rlim_t limit = space.rlim_max == RLIM_INFINITY || bound < space.rlim_max ? bound : space.rlim_max;
      space = rlimit{limit, limit};
      if (::setrlimit(RLIMIT_AS, &space) != 0) return 2;
    }
    const std::optional<QImage> decoded = decode(body);
    if (!writeAll(channel, decoded ? answer(*decoded) : noIcon())) return 2;
  }
}

// The worker the helper keeps, forked from it: it dies with the helper.
struct Worker {
  pid_t pid = 0;
  int channel = -1;
  int served = 0;
  clockid_t clock{};   // its CPU clock, all its threads
  timespec idleAt{};   // that clock once it went back to waiting after its last answer
  // Its threads' /proc stat files, opened once it has answered (no thread
  // can be made after it is confined) and read afresh each time.
  std::vector<int> threadStats;
  bool settling = false;  // it has answered, and has not been seen waiting since
};

// How long a worker may take, its answer given, to go back to waiting for the
// next body; and how often the helper looks at a kept worker while it waits
// for the program's next body.
constexpr int kSettleMs = 50 * kSlowdown;
constexpr int kIdleCheckMs = 20;

bool openThreadStats(Worker& worker) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/task", int(worker.pid));
  DIR* tasks = ::opendir(path);
  if (!tasks) return false;
  while (const dirent* task = ::readdir(tasks)) {
    if (task->d_name[0] < '0' || task->d_name[0] > '9') continue;
    char statPath[sizeof path + sizeof task->d_name + 8];
    std::snprintf(statPath, sizeof statPath, "%s/%s/stat", path, task->d_name);
    const int stat = ::open(statPath, O_RDONLY | O_CLOEXEC);
    if (stat >= 0) worker.threadStats.push_back(stat);
  }
  ::closedir(tasks);
  return !worker.threadStats.empty();
}

enum class Threads { asleep, running, gone };

Threads threadsOf(const Worker& worker) {
  Threads found = Threads::asleep;
  for (const int stat : worker.threadStats) {
    char text[512];
    const ssize_t n = ::pread(stat, text, sizeof text - 1, 0);
    if (n <= 0) return Threads::gone;
    text[n] = '\0';
    // The state follows the command's closing parenthesis and a space.
    const char* close = std::strrchr(text, ')');
    const char state = close && close[1] == ' ' ? close[2] : '?';
    if (state == 'R') found = Threads::running;
    else if (state != 'S' && state != 'D') return Threads::gone;
  }
  return found;
}

// Whether the worker, its answer given, went back to waiting (every thread of
// it asleep) within kSettleMs; its CPU clock is then read, and must not move
// until the next body is sent.
bool settle(Worker& worker) {
  if (worker.threadStats.empty() && !openThreadStats(worker)) return false;
  const QDeadlineTimer deadline(kSettleMs);
  int yields = 0;
  for (;;) {
    const Threads threads = threadsOf(worker);
    if (threads == Threads::gone) return false;
    if (threads == Threads::asleep) {
      worker.settling = false;
      return ::clock_gettime(worker.clock, &worker.idleAt) == 0;
    }
    if (deadline.hasExpired()) return false;
    // Mostly it waits for this thread's processor, having been put off by
    // the helper's waking on its answer.
    if (++yields <= 3) {
      ::sched_yield();
    } else {
      const timespec pause{0, 100'000};
      ::nanosleep(&pause, nullptr);
    }
  }
}

// Whether the kept worker has done nothing since it went back to waiting: its
// CPU clock has not moved, and it has said nothing (nor closed its end).
bool stillIdle(const Worker& worker) {
  timespec now{};
  if (::clock_gettime(worker.clock, &now) != 0) return false;
  if (now.tv_sec != worker.idleAt.tv_sec || now.tv_nsec != worker.idleAt.tv_nsec) return false;
  pollfd said{worker.channel, POLLIN, 0};
  return ::poll(&said, 1, 0) == 0;
}

// A running process's CPU seconds; none when it cannot be read.
std::optional<double> cpuSeconds(pid_t pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray line = stat.readAll();
  // utime and stime, fields 14 and 15, counted from the state (field 3) after the command's parenthesis.
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return std::nullopt;
  return (fields[11].toDouble() + fields[12].toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

// Kills the worker and waits for it; or, given `dying`, leaves it to be
// waited for once the next worker is forked, while the kernel tears it down.
void stopWorker(Worker& worker, pid_t* dying = nullptr) {
  if (worker.channel >= 0) ::close(worker.channel);
  for (const int stat : worker.threadStats) ::close(stat);
  if (worker.pid > 0) {
    ::kill(worker.pid, SIGKILL);
    if (dying) *dying = worker.pid;
    else reap(worker.pid);
  }
  worker = {};
}

bool startWorker(Worker& worker, int in, int out, Decode decode) {
  int channel[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) return false;
  const pid_t helper = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(channel[0]);
    int code = 2;
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() == helper) code = serveBodies(channel[1], in, out, decode);
    ::_exit(code);
  }
  ::close(channel[1]);
  if (pid < 0) {
    ::close(channel[0]);
    return false;
  }
  worker = {pid, channel[0], 0, {}, {}, {}, false};
  if (::clock_getcpuclockid(pid, &worker.clock) != 0) {
    stopWorker(worker);
    return false;
  }
  return true;
}

// The answer for one body, from the worker made ready for it (started now
// when none is). A worker that misses the body's deadline, dies, or answers
// anything else is killed, and so is one that could not decode the body.
// Where a worker serves more than one body (bodiesPerWorker), one that has not
// gone back to waiting soon after its answer, or that runs or says anything
// before the next body is sent, is killed too.
QByteArray decodeByWorker(Worker& worker, const QByteArray& body, int in, int out, Decode decode,
                          int bodiesPerWorker) {
  if (WebsiteIconDecoder::format(body).isEmpty()) return noIcon();
  // Replaced before a body could find the CPU time left for its whole life
  // (the helper's limit, which it inherits) short of the body's own. One that
  // has had no body has spent only its set-up.
  if (worker.pid > 0 && worker.served > 0) {
    const std::optional<double> spent = cpuSeconds(worker.pid);
    if (worker.served >= bodiesPerWorker || !spent || *spent > kHelperCpuSeconds - 2 * kCpuSeconds - 1 ||
        (worker.served > 0 && !stillIdle(worker)))
      stopWorker(worker);
  }
  if (worker.pid == 0 && !startWorker(worker, in, out, decode)) return noIcon();
  ++worker.served;
  const QDeadlineTimer deadline(kDeadlineMs);
  // Killed once the body has cost it kCpuSeconds, whatever it does to its own signals and limits.
  CpuBudget budget{worker.clock};
  timespec spentBefore{};
  if (::clock_gettime(budget.clock, &spentBefore) != 0) {
    stopWorker(worker);
    return noIcon();
  }
  budget.endsAt = CpuBudget::seconds(spentBefore) + kCpuSeconds;
  std::optional<QByteArray> said;
  if (sendAll(worker.channel, request(body))) said = readAnswer(worker.channel, deadline, &budget);
  if (!said || *said == noIcon()) stopWorker(worker);
  else worker.settling = true;
  return said.value_or(noIcon());
}

// Waits for the program's next body until `idle`, looking at the worker
// meanwhile: one that says anything (or ends) while no body is out is ended at
// once, and so is a kept one whose CPU clock moves. A worker that has had no
// body yet is still setting itself up. False once `idle` has passed without one.
bool awaitBody(Worker& worker, int in, const QDeadlineTimer& idle) {
  for (;;) {
    pollfd ready[2] = {{in, POLLIN, 0}, {worker.channel, POLLIN, 0}};
    const nfds_t watched = worker.pid > 0 ? 2 : 1;
    const bool kept = worker.pid > 0 && worker.served > 0;
    int wait = remainingMs(idle);
    if (kept && (wait < 0 || wait > kIdleCheckMs)) wait = kIdleCheckMs;
    const int polled = ::poll(ready, watched, wait);
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0 || ready[0].revents != 0) return true;  // reading it says what came
    if (worker.pid > 0 && (ready[1].revents != 0 || (kept && !stillIdle(worker)))) stopWorker(worker);
    if (idle.hasExpired()) return false;
  }
}

// The helper's loop: a body from the program, its answer, until the program
// closes its end or sends nothing for kHelperIdleMs. Its exit code.
int serveProgram(Worker& worker, int in, int out, Decode decode, int bodiesPerWorker) {
  pid_t dying = 0;
  for (;;) {
    // The next body's worker is forked while the program has no body out, so
    // that no icon waits for a fork.
    if (worker.pid == 0) startWorker(worker, in, out, decode);
    if (dying > 0) reap(std::exchange(dying, 0));
    const QDeadlineTimer idle(kHelperIdleMs);
    if (!awaitBody(worker, in, idle)) return 0;
    quint32 length = 0;
    const qsizetype got = readFully(in, reinterpret_cast<char*>(&length), sizeof length, idle);
    if (got == 0 || (got < 0 && idle.hasExpired())) return 0;
    if (got != qsizetype(sizeof length) || length > quint32(kMaxBodyBytes)) return 2;
    QByteArray body(qsizetype(length), Qt::Uninitialized);
    if (readFully(in, body.data(), body.size(), QDeadlineTimer(kHelperIdleMs)) != body.size()) return 2;
    if (!writeAll(out, decodeByWorker(worker, body, in, out, decode, bodiesPerWorker))) return 2;
    // Once the program has the answer: a worker that has served its bodies
    // goes, so that nothing a body did to it reaches the next body's icon;
    // a kept one has had that time to go back to waiting.
    if (worker.served >= bodiesPerWorker) stopWorker(worker, &dying);
    else if (worker.settling && !settle(worker)) stopWorker(worker);
  }
}

}  // namespace

namespace WebsiteIconDecoderProcess {

QString programBesideExecutable() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kelvo-icon-decoder"));
}

QList<QByteArray> helperEnvironment() {
  // Qt finds its image plugins in its own folder unless QT_PLUGIN_PATH names
  // others, and the helper links the Qt the program found (through
  // LD_LIBRARY_PATH when that is set): both as the program has them.
  QList<const char*> names{"QT_PLUGIN_PATH", "LD_LIBRARY_PATH"};
  if (kSanitized) names << "ASAN_OPTIONS" << "UBSAN_OPTIONS" << "LSAN_OPTIONS";
  // Every symbol bound at its start, once: otherwise each worker binds those
  // its own calls need afresh, looking them up through every library.
  QList<QByteArray> environment{QByteArrayLiteral("LD_BIND_NOW=1")};
  for (const char* name : names)
    if (qEnvironmentVariableIsSet(name)) environment << QByteArray(name) + '=' + qgetenv(name);
  return environment;
}

QByteArray request(const QByteArray& body) {
  const quint32 length = quint32(body.size());
  return QByteArray(reinterpret_cast<const char*>(&length), sizeof length) + body;
}

QByteArray noIcon() { return QByteArrayLiteral("NONE"); }

QByteArray answer(const QImage& icon) {
  const QImage pixels = icon.convertToFormat(QImage::Format_ARGB32);
  const quint32 size[2] = {quint32(pixels.width()), quint32(pixels.height())};
  QByteArray out = QByteArrayLiteral("ICON");
  out.append(reinterpret_cast<const char*>(size), kHeaderBytes);
  for (int y = 0; y < pixels.height(); ++y)
    out.append(reinterpret_cast<const char*>(pixels.constScanLine(y)), qsizetype(pixels.width()) * 4);
  return out;
}

std::optional<QImage> icon(const QByteArray& answer) {
  if (answer.size() < kTagBytes + kHeaderBytes || !answer.startsWith("ICON")) return std::nullopt;
  quint32 size[2];
  std::memcpy(size, answer.constData() + kTagBytes, kHeaderBytes);
  const quint32 side = WebsiteIconDecoder::kKeptSide;
  if (size[0] == 0 || size[1] == 0 || size[0] > side || size[1] > side) return std::nullopt;
  const int width = int(size[0]), height = int(size[1]);
  const qsizetype start = kTagBytes + kHeaderBytes;
  if (answer.size() != start + qsizetype(width) * height * 4) return std::nullopt;
  QImage image(width, height, QImage::Format_ARGB32);
  if (image.isNull()) return std::nullopt;
  for (int y = 0; y < height; ++y)
    std::memcpy(image.scanLine(y), answer.constData() + start + qsizetype(y) * width * 4, size_t(width) * 4);
  return image;
}

Decoder::Decoder(QString program) : program_(std::move(program)) {}

Decoder::~Decoder() { stop(); }

bool Decoder::start() {
  QByteArray path = QFile::encodeName(program_);
  QList<QByteArray> environment = helperEnvironment();
  std::vector<char*> envp;
  for (QByteArray& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  char* const argv[] = {path.data(), nullptr};
  int channel[2], report[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) return false;
  if (::pipe2(report, O_CLOEXEC) != 0) {
    ::close(channel[0]);
    ::close(channel[1]);
    return false;
  }
  const pid_t pid = ::fork();
  if (pid == 0) execHelper(channel[1], report[1], argv, envp.data());
  ::close(channel[1]);
  ::close(report[1]);
  int error = 0;
  ssize_t n = -1;
  if (pid > 0) {
    do n = ::read(report[0], &error, sizeof error);
    while (n < 0 && errno == EINTR);
  }
  ::close(report[0]);
  if (n != 0) {
    // Not started, or its exec failed.
    ::close(channel[0]);
    if (pid > 0) reap(pid);
    return false;
  }
  socket_ = channel[0];
  pid_ = pid;
  served_ = 0;
  idle_.start();
  return true;
}

void Decoder::stop() {
  const std::lock_guard lock(mutex_);
  stopLocked();
}

void Decoder::stopLocked() {
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
  const pid_t pid = pid_.load();
  if (pid <= 0) return;
  // Its end closed, a helper that works as it should stops its worker and
  // ends at once; any other is killed.
  const int exited = int(::syscall(SYS_pidfd_open, pid, 0));
  pollfd ended{exited, POLLIN, 0};
  if (exited < 0 || ::poll(&ended, 1, kStopWaitMs) != 1) ::kill(pid, SIGKILL);
  if (exited >= 0) ::close(exited);
  reap(pid);
  pid_ = 0;
}

std::optional<QImage> Decoder::exchange(const QByteArray& body) {
  const QDeadlineTimer deadline(kAnswerDeadlineMs);
  if (!sendAll(socket_, request(body))) return std::nullopt;
  const std::optional<QByteArray> said = readAnswer(socket_, deadline);
  if (!said) return std::nullopt;
  if (*said == noIcon()) return QImage();  // answered: no icon
  return icon(*said);
}

std::optional<QImage> Decoder::decode(const QByteArray& body) {
  if (body.size() > kMaxBodyBytes || !WebsiteIconDecoder::checkedBody(body)) return std::nullopt;
  const std::lock_guard lock(mutex_);
  // Replaced before the helper could end by itself while this body is on its
  // way (kKeepIdleMs short of its end). Keeping it idle no longer than
  // kKeepIdleMs is the program's clock's to do, not the wall clock's.
  if (pid_ != 0 && (served_ >= kBodiesPerHelper || idle_.hasExpired(kHelperIdleMs - kKeepIdleMs))) stopLocked();
  // One that has ended (killed by the system, say) or said anything while no
  // body was out is replaced before this body goes, which it would otherwise lose.
  pollfd ended{socket_, POLLIN, 0};
  if (pid_ != 0 && ::poll(&ended, 1, 0) != 0) stopLocked();
  if (pid_ == 0 && !start()) return std::nullopt;
  std::optional<QImage> said = exchange(body);
  ++served_;
  idle_.restart();
  if (!said) {
    stopLocked();
    return std::nullopt;
  }
  if (said->isNull()) return std::nullopt;
  return said;
}

int runHelper(int in, int out, Decode decode, int bodiesPerWorker) {
  // A program that has gone is a failed write, not a signal.
  ::signal(SIGPIPE, SIG_IGN);
  // Its pool thread makes an event dispatcher it never runs: Qt's own, which
  // maps and opens less than glib's.
  qputenv("QT_NO_GLIB", "1");
  // Its one thread besides its own reserves its stack and (by default) a
  // malloc arena of 64 MB from the bounded address space: one arena.
  ::mallopt(M_ARENA_MAX, 1);
  pthread_attr_t threads;
  if (::pthread_attr_init(&threads) != 0 || ::pthread_attr_setstacksize(&threads, kThreadStackBytes) != 0 ||
      ::pthread_setattr_default_np(&threads) != 0)
    return 2;
  ::pthread_attr_destroy(&threads);
  // Every codec is loaded and run once, here, on pictures of our own: each
  // worker then has its plugin, its symbols bound and its tables made.
  {
    QList<QByteArray> pictures;
    QImage pixel(2, 2, QImage::Format_ARGB32);
    pixel.fill(Qt::white);
    for (const char* kind : {"png", "jpeg", "ico"}) {
      QByteArray bytes;
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      pixel.save(&buffer, kind);
      pictures << bytes;
    }
    pictures << QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00,\x00\x00"
                           "\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                           35);
    for (const QByteArray& picture : pictures) WebsiteIconDecoder::decode(picture);
  }
  // The helper serves on the one thread of Qt's global pool, its own thread
  // parked meanwhile (holding no lock), so that each worker, forked from that
  // thread, is one thread that Qt sees as a pool thread: Qt then converts and
  // scales a large picture on it, as it does on any pool thread, and a worker
  // needs no thread of its own (nor could make one once confined). A fork
  // copies only the thread that forks.
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setMaxThreadCount(1);
  pool->setExpiryTimeout(-1);
  static QSemaphore served;
  int code = 2;
  pool->start([&] {
    Worker worker;
    code = serveProgram(worker, in, out, decode, std::max(bodiesPerWorker, 1));
    stopWorker(worker);
    served.release();
  });
  served.acquire();
  return code;
}

}  // namespace WebsiteIconDecoderProcess
