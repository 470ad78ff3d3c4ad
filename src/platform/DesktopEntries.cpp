/*
 * Builds the ordered list of application folders and reads desktop entries from them, either all
 * at once or one by id. Folder order is precedence: scan walks the folders in turn with one shared
 * set of seen ids, so the first readable file for an id wins. find works the other way, turning an
 * id into the relative paths that could have produced it and trying them folder by folder.
 */
#include "platform/DesktopEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace DesktopEntries {

QStringList applicationDirectories(const QString& home, const QString& xdgDataHome, const QString& xdgDataDirs) {
  QStringList dataDirs;
  // An empty value is not an absolute path either, so unset and relative values both fall back to
  // the folder under home.
  dataDirs << (QDir::isAbsolutePath(xdgDataHome) ? xdgDataHome : home + QLatin1String("/.local/share"));
  const QStringList listed = xdgDataDirs.split(u':', Qt::SkipEmptyParts);
  if (listed.isEmpty()) {
    dataDirs << QStringLiteral("/usr/local/share") << QStringLiteral("/usr/share");
  } else {
    for (const auto& d : listed)
      if (QDir::isAbsolutePath(d)) dataDirs << d;
  }
  // The Flatpak exports come after the user's and the system's data folders, so an entry of the
  // same id in one of those takes precedence.
  dataDirs << home + QLatin1String("/.local/share/flatpak/exports/share")
           << QStringLiteral("/var/lib/flatpak/exports/share");

  QStringList out;
  auto add = [&out](const QString& dir) {
    const QString clean = QDir::cleanPath(dir);
    // Cleaning comes before the comparison, so "/usr/share/" and "/usr/share" in the list yield
    // one folder, kept at its first position.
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
    const QString canonical = info.canonicalFilePath();
    // The canonical path is empty when the folder vanished after the isDir check.
    if (canonical.isEmpty() || seen.contains(canonical)) continue;
    seen.insert(canonical);
    out.append({QDir::cleanPath(dir), canonical});
  }
  return out;
}

struct Walker {
  const QStringList& locales;
  QSet<QString> seenIds;
  QList<Found> found;

  // Visits one folder: path is how it was reached, resolved is the same folder without links, and
  // idPrefix holds the parent folders joined by dashes.
  void walk(const QString& path, const QString& resolved, const QString& idPrefix, int depth) {
    struct Item {
      QString name;
      bool isSymLink;
    };
    std::vector<Item> files, folders;
    // Hidden entries are left out by the filter; QDir::System is not asked for,
    // so pipes, sockets and devices are not even listed.
    QDirIterator it(path, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
      const QFileInfo info = it.nextFileInfo();
      Item item{info.fileName(), info.isSymLink()};
      if (info.isDir()) {
        // Links to folders are followed, so this depth limit is also what ends a loop of links.
        if (depth < kMaxDepth) folders.push_back(std::move(item));
      } else if (item.name.endsWith(kSuffix)) {
        files.push_back(std::move(item));
      }
    }
    auto byName = [](const Item& a, const Item& b) { return a.name < b.name; };
    // Directory order is unspecified; sorting makes the winner among files with the same id the
    // same on every run. Files go before folders, so "a-b.desktop" beats "a/b.desktop".
    std::sort(files.begin(), files.end(), byName);
    std::sort(folders.begin(), folders.end(), byName);

    for (const auto& f : files) {
      QString id = idPrefix + f.name;
      if (seenIds.contains(id)) continue;
      const QString filePath = path + u'/' + f.name;
      auto entry = DesktopEntry::read(filePath, locales);
      if (!entry) continue;
      // Only a link needs a file system lookup; for the rest the resolved folder plus the name is
      // already the answer.
      QString resolvedPath = f.isSymLink ? QFileInfo(filePath).canonicalFilePath() : resolved + u'/' + f.name;
      // The id is recorded only after a successful read, so a malformed file does not hide a valid
      // one of lower precedence.
      seenIds.insert(id);
      found.append(Found{std::move(id), filePath, std::move(resolvedPath), std::move(*entry)});
    }
    for (const auto& d : folders) {
      const QString sub = path + u'/' + d.name;
      const QString subResolved = d.isSymLink ? QFileInfo(sub).canonicalFilePath() : resolved + u'/' + d.name;
      walk(sub, subResolved, idPrefix + d.name + u'-', depth + 1);
    }
  }
};

// The relative paths an id can come from, in the order the walk meets them:
// the plain file first, then each split at a '-' into a folder, shorter folder names first.
void candidatePaths(const QString& rest, int depth, const QString& prefix, QStringList& out) {
  // Names with a leading dot are skipped because the walk does not list hidden entries. For
  // "a-b-c.desktop", depth permitting, the order is "a-b-c.desktop", "a/b-c.desktop",
  // "a/b/c.desktop", "a-b/c.desktop".
  if (!rest.startsWith(u'.')) out << prefix + rest;
  if (depth >= kMaxDepth) return;
  for (qsizetype i = rest.indexOf(u'-'); i >= 0; i = rest.indexOf(u'-', i + 1)) {
    const QString folder = rest.left(i);
    const QString tail = rest.mid(i + 1);
    // The tail must be longer than the suffix, so "a-.desktop" is not split into folder "a" and a
    // file without a base name.
    if (folder.isEmpty() || folder.startsWith(u'.') || tail.size() <= kSuffix.size()) continue;
    candidatePaths(tail, depth + 1, prefix + folder + u'/', out);
  }
}

}  // namespace

QList<Found> scan(const QStringList& directories, const QStringList& localeCandidates) {
  Walker walker{localeCandidates, {}, {}};
  for (const auto& [dir, canonical] : existingFolders(directories)) walker.walk(dir, canonical, QString(), 1);
  return std::move(walker.found);
}

std::optional<Found> find(const QStringList& directories, const QString& id, const QStringList& localeCandidates) {
  if (!id.endsWith(kSuffix) || id.size() == kSuffix.size() || id.contains(u'/')) return std::nullopt;
  QStringList relatives;
  candidatePaths(id, 1, QString(), relatives);
  // Folders form the outer loop, so an earlier folder wins whichever split of the id matches
  // there.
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
