#include "suggestions/BrowserHistoryCopies.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <limits>
#include <optional>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr QLatin1StringView kPrefix("history-");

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

// The process named in a copy folder's name; none for a name without one.
std::optional<qint64> ownerOf(const QString& name) {
  const qsizetype dash = name.indexOf(u'-', kPrefix.size());
  if (dash < 0) return std::nullopt;
  bool ok = false;
  const qint64 pid = QStringView(name).sliced(kPrefix.size(), dash - kPrefix.size()).toLongLong(&ok);
  if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
  return pid;
}

bool isRunning(qint64 pid) {
  // EPERM: a process is there, only not ours to signal.
  return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

BrowserHistoryCopyFolder::BrowserHistoryCopyFolder(const QString& copiesFolder)
    : folder_(copiesFolder + u'/' + namePrefix(QCoreApplication::applicationPid()) + QStringLiteral("XXXXXX")) {
  if (folder_.isValid()) lock_ = lockFolder(folder_.path());
}

BrowserHistoryCopyFolder::~BrowserHistoryCopyFolder() {
  // Removed while still locked, so a start-up sweep never sees it unlocked.
  folder_.remove();
  if (lock_ >= 0) ::close(lock_);
}

QString BrowserHistoryCopyFolder::namePrefix(qint64 pid) { return kPrefix + QString::number(pid) + u'-'; }

int BrowserHistoryCopyFolder::removeLeftovers(const QString& copiesFolder) {
  if (copiesFolder.isEmpty()) return 0;
  const QDir dir(copiesFolder);
  const QStringList names =
      dir.entryList({kPrefix + u'*'}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden | QDir::NoDotAndDotDot);
  const qint64 self = QCoreApplication::applicationPid();
  int removed = 0;
  for (const QString& name : names) {
    // A live process's copy may be between its making and its lock: a
    // process still running keeps its copies.
    if (const auto owner = ownerOf(name); owner && (*owner == self || isRunning(*owner))) continue;
    const QString path = dir.filePath(name);
    const int lock = lockFolder(path);
    if (lock < 0) continue;  // in use by a read of another process
    if (QDir(path).removeRecursively()) ++removed;
    ::close(lock);
  }
  return removed;
}
