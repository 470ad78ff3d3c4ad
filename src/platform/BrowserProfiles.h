#pragma once
// The Linux profile of the browser tables. The tables name browsers by their
// bundle identifiers; here each row is paired with the desktop-entry ids the
// same browser has on Linux (distribution package, vendor package, Flatpak,
// Snap), so the tables and everything that reads them stay the same on every
// platform.
//
// BrowserInstallations answers, by table bundle identifier, whether a browser
// is installed and whether the program can drive its tabs here: on Linux, the
// Chromium-family browsers that the program's extension and its
// native-messaging host reach. Live:
// DesktopEntryBrowserInstallations (platform/linux/); fake:
// FakeBrowserInstallations (platform/fake/).
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

struct BrowserProfile {
  QString bundleID;             // a row of the browser tables
  QStringList desktopEntryIDs;  // desktop-file ids, most common first
};

namespace BrowserProfiles {

// Every row of both browser tables, in table order (supported, then unsupported);
// a browser that does not exist on Linux has no desktop-entry ids.
const QList<BrowserProfile>& table();
QStringList desktopEntryIDs(const QString& bundleID);
// The table bundle identifier of a desktop-entry id, given with or without its
// ".desktop" suffix; none for an application that is not a known browser.
std::optional<QString> bundleID(const QString& desktopEntryID);

}  // namespace BrowserProfiles

class BrowserInstallations {
 public:
  virtual ~BrowserInstallations() = default;
  // Where the browser's application is installed, or none. Asked afresh on every call.
  virtual std::optional<QString> applicationLocation(const QString& bundleID) const = 0;
  // Whether the program can read and redirect this browser's tabs on this platform.
  virtual bool canAutomate(const QString& bundleID) const = 0;

  static BrowserInstallations& shared();
  static void setShared(std::shared_ptr<BrowserInstallations> installations);
};
