#include "ui/whatsnew/KelvoWhatsNewStore.h"

#include "platform/UserDefaults.h"

std::optional<qint64> KelvoWhatsNewStore::lastSeenBuild() const { return defaults_.integer(lastSeenBuildKey); }

std::optional<QString> KelvoWhatsNewStore::seenEditionID() const { return defaults_.string(seenEditionKey); }

void KelvoWhatsNewStore::record(qint64 build, const QString& editionID) {
  const std::optional<qint64> stored = lastSeenBuild();
  defaults_.set(lastSeenBuildKey, stored && *stored >= build ? *stored : build);
  defaults_.set(seenEditionKey, editionID);
}
