#pragma once
// Where each Chromium-family browser looks for the user's native-messaging
// hosts, and the manifest that names the program's host there. Only the
// program's extension may start it (`allowed_origins`).
#include "platform/BrowserProfiles.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace NativeMessagingManifests {

// <config home>/<the browser's folder>/NativeMessagingHosts, or none for a
// browser the program does not drive through its extension.
std::optional<QString> folder(const QString& bundleID, const QString& configHome);
// $XDG_CONFIG_HOME, else ~/.config.
QString configHome();

QByteArray manifest(const QString& hostPath);
QString manifestFileName();

// Writes the manifest into the folder (made when missing) in one step; false with the reason.
bool install(const QString& folder, const QString& hostPath, QString* error = nullptr);
// Installs into the folder of every installed browser that has one; the number installed.
int installForInstalledBrowsers(const BrowserInstallations& installations, const QString& hostPath,
                                const QString& configHome);
// The host beside the running program.
QString hostPathBesideProgram();

}  // namespace NativeMessagingManifests
