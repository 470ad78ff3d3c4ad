#pragma once
// What a user does to add the program's extension to a browser, as this
// machine allows it: whether the installed package already offers it to that
// browser, where the unpacked folder is, the way to the browser's extensions
// page, and whether the runtime folder lets the extension's host
// reach the program at all.
#include "platform/BrowserExtensionGuide.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace BrowserExtensionSetup {

// Where browsers read the extensions that installed software offers them.
inline constexpr const char* kSystemShareFolder = "/usr/share";

// The browser's folder (below the share folder) for extensions named by
// installed software, or none for a browser that reads no such folder.
std::optional<QString> externalExtensionsFolder(const QString& bundleID, const QString& shareFolder = kSystemShareFolder);
// The package's offer is in that folder (a preference file naming the
// extension, or for Chromium the unpacked folder): restarting the browser
// adds the extension.
bool isOfferedByPackage(const QString& bundleID, const QString& shareFolder = kSystemShareFolder);

// The unpacked extension: the installed one beside the program, else this build tree's.
QString unpackedFolder(const QString& programFolder);
QString unpackedFolder();

// The address every browser of the Chromium family shows its extensions page at.
QString extensionsPageAddress();
// The command that starts the browser of this desktop entry (its Exec line
// without the field codes); none when the entry cannot be read. It is given no
// address: the browser would not open this one from its command line.
std::optional<QStringList> browserCommand(const QString& desktopEntryPath);
// Puts the address on the clipboard (`copy`, default the application's
// clipboard), then starts that command directly (no shell); false when it
// could not be started.
using ProcessStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
using ClipboardWriter = std::function<void(const QString& text)>;
bool openExtensionsPage(const QString& desktopEntryPath, const ProcessStarter& start = {},
                        const ClipboardWriter& copy = {});

// The folder, when it is there and not private to the user (another user
// could reach or replace the bridge's socket): the program keeps the bridge off.
std::optional<RuntimeFolderProblem> runtimeFolderProblem(const QString& folder);

}  // namespace BrowserExtensionSetup
