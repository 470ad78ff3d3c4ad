/*
 * Finds desktop entries in the application folders and gives each its desktop file ID. Folders are
 * searched in order of precedence, and the first readable entry with an ID wins. forEach walks
 * whole trees and hands each entry to a visitor, and scan collects them in a list. find goes the
 * other way: it derives the paths an ID could stand for and tries just those.
 */
#include "platform/linux/DesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DesktopEntries {

QStringList applicationDirectories(const QString& home, const QString& xdgDataHome, const QString& xdgDataDirs) {
  QStringList dataDirs;
  // An unset or relative XDG_DATA_HOME falls back to the default below the home folder.
  dataDirs << (QDir::isAbsolutePath(xdgDataHome) ? xdgDataHome : home + QLatin1String("/.local/share"));
  const QStringList listed = xdgDataDirs.split(u':', Qt::SkipEmptyParts);
  if (listed.isEmpty()) {
    dataDirs << QStringLiteral("/usr/local/share") << QStringLiteral("/usr/share");
  } else {
    for (const auto& d : listed)
      if (QDir::isAbsolutePath(d)) dataDirs << d;
  }
  // Added last, so an entry of the same ID in a folder listed earlier wins.
  dataDirs << home + QLatin1String("/.local/share/flatpak/exports/share")
           << QStringLiteral("/var/lib/flatpak/exports/share");

  QStringList out;
  auto add = [&out](const QString& dir) {
    // Cleaning makes spellings comparable: "/usr/share/" and "/usr/share" both end as
    // "/usr/share/applications" and are added once.
    const QString clean = QDir::cleanPath(dir);
    if (!out.contains(clean)) out << clean;
  };
  for (const auto& d : dataDirs) add(d + QLatin1String("/applications"));
  add(QStringLiteral("/var/lib/snapd/desktop/applications"));
  return out;
}

QStringList applicationDirectories() {
  return applicationDirectories(QDir::homePath(), qEnvironmentVariable("XDG_DATA_HOME"),
                                qEnvironmentVariable("XDG_DATA_DIRS"));
}

QString desktopFileId(const QString& relativePath) {
  // For example "kde/viewer.desktop" becomes "kde-viewer.desktop".
  QString id = QDir::cleanPath(relativePath);
  id.replace(u'/', u'-');
  return id;
}

namespace {

const QString kSuffix = QStringLiteral(".desktop");

// Existing folders, each once even when reached through different paths.
QList<std::pair<QString, QString>> existingFolders(const QStringList& directories) {
  QList<std::pair<QString, QString>> out;  // path as given, canonical path
  QSet<QString> seen;
  for (const auto& dir : directories) {
    const QFileInfo info(dir);
    if (!info.isDir()) continue;
    // Two paths linked to the same folder share a canonical path; the earlier one is kept.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || seen.contains(canonical)) continue;
    seen.insert(canonical);
    out.append({QDir::cleanPath(dir), canonical});
  }
  return out;
}

// Walks with open folder descriptors (openat), so the kernel resolves each
// file name in its folder instead of walking the whole path again.
struct Walker {
  const QStringList& locales;
  const std::function<void(Found&&)>& visit;
  // Shared by all folders of one forEach, which is what lets an earlier folder hide the same ID in
  // a later one.
  QSet<QString> seenIds;

  struct Item {
    QByteArray name;
    bool isSymLink;
  };

  // Takes over dirFd and closes it on every path: directly if fdopendir fails, else through
  // closedir. `path` is the folder as reached, `resolved` the same folder with links followed, and
  // `idPrefix` its subfolders joined with '-', such as "kde-".
  void walk(int dirFd, const QString& path, const QString& resolved, const QString& idPrefix, int depth) {
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
      ::close(dirFd);
      return;
    }
    std::vector<Item> files, folders;
    while (const dirent* e = ::readdir(dir)) {
      if (e->d_name[0] == '.') continue;  // hidden, and "." and ".."
      unsigned char type = e->d_type;
      struct stat st {};
      if (type == DT_UNKNOWN) {  // a file system that does not say
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
      }
      const bool isSymLink = type == DT_LNK;
      if (isSymLink) {
        // This time the link is followed, so that its target's type decides.
        if (::fstatat(::dirfd(dir), e->d_name, &st, 0) != 0) continue;  // a dangling link
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
      }
      const QByteArrayView name(e->d_name);
      if (type == DT_DIR) {
        // The depth limit also ends a walk through folder links that lead back to a parent.
        if (depth < kMaxDepth) folders.push_back({name.toByteArray(), isSymLink});
      } else if (type == DT_REG && name.endsWith(".desktop")) {
        files.push_back({name.toByteArray(), isSymLink});
      }
      // Pipes, sockets and devices are never opened.
    }
    // readdir's order is arbitrary. Sorting keeps the result the same from run to run when two
    // subfolders yield one ID.
    auto byName = [](const Item& a, const Item& b) { return a.name < b.name; };
    std::sort(files.begin(), files.end(), byName);
    std::sort(folders.begin(), folders.end(), byName);

    for (const auto& f : files) {
      const QString name = QFile::decodeName(f.name);
      QString id = idPrefix + name;
      if (seenIds.contains(id)) continue;
      auto entry = DesktopEntry::readAt(::dirfd(dir), f.name.constData(), locales);
      // An entry that cannot be read does not claim its ID, so a later folder can still supply it.
      if (!entry) continue;
      const QString filePath = path + u'/' + name;
      // Only a link needs a canonical lookup of its own; a plain file's resolved path follows from
      // its folder's.
      QString resolvedPath = f.isSymLink          ? QFileInfo(filePath).canonicalFilePath()
                             : resolved == path ? filePath
                                                : resolved + u'/' + name;
      seenIds.insert(id);
      visit(Found{std::move(id), filePath, std::move(resolvedPath), std::move(*entry)});
    }
    for (const auto& d : folders) {
      // The parent stays open during the recursion because the next openat needs its descriptor.
      // walk closes subFd.
      const int subFd = ::openat(::dirfd(dir), d.name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (subFd < 0) continue;
      const QString name = QFile::decodeName(d.name);
      const QString sub = path + u'/' + name;
      const QString subResolved = d.isSymLink ? QFileInfo(sub).canonicalFilePath() : resolved + u'/' + name;
      walk(subFd, sub, subResolved, idPrefix + name + u'-', depth + 1);
    }
    ::closedir(dir);
  }
};

// The relative paths an id can come from, in the order the walk meets them:
// the plain file first, then each split at a '-' into a folder, shorter folder names first.
void candidatePaths(const QString& rest, int depth, const QString& prefix, QStringList& out) {
  // "a-b-c.desktop" gives itself, then a/b-c.desktop, a/b/c.desktop and a-b/c.desktop, as far as
  // kMaxDepth allows.
  if (!rest.startsWith(u'.')) out << prefix + rest;
  if (depth >= kMaxDepth) return;
  for (qsizetype i = rest.indexOf(u'-'); i >= 0; i = rest.indexOf(u'-', i + 1)) {
    const QString folder = rest.left(i);
    const QString tail = rest.mid(i + 1);
    // Skips what the walk would not produce: an empty or hidden folder name, or a file name with
    // nothing before ".desktop".
    if (folder.isEmpty() || folder.startsWith(u'.') || tail.size() <= kSuffix.size()) continue;
    candidatePaths(tail, depth + 1, prefix + folder + u'/', out);
  }
}

}  // namespace

void forEach(const QStringList& directories, const QStringList& localeCandidates,
             const std::function<void(Found&&)>& visit) {
  Walker walker{localeCandidates, visit, {}};
  for (const auto& [dir, canonical] : existingFolders(directories)) {
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) walker.walk(fd, dir, canonical, QString(), 1);
  }
}

QList<Found> scan(const QStringList& directories, const QStringList& localeCandidates) {
  QList<Found> out;
  forEach(directories, localeCandidates, [&out](Found&& f) { out.append(std::move(f)); });
  return out;
}

std::optional<Found> find(const QStringList& directories, const QString& id, const QStringList& localeCandidates) {
  // A slash is refused since an ID is never a path; without this, the ID could name files in
  // subfolders directly or lead out of the folder.
  if (!id.endsWith(kSuffix) || id.size() == kSuffix.size() || id.contains(u'/')) return std::nullopt;
  QStringList relatives;
  candidatePaths(id, 1, QString(), relatives);
  // Folders form the outer loop, so any spelling in an earlier folder beats the plain file in a
  // later one.
  for (const auto& [dir, canonical] : existingFolders(directories)) {
    for (const auto& rel : relatives) {
      const QString path = dir + u'/' + rel;
      if (auto entry = DesktopEntry::read(path, localeCandidates))
        return Found{id, path, QFileInfo(path).canonicalFilePath(), std::move(*entry)};
    }
  }
  return std::nullopt;
}

}  // namespace DesktopEntries
