#pragma once
// An installed application as the catalogue lists it.
#include <QHash>
#include <QIcon>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <optional>

enum class InstalledAppClassification { ordinary, system, hidden };

inline QString rawValue(InstalledAppClassification c) {
  switch (c) {
    case InstalledAppClassification::ordinary: return QStringLiteral("ordinary");
    case InstalledAppClassification::system: return QStringLiteral("system");
    case InstalledAppClassification::hidden: return QStringLiteral("hidden");
  }
  return {};
}

inline std::optional<InstalledAppClassification> installedAppClassification(const QString& raw) {
  for (auto c : {InstalledAppClassification::ordinary, InstalledAppClassification::system,
                 InstalledAppClassification::hidden})
    if (raw == rawValue(c)) return c;
  return std::nullopt;
}

struct InstalledApp {
  QString bundleID;  // the desktop-file id on Linux
  QString name;      // plain text from the entry; never to be read as markup
  // The desktop file as found, not resolved through symbolic links. Kept as a
  // path (a QUrl per entry is costly in a scan of thousands); url() gives the file URL.
  QString path;
  // The entry's Icon value, kept so that the icon can be made on the GUI thread
  // after a scan on another thread.
  QString iconName;
  QIcon icon;  // for 32 x 32 use; null for a cached entry whose file is gone
  InstalledAppClassification classification = InstalledAppClassification::ordinary;
  bool isSafariExtensionContainer = false;

  static constexpr int kIconSize = 32;

  QUrl url() const { return QUrl::fromLocalFile(path); }

  // Icons compare as objects.
  friend bool operator==(const InstalledApp& a, const InstalledApp& b) {
    return a.bundleID == b.bundleID && a.name == b.name && a.path == b.path && a.iconName == b.iconName &&
           a.icon.cacheKey() == b.icon.cacheKey() && a.classification == b.classification &&
           a.isSafariExtensionContainer == b.isSafariExtensionContainer;
  }
  friend size_t qHash(const InstalledApp& a, size_t seed = 0) {
    return qHashMulti(seed, a.bundleID, a.name, a.path, a.iconName, a.icon.cacheKey(), int(a.classification),
                      a.isSafariExtensionContainer);
  }
};
Q_DECLARE_METATYPE(InstalledApp)

// What the scan hands to the classifier for one application.
struct InstalledAppCatalogCandidate {
  QString bundleID;
  QString name;
  QString path;
  std::optional<QString> resolvedPath;
  bool isUIElement = false;       // kept out of menus (NoDisplay on Linux)
  bool isBackgroundOnly = false;  // not a listed application (Hidden, or not of type Application, on Linux)
  bool isDesktopTool = false;     // in the platform's table of the desktop's own tools
  bool operator==(const InstalledAppCatalogCandidate&) const = default;
};
