#include "platform/linux/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <sys/stat.h>

namespace PrivateFolder {

bool ensure(const QString& path) {
  const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  QStringList missing;
  QString at = clean;
  while (!QFileInfo::exists(at)) {
    missing.prepend(at);
    const QString parent = QFileInfo(at).absolutePath();
    if (parent == at) break;
    at = parent;
  }
  for (const QString& folder : missing) {
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0700) != 0) return QFileInfo(clean).isDir();
    ::chmod(name.constData(), 0700);  // ours: made just now, so the umask does not decide
  }
  return QFileInfo(clean).isDir();
}

QString dataPath() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
  return base + QStringLiteral("/kelvo");
}

QString runtimePath() {
  // Without the session's runtime folder (or with one Qt passes over), Qt
  // would name one below the shared temporary folder, on disk: the user's own
  // data folder is private at least.
  const QString session = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (session.isEmpty()) return dataPath();
  const QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (base.isEmpty() || QDir::cleanPath(base) != QDir::cleanPath(session)) return dataPath();
  return base + QStringLiteral("/kelvo");
}

}  // namespace PrivateFolder
