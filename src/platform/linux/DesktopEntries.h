#pragma once
// The desktop-entry database: the folders that hold applications' desktop
// files, the desktop-file id of each file, and a walk that finds one entry per
// id, earlier folders first (so a user's copy in XDG_DATA_HOME overrides the
// system's). Safe on any thread.
#include "platform/linux/DesktopEntry.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace DesktopEntries {

// Files lie at most this many levels below an applications folder
// (the folder's own files are level 1), which also bounds symbolic-link loops.
inline constexpr int kMaxDepth = 3;

// The applications folders in order of precedence: XDG_DATA_HOME (or
// ~/.local/share), each XDG_DATA_DIRS entry (or /usr/local/share and
// /usr/share), then the Flatpak exports of the user and of the system and the
// Snap folder. Relative entries are ignored, as the base-directory rules ask;
// a folder listed twice keeps its first place.
QStringList applicationDirectories(const QString& home, const QString& xdgDataHome, const QString& xdgDataDirs);
QStringList applicationDirectories();  // from the environment

// The id of the file at relativePath below an applications folder: '/' becomes '-'
// ("kde/konsole.desktop" is "kde-konsole.desktop").
QString desktopFileId(const QString& relativePath);

struct Found {
  QString id;
  QString path;          // as found, not resolved through symbolic links
  QString resolvedPath;  // symbolic links resolved
  DesktopEntry entry;
};

// Every readable, well-formed entry, one per id: the first by folder order and,
// within one folder, by a walk that takes a folder's files (sorted by name)
// before its subfolders. A malformed or unreadable file is skipped as if it were
// not there, so it does not hide a valid copy further down. Hidden files and
// folders are skipped.
QList<Found> scan(const QStringList& directories, const QStringList& localeCandidates);
// The same, handing each entry over as it is read instead of keeping them all.
void forEach(const QStringList& directories, const QStringList& localeCandidates,
             const std::function<void(Found&&)>& visit);

// The entry that scan() would give for one id, found without walking every folder.
std::optional<Found> find(const QStringList& directories, const QString& id, const QStringList& localeCandidates);

}  // namespace DesktopEntries
