#include "web/WebsiteIconStore.h"

#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "web/DomainNormalizer.h"

namespace {
// A stored value of any other shape reads as empty.
QVariantMap storedMap(UserDefaults& defaults) {
  const auto map = defaults.dictionary(WebsiteIconStore::kDefaultsKey);
  if (!map) return {};
  for (auto it = map->cbegin(); it != map->cend(); ++it)
    if (PropertyList::kindOf(it.value()) != PropertyList::Kind::String) return {};
  return *map;
}
}  // namespace

WebsiteIconStore& WebsiteIconStore::shared() {
  static WebsiteIconStore store(UserDefaults::standard());
  return store;
}

bool WebsiteFaviconFetcher::isPrivacySafe(const QUrl& url, const QString& domain) {
  if (url.isLocalFile()) return true;
  if (url.scheme().toLower() != QLatin1String("https")) return false;
  const auto normalized = DomainNormalizer::normalize(domain);
  if (!normalized) return false;
  const QString host = url.host().toLower();
  if (host.isEmpty()) return false;
  const auto validated = DomainNormalizer::validatedDomain(host);
  return validated && *validated == *normalized;
}

std::optional<QUrl> WebsiteIconStore::iconURL(const QString& domain) {
  const auto normalized = DomainNormalizer::normalize(domain);
  if (!normalized) return std::nullopt;
  const auto stored = defaults_.dictionary(kDefaultsKey);
  if (!stored) return std::nullopt;
  QVariantMap map = storedMap(defaults_);
  if (map.isEmpty() || !map.contains(*normalized)) return std::nullopt;
  const QUrl url(map.value(*normalized).toString(), QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;  // unparsable entries stay
  if (WebsiteFaviconFetcher::isPrivacySafe(url, *normalized)) return url;
  map.remove(*normalized);
  defaults_.set(kDefaultsKey, map);
  return std::nullopt;
}

void WebsiteIconStore::setIconURL(const std::optional<QUrl>& url, const QString& domain) {
  const auto normalized = DomainNormalizer::normalize(domain);
  if (!normalized) return;
  QVariantMap map = storedMap(defaults_);
  if (url && WebsiteFaviconFetcher::isPrivacySafe(*url, *normalized))
    map.insert(*normalized, url->toString(QUrl::FullyEncoded));
  else
    map.remove(*normalized);
  defaults_.set(kDefaultsKey, map);
}

std::optional<QUrl> WebsiteIconStore::defaultIconURL(const QString& domain) {
  const auto normalized = DomainNormalizer::normalize(domain);
  if (!normalized) return std::nullopt;
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  url.setHost(*normalized);
  url.setPath(QStringLiteral("/favicon.ico"));
  return url;
}
