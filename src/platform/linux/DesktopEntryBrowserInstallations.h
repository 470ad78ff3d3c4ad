#pragma once
#include "platform/BrowserProfiles.h"

// Live: the desktop-entry database. A browser is installed when one of its
// desktop entries is found (the first by folder precedence wins) and is an
// application that is not marked Hidden (the desktop's way to uninstall).
class DesktopEntryBrowserInstallations : public BrowserInstallations {
 public:
  // Without folders, the standard folders are read from the environment at every call.
  explicit DesktopEntryBrowserInstallations(std::optional<QStringList> applicationDirectories = std::nullopt)
      : directories_(std::move(applicationDirectories)) {}
  std::optional<QString> applicationLocation(const QString& bundleID) const override;
  bool canAutomate(const QString& bundleID) const override;

 private:
  std::optional<QStringList> directories_;
};
