/*
 * Puts into each installed browser's folder the JSON manifest that tells it which host executable
 * to start. One table ties browser identifiers to folders, and the folder lookups and the
 * installation loop all go through it. The loop hands each installed browser to install(), which
 * compares what is on disk with the wanted text and then writes, keeps or gives up. No state is
 * held between calls: the files are read afresh, so the installation can be repeated at will.
 */
#include "platform/linux/NativeMessagingManifests.h"

#include "platform/BrowserExtensionProtocol.h"
#include "platform/SystemLog.h"
#include "platform/linux/PrivateFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

// The package's user-data folders below the configuration home; the browsers'
// user-level host folders are inside them.
const std::pair<const char*, const char*> kFolders[] = {
    {"com.google.Chrome", "google-chrome"},
    {"com.google.Chrome.canary", "google-chrome-unstable"},
    {"org.chromium.Chromium", "chromium"},
    {"com.brave.Browser", "BraveSoftware/Brave-Browser"},
    {"com.microsoft.edgemac", "microsoft-edge"},
    {"com.vivaldi.Vivaldi", "vivaldi"},
    {"com.operasoftware.Opera", "opera"},
};

}  // namespace

// Builds the path from the table alone, without looking at the disk: org.chromium.Chromium with
// /home/u/.config gives /home/u/.config/chromium/NativeMessagingHosts. An identifier not in the
// table gives none.
std::optional<QString> NativeMessagingManifests::folder(const QString& bundleID, const QString& configHome) {
  for (const auto& [id, relative] : kFolders)
    if (bundleID == QLatin1String(id))
      return QDir(configHome).filePath(QLatin1String(relative) + QStringLiteral("/NativeMessagingHosts"));
  return std::nullopt;
}

QStringList NativeMessagingManifests::hostFolders(const QString& configHome) {
  QStringList folders;
  // The dereference always has a value, because each identifier comes from the table that folder()
  // searches.
  for (const auto& entry : kFolders) folders << *folder(QLatin1String(entry.first), configHome);
  return folders;
}

QString NativeMessagingManifests::configHome() {
  const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
  // A relative value is passed over, as it would depend on the working directory.
  if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return xdg;
  return QDir::home().filePath(QStringLiteral(".config"));
}

QString NativeMessagingManifests::manifestFileName() {
  // Browsers find a host by its name, so the file name and the manifest's "name" must come from
  // the same constant.
  return QLatin1String(BrowserExtensionProtocol::kHostName) + QStringLiteral(".json");
}

QByteArray NativeMessagingManifests::manifest(const QString& hostPath) {
  const QJsonObject object{
      {QStringLiteral("name"), QLatin1String(BrowserExtensionProtocol::kHostName)},
      {QStringLiteral("description"), QStringLiteral("Kelvo website blocking")},
      {QStringLiteral("path"), hostPath},
      {QStringLiteral("type"), QStringLiteral("stdio")},
      {QStringLiteral("allowed_origins"), QJsonArray{BrowserExtensionProtocol::extensionOrigin()}},
  };
  // QJsonObject keeps its keys sorted, so the same host path gives the same bytes every time;
  // install() relies on that to recognise its own manifest.
  return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

namespace {

// The host an existing manifest names; empty when there is none or it cannot be read.
QString registeredHost(const QString& manifestPath) {
  QFile file(manifestPath);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // Text that does not parse, or a "path" that is missing or not a string, gives an empty result,
  // which install() treats as no other host.
  return QJsonDocument::fromJson(file.read(64 * 1024)).object().value(QStringLiteral("path")).toString();
}

}  // namespace

NativeMessagingManifests::Outcome NativeMessagingManifests::install(const QString& folder, const QString& hostPath,
                                                                    bool replaceOtherHost, QString* error) {
  const QFileInfo hosts(folder);
  if (!hosts.isDir()) {
    // The parent is the browser's own folder, for example chromium above
    // chromium/NativeMessagingHosts.
    if (!QFileInfo(hosts.absolutePath()).isDir()) return Outcome::noBrowserFolder;
    if (!PrivateFolder::ensure(folder)) {
      if (error) *error = QStringLiteral("cannot make ") + folder;
      return Outcome::failed;
    }
  }
  const QString path = QDir(folder).filePath(manifestFileName());
  const QByteArray text = manifest(hostPath);
  // Asked first, because opening the path would follow the link. A link is thus never read or
  // compared: it is removed, leaving its target alone, even when replaceOtherHost is false.
  const bool link = QFileInfo(path).isSymLink();
  if (!link) {
    QFile existing(path);
    // An equal file must not be written again: the manifest watcher watches this folder, so each
    // rewrite would set off another installation.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == text) return Outcome::unchanged;
    const QString other = registeredHost(path);
    // Another host is kept only while it can still be run. If the manifest names a host that has
    // since been uninstalled, it is replaced even with replaceOtherHost false.
    if (!replaceOtherHost && !other.isEmpty() && other != hostPath && QFileInfo(other).isExecutable())
      return Outcome::keptOtherHost;
  } else if (!QFile::remove(path)) {
    if (error) *error = QStringLiteral("cannot replace ") + path;
    return Outcome::failed;
  }
  QSaveFile file(path);
  // The text goes to a temporary file that commit() renames into place, so a browser never reads
  // half a manifest. A failed open or short write stops before the commit.
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
    if (error) *error = file.errorString();
    return Outcome::failed;
  }
  return Outcome::written;
}

int NativeMessagingManifests::installForInstalledBrowsers(const BrowserInstallations& installations,
                                                          const QString& hostPath, const QString& configHome,
                                                          bool replaceOtherHost,
                                                          const std::function<void(const QString&)>& say,
                                                          QStringList* startedHosts) {
  int installed = 0;
  for (const auto& [id, relative] : kFolders) {
    const QString bundleID = QLatin1String(id);
    // A folder left behind by a browser no longer installed gets no manifest.
    if (!installations.applicationLocation(bundleID)) continue;
    const QString where = *folder(bundleID, configHome);
    QString error;
    switch (install(where, hostPath, replaceOtherHost, &error)) {
      case Outcome::written:
      case Outcome::unchanged:
        // Both outcomes mean the manifest names hostPath. With one written, one unchanged and one
        // keeping another host, the result is 2.
        ++installed;
        if (startedHosts && !startedHosts->contains(hostPath)) startedHosts->append(hostPath);
        if (say) say(QStringLiteral("Browser extension: %1 starts the host %2").arg(bundleID, hostPath));
        break;
      case Outcome::keptOtherHost: {
        // install() reports only the outcome, so the kept host is read from the manifest again.
        const QString kept = registeredHost(QDir(where).filePath(manifestFileName()));
        if (startedHosts && !startedHosts->contains(kept)) startedHosts->append(kept);
        if (say) say(QStringLiteral("Browser extension: %1 keeps the installed host %2").arg(bundleID, kept));
        break;
      }
      case Outcome::noBrowserFolder:
        // The browser is installed but has not made its folder yet; a later call can install there
        // once it has.
        break;
      case Outcome::failed:
        // One browser's failure is logged and the loop goes on to the others.
        SystemLog::write(QStringLiteral("Browser extension: cannot install the host manifest: ") + error);
        break;
    }
  }
  return installed;
}

// Needs a living QCoreApplication, which supplies the program's folder.
QString NativeMessagingManifests::hostPathBesideProgram() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kelvo-browser-host"));
}

bool NativeMessagingManifests::isBuildTreeRun() {
#ifdef KELVO_BUILD_TREE_HOST_PATH
  // Canonical paths resolve links, so a program started through a linked folder still matches the
  // path set at build time.
  return QFileInfo(hostPathBesideProgram()).canonicalFilePath() ==
         QFileInfo(QStringLiteral(KELVO_BUILD_TREE_HOST_PATH)).canonicalFilePath();
#else
  return false;
#endif
}
