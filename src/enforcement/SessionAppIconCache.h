#pragma once
// Application icons by bundle identifier (desktop-file id on Linux), 40 x 40,
// looked up once per identifier for the life of the process. Misses are
// remembered too: an application installed after its id was missed stays
// without an icon until the next launch. GUI thread only.
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class SessionAppIconCache {
 public:
  SessionAppIconCache() = delete;

  static constexpr int kIconSize = 40;

  // The same pixmap (same cacheKey) on every call for one id; a null pixmap
  // for an id of no installed application.
  static QPixmap icon(const QString& bundleID);
  static std::optional<QUrl> applicationURL(const QString& bundleID);

  // The platform calls behind the cache.
  struct Platform {
    std::function<std::optional<QUrl>(const QString& bundleID)> applicationURL;
    std::function<QIcon(const QUrl& url)> iconForFile;
  };
  // The desktop-entry database: the entry that wins for the id (none when that
  // entry is Hidden or not an application), and the icon its Icon key names.
  static Platform livePlatform();
  // Replaces the platform calls (tests); entries already in the tables stay.
  static void setPlatform(Platform platform);
};
