#include "platform/linux/InstanceLock.h"

#include "platform/linux/PrivateFolder.h"
#include "platform/linux/SqliteUserDefaults.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace InstanceLock {

QString storeLockPath() { return SqliteUserDefaults::defaultPath() + QStringLiteral(".lock"); }

QStringList defaultPaths() { return {storeLockPath(), PrivateFolder::dataPath() + QStringLiteral("/instance.lock")}; }

Outcome acquire(const QString& path) {
  if (!PrivateFolder::ensure(QFileInfo(path).absolutePath())) return Outcome::unavailable;
  const QByteArray name = QFile::encodeName(path);
  // Never followed through a link, and closed in every child this process starts.
  const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Outcome::unavailable;
  int result = 0;
  do result = ::flock(fd, LOCK_EX | LOCK_NB);
  while (result != 0 && errno == EINTR);
  if (result == 0) return Outcome::acquired;  // the descriptor stays open: the lock lives as long as we do
  const int error = errno;
  ::close(fd);
  return error == EWOULDBLOCK ? Outcome::heldByAnother : Outcome::unavailable;
}

Outcome acquireAll(const QStringList& paths, QStringList* unavailable) {
  bool any = false;
  for (const QString& path : paths) {
    switch (acquire(path)) {
      case Outcome::acquired: any = true; break;
      case Outcome::heldByAnother: return Outcome::heldByAnother;  // ours are let go when this launch ends
      case Outcome::unavailable:
        if (unavailable) unavailable->append(path);
        break;
    }
  }
  return any ? Outcome::acquired : Outcome::unavailable;
}

}  // namespace InstanceLock
