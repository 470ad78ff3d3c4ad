#include "session/RecoverySnapshotStore.h"

#include "platform/linux/PrivateFolder.h"
#include "platform/UserDefaults.h"
#include "platform/linux/FileUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
// A sealed snapshot is a few hundred bytes; anything far larger is not ours.
constexpr qint64 kMaximumSize = 1024 * 1024;
}  // namespace

FileRecoverySnapshotStore::FileRecoverySnapshotStore(QString path) : path_(std::move(path)) {}

QString FileRecoverySnapshotStore::defaultPath() {
  return QFileInfo(FileUserDefaults::defaultPath()).absolutePath() + QStringLiteral("/activeSessionSnapshot");
}

std::optional<QByteArray> FileRecoverySnapshotStore::read() const {
  QFile file(path_);
  if (!file.exists() || file.size() > kMaximumSize || !file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

bool FileRecoverySnapshotStore::write(const QByteArray& envelope) {
  PrivateFolder::ensure(QFileInfo(path_).absolutePath());
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (file.write(envelope) != envelope.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

void FileRecoverySnapshotStore::remove() { QFile::remove(path_); }

void FileRecoverySnapshotStore::adoptLegacySnapshot(UserDefaults& defaults) {
  const auto legacy = defaults.data(kLegacyDefaultsKey);
  if (!defaults.contains(kLegacyDefaultsKey)) return;
  if (legacy && !read()) write(*legacy);
  defaults.remove(kLegacyDefaultsKey);
}
