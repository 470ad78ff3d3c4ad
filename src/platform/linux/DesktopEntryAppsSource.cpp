#include "platform/linux/DesktopEntryAppsSource.h"

#include "platform/linux/DesktopEntries.h"
#include "platform/linux/DesktopEntryIcon.h"
#include "platform/LinuxSystemApps.h"

#include <QFileInfo>

namespace {

// A flag read as the catalogue reads application metadata: "1", "true" or
// "yes" in any case is true; anything else, or nothing, is false.
bool metadataBoolean(const DesktopEntry& entry, QStringView key) {
  const QString value = entry.string(key).trimmed().toLower();
  return value == u"1" || value == u"true" || value == u"yes";
}

}  // namespace

DesktopEntryAppsSource::DesktopEntryAppsSource(QStringList directories, QStringList localeCandidates,
                                               QSet<QString> desktopToolIDs)
    : directories_(std::move(directories)),
      locales_(std::move(localeCandidates)),
      desktopTools_(std::move(desktopToolIDs)) {}

QList<InstalledAppsSource::Entry> DesktopEntryAppsSource::entries() const {
  const QStringList dirs = directories_ ? *directories_ : DesktopEntries::applicationDirectories();
  const QStringList locales = locales_ ? *locales_ : DesktopEntry::userLocaleCandidates();
  const QSet<QString> tools = desktopTools_ ? *desktopTools_ : LinuxSystemApps::currentAppIDs();

  QList<Entry> out;
  DesktopEntries::forEach(dirs, locales, [&](DesktopEntries::Found&& f) {
    Entry e;
    e.id = std::move(f.id);
    e.name = f.entry.name();
    e.path = std::move(f.path);
    // Without a Name key the file's name stands in (an empty Name stays empty).
    if (e.name.isNull()) e.name = QFileInfo(e.path).completeBaseName();
    e.resolvedPath = std::move(f.resolvedPath);
    e.iconName = f.entry.icon();
    e.isApplication = f.entry.isApplication();
    e.noDisplay = metadataBoolean(f.entry, u"NoDisplay");
    e.hidden = f.entry.hidden();
    e.isDesktopTool = tools.contains(e.id);
    out.append(std::move(e));
  });
  return out;
}

std::optional<QString> DesktopEntryAppsSource::iconNameAt(const QString& path) const {
  const auto entry = DesktopEntry::read(path, locales_ ? *locales_ : DesktopEntry::userLocaleCandidates());
  // A file that is there but no longer reads as an entry still gets the generic icon.
  if (!entry) return QFileInfo::exists(path) ? std::optional<QString>(QStringLiteral("")) : std::nullopt;
  const QString icon = entry->icon();
  return icon.isNull() ? QStringLiteral("") : icon;
}

QIcon DesktopEntryAppsSource::icon(const QString& iconName) const { return DesktopEntryIcon::make(iconName); }
