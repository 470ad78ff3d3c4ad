#pragma once
// The pictures of websites in lists: one process-wide, in-memory cache of
// loaded favicons, one network load per domain at a time, and a five-minute
// hold after a failed load. Icons come only from the site itself over https
// (a stored address that passes the privacy check and is not a file, else
// https://<domain>/favicon.ico), without cookies, from a 2xx answer of at most
// kMaxBodyBytes. Any site may serve anything there, so only ICO, PNG, GIF and
// JPEG are decoded (told by their first bytes, never by the installed image
// plugins' guess), only up to kMaxSourceSide a side, and kept scaled to the
// largest size a badge draws; the kMaxCachedIcons used last are kept.
// Main thread only.
#include <QHash>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class QNetworkAccessManager;
class WebsiteIconStore;

namespace WebsiteFavicon {
// The one text per domain that badges and the cache work on: the normalised
// domain, or else the text trimmed and lower-cased.
QString lookupKey(const QString& domain);
// The first letter or number of the key, upper-cased; "•" when there is none.
QString initial(const QString& lookupKey);
// The initial's point size and the corner radius of a badge of a given side.
double letterPointSize(double size);
double cornerRadius(double size);
}  // namespace WebsiteFavicon

class WebsiteFaviconImageCache : public QObject {
  Q_OBJECT
 public:
  static constexpr double kRetryInterval = 300;
  static constexpr qint64 kMaxBodyBytes = 256 * 1024;
  static constexpr int kMaxSourceSide = 1024;
  static constexpr int kMaxDrawnSide = 64;
  static constexpr qsizetype kMaxCachedIcons = 256;
  using Done = std::function<void(std::optional<QImage>)>;

  WebsiteFaviconImageCache(WebsiteIconStore& icons, Clock& clock, QObject* parent = nullptr);
  ~WebsiteFaviconImageCache() override;
  static WebsiteFaviconImageCache& shared();

  // A loaded icon, without any loading.
  std::optional<QImage> cachedImage(const QString& lookupKey) const;
  // The icon of a key: at once when known or held back after a failure, else
  // after the (shared) load ends. `done` runs on the main thread.
  void image(const QString& lookupKey, Done done);

  // Under unit tests only: https addresses are sent as plain http to this
  // loopback port, with the site's name in the Host line. Ignored otherwise.
  void setPlainLoopbackPortForTesting(quint16 port) { loopbackPort_ = port; }

  bool isLoading(const QString& lookupKey) const { return loads_.contains(lookupKey); }

  // The icon in a body: none unless it is an ICO, PNG, GIF or JPEG within the side limit.
  static std::optional<QImage> decodeIcon(const QByteArray& body);
  std::optional<QDateTime> failureDate(const QString& lookupKey) const;

 private:
  struct Load;
  void start(const QString& key, const QUrl& address);
  void finish(const QString& key, const std::shared_ptr<Load>& load, std::optional<QImage> image);

  WebsiteIconStore& icons_;
  Clock& clock_;
  QNetworkAccessManager* network_;
  QHash<QString, QImage> images_;
  mutable QStringList recent_;  // keys of images_, the one used last at the end
  QHash<QString, QDateTime> failures_;
  QHash<QString, std::shared_ptr<Load>> loads_;
  quint16 loopbackPort_ = 0;
};
