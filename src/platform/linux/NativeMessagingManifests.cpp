#include "platform/linux/NativeMessagingManifests.h"

#include "platform/BrowserExtensionProtocol.h"
#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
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

std::optional<QString> NativeMessagingManifests::folder(const QString& bundleID, const QString& configHome) {
  for (const auto& [id, relative] : kFolders)
    if (bundleID == QLatin1String(id))
      return QDir(configHome).filePath(QLatin1String(relative) + QStringLiteral("/NativeMessagingHosts"));
  return std::nullopt;
}

QString NativeMessagingManifests::configHome() {
  const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return xdg;
  return QDir::home().filePath(QStringLiteral(".config"));
}

QString NativeMessagingManifests::manifestFileName() {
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
  return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

bool NativeMessagingManifests::install(const QString& folder, const QString& hostPath, QString* error) {
  if (!QDir().mkpath(folder)) {
    if (error) *error = QStringLiteral("cannot make ") + folder;
    return false;
  }
  const QString path = QDir(folder).filePath(manifestFileName());
  const QByteArray text = manifest(hostPath);
  QFile existing(path);
  if (existing.open(QIODevice::ReadOnly) && existing.readAll() == text) return true;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

int NativeMessagingManifests::installForInstalledBrowsers(const BrowserInstallations& installations,
                                                          const QString& hostPath, const QString& configHome) {
  int installed = 0;
  for (const auto& [id, relative] : kFolders) {
    const QString bundleID = QLatin1String(id);
    if (!installations.applicationLocation(bundleID)) continue;
    QString error;
    if (install(*folder(bundleID, configHome), hostPath, &error)) ++installed;
    else SystemLog::write(QStringLiteral("Browser extension: cannot install the host manifest: ") + error);
  }
  return installed;
}

QString NativeMessagingManifests::hostPathBesideProgram() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kelvo-browser-host"));
}
