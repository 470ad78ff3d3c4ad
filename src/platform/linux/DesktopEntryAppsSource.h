#pragma once
#include "platform/InstalledAppsSource.h"

// The live source: the desktop-entry folders, the user's message locale and the
// desktop's tools are read from the environment at every scan, unless fixed at
// construction (tests, the benchmark).
class DesktopEntryAppsSource : public InstalledAppsSource {
 public:
  DesktopEntryAppsSource() = default;
  DesktopEntryAppsSource(QStringList directories, QStringList localeCandidates, QSet<QString> desktopToolIDs);

  QList<Entry> entries() const override;
  std::optional<QString> iconNameAt(const QString& path) const override;
  QIcon icon(const QString& iconName) const override;

 private:
  std::optional<QStringList> directories_;
  std::optional<QStringList> locales_;
  std::optional<QSet<QString>> desktopTools_;
};
