#pragma once
// A saved focus setup: what to block, what system apps to turn off, a name and
// an icon. Its JSON form still reads (and writes, for older readers) the members
// of earlier editions; normalizedForPersistence is the form the store keeps.
#include "session/JsonCoding.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

struct FocusSessionPreset {
  QUuid id;
  QString name;
  QStringList excludedSystemAppBundleIDs;
  QStringList blockedDomains;
  QStringList blockedAppBundleIDs;
  QStringList blockedAppNames;  // parallel to blockedAppBundleIDs
  QString icon;
  QDateTime createdAt;
  std::optional<QDateTime> lastUsedAt;

  struct AppPair {
    QString bundleID;
    QString appName;
    bool operator==(const AppPair&) const = default;
  };

  // Only for the stored member `appBlockingMode`, which is always written as
  // "blockSelected" and never read back.
  enum class AppBlockingMode { blockSelected, allowSelected };
  static QString text(AppBlockingMode mode);
  static std::optional<AppBlockingMode> appBlockingMode(const QString& text);

  bool operator==(const FocusSessionPreset& other) const;
  bool operator!=(const FocusSessionPreset& other) const { return !(*this == other); }

  // One pair per blocked bundle identifier; a missing name reads as the identifier.
  QList<AppPair> blockedApps() const;

  FocusSessionPreset normalizedForPersistence() const;

  static QStringList normalizedBundleIDs(const QStringList& ids);
  static QList<AppPair> normalizedAppPairs(const QStringList& bundleIDs, const QStringList& names);
  static QStringList normalizedDomains(const QStringList& domains);
  static QString migrateLegacyIconSymbolToID(const std::optional<QString>& symbol);
};

template <>
struct JsonCoding<FocusSessionPreset> {
  static QJsonValue encode(const FocusSessionPreset& preset);
  static std::optional<FocusSessionPreset> decode(const QJsonValue& value);
};

// Maps every icon a stored preset may carry (current, retired, emoji and old
// symbol names) onto one of the fifteen current icons.
namespace PresetIconCatalog {

struct Option {
  QString id;
  QString title;
  QString symbolName;  // name in the line-icon set
};

const QList<Option>& options();
QString normalizedID(const QString& raw);
QString symbolName(const QString& raw);

}  // namespace PresetIconCatalog
