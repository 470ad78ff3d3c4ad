#include "platform/linux/DesktopEntryBrowserInstallations.h"

#include "platform/linux/DesktopEntries.h"
#include "platform/linux/NativeMessagingManifests.h"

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
  // Driven through the program's extension: the browsers whose host folder is known.
  return NativeMessagingManifests::folder(bundleID, QStringLiteral("/")).has_value();
}
