#pragma once
// Chromium-family browsers driven through the program's own browser extension
// instead of scripts (Linux): the four tab operations the website blocker
// needs, per browser (table bundle identifier), and the consent reading that
// stands for Automation consent there. Reached through
// BrowserScriptHost::extensionTabs(); called from the browser script executor's
// thread, never from the thread that serves the extensions. Each call blocks
// until the extension answered or its time is up.
//
// Live: BrowserExtensionBridge (platform/linux/), fed by the native-messaging
// host that each browser starts for the extension.
#include "platform/BrowserExtensionProtocol.h"

#include <QList>
#include <QString>
#include <optional>

// Why a tab window of the browser is one no connected extension of it sees.
enum class UnseenWindow {
  // It may be a private window or another profile's (or instance's): both fixes hold.
  privateOrOtherProfile,
  // A window of a profile or instance where no Kelvo extension runs.
  otherProfile,
  // A private window of a profile whose extension may not run in private windows.
  privateWindow,
  // Its extension lists no windows (an older one still loaded): none of its windows can be counted.
  extensionOutdated,
};

struct ExtensionTabsAnswer {
  // notRunning: no extension is connected and the browser it last came from has ended.
  // refused: the browser runs without the extension it had (turned off or removed).
  // unseenWindow: an active-tab read while no extension of the browser has its focused window.
  enum class Kind { answered, notConnected, notRunning, refused, failed, unseenWindow };
  Kind kind = Kind::answered;
  // answered: the active tab's URL (none: no window), or "redirected"/"skipped".
  std::optional<QString> text;
  QList<BrowserExtensionProtocol::Tab> tabs;  // answered listing
  QString error;                              // failed
  UnseenWindow unseen = UnseenWindow::privateOrOtherProfile;  // unseenWindow

  static ExtensionTabsAnswer notConnected() { return {Kind::notConnected, {}, {}, {}}; }
  static ExtensionTabsAnswer notRunning() { return {Kind::notRunning, {}, {}, {}}; }
  static ExtensionTabsAnswer refused() { return {Kind::refused, {}, {}, {}}; }
  static ExtensionTabsAnswer failed(const QString& error) { return {Kind::failed, {}, {}, error}; }
  static ExtensionTabsAnswer withText(std::optional<QString> text) { return {Kind::answered, std::move(text), {}, {}}; }
  static ExtensionTabsAnswer unseenWindow(UnseenWindow why) { return {Kind::unseenWindow, {}, {}, {}, why}; }
  bool operator==(const ExtensionTabsAnswer&) const = default;
};

class BrowserExtensionTabs {
 public:
  virtual ~BrowserExtensionTabs() = default;
  // The active tab of the browser's focused window, from the extension (one per
  // profile) that has it; `unseenWindow` when none has it.
  virtual ExtensionTabsAnswer activeTabURL(const QString& bundleID) = 0;
  // Redirects the active tab of the last-focused window only while it is still
  // on the blocked site the target names (else that of `expectedURL`): the host
  // or one under it. The address itself may have changed since it was read.
  virtual ExtensionTabsAnswer redirectActiveTab(const QString& bundleID, const QString& target,
                                                const QString& expectedURL) = 0;
  virtual ExtensionTabsAnswer allTabs(const QString& bundleID) = 0;
  // Redirects one listed tab only while it is still on that blocked site.
  virtual ExtensionTabsAnswer redirectTab(const QString& bundleID, qint64 windowID, qint64 tabID,
                                          const QString& target, const QString& expectedURL) = 0;
  // A tab window of the browser that none of its connected extensions lists is
  // on screen now (focused or not, a dialog counting as its window), or the
  // browser is refused for one (main thread, answers at once): why. None when
  // every tab window is listed, or when no extension of it is connected.
  virtual std::optional<UnseenWindow> unseenTabWindow(const QString& bundleID) {
    (void)bundleID;
    return std::nullopt;
  }
  // The browser is refused because such a window stayed on screen: why. The
  // refusal lifts once no unlisted tab window of it is left (main thread).
  virtual std::optional<UnseenWindow> unseenWindowRefusal(const QString& bundleID) const {
    (void)bundleID;
    return std::nullopt;
  }
  // The browser runs without its extension because it turned the extension
  // off itself until Developer mode is on (one loaded from a folder, reloaded
  // by "Allow in Incognito"), as its profile's records say.
  virtual bool extensionOffUntilDeveloperMode(const QString& bundleID) {
    (void)bundleID;
    return false;
  }
};
