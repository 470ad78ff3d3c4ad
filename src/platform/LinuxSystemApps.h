#pragma once
// The Linux platform profile of "system applications": the desktop's own tools
// (its file manager, settings, terminal and software centre), by desktop-file id.
// The catalogue lists them as system applications, which a preset turns off
// rather than blocks. Kept apart from the catalogue's rules so that those stay
// the same on every platform.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace LinuxSystemApps {

struct DesktopProfile {
  QStringList desktopNames;  // as they appear in XDG_CURRENT_DESKTOP, compared case-insensitively
  QStringList appIDs;        // desktop-file ids
};

const QList<DesktopProfile>& profiles();

// The ids for a XDG_CURRENT_DESKTOP value ("ubuntu:GNOME"): the profiles that
// any of its names matches; when none matches (unknown or unset desktop), the
// tools of every known desktop.
QSet<QString> appIDs(const QString& xdgCurrentDesktop);
QSet<QString> currentAppIDs();  // from the environment

}  // namespace LinuxSystemApps
