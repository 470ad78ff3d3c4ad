#include "platform/linux/LockedCopyFolder.h"

#include "platform/linux/ProcessFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <limits>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A process started this much after a folder was last changed is surely not
// the one that made it (the clocks compared count in ticks and jiffies).
constexpr double kStartedAfterMargin = 1.0;

// The folder's descriptor with an exclusive lock taken, or -1 (locked by
// another, or not a folder of ours to open).
int lockFolder(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The process named in a folder's name; none for a name without one.
std::optional<qint64> ownerOf(const QString& name, qsizetype prefixSize) {
  const qsizetype dash = name.indexOf(u'-', prefixSize);
  if (dash < 0) return std::nullopt;
  bool ok = false;
  const qint64 pid = QStringView(name).sliced(prefixSize, dash - prefixSize).toLongLong(&ok);
  if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
  return pid;
}

double seconds(const timespec& t) { return double(t.tv_sec) + double(t.tv_nsec) / 1e9; }

// Whether process `pid` started well after the folder at `path` last changed:
// then it was not the process that made the folder. Unsure counts as no.
bool startedAfter(qint64 pid, const QString& path) {
  const auto ticks = processStartTime(ProcessFiles::fromProcRoot(), qint32(pid));
  const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  struct stat info {};
  timespec now {}, sinceBoot {};
  if (!ticks || ticksPerSecond <= 0 || ::stat(QFile::encodeName(path).constData(), &info) != 0 || ::clock_gettime(CLOCK_REALTIME, &now) != 0 ||
      ::clock_gettime(CLOCK_BOOTTIME, &sinceBoot) != 0)
    return false;
  // Both on the clock the kernel counts a process's start in: time since boot.
  const double changedSinceBoot = seconds(sinceBoot) - (seconds(now) - seconds(info.st_mtim));
  const double startedSinceBoot = double(*ticks) / double(ticksPerSecond);
  return startedSinceBoot > changedSinceBoot + kStartedAfterMargin;
}

bool isRunning(qint64 pid) {
  // EPERM: a process is there, only not ours to signal.
  return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

LockedCopyFolder::LockedCopyFolder(const QString& parent, const QString& prefix)
    : folder_(parent + u'/' + namePrefix(prefix, QCoreApplication::applicationPid()) + QStringLiteral("XXXXXX")) {
  if (folder_.isValid()) lock_ = lockFolder(folder_.path());
}

LockedCopyFolder::~LockedCopyFolder() {
  // Removed while still locked, so a sweep never sees it unlocked.
  folder_.remove();
  if (lock_ >= 0) ::close(lock_);
}

QString LockedCopyFolder::namePrefix(const QString& prefix, qint64 pid) { return prefix + QString::number(pid) + u'-'; }

int LockedCopyFolder::removeLeftovers(const QString& parent, const QString& prefix) {
  if (parent.isEmpty() || prefix.isEmpty()) return 0;
  const QDir dir(parent);
  const QStringList names =
      dir.entryList({prefix + u'*'}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden | QDir::NoDotAndDotDot);
  const qint64 self = QCoreApplication::applicationPid();
  int removed = 0;
  for (const QString& name : names) {
    const QString path = dir.filePath(name);
    // A live process's folder may be between its making and its lock: a
    // process still running keeps its folders, unless it started after the
    // folder last changed and so only took the id of the one that made it.
    if (const auto owner = ownerOf(name, prefix.size());
        owner && (*owner == self || (isRunning(*owner) && !startedAfter(*owner, path))))
      continue;
    const int lock = lockFolder(path);
    if (lock < 0) continue;  // in use by a read of another process
    if (QDir(path).removeRecursively()) ++removed;
    ::close(lock);
  }
  return removed;
}
