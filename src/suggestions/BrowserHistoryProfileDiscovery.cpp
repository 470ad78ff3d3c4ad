#include "suggestions/BrowserHistoryProfileDiscovery.h"

#include "platform/LinuxBrowserDataFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace {

using E = BrowserHistoryReadError;
[[noreturn]] void fail(E error) { throw BrowserHistoryReadFailure{error}; }

struct Cancelled {};

void checkCancelled(const BrowserHistoryCancelFlag& cancel) {
  if (cancel && cancel->load()) throw Cancelled{};
}

E unavailableOrPermission(int error) {
  return BrowserHistoryFileAccess::isPermissionError(error) ? E::permissionRequired : E::profileDirectoryUnavailable;
}

// Whether the folder (links followed) is a directory.
bool isDirectory(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) fail(unavailableOrPermission(errno));
  return S_ISDIR(info.st_mode);
}

// Entry names in listing order, hidden ones skipped.
QStringList listFolder(const QString& path) {
  DIR* dir = ::opendir(QFile::encodeName(path).constData());
  if (!dir) fail(unavailableOrPermission(errno));
  QStringList names;
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    const QString name = QFile::decodeName(entry->d_name);
    if (!name.startsWith(u'.')) names.append(name);
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) fail(unavailableOrPermission(error));
  return names;
}

BrowserHistoryProfile makeProfile(BrowserHistoryBrowser browser, const QString& identifier,
                                  const QString& displayName, const QString& folder,
                                  const std::optional<QString>& access) {
  return {browser, identifier, displayName, folder, QUuid::createUuid(), access};
}

QList<BrowserHistoryProfile> chromiumProfiles(BrowserHistoryBrowser browser, const QString& folder,
                                              const std::optional<QString>& access,
                                              const BrowserHistoryCancelFlag& cancel) {
  using namespace BrowserHistoryProfileDiscovery;
  const QString name = QFileInfo(folder).fileName();
  const bool exists = fileExists(QDir(folder).filePath(QStringLiteral("History")));
  const bool profileName = isChromiumProfileFolderName(name);
  if (profileName && !exists) fail(E::missingHistoryDatabase);
  if (exists)
    return {makeProfile(browser, name, profileName ? name : QStringLiteral("Selected profile"), folder, access)};

  QList<BrowserHistoryProfile> out;
  for (const QString& entry : listFolder(folder)) {
    if (!isChromiumProfileFolderName(entry)) continue;
    checkCancelled(cancel);
    const QString path = QDir(folder).filePath(entry);
    if (!isDirectory(path)) continue;
    if (fileExists(QDir(path).filePath(QStringLiteral("History"))))
      out.append(makeProfile(browser, entry, entry, path, access));
  }
  std::sort(out.begin(), out.end(), [](const BrowserHistoryProfile& a, const BrowserHistoryProfile& b) {
    return localizedStandardCompare(a.identifier, b.identifier) < 0;
  });
  if (out.isEmpty()) fail(E::noProfilesFound);
  return out;
}

QString safariProfileName(const QString& folderName) { return QStringLiteral("Safari Profile ") + folderName.left(8); }

QList<BrowserHistoryProfile> safariProfiles(const QString& folder, const std::optional<QString>& access,
                                            const BrowserHistoryCancelFlag& cancel) {
  using namespace BrowserHistoryProfileDiscovery;
  const auto browser = BrowserHistoryBrowser::safari;
  const QString name = QFileInfo(folder).fileName();
  const QString database = QStringLiteral("History.db");
  const bool isProfilesFolder = name == QLatin1String("Profiles");
  if (name != QLatin1String("Safari") && !isProfilesFolder && fileExists(QDir(folder).filePath(database)))
    return {makeProfile(browser, name, safariProfileName(name), folder, access)};

  QList<BrowserHistoryProfile> out;
  if (fileExists(QDir(folder).filePath(database)))
    out.append(makeProfile(browser, QStringLiteral("default"), QStringLiteral("Default"), folder, access));
  const QString profilesFolder = isProfilesFolder ? folder : QDir(folder).filePath(QStringLiteral("Profiles"));
  if (fileExists(profilesFolder)) {
    for (const QString& entry : listFolder(profilesFolder)) {
      checkCancelled(cancel);
      const QString path = QDir(profilesFolder).filePath(entry);
      if (!isDirectory(path)) continue;
      if (fileExists(QDir(path).filePath(database)))
        out.append(makeProfile(browser, entry, safariProfileName(entry), path, access));
    }
  }
  if (out.isEmpty()) fail(E::noProfilesFound);
  std::sort(out.begin(), out.end(), [](const BrowserHistoryProfile& a, const BrowserHistoryProfile& b) {
    return a.identifier < b.identifier;
  });
  return out;
}

}  // namespace

namespace BrowserHistoryLocations {

QStringList userDataDirectories(BrowserHistoryBrowser browser, const QString& homeDirectory,
                                const QString& configHome) {
  QStringList out;
  for (const QString& folder : LinuxBrowserDataFolders::candidateFolders(BrowserHistoryBrowsers::rawValue(browser),
                                                                         homeDirectory, configHome))
    if (QFileInfo(folder).isDir()) out.append(folder);
  return out;
}

std::optional<QString> suggestedUserDataDirectory(BrowserHistoryBrowser browser, const QString& homeDirectory,
                                                  const QString& configHome) {
  const QStringList folders = userDataDirectories(browser, homeDirectory, configHome);
  if (folders.isEmpty()) return std::nullopt;
  return folders.first();
}

}  // namespace BrowserHistoryLocations

namespace BrowserHistoryFileAccess {
bool isPermissionError(int posixError) { return posixError == EPERM || posixError == EACCES; }
}  // namespace BrowserHistoryFileAccess

namespace BrowserHistoryProfileDiscovery {

bool isChromiumProfileFolderName(const QString& name) {
  if (name == QLatin1String("Default")) return true;
  static const QString prefix = QStringLiteral("Profile ");
  if (!name.startsWith(prefix) || name.size() == prefix.size()) return false;
  return std::all_of(name.cbegin() + prefix.size(), name.cend(), [](QChar c) { return c.isNumber(); });
}

bool fileExists(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) == 0) return true;
  if (errno == ENOENT) return false;
  fail(unavailableOrPermission(errno));
}

BrowserHistoryDiscoveryResult profiles(BrowserHistoryBrowser browser, const QString& folder,
                                       const std::optional<QString>& securityScopedAccessPath,
                                       const BrowserHistoryCancelFlag& cancel) {
  BrowserHistoryDiscoveryResult result;
  try {
    checkCancelled(cancel);
    const QString standardized = QDir::cleanPath(QDir(folder).absolutePath());
    if (!isDirectory(standardized)) fail(E::profileDirectoryUnavailable);
    result.profiles = BrowserHistoryBrowsers::isChromiumFamily(browser)
                          ? chromiumProfiles(browser, standardized, securityScopedAccessPath, cancel)
                          : safariProfiles(standardized, securityScopedAccessPath, cancel);
  } catch (const BrowserHistoryReadFailure& failure) {
    result.error = failure.error;
  } catch (const Cancelled&) {
    result.cancelled = true;
  }
  return result;
}

void discover(BrowserHistoryBrowser browser, const QString& folder,
              const std::optional<QString>& securityScopedAccessPath, BrowserHistoryCancelFlag cancel,
              std::function<void(BrowserHistoryDiscoveryResult)> done) {
  // A chosen folder needs no access grant on Linux; the file system decides.
  QThreadPool::globalInstance()->start(
      [browser, folder, securityScopedAccessPath, cancel = std::move(cancel), done = std::move(done)] {
        done(profiles(browser, folder, securityScopedAccessPath, cancel));
      });
}

}  // namespace BrowserHistoryProfileDiscovery
