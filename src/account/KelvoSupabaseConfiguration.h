#pragma once
// Where the account backend is and how the service knows itself to it: the
// base address, the publishable key, and the identity that keeps the facts of
// different backends apart.
#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>

#include "account/AccountRecords.h"

struct KelvoSupabaseConfig {
  QUrl url;
  QString publishableKey;
};

enum class KelvoBuildFlavor { release, debug };

namespace KelvoSupabaseConfiguration {
QUrl canonicalURL();
std::optional<QString> resolvePublishableKey(const QHash<QString, QString>& environment,
                                             const QVariantMap& infoDictionary, const QHash<QString, QString>& dotEnv,
                                             KelvoBuildFlavor flavor);
// The shipped configuration: the canonical address and the key of the release flavour.
std::optional<KelvoSupabaseConfig> config();
}  // namespace KelvoSupabaseConfiguration

namespace KelvoAccessStorageScope {
QString backendIdentity(const QUrl& url);
QString currentBackendIdentity();
}  // namespace KelvoAccessStorageScope

namespace KelvoSessionLoss {
const QSet<QString>& rejectedRefreshTokenCodes();
bool isRefreshTokenRejected(int statusCode, const std::optional<KelvoAuthErrorResponse>& error);
}  // namespace KelvoSessionLoss
