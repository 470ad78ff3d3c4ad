#include "web/LockedPage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An installed file whose text may be copied: a regular file of the system's
// or the user's that nobody else can change.
std::optional<QByteArray> readInstalled(const QString& directory, const QString& name) {
  if (directory.isEmpty()) return std::nullopt;
  const QByteArray path = QFile::encodeName(QDir(directory).filePath(name));
  const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  QFile file;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (info.st_uid != ::geteuid() && info.st_uid != 0) ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
      !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return std::nullopt;
  }
  const QByteArray contents = file.readAll();
  if (contents.isEmpty()) return std::nullopt;
  return contents;
}

bool writePrivately(const QString& path, const QByteArray& contents) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
         file.write(contents) == contents.size() && file.commit();
}

}  // namespace

LockedPage::Locations LockedPage::liveLocations() {
  Locations locations;
  if (QCoreApplication::instance())
    locations.installedDirectory = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/kelvo");
  for (const auto place : {QStandardPaths::RuntimeLocation, QStandardPaths::GenericDataLocation}) {
    const QString base = QStandardPaths::writableLocation(place);
    if (!base.isEmpty()) locations.privateDirectories << base + QStringLiteral("/kelvo");
  }
  return locations;
}

// Walks the path from the root: every folder on it is a real folder (no
// link), owned by the system or the user, that nobody else can change (a
// folder of the user's own group counts as the user's), or one with the
// sticky bit (such as /tmp) where nobody else can move the user's entries;
// the last one is the user's own, made 0700 when missing or wider.
bool LockedPage::preparePrivateDirectory(const QString& path) {
  if (path.isEmpty() || !QDir::isAbsolutePath(path)) return false;
  const QString clean = QDir::cleanPath(path);
  const QStringList parts = clean.split(u'/', Qt::SkipEmptyParts);
  if (parts.isEmpty()) return false;
  QString current;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (parts.at(i) == QLatin1String("..")) return false;
    current += u'/' + parts.at(i);
    const bool last = i == parts.size() - 1;
    const QByteArray name = QFile::encodeName(current);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0) {
      if (errno != ENOENT || ::mkdir(name.constData(), 0700) != 0 || ::lstat(name.constData(), &info) != 0)
        return false;
    }
    if (!S_ISDIR(info.st_mode)) return false;  // a link, or not a folder
    if (last) {
      if (info.st_uid != ::geteuid()) return false;
      if ((info.st_mode & 07777) != 0700 && ::chmod(name.constData(), 0700) != 0) return false;
      return true;
    }
    if (info.st_uid != ::geteuid() && info.st_uid != 0) return false;
    if ((info.st_mode & S_ISVTX) != 0) continue;
    if ((info.st_mode & S_IWOTH) != 0) return false;
    // Group-writable only as the user's own folder of the user's own group (private user groups).
    if ((info.st_mode & S_IWGRP) != 0 && !(info.st_uid == ::geteuid() && info.st_gid == ::getegid())) return false;
  }
  return false;
}

QString LockedPage::lockedPageURLString() {
  if (cachedLockedPageURL_) return *cachedLockedPageURL_;
  if (const auto written = writePrivateCopy()) {
    cachedLockedPageURL_ = written->toString(QUrl::FullyEncoded);
    return *cachedLockedPageURL_;
  }
  return kAboutBlank;
}

QString LockedPage::lockedPageURLString(const std::optional<QString>& site) {
  return redirectAddress(lockedPageURLString(), site);
}

std::optional<QUrl> LockedPage::writePrivateCopy() {
  const QByteArray page = readInstalled(locations_.installedDirectory, kPageFileName).value_or(builtInPage());
  const QByteArray image = readInstalled(locations_.installedDirectory, kImageFileName).value_or(builtInImage());
  if (page.isEmpty()) return std::nullopt;
  for (const QString& directory : locations_.privateDirectories) {
    if (!preparePrivateDirectory(directory)) continue;
    const QDir folder(QDir::cleanPath(directory));
    const QString pagePath = folder.filePath(kWrittenFileName);
    // The image first: the page never shows without it.
    if (!image.isEmpty() && !writePrivately(folder.filePath(kImageFileName), image)) continue;
    if (!writePrivately(pagePath, page)) continue;
    return QUrl::fromLocalFile(pagePath);
  }
  return std::nullopt;
}

QString LockedPage::redirectAddress(const QString& pageAddress, const std::optional<QString>& site) {
  if (pageAddress == kAboutBlank || !site || site->isEmpty()) return pageAddress;
  const QString item = QStringLiteral("site=") + QString::fromLatin1(QUrl::toPercentEncoding(*site));
  return pageAddress + (pageAddress.contains(u'?') ? u'&' : u'?') + item;
}

namespace {
QByteArray resource(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}  // namespace

QByteArray LockedPage::builtInPage() { return resource(QStringLiteral(":/kelvo/web/locked.html")); }
QByteArray LockedPage::builtInImage() { return resource(QStringLiteral(":/kelvo/web/locked-icon.png")); }
