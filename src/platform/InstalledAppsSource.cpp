/*
 * Supplies installed applications from the desktop-entry files and looks up their icons by name.
 * entries walks the application folders anew on each call and copies the facts of every entry
 * found, leaving hidden and non-application ones in with their flags set. The fake's icon needs no
 * icon theme.
 */
#include "platform/InstalledAppsSource.h"

#include "platform/DesktopEntries.h"
#include "platform/DesktopEntryIcon.h"
#include "platform/LinuxSystemApps.h"

#include <QPixmap>

DesktopEntryAppsSource::DesktopEntryAppsSource(QStringList directories, QStringList localeCandidates,
                                               QSet<QString> desktopToolIDs)
    : directories_(std::move(directories)),
      locales_(std::move(localeCandidates)),
      desktopTools_(std::move(desktopToolIDs)) {}

QList<InstalledAppsSource::Entry> DesktopEntryAppsSource::entries() const {
  // Values given to the constructor stay fixed; those left out are looked up at each call, so the
  // result follows the current environment.
  const QStringList dirs = directories_ ? *directories_ : DesktopEntries::applicationDirectories();
  const QStringList locales = locales_ ? *locales_ : DesktopEntry::userLocaleCandidates();
  const QSet<QString> tools = desktopTools_ ? *desktopTools_ : LinuxSystemApps::currentAppIDs();

  QList<Entry> out;
  DesktopEntries::forEach(dirs, locales, [&](DesktopEntries::Found&& f) {
    Entry e;
    e.id = std::move(f.id);
    e.name = f.entry.name();
    e.path = std::move(f.path);
    e.resolvedPath = std::move(f.resolvedPath);
    e.iconName = f.entry.icon();
    e.isApplication = f.entry.isApplication();
    e.noDisplay = f.entry.noDisplay();
    e.hidden = f.entry.hidden();
    // Uses e.id because f.id has been moved from by now.
    e.isDesktopTool = tools.contains(e.id);
    out.append(std::move(e));
  });
  return out;
}

std::optional<QString> DesktopEntryAppsSource::iconNameAt(const QString& path) const {
  const auto entry = DesktopEntry::read(path, locales_ ? *locales_ : DesktopEntry::userLocaleCandidates());
  if (!entry) return std::nullopt;
  const QString icon = entry->icon();
  // Replaces a null string by an empty one that is not null.
  return icon.isNull() ? QStringLiteral("") : icon;
}

QIcon DesktopEntryAppsSource::icon(const QString& iconName) const { return DesktopEntryIcon::make(iconName); }

QIcon FakeInstalledAppsSource::icon(const QString& iconName) const {
  if (iconName.isEmpty()) return {};
  QPixmap pixmap(32, 32);
  // The colour comes from the name's hash, so equal names give equal colours within a run.
  pixmap.fill(QColor::fromRgb(uint(qHash(iconName)) | 0xff000000u));
  return QIcon(pixmap);
}
