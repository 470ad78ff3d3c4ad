#pragma once
// The program's own information list: its name, version, build number and the
// deployment values set when it was built (the service addresses, https only,
// and the publishable keys). Live: BuildBundleInfo
// (platform/linux/BuildBundleInfo.h), values fixed at configure time; fake:
// FakeBundleInfo (platform/fake/FakeBundleInfo.h).
#include <QString>
#include <QUrl>
#include <QVariant>
#include <memory>

class BundleInfo {
 public:
  virtual ~BundleInfo() = default;

  // The value under an information-list key; invalid when absent.
  virtual QVariant infoValue(const QString& key) const = 0;
  // The value for the user's language, where the list has one; the plain
  // value otherwise. Linux builds carry no translations of these yet.
  virtual QVariant localizedInfoValue(const QString& key) const { return infoValue(key); }

  // "CFBundleDisplayName", else "CFBundleName", each when it is text; else "Kelvo".
  QString appDisplayName() const;
  // "CFBundleShortVersionString" when it is text, otherwise "?".
  QString appVersion() const;
  // "CFBundleVersion" when it is text, otherwise "?".
  QString buildNumber() const;
  // A service address under `key`: only an https address with a host counts;
  // anything else (absent, not text, another scheme) is an empty QUrl.
  QUrl httpsAddress(const QString& key) const;
  // A text value, or an empty text when absent or not text.
  QString text(const QString& key) const;

  static inline const QString displayNameKey = QStringLiteral("CFBundleDisplayName");
  static inline const QString nameKey = QStringLiteral("CFBundleName");
  static inline const QString versionKey = QStringLiteral("CFBundleShortVersionString");
  static inline const QString buildNumberKey = QStringLiteral("CFBundleVersion");
  static inline const QString natureSoundsBaseURLKey = QStringLiteral("KelvoNatureSoundsBaseURL");
  static inline const QString supabaseURLKey = QStringLiteral("KelvoSupabaseURL");
  static inline const QString supabasePublishableKeyKey = QStringLiteral("KelvoSupabasePublishableKey");
  static inline const QString supportEmailKey = QStringLiteral("KelvoSupportEmail");
  static inline const QString mixpanelTokenKey = QStringLiteral("MixpanelToken");

  // The running program's information, unless a test installed another.
  static BundleInfo& main();
  static void setMain(std::shared_ptr<BundleInfo> info);
};
