#include "platform/linux/ProcessFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr qint64 kMaxProcFileSize = 1 << 20;
}  // namespace

ProcessFiles ProcessFiles::fromProcRoot(const QString& root) {
  ProcessFiles files;
  files.read = [root](qint32 pid, const QString& name) -> std::optional<QByteArray> {
    if (pid <= 0) return std::nullopt;
    // Some of these paths lie inside the process's own root, where it may
    // have put a FIFO or a device in place of a file: opening one must not
    // block, and only a regular file is read.
    const QByteArray path = QFile::encodeName(QStringLiteral("%1/%2/%3").arg(root).arg(pid).arg(name));
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    QFile f;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !f.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
      ::close(fd);
      return std::nullopt;
    }
    return f.read(kMaxProcFileSize);
  };
  files.executable = [root](qint32 pid) -> std::optional<QString> {
    if (pid <= 0) return std::nullopt;
    const QString target = QFileInfo(QStringLiteral("%1/%2/exe").arg(root).arg(pid)).symLinkTarget();
    if (target.isEmpty()) return std::nullopt;
    return target;
  };
  files.ownEnvironment = [] {
    QByteArray environment;
    for (const QString& entry : QProcessEnvironment::systemEnvironment().toStringList())
      environment += entry.toLocal8Bit() + '\0';
    return environment;
  };
  files.userHome = []() -> QString {
    const passwd* user = ::getpwuid(::getuid());
    return user && user->pw_dir ? QFile::decodeName(user->pw_dir) : QString();
  };
  return files;
}

std::optional<quint64> processStartTime(const ProcessFiles& files, qint32 pid) {
  if (pid <= 0 || !files.read) return std::nullopt;
  const auto stat = files.read(pid, QStringLiteral("stat"));
  if (!stat) return std::nullopt;
  // The name in parentheses may hold spaces and parentheses: count from the last ')'.
  const qsizetype close = stat->lastIndexOf(')');
  if (close < 0) return std::nullopt;
  const QList<QByteArray> fields = stat->mid(close + 1).simplified().split(' ');
  // After the name: state is field 3, start time field 22.
  if (fields.size() < 20) return std::nullopt;
  bool ok = false;
  const quint64 started = fields.at(19).toULongLong(&ok);
  return ok ? std::optional<quint64>(started) : std::nullopt;
}
