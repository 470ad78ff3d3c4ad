#pragma once
// The program's own information list: its version, its build number and the
// deployment values set when it was built. Live: BuildBundleInfo
// (platform/linux/BuildBundleInfo.h), values fixed at configure time; fake:
// FakeBundleInfo (platform/fake/FakeBundleInfo.h).
#include <QString>
#include <QVariant>
#include <memory>

class BundleInfo {
 public:
  virtual ~BundleInfo() = default;

  // The value under an information-list key; invalid when absent.
  virtual QVariant infoValue(const QString& key) const = 0;

  // "CFBundleShortVersionString" when it is text, otherwise "?".
  QString appVersion() const;
  // "CFBundleVersion" when it is text, otherwise "?".
  QString buildNumber() const;

  static inline const QString versionKey = QStringLiteral("CFBundleShortVersionString");
  static inline const QString buildNumberKey = QStringLiteral("CFBundleVersion");

  // The running program's information, unless a test installed another.
  static BundleInfo& main();
  static void setMain(std::shared_ptr<BundleInfo> info);
};
