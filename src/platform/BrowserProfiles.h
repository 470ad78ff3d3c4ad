#pragma once
// The Linux profile of the browser tables. The tables name browsers by their
// bundle identifiers; here each row is paired with the desktop-entry ids the
// same browser has on Linux (distribution package, vendor package, Flatpak,
// Snap), so the tables and everything that reads them stay the same on every
// platform.
//
// BrowserInstallations answers, by table bundle identifier, whether a browser
// is installed and whether the program can drive its tabs here. Linux has no
// host for browser scripting yet, so the live answer to the second question is
// always no: such a browser counts as one that needs an extension.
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

class FakeBrowserInstallations : public BrowserInstallations {
 public:
  void install(const QString& bundleID, bool automatable = true) {
    locations.insert(bundleID, QStringLiteral("/fake/applications/") + bundleID);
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
  mutable int locationCalls = 0;
};
