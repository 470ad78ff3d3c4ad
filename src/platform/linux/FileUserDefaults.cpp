#include "platform/linux/FileUserDefaults.h"

#include "platform/PropertyList.h"
#include "platform/linux/PrivateFolder.h"
#include "platform/linux/SqliteUserDefaults.h"
#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

FileUserDefaults::FileUserDefaults(QString path) : path_(std::move(path)) {
  QFile file(path_);
  if (!file.exists()) return;
  std::optional<QVariantMap> parsed;
  if (file.open(QIODevice::ReadOnly)) parsed = PropertyList::fromXml(file.readAll());
  if (parsed) {
    values_ = *parsed;
    return;
  }
  // Move the unreadable file aside so that the next save cannot replace it. A
  // rename needs no read access, and an earlier set-aside file is left alone.
  file.close();
  if (QFile::rename(path_, SqliteUserDefaults::asidePath(path_))) {
    SystemLog::write(QStringLiteral("Kelvo could not read its settings file; a copy was kept beside it."));
    return;
  }
  // What could not be set aside is never replaced: this run keeps its settings in memory.
  readOnly_ = true;
  SystemLog::write(QStringLiteral(
      "Kelvo could not read its settings file and could not set it aside; settings start empty and are not saved in this run."));
}

FileUserDefaults::~FileUserDefaults() {
  *alive_ = false;
  synchronize();
}

QString FileUserDefaults::defaultPath() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/kelvo/com.kelvo.app.plist");
}

void FileUserDefaults::set(const QString& key, const QVariant& value) {
  if (!value.isValid()) {
    remove(key);
    return;
  }
  if (!PropertyList::isValid(value)) return;  // not storable; like the platform, refuse it
  values_.insert(key, value);
  scheduleFlush();
}

void FileUserDefaults::remove(const QString& key) {
  if (values_.remove(key) > 0) scheduleFlush();
}

void FileUserDefaults::scheduleFlush() {
  dirty_ = true;
  if (flushScheduled_) return;
  if (!QCoreApplication::instance()) {
    synchronize();
    return;
  }
  flushScheduled_ = true;
  std::weak_ptr<bool> alive = alive_;
  QTimer::singleShot(0, QCoreApplication::instance(), [this, alive] {
    const auto still = alive.lock();
    if (!still || !*still) return;
    flushScheduled_ = false;
    synchronize();
  });
}

bool FileUserDefaults::synchronize() {
  runBatchContributors();
  if (!dirty_) return true;
  if (readOnly_) return false;
  const QFileInfo info(path_);
  PrivateFolder::ensure(info.absolutePath());
  QSaveFile file(path_);
  bool saved = file.open(QIODevice::WriteOnly);
  if (saved) {
    // Only the user may read the settings; set before any byte is written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(PropertyList::toXml(values_));
    saved = file.commit();
  }
  if (!saved) {
    // Changes stay in memory and go out with the next save; said once per run of failures.
    if (!saveFailureReported_)
      SystemLog::write(QStringLiteral("Kelvo could not save its settings file; changes are kept until a later save succeeds."));
    saveFailureReported_ = true;
    return false;
  }
  saveFailureReported_ = false;
  dirty_ = false;
  return true;
}
