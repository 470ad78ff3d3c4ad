/*
 * Keeps a table of installed browsers that answers location lookups with a made-up path and
 * automation queries from a separate set, so a browser can be installed yet not automatable.
 */
#pragma once
#include "platform/BrowserProfiles.h"

#include <QHash>
#include <QSet>

class FakeBrowserInstallations : public BrowserInstallations {
 public:
  void install(const QString& bundleID, bool automatable = true) {
    locations.insert(bundleID, QStringLiteral("/fake/applications/") + bundleID);
    /* Passing false only skips the insert: reinstalling a bundle that was automatable leaves it so
       until uninstall() clears it. */
    if (automatable) this->automatable.insert(bundleID);
  }
  void uninstall(const QString& bundleID) {
    locations.remove(bundleID);
    automatable.remove(bundleID);
  }
  std::optional<QString> applicationLocation(const QString& bundleID) const override {
    ++locationCalls;
    if (auto it = locations.constFind(bundleID); it != locations.cend()) return *it;
    return std::nullopt;
  }
  bool canAutomate(const QString& bundleID) const override { return automatable.contains(bundleID); }

  QHash<QString, QString> locations;
  QSet<QString> automatable;
  /* Mutable because the const lookup counts itself, including lookups that find nothing. */
  mutable int locationCalls = 0;
};
