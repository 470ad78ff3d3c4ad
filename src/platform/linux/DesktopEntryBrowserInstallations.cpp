#include "platform/linux/DesktopEntryBrowserInstallations.h"

#include "platform/linux/DesktopEntries.h"
#include "platform/linux/NativeMessagingManifests.h"

#include <QFileInfo>

std::optional<QString> DesktopEntryBrowserInstallations::applicationLocation(const QString& bundleID) const {
  const QStringList ids = BrowserProfiles::desktopEntryIDs(bundleID);
  if (ids.isEmpty()) return std::nullopt;
  const QStringList directories = directories_ ? *directories_ : DesktopEntries::applicationDirectories();
  for (const QString& id : ids) {
    const auto found = DesktopEntries::find(directories, id, {});
    if (found && found->entry.isApplication() && !found->entry.hidden()) return found->path;
  }
  return std::nullopt;
}

bool DesktopEntryBrowserInstallations::canAutomate(const QString& bundleID) const {
  // Driven through the program's extension: the browsers whose host folder is known...
  if (!NativeMessagingManifests::folder(bundleID, QStringLiteral("/"))) return false;
  // ...installed as a package: a Flatpak (reverse-domain id) or Snap (name_app id)
  // browser cannot start the host from its sandbox.
  const auto location = applicationLocation(bundleID);
  if (!location) return true;
  const QString stem = QFileInfo(*location).completeBaseName();
  return !stem.contains(QLatin1Char('.')) && !stem.contains(QLatin1Char('_'));
}
