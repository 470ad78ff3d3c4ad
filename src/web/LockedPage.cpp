#include "web/LockedPage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kPageName = QStringLiteral("locked.html");

// A page found on disk is loaded into the user's browser, so it must be the
// user's own or the system's, and not writable by everyone: a shared folder
// (such as a current directory under /tmp) must not decide what the tab shows.
bool isTrustedPageFile(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return false;
  if (!S_ISREG(info.st_mode)) return false;
  if (info.st_uid != ::geteuid() && info.st_uid != 0) return false;
  return (info.st_mode & S_IWOTH) == 0;
}

// The folder exists (made if missing), is a real folder owned by the user, and only the user can enter it.
bool preparePrivateDirectory(const QString& path) {
  if (path.isEmpty() || !QDir().mkpath(path)) return false;
  const QByteArray name = QFile::encodeName(path);
  struct stat info {};
  if (::lstat(name.constData(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
  if ((info.st_mode & 0077) != 0 && ::chmod(name.constData(), 0700) != 0) return false;
  return true;
}

QString fileAddress(const QString& path) { return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded); }

}  // namespace

LockedPage::Locations LockedPage::liveLocations() {
  Locations locations;
  if (QCoreApplication::instance())
    locations.resourceDirectory = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/kelvo");
  locations.currentDirectory = QDir::currentPath();
  QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (!base.isEmpty()) locations.privateDirectory = base + QStringLiteral("/kelvo");
  return locations;
}

QString LockedPage::lockedPageURLString() {
  if (cachedLockedPageURL_) return *cachedLockedPageURL_;
  QStringList candidates;
  if (!locations_.resourceDirectory.isEmpty()) {
    const QDir resources(locations_.resourceDirectory);
    candidates << resources.filePath(kPageName) << resources.filePath(QStringLiteral("Resources/") + kPageName);
  }
  if (!locations_.currentDirectory.isEmpty()) {
    const QDir current(locations_.currentDirectory);
    candidates << current.filePath(QStringLiteral("Resources/") + kPageName)
               << current.filePath(QStringLiteral("Kelvo/Resources/") + kPageName);
  }
  for (const QString& candidate : std::as_const(candidates)) {
    if (isTrustedPageFile(candidate)) {
      cachedLockedPageURL_ = fileAddress(QFileInfo(candidate).absoluteFilePath());
      return *cachedLockedPageURL_;
    }
  }
  if (const auto written = makeTemporaryLockedPageURL()) {
    cachedLockedPageURL_ = written->toString(QUrl::FullyEncoded);
    return *cachedLockedPageURL_;
  }
  return kAboutBlank;
}

QString LockedPage::lockedPageURLString(const std::optional<QString>& site) {
  return redirectAddress(lockedPageURLString(), site);
}

std::optional<QUrl> LockedPage::makeTemporaryLockedPageURL() {
  if (!preparePrivateDirectory(locations_.privateDirectory)) return std::nullopt;
  const QByteArray page = builtInPage();
  if (page.isEmpty()) return std::nullopt;
  const QString path = QDir(locations_.privateDirectory).filePath(kWrittenFileName);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return std::nullopt;
  if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || file.write(page) != page.size() ||
      !file.commit())
    return std::nullopt;
  return QUrl::fromLocalFile(path);
}

QString LockedPage::redirectAddress(const QString& pageAddress, const std::optional<QString>& site) {
  if (pageAddress == kAboutBlank || !site || site->isEmpty()) return pageAddress;
  const QString item = QStringLiteral("site=") + QString::fromLatin1(QUrl::toPercentEncoding(*site));
  return pageAddress + (pageAddress.contains(u'?') ? u'&' : u'?') + item;
}

QByteArray LockedPage::builtInPage() {
  QFile resource(QStringLiteral(":/kelvo/web/locked.html"));
  if (!resource.open(QIODevice::ReadOnly)) return {};
  return resource.readAll();
}
