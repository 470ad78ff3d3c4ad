#pragma once
// The browser rows and the Automation permission picture shared by the
// permissions manager, its consent probe and website blocking.
#include <QHashFunctions>
#include <QList>
#include <QString>

// A browser whose tabs website blocking reads and redirects.
struct AutomationBrowser {
  // Which script dialect drives the browser.
  enum class Family { safari, chromium };

  QString displayName;      // shown to the user in every sentence and row
  QString bundleID;         // the row's identity
  QString applicationName;  // the scripting name when the installed application cannot be found
  Family family = Family::chromium;

  bool operator==(const AutomationBrowser&) const = default;
};

// A known browser that website blocking does not reach; only named to the user.
struct UnsupportedWebsiteBrowser {
  QString displayName;
  QString bundleID;
  QString requirement;  // the sentence shown to the user about this browser

  bool operator==(const UnsupportedWebsiteBrowser&) const = default;
};

inline size_t qHash(const AutomationBrowser& browser, size_t seed = 0) {
  return qHashMulti(seed, browser.displayName, browser.bundleID, browser.applicationName, int(browser.family));
}

inline size_t qHash(const UnsupportedWebsiteBrowser& browser, size_t seed = 0) {
  return qHashMulti(seed, browser.displayName, browser.bundleID, browser.requirement);
}

// Status codes of a consent check.
namespace AutomationStatusCode {
inline constexpr qint32 granted = 0;
inline constexpr qint32 denied = -1743;
inline constexpr qint32 userConsentRequired = -1744;
inline constexpr qint32 processNotFound = -600;
inline constexpr qint32 noTarget = -1;
// Stands for a check that gave no answer in time.
inline constexpr qint32 timedOut = -1712;
// No connection to the browser's scripting (its extension, here) yet.
inline constexpr qint32 connectionInvalid = -609;
// The browser's focused window is one that cannot be read (a private window, another profile's).
inline constexpr qint32 unseenWindow = -30700;
}  // namespace AutomationStatusCode

// Whether the user lets the program script one browser.
struct AutomationPermissionStatus {
  enum class Kind { unknown, granted, notDetermined, notRunning, notInstalled, denied };

  Kind kind = Kind::unknown;
  qint32 code = 0;  // meaningful for `unknown` only

  static AutomationPermissionStatus unknown(qint32 code) { return {Kind::unknown, code}; }
  static AutomationPermissionStatus granted() { return {Kind::granted, 0}; }
  static AutomationPermissionStatus notDetermined() { return {Kind::notDetermined, 0}; }
  static AutomationPermissionStatus notRunning() { return {Kind::notRunning, 0}; }
  static AutomationPermissionStatus notInstalled() { return {Kind::notInstalled, 0}; }
  static AutomationPermissionStatus denied() { return {Kind::denied, 0}; }

  bool operator==(const AutomationPermissionStatus& other) const {
    return kind == other.kind && (kind != Kind::unknown || code == other.code);
  }
  QString toString() const;
};

// Maps a consent-check code. A refusal wins over every other reading of the same code.
AutomationPermissionStatus mapAutomationStatusCode(qint32 code, qint32 userConsentRequiredStatus,
                                                   qint32 processNotFoundStatus);

struct BrowserPermissionSnapshot {
  AutomationBrowser browser;
  AutomationPermissionStatus status;

  bool operator==(const BrowserPermissionSnapshot&) const = default;
};

struct BrowserPermissionSnapshotState {
  QList<BrowserPermissionSnapshot> supportedBrowsers;     // installed only, table order
  QList<UnsupportedWebsiteBrowser> unsupportedBrowsers;  // installed only, table order
  bool hasLoaded = false;                                // the lists come from a completed probe

  static BrowserPermissionSnapshotState empty() { return {}; }
  bool operator==(const BrowserPermissionSnapshotState&) const = default;
};

// What is remembered across launches, per browser.
namespace BrowserPermissionMemory {
QString grantedKey(const QString& bundleID);
QString denialCountKey(const QString& bundleID);
}  // namespace BrowserPermissionMemory
