#include "suggestions/BrowserHistoryCopies.h"

namespace {
const QString kPrefix = QStringLiteral("history-");
}

BrowserHistoryCopyFolder::BrowserHistoryCopyFolder(const QString& copiesFolder)
    : LockedCopyFolder(copiesFolder, kPrefix) {}

QString BrowserHistoryCopyFolder::namePrefix(qint64 pid) { return LockedCopyFolder::namePrefix(kPrefix, pid); }

int BrowserHistoryCopyFolder::removeLeftovers(const QString& copiesFolder) {
  return LockedCopyFolder::removeLeftovers(copiesFolder, kPrefix);
}
