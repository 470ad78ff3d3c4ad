#include "platform/linux/NativeMessagingManifestWatcher.h"

#include "platform/linux/NativeMessagingManifests.h"

#include <QDir>
#include <QFileInfo>

namespace {
NativeMessagingManifestWatcher* gRunning = nullptr;

// The folder itself when it exists, else the nearest existing one above it.
QString nearestExisting(QString path) {
  path = QDir::cleanPath(path);
  while (!QFileInfo(path).isDir()) {
    const QString up = QFileInfo(path).path();
    if (up == path) return {};
    path = up;
  }
  return path;
}
}  // namespace

NativeMessagingManifestWatcher::NativeMessagingManifestWatcher(QString configHome, Install install, Clock& clock,
                                                               QObject* parent)
    : QObject(parent), configHome_(std::move(configHome)), install_(std::move(install)), clock_(clock) {
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { changed(); });
  aim();
}

NativeMessagingManifestWatcher::~NativeMessagingManifestWatcher() {
  if (gRunning == this) gRunning = nullptr;
}

void NativeMessagingManifestWatcher::changed() {
  // Each change starts the wait again: the write follows the burst's last file.
  settle_ = clock_.after(kSettleSeconds, [this] {
    Timer self = std::move(settle_);
    installNow();
  });
}

void NativeMessagingManifestWatcher::installNow() {
  settle_.reset();
  if (install_) install_();
  aim();
}

void NativeMessagingManifestWatcher::aim() {
  QStringList wanted;
  for (const QString& hosts : NativeMessagingManifests::hostFolders(configHome_)) {
    // The host folder once it is there; before, the browser's folder (where it
    // appears), or the nearest folder above that exists.
    const QString browserFolder = QFileInfo(hosts).path();
    const QString where = QFileInfo(hosts).isDir() ? hosts : nearestExisting(browserFolder);
    if (!where.isEmpty() && !wanted.contains(where)) wanted << where;
  }
  const QStringList watched = watcher_.directories();
  QStringList gone;
  for (const QString& path : watched)
    if (!wanted.contains(path)) gone << path;
  if (!gone.isEmpty()) watcher_.removePaths(gone);
  QStringList added;
  for (const QString& path : wanted)
    if (!watched.contains(path)) added << path;
  if (!added.isEmpty()) watcher_.addPaths(added);
  // A browser's folder made between the write and the watch is seen by the
  // next file the browser writes into it.
}

NativeMessagingManifestWatcher* NativeMessagingManifestWatcher::running() { return gRunning; }

void NativeMessagingManifestWatcher::setRunning(NativeMessagingManifestWatcher* watcher) { gRunning = watcher; }

void NativeMessagingManifestWatcher::installBeforeReadinessCheck() {
  if (gRunning) gRunning->installNow();
}
