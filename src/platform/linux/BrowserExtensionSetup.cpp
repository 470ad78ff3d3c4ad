/*
 * Answers what the extension guide asks by looking at files and folders on disk, and carries out
 * its one action, opening a browser's extensions page. The functions in BrowserExtensionSetup do
 * the work on paths passed in, while those in BrowserExtensionGuide pass the real machine's
 * values: the default share folder, the program's own folder and XDG_RUNTIME_DIR. live() joins
 * these answers with the remembered browsers in the user defaults and the running bridge, if there
 * is one.
 */
#include "platform/linux/BrowserExtensionSetup.h"

#include "platform/UserDefaults.h"
#include "platform/linux/BrowserExtensionBridge.h"
#include "platform/linux/DesktopEntry.h"
#include "platform/linux/DesktopExec.h"

#include "ExtensionIdentity.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folders below the share folder, as each browser's Linux package reads
// them, and what the program's package puts there: a preference file
// <id>.json naming the packed extension, or (Debian's Chromium, whose launcher
// loads every entry of its folder as an unpacked extension) the unpacked
// extension's folder.
struct ExternalFolder {
  const char* bundleID;
  const char* folder;
  const char* unpacked;  // the folder's name in it, or none for a preference file
};
// A browser without a row here has no external folder and is never reported as offered by the
// package.
const ExternalFolder kExternalFolders[] = {
    {"org.chromium.Chromium", "chromium/extensions", "kelvo"},
    {"com.google.Chrome", "google-chrome/extensions", nullptr},
    {"com.microsoft.edgemac", "microsoft-edge/extensions", nullptr},
    {"com.vivaldi.Vivaldi", "vivaldi/extensions", nullptr},
};

}  // namespace

namespace BrowserExtensionSetup {

std::optional<QString> externalExtensionsFolder(const QString& bundleID, const QString& shareFolder) {
  for (const auto& entry : kExternalFolders)
    if (bundleID == QLatin1String(entry.bundleID)) return QDir(shareFolder).filePath(QLatin1String(entry.folder));
  return std::nullopt;
}

bool isOfferedByPackage(const QString& bundleID, const QString& shareFolder) {
  for (const auto& entry : kExternalFolders) {
    if (bundleID != QLatin1String(entry.bundleID)) continue;
    const QDir folder(QDir(shareFolder).filePath(QLatin1String(entry.folder)));
    // The manifest decides, not the folder: a folder left without its manifest.json counts as no
    // offer.
    if (entry.unpacked)
      return QFileInfo(folder.filePath(QLatin1String(entry.unpacked) + QStringLiteral("/manifest.json"))).isFile();
    return QFileInfo(folder.filePath(QStringLiteral(KELVO_EXTENSION_ID ".json"))).isFile();
  }
  return false;
}

QString unpackedFolder(const QString& programFolder) {
  // From a program in /usr/bin this is /usr/bin/../share/kelvo/browser-extension, which cleanPath
  // turns into /usr/share/kelvo/browser-extension. The build folder returned otherwise is not
  // checked to exist.
  const QString installed = QDir(programFolder).filePath(QStringLiteral("../share/kelvo/browser-extension"));
  if (QFileInfo(installed + QStringLiteral("/manifest.json")).isFile()) return QDir::cleanPath(installed);
  return QStringLiteral(KELVO_BUILD_EXTENSION_DIR);
}

QString unpackedFolder() { return unpackedFolder(QCoreApplication::applicationDirPath()); }

QString extensionsPageAddress() { return QLatin1String(BrowserExtensionGuide::kExtensionsPageAddress); }

std::optional<QStringList> browserCommand(const QString& desktopEntryPath) {
  const auto entry = DesktopEntry::read(desktopEntryPath);
  if (!entry) return std::nullopt;
  return DesktopExec::parse(entry->string(u"Exec"));
}

// An empty `copy` or `start` selects the real clipboard or process. Without a QGuiApplication the
// cast gives null and nothing is copied, but the browser is still started.
bool openExtensionsPage(const QString& desktopEntryPath, const ProcessStarter& start, const ClipboardWriter& copy) {
  // First, so the address is there whatever becomes of the start.
  if (copy) copy(extensionsPageAddress());
  else if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    app->clipboard()->setText(extensionsPageAddress());
  const auto command = browserCommand(desktopEntryPath);
  if (!command || command->isEmpty()) return false;
  QString program = command->first();
  // A bare name such as "chromium" is searched for in PATH; the result is empty when no such
  // executable is found.
  if (!program.startsWith(u'/')) program = QStandardPaths::findExecutable(program);
  if (program.isEmpty()) return false;
  if (start) return start(program, command->mid(1));
  return QProcess::startDetached(program, command->mid(1));
}

std::optional<RuntimeFolderProblem> runtimeFolderProblem(const QString& folder) {
  struct stat info {};
  // st_mode is read only after stat has succeeded. An empty path, a missing folder or something
  // that is no folder gives no problem.
  if (folder.isEmpty() || ::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
    return std::nullopt;
  // Both must hold: the user owns the folder, and no group or other bit is set. 0700 & 077 is 0,
  // while 0750 & 077 leaves 050 and is reported.
  if (info.st_uid == ::getuid() && (info.st_mode & 077) == 0) return std::nullopt;
  // The mask drops the file type bits, so a folder's 040755 is shown as "0755".
  return RuntimeFolderProblem{folder, QString::asprintf("%04o", unsigned(info.st_mode & 07777))};
}

}  // namespace BrowserExtensionSetup

namespace BrowserExtensionGuide {

BrowserExtensionGuidance live(const QString& bundleID) {
  // Taken from the stored list, so it can be true while no extension is connected.
  const bool seen =
      UserDefaults::standard().object(BrowserExtensionBridge::kRememberedKey).toStringList().contains(bundleID);
  BrowserExtensionBridge* bridge = BrowserExtensionBridge::running();
  // The values are matched to the fields by position. The bridge is asked last, and only for a
  // remembered browser while a bridge is running.
  return {BrowserExtensionSetup::isOfferedByPackage(bundleID), BrowserExtensionSetup::unpackedFolder(),
          liveRuntimeFolderProblem(), seen, seen && bridge && bridge->extensionOffUntilDeveloperMode(bundleID)};
}

std::optional<RuntimeFolderProblem> liveRuntimeFolderProblem() {
  // An unset variable reads as empty text, which counts as no problem.
  return BrowserExtensionSetup::runtimeFolderProblem(qEnvironmentVariable("XDG_RUNTIME_DIR"));
}

bool openExtensionsPage(const QString& desktopEntryPath) {
  return BrowserExtensionSetup::openExtensionsPage(desktopEntryPath);
}

QString runtimeFolderSentence(const RuntimeFolderProblem& problem) {
  return QStringLiteral("The runtime folder ") + problem.folder + QStringLiteral(" has mode ") + problem.mode +
         QStringLiteral(", so Kelvo keeps its connection to the browser extension closed: the folder must be "
                        "private to you (mode 0700). Fix its mode (or the desktop session that made it), then "
                        "start Kelvo again.");
}

}  // namespace BrowserExtensionGuide
