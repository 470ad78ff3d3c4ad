#include "suggestions/WebsiteFaviconImageCache.h"

#include "platform/Clock.h"
#include "platform/KelvoRuntime.h"
#include "suggestions/WebsiteIconDecoderProcess.h"
#include "web/WebsiteIconStore.h"
#include "web/DomainNormalizer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <algorithm>

namespace WebsiteFavicon {

QString lookupKey(const QString& domain) {
  if (auto normalized = DomainNormalizer::normalize(domain)) return *normalized;
  return domain.trimmed().toLower();
}

QString initial(const QString& lookupKey) {
  for (qsizetype i = 0; i < lookupKey.size(); ++i) {
    const char32_t code = lookupKey.at(i).isHighSurrogate() && i + 1 < lookupKey.size()
                              ? QChar::surrogateToUcs4(lookupKey.at(i), lookupKey.at(i + 1))
                              : lookupKey.at(i).unicode();
    if (QChar::isLetterOrNumber(code)) {
      const QString character = QString::fromUcs4(&code, 1);
      return character.toUpper();
    }
    if (code > 0xFFFF) ++i;
  }
  return QStringLiteral("\u2022");
}

double letterPointSize(double size) { return std::max(size * 0.64, 8.0); }
double cornerRadius(double size) { return std::max(size * 0.22, 3.0); }

}  // namespace WebsiteFavicon

static_assert(WebsiteFaviconImageCache::kMaxBodyBytes <= WebsiteIconDecoderProcess::kMaxBodyBytes);

struct WebsiteFaviconImageCache::Load {
  QList<Done> waiting;
  QPointer<QNetworkReply> reply;
};

WebsiteFaviconImageCache::WebsiteFaviconImageCache(WebsiteIconStore& icons, Clock& clock, QObject* parent)
    : QObject(parent), icons_(icons), clock_(clock), network_(new QNetworkAccessManager(this)) {
  // Only the site itself may answer: a redirect elsewhere is refused in start().
  network_->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
  images_.setMaxCost(kMaxCachedBytes);
  decoding_.setMaxThreadCount(1);
  helper_ = std::make_shared<WebsiteIconDecoderProcess::Decoder>(WebsiteIconDecoderProcess::programBesideExecutable());
}

WebsiteFaviconImageCache::~WebsiteFaviconImageCache() {
  const auto loads = std::exchange(loads_, {});
  for (const auto& load : loads)
    if (load->reply) load->reply->abort();
  // A decode still running posts its result to this object: it ends first.
  decoding_.waitForDone();
  retire_.reset();
}

void WebsiteFaviconImageCache::setDecoderProgramForTesting(const QString& program) {
  helper_ = std::make_shared<WebsiteIconDecoderProcess::Decoder>(program);
}

qint64 WebsiteFaviconImageCache::decoderProcessIdForTesting() const { return helper_->processId(); }

WebsiteFaviconImageCache& WebsiteFaviconImageCache::shared() {
  static auto* cache = new WebsiteFaviconImageCache(WebsiteIconStore::shared(), Clock::shared());
  return *cache;
}

std::optional<QImage> WebsiteFaviconImageCache::cachedImage(const QString& lookupKey) const {
  // Looking one up makes it the one used last.
  if (const QImage* image = images_.object(lookupKey)) return *image;
  return std::nullopt;
}

std::optional<QDateTime> WebsiteFaviconImageCache::failureDate(const QString& lookupKey) const {
  if (auto it = failures_.constFind(lookupKey); it != failures_.cend()) return *it;
  return std::nullopt;
}

void WebsiteFaviconImageCache::image(const QString& key, Done done) {
  if (auto known = cachedImage(key)) {
    done(known);
    return;
  }
  if (auto failed = failureDate(key); failed && failed->msecsTo(clock_.now()) < qint64(kRetryInterval * 1000)) {
    done(std::nullopt);
    return;
  }
  if (auto it = loads_.find(key); it != loads_.end()) {
    (*it)->waiting.append(std::move(done));
    return;
  }
  std::optional<QUrl> address = icons_.iconURL(key);
  // A stored file address is never read: icons come from the site itself.
  if (address && address->isLocalFile()) address.reset();
  if (!address) address = WebsiteIconStore::defaultIconURL(key);
  if (!address) {
    done(std::nullopt);
    return;
  }
  auto load = std::make_shared<Load>();
  load->waiting.append(std::move(done));
  loads_.insert(key, load);
  start(key, *address);
}

void WebsiteFaviconImageCache::start(const QString& key, const QUrl& address) {
  const std::shared_ptr<Load> load = loads_.value(key);
  QUrl target = address;
  QNetworkRequest request;
  const bool https = address.scheme().toLower() == QLatin1String("https");
  if (!https) {
    // Never plain http to a site, never a file.
    QMetaObject::invokeMethod(this, [this, key, load] { finish(key, load, std::nullopt); }, Qt::QueuedConnection);
    return;
  }
  if (https && loopbackPort_ != 0 && KelvoRuntime::isUnitTesting()) {
    target.setScheme(QStringLiteral("http"));
    target.setHost(QStringLiteral("127.0.0.1"));
    target.setPort(loopbackPort_);
    request.setRawHeader("Host", address.host(QUrl::FullyEncoded).toUtf8());
  }
  request.setUrl(target);
  // The platform's default: give up after a minute without data.
  request.setTransferTimeout(60'000);
  // Asking for an icon must not identify the user to the site.
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
  QNetworkReply* reply = network_->get(request);
  load->reply = reply;
  const QString domain = key;
  connect(reply, &QNetworkReply::redirected, reply, [reply, domain](const QUrl& to) {
    if (WebsiteFaviconFetcher::isPrivacySafe(to, domain) && !to.isLocalFile()) emit reply->redirectAllowed();
    else reply->abort();
  });
  // An icon is small: a larger body is not read to its end.
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
    if (received > kMaxBodyBytes || total > kMaxBodyBytes) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this, key, load, reply] {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
      const QByteArray body = reply->read(kMaxBodyBytes + 1);
      if (body.size() <= kMaxBodyBytes) {
        decode(key, load, body);
        return;
      }
    }
    finish(key, load, std::nullopt);
  });
}

void WebsiteFaviconImageCache::decode(const QString& key, const std::shared_ptr<Load>& load, const QByteArray& body) {
  // Decoding and scaling take a while for a large picture, and the helper up to
  // its deadline: never on the main thread.
  Decoder decoder = decoder_;
  const bool byHelper = !decoder;
  if (byHelper)
    decoder = [helper = helper_](const QByteArray& bytes) { return helper->decode(bytes); };
  decoding_.start([this, key, load, body, byHelper, decoder = std::move(decoder)] {
    std::optional<QImage> image = decoder(body);
    // The destructor waits for this worker, so the cache is still there; the
    // call is dropped if the cache goes before it is delivered.
    QMetaObject::invokeMethod(
        this,
        [this, key, load, image, byHelper] {
          if (byHelper) retireHelperLater();
          finish(key, load, image);
        },
        Qt::QueuedConnection);
  });
}

void WebsiteFaviconImageCache::retireHelperLater() {
  // On the decoding thread, after any decode already waiting there.
  retire_ = clock_.after(WebsiteIconDecoderProcess::kKeepIdleMs / 1000.0,
                         [this] { decoding_.start([helper = helper_] { helper->stop(); }); });
}

void WebsiteFaviconImageCache::finish(const QString& key, const std::shared_ptr<Load>& load,
                                      std::optional<QImage> image) {
  if (loads_.value(key) != load) return;  // the cache is going away
  loads_.remove(key);
  if (image) {
    images_.insert(key, new QImage(*image), qMax<qsizetype>(1, image->sizeInBytes()));
    failures_.remove(key);
  } else {
    // Held-back failures are bounded as well: the ones whose hold has passed go.
    const QDateTime now = clock_.now();
    if (failures_.size() >= kMaxHeldFailures)
      failures_.removeIf([&](QHash<QString, QDateTime>::iterator it) {
        return it.value().msecsTo(now) >= qint64(kRetryInterval * 1000);
      });
    failures_.insert(key, now);
  }
  for (const Done& done : std::as_const(load->waiting)) done(image);
}
