#pragma once
// Browser permissions. This part holds the two fixed browser tables: the
// supported browsers, whose tabs website blocking reads and redirects, and the
// known unsupported ones, which are only named to the user. Every other piece
// of website blocking names a browser by a row of these tables.
//
// Rows are identified by bundle identifier; on Linux the platform profile
// (platform/BrowserProfiles.h) pairs each with its desktop entries.
#include "platform/BrowserProfiles.h"

#include <QHashFunctions>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class PermissionsManager : public QObject {
  Q_OBJECT

 public:
  struct AutomationBrowser {
    // Which script dialect drives the browser.
    enum class Family { safari, chromium };

    QString displayName;      // shown to the user in every sentence and row
    QString bundleID;         // the row's identity
    QString applicationName;  // the scripting name when the installed application cannot be found
    Family family = Family::chromium;

    bool operator==(const AutomationBrowser&) const = default;
  };

  struct UnsupportedWebsiteBrowser {
    QString displayName;
    QString bundleID;
    QString requirement;  // the sentence shown to the user about this browser

    bool operator==(const UnsupportedWebsiteBrowser&) const = default;
  };

  // The fixed tables, built once; every list derived from them keeps their order.
  static const QList<AutomationBrowser>& supportedAutomationBrowsers();
  static const QList<UnsupportedWebsiteBrowser>& unsupportedWebsiteBrowsers();
  // The first supported row whose bundle identifier equals the given one exactly.
  static std::optional<AutomationBrowser> supportedAutomationBrowser(const QString& bundleID);

  explicit PermissionsManager(BrowserInstallations& installations, QObject* parent = nullptr);
  static PermissionsManager& shared();

  // Installation is asked afresh on every call; nothing is cached.
  bool isBrowserInstalled(const AutomationBrowser& browser) const;
  // Installed supported browsers whose tabs the program can drive on this platform.
  QList<AutomationBrowser> installedAutomationBrowsers() const;
  // Installed rows of the unsupported table, then installed supported browsers that
  // cannot be driven on this platform (they need an extension first), each in table order.
  QList<UnsupportedWebsiteBrowser> installedUnsupportedWebsiteBrowsers() const;

  // The sentence for a browser in which website blocking does not work.
  static QString unsupportedRequirement(const QString& displayName);

 private:
  BrowserInstallations& installations_;
};

inline size_t qHash(const PermissionsManager::AutomationBrowser& browser, size_t seed = 0) {
  return qHashMulti(seed, browser.displayName, browser.bundleID, browser.applicationName, int(browser.family));
}

inline size_t qHash(const PermissionsManager::UnsupportedWebsiteBrowser& browser, size_t seed = 0) {
  return qHashMulti(seed, browser.displayName, browser.bundleID, browser.requirement);
}
