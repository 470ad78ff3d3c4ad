#include "account/KelvoBackendRequest.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include "platform/KelvoRuntime.h"

KelvoBackendRequester::KelvoBackendRequester(ConfigProvider configProvider, QNetworkAccessManager& network)
    : configProvider_(std::move(configProvider)), network_(network) {}

bool KelvoBackendRequester::acceptsScheme(const QUrl& url) const {
  if (url.host().isEmpty()) return false;
  if (url.scheme() == QStringLiteral("https")) return true;
  if (url.scheme() != QStringLiteral("http") || !allowLoopbackHttp_ || !KelvoRuntime::isUnitTesting()) return false;
  const QHostAddress host(url.host());
  return url.host() == QStringLiteral("localhost") || (!host.isNull() && host.isLoopback());
}

QString KelvoBackendRequester::issuerOf(const QUrl& baseURL) {
  return baseURL
      .adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash |
                QUrl::NormalizePathSegments)
      .toString(QUrl::FullyEncoded)
      .toLower();
}

std::optional<QString> KelvoBackendRequester::issuer() const {
  const auto config = configProvider_ ? configProvider_() : std::nullopt;
  if (!config) return std::nullopt;
  return issuerOf(config->url);
}

std::optional<QUrl> KelvoBackendRequester::address(const KelvoBackendCall& call,
                                                   const KelvoSupabaseConfig& config) const {
  if (!config.url.isValid() || !acceptsScheme(config.url)) return std::nullopt;
  QString relative = call.path;
  while (relative.startsWith(u'/')) relative.remove(0, 1);
  while (relative.endsWith(u'/')) relative.chop(1);
  QUrl url = config.url;
  QString path = url.path();
  if (!path.endsWith(u'/')) path += u'/';
  url.setPath(path + relative);
  if (!call.queryItems.isEmpty()) {
    QUrlQuery query;
    query.setQueryItems(call.queryItems);
    url.setQuery(query);
  } else {
    url.setQuery(QString());  // a null query: no "?" at all
  }
  if (!url.isValid()) return std::nullopt;
  return url;
}

AccountFuture<KelvoBackendRequester::RawReply> KelvoBackendRequester::sendRaw(const KelvoBackendCall& call, bool) {
  const auto config = configProvider_ ? configProvider_() : std::nullopt;
  if (!config) return AccountFuture<RawReply>::finished(KelvoSupabaseError::Case::missingConfiguration);
  const auto url = address(call, *config);
  if (!url) return AccountFuture<RawReply>::finished(KelvoSupabaseError::Case::missingConfiguration);

  QNetworkRequest request(*url);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
  request.setTransferTimeout(timeoutMs_);
  // A redirect would carry the apikey, the bearer token and (307/308) the
  // password or refresh token to wherever it points: a 3xx is an error.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setRawHeader("apikey", config->publishableKey.toUtf8());
  request.setRawHeader("Accept", "application/json");
  request.setRawHeader("Content-Type", "application/json");
  if (call.bearerToken) request.setRawHeader("Authorization", "Bearer " + call.bearerToken->toUtf8());
  for (const auto& [name, value] : call.extraHeaders) request.setRawHeader(name, value);

  QByteArray body;
  bool hasBody = false;
  if (call.bodyData) {
    body = *call.bodyData;
    hasBody = true;
  } else if (call.body) {
    QJsonObject object;
    for (auto it = call.body->cbegin(); it != call.body->cend(); ++it) object.insert(it.key(), it.value());
    body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    hasBody = true;
  }

  QNetworkReply* reply = hasBody ? network_.sendCustomRequest(request, call.method, body)
                                 : network_.sendCustomRequest(request, call.method);
  AccountFuture<RawReply> out;
  const bool isRefresh = call.isTokenRefresh;
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, out, isRefresh] {
    reply->deleteLater();
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid()) {
      // No HTTP status line: either the transfer failed, or the peer answered
      // something that is not HTTP.
      const auto error = reply->error();
      if (error == QNetworkReply::ProtocolFailure || error == QNetworkReply::NoError)
        return out.finish(KelvoSupabaseError::Case::invalidResponse);
      return out.finish(AccountError::transport(int(error), reply->errorString()));
    }
    const int status = statusAttribute.toInt();
    const QByteArray data = reply->readAll();
    if (status >= 200 && status <= 299) return out.finish(RawReply{status, data});
    out.finish(errorFor(status, data, isRefresh));
  });
  return out;
}

AccountError KelvoBackendRequester::errorFor(int status, const QByteArray& body, bool isTokenRefresh) {
  const auto error = KelvoAuthErrorResponse::decode(body);
  if (isTokenRefresh && KelvoSessionLoss::isRefreshTokenRejected(status, error))
    return KelvoSupabaseError::Case::sessionLost;
  if (!error) return KelvoSupabaseError::remote(std::nullopt, std::nullopt);
  if (isInvalidCredentialsError(*error)) return KelvoSupabaseError::Case::invalidCredentials;
  if (isAlreadyRegisteredMessage(error->message)) return KelvoSupabaseError::Case::accountAlreadyRegistered;
  auto code = error->wireCode;
  if (!code) code = machineReadableCode(error->message);
  return KelvoSupabaseError::remote(code, error->message);
}

bool KelvoBackendRequester::isInvalidCredentialsError(const KelvoAuthErrorResponse& error) {
  if (error.errorCode && error.errorCode->toLower() == QStringLiteral("invalid_credentials")) return true;
  return error.message.trimmed().compare(QStringLiteral("Invalid login credentials"), Qt::CaseInsensitive) == 0;
}

bool KelvoBackendRequester::isAlreadyRegisteredMessage(const QString& message) {
  const QString m = message.toLower();
  return m.contains(QStringLiteral("already registered")) || m.contains(QStringLiteral("already exists")) ||
         m.contains(QStringLiteral("user already"));
}

std::optional<QString> KelvoBackendRequester::machineReadableCode(const QString& message) {
  const QString m = message.trimmed().toLower();
  if (m.isEmpty() || !m.contains(u'_')) return std::nullopt;
  for (const char32_t c : m.toUcs4()) {
    const auto category = QChar::category(c);
    if (c != U'_' && category != QChar::Letter_Lowercase && category != QChar::Number_DecimalDigit) return std::nullopt;
  }
  return m;
}
