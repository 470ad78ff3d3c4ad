#pragma once
#include "platform/InstalledAppsSource.h"

#include <QAtomicInt>
#include <QHash>

// A source that answers what a test put in it and counts the scans.
class FakeInstalledAppsSource : public InstalledAppsSource {
 public:
  QList<Entry> list;
  QHash<QString, QString> iconNamesByPath;  // paths that still hold an entry
  mutable QAtomicInt scanCount;

  QList<Entry> entries() const override {
    scanCount.fetchAndAddOrdered(1);
    return list;
  }
  std::optional<QString> iconNameAt(const QString& path) const override {
    if (!iconNamesByPath.contains(path)) return std::nullopt;
    return iconNamesByPath.value(path);
  }
  // A distinct non-null icon per non-empty name.
  QIcon icon(const QString& iconName) const override;
};
