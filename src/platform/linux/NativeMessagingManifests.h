#pragma once
// Where each Chromium-family browser looks for the user's native-messaging
// hosts, and the manifest that names the program's host there. Only the
// program's extension may start it (`allowed_origins`).
#include "platform/BrowserProfiles.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace NativeMessagingManifests {

// <config home>/<the browser's folder>/NativeMessagingHosts, or none for a
// browser the program does not drive through its extension.
std::optional<QString> folder(const QString& bundleID, const QString& configHome);
// That folder for every browser the program knows, in the table's order.
QStringList hostFolders(const QString& configHome);
// $XDG_CONFIG_HOME, else ~/.config.
QString configHome();

QByteArray manifest(const QString& hostPath);
QString manifestFileName();

enum class Outcome { written, unchanged, keptOtherHost, noBrowserFolder, failed };
// Writes the manifest into the folder in one step. The folder is made only when
// the browser's own folder (its parent) exists: a browser never started gets no
// folders from us. A link in the manifest's place is replaced, never written
// through. With `replaceOtherHost` false, a manifest naming another host that
// exists is left as it is.
Outcome install(const QString& folder, const QString& hostPath, bool replaceOtherHost, QString* error = nullptr);
// Installs into the folder of every installed browser that has one; the number
// of manifests that now name `hostPath`. Only an installed program replaces a
// manifest naming another host: a run from the build tree leaves the installed
// program's registration alone, and says which host each browser has.
// `startedHosts` (may be null) gets the host each of those browsers now starts.
int installForInstalledBrowsers(const BrowserInstallations& installations, const QString& hostPath,
                                const QString& configHome, bool replaceOtherHost,
                                const std::function<void(const QString&)>& say = {},
                                QStringList* startedHosts = nullptr);
// The host beside the running program.
QString hostPathBesideProgram();
// Whether the running program is the one in its build tree (not installed).
bool isBuildTreeRun();

}  // namespace NativeMessagingManifests
