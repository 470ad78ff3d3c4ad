#include "platform/LinuxBrowserDataFolders.h"

#include <QDir>

namespace LinuxBrowserDataFolders {

const QList<Row>& table() {
  // A snap's config folder is its own home's .config ("current" follows the
  // revision), except Chromium's, which keeps its profiles in "common".
  static const QList<Row> rows = {
      {"chrome",
       {"google-chrome"},
       {{"com.google.Chrome", "google-chrome"}},
       {}},
      {"chromium",
       {"chromium"},
       {{"org.chromium.Chromium", "chromium"}},
       {{"chromium", "common/chromium"}}},
      {"brave",
       {"BraveSoftware/Brave-Browser"},
       {{"com.brave.Browser", "BraveSoftware/Brave-Browser"}},
       {{"brave", "current/.config/BraveSoftware/Brave-Browser"}}},
      {"edge",
       {"microsoft-edge"},
       {{"com.microsoft.Edge", "microsoft-edge"}},
       {}},
      {"vivaldi",
       {"vivaldi"},
       {{"com.vivaldi.Vivaldi", "vivaldi"}},
       {{"vivaldi", "current/.config/vivaldi"}}},
      {"opera",
       {"opera"},
       {{"com.opera.Opera", "opera"}},
       {{"opera", "current/.config/opera"}}},
  };
  return rows;
}

QStringList candidateFolders(const QString& browser, const QString& homeDirectory, const QString& configHome) {
  QStringList out;
  const QDir home(homeDirectory);
  for (const Row& row : table()) {
    if (row.browser != browser) continue;
    for (const QString& folder : row.configFolders) out.append(QDir(configHome).filePath(folder));
    for (const Sandboxed& f : row.flatpaks)
      out.append(home.filePath(QStringLiteral(".var/app/%1/config/%2").arg(f.appID, f.folder)));
    for (const Sandboxed& s : row.snaps) out.append(home.filePath(QStringLiteral("snap/%1/%2").arg(s.appID, s.folder)));
  }
  return out;
}

QString configHome(const QString& homeDirectory) {
  const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (!configured.isEmpty() && QDir::isAbsolutePath(configured)) return QDir::cleanPath(configured);
  return QDir(homeDirectory).filePath(QStringLiteral(".config"));
}

}  // namespace LinuxBrowserDataFolders
