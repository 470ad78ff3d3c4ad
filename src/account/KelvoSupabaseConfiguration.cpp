#include "account/KelvoSupabaseConfiguration.h"

#include <QProcessEnvironment>

#include "platform/BundleInfo.h"

namespace {
const QString keyName = QStringLiteral("KelvoSupabasePublishableKey");
const QString environmentName = QStringLiteral("KELVO_SUPABASE_PUBLISHABLE_KEY");

std::optional<QString> accepted(const std::optional<QString>& candidate) {
  if (!candidate) return std::nullopt;
  const QString trimmed = candidate->trimmed();
  if (trimmed.isEmpty() || trimmed.startsWith(QStringLiteral("$(")) || trimmed.startsWith(u'<')) return std::nullopt;
  return trimmed;
}

std::optional<QString> infoString(const QVariantMap& info) {
  const QVariant v = info.value(keyName);
  if (v.typeId() != QMetaType::QString) return std::nullopt;
  return v.toString();
}

// The information list's publishable key, as the key resolution reads it.
QVariantMap publishableKeyInfo() {
  QVariantMap info;
  const QVariant key = BundleInfo::main().infoValue(keyName);
  if (key.isValid()) info.insert(keyName, key);
  return info;
}

std::optional<QString> lookup(const QHash<QString, QString>& map) {
  auto it = map.constFind(environmentName);
  if (it == map.constEnd()) return std::nullopt;
  return *it;
}
}  // namespace

QUrl KelvoSupabaseConfiguration::canonicalURL() { return BundleInfo::main().httpsAddress(BundleInfo::supabaseURLKey); }

std::optional<QString> KelvoSupabaseConfiguration::resolvePublishableKey(const QHash<QString, QString>& environment,
                                                                         const QVariantMap& infoDictionary,
                                                                         const QHash<QString, QString>& dotEnv,
                                                                         KelvoBuildFlavor flavor) {
  if (flavor == KelvoBuildFlavor::release) return accepted(infoString(infoDictionary));
  if (auto v = accepted(lookup(environment))) return v;
  if (auto v = accepted(infoString(infoDictionary))) return v;
  return accepted(lookup(dotEnv));
}

std::optional<KelvoSupabaseConfig> KelvoSupabaseConfiguration::config() {
  QHash<QString, QString> environment;
  const auto env = QProcessEnvironment::systemEnvironment();
  for (const QString& name : env.keys()) environment.insert(name, env.value(name));
  const auto key = resolvePublishableKey(environment, publishableKeyInfo(), {}, KelvoBuildFlavor::release);
  const QUrl url = canonicalURL();
  // Without an https address the backend is not configured.
  if (!key || url.isEmpty()) return std::nullopt;
  return KelvoSupabaseConfig{url, *key};
}

QString KelvoAccessStorageScope::backendIdentity(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  QString host = url.host();
  if (host.isEmpty()) host = QStringLiteral("unknown-backend");
  host.replace(u'.', u'-');
  QString identity = host;
  if (scheme != QStringLiteral("https"))
    identity = (scheme.isEmpty() ? QStringLiteral("unknown") : scheme) + u'-' + identity;
  const int port = url.port();
  const int defaultPort = scheme == QStringLiteral("https") ? 443 : 80;
  if (port != -1 && port != defaultPort) identity += u'-' + QString::number(port);
  return identity;
}

QString KelvoAccessStorageScope::currentBackendIdentity() {
  return backendIdentity(KelvoSupabaseConfiguration::canonicalURL());
}

const QSet<QString>& KelvoSessionLoss::rejectedRefreshTokenCodes() {
  static const QSet<QString> codes{
      QStringLiteral("refresh_token_not_found"), QStringLiteral("refresh_token_already_used"),
      QStringLiteral("session_not_found"),       QStringLiteral("session_expired"),
      QStringLiteral("user_not_found"),          QStringLiteral("invalid_grant")};
  return codes;
}

bool KelvoSessionLoss::isRefreshTokenRejected(int statusCode, const std::optional<KelvoAuthErrorResponse>& error) {
  if (statusCode < 400 || statusCode > 499 || statusCode == 408 || statusCode == 429 || !error) return false;
  QStringList codes;
  for (const auto& c : {error->errorCode, error->wireCode, error->errorField})
    if (c) codes.append(c->trimmed().toLower());
  for (const QString& c : codes)
    if (rejectedRefreshTokenCodes().contains(c)) return true;
  if (codes.contains(QStringLiteral("validation_failed")))
    return error->message.toLower().contains(QStringLiteral("refresh token"));
  return false;
}
