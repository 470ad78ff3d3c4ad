#pragma once
// Icon addresses of websites by normalised domain (`websiteIconURLByDomain`).
// Only privacy-safe addresses are kept: a file address, or an https address
// whose host is the domain itself, so showing an icon never tells a third
// party which sites the user blocks.
#include <QString>
#include <QUrl>
#include <optional>

class UserDefaults;

class WebsiteIconStore {
 public:
  static inline const QString kDefaultsKey = QStringLiteral("websiteIconURLByDomain");

  explicit WebsiteIconStore(UserDefaults& defaults) : defaults_(defaults) {}
  static WebsiteIconStore& shared();

  std::optional<QUrl> iconURL(const QString& domain);
  void setIconURL(const std::optional<QUrl>& url, const QString& domain);

  // The site's own default address: https://<domain>/favicon.ico.
  static std::optional<QUrl> defaultIconURL(const QString& domain);

 private:
  UserDefaults& defaults_;
};

namespace WebsiteFaviconFetcher {
bool isPrivacySafe(const QUrl& url, const QString& domain);
}
