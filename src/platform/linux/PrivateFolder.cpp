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
  const QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return base.isEmpty() ? dataPath() : base + QStringLiteral("/kelvo");
}

}  // namespace PrivateFolder
