#pragma once
// The pictures of websites in lists: one process-wide, in-memory cache of
// loaded favicons, one network load per domain at a time, and a five-minute
// hold after a failed load. Icons come only from the site itself over https
// (a stored address that passes the privacy check and is not a file, else
// https://<domain>/favicon.ico), without cookies, from a 2xx answer of at most
// kMaxBodyBytes, decoded on a worker thread by a helper process with capped
// CPU time, memory and wall time for each body (WebsiteIconDecoderProcess),
// kept while icons come and stopped once they have not for a while, and kept
// at the size a badge draws; the icons used last are kept, up to
// kMaxCachedBytes. Main thread only.
#include "platform/Clock.h"

#include <QCache>
#include <QHash>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class WebsiteIconStore;
namespace WebsiteIconDecoderProcess {
class Decoder;
}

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
  static constexpr qsizetype kMaxCachedBytes = 2 * 1024 * 1024;
  static constexpr qsizetype kMaxHeldFailures = 256;
  using Done = std::function<void(std::optional<QImage>)>;
  using Decoder = std::function<std::optional<QImage>(const QByteArray&)>;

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

  std::optional<QDateTime> failureDate(const QString& lookupKey) const;
  qsizetype cachedBytes() const { return images_.totalCost(); }

  // For tests: bodies are decoded by this function, still on the worker thread.
  void setDecoderForTesting(Decoder decoder) { decoder_ = std::move(decoder); }
  // For tests: the helper run in place of the one beside the program.
  void setDecoderProgramForTesting(const QString& program);
  // For tests: the running helper's process id; 0 when none runs.
  qint64 decoderProcessIdForTesting() const;

 private:
  struct Load;
  void start(const QString& key, const QUrl& address);
  void finish(const QString& key, const std::shared_ptr<Load>& load, std::optional<QImage> image);

  void decode(const QString& key, const std::shared_ptr<Load>& load, const QByteArray& body);
  void retireHelperLater();

  WebsiteIconStore& icons_;
  Clock& clock_;
  QNetworkAccessManager* network_;
  QCache<QString, QImage> images_;  // cost: the image's bytes; the one used longest ago goes first
  QHash<QString, QDateTime> failures_;
  QHash<QString, std::shared_ptr<Load>> loads_;
  quint16 loopbackPort_ = 0;
  Decoder decoder_;
  std::shared_ptr<WebsiteIconDecoderProcess::Decoder> helper_;
  // Stops the helper once no icon has been decoded for a while.
  Timer retire_;
  // One decode at a time, so hostile bodies cannot add up.
  QThreadPool decoding_;
};
