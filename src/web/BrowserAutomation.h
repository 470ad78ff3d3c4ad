#pragma once
// The records the browser automation layer hands to the website blocker, the
// tab-listing text format, and the blocker's seam onto the browsers.
#include "platform/BrowserExtensionTabs.h"
#include "web/AutomationPermission.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

// The outcome of one scripted run. All fields absent: the run had nothing to
// read (browser not running, no window). A run failed exactly when it has an
// error message.
struct BrowserAutomationExecution {
  std::optional<QString> output;
  std::optional<QString> errorMessage;
  std::optional<int> errorNumber;

  bool failed() const { return errorMessage.has_value(); }
  bool operator==(const BrowserAutomationExecution&) const = default;

  static BrowserAutomationExecution withOutput(const QString& text) { return {text, std::nullopt, std::nullopt}; }
  static BrowserAutomationExecution failure(const QString& message, std::optional<int> number = std::nullopt) {
    return {std::nullopt, message, number};
  }
};

// One tab as a listing reports it. Safari's tab identifier is its 1-based
// position in the window; a Chromium-family tab's is the browser's own id.
struct BrowserTab {
  QString windowID;
  QString tabID;
  QString url;
  std::optional<qint32> processID;  // set for tabs listed from one browser process

  bool operator==(const BrowserTab&) const = default;
};

// A tab listing: the tabs in listing order, or an error message and no tabs.
struct BrowserTabListing {
  QList<BrowserTab> tabs;
  std::optional<QString> errorMessage;

  bool operator==(const BrowserTabListing&) const = default;

  // The listing text: records joined by U+001E, fields by U+001F (window,
  // tab, URL). Malformed records are dropped, never an error.
  static QList<BrowserTab> parse(const std::optional<QString>& text);
  // A listing script's run as a listing; its error number is not carried on.
  static BrowserTabListing fromExecution(const BrowserAutomationExecution& execution);
};

inline constexpr QChar kTabListingRecordSeparator = QChar(0x1E);
inline constexpr QChar kTabListingFieldSeparator = QChar(0x1F);

inline const QString kRedirectedOutput = QStringLiteral("redirected");
inline const QString kSkippedOutput = QStringLiteral("skipped");

using BrowserExecutionHandler = std::function<void(BrowserAutomationExecution)>;
using BrowserListingHandler = std::function<void(BrowserTabListing)>;

// The website blocker's view of the browsers. Entered on the main thread; the
// results of the tab operations arrive later, on the main thread.
class BrowserAutomating {
 public:
  virtual ~BrowserAutomating() = default;

  // The permission picture to decide with now; starts a refresh when none runs.
  virtual BrowserPermissionSnapshotState sessionPermissionSnapshot() = 0;
  // Starts a refresh when none runs.
  virtual void requestPermissionSnapshotRefresh() = 0;
  // `output` is the active tab's URL.
  virtual void activeTabURL(const AutomationBrowser& browser, BrowserExecutionHandler done) = 0;
  // `output` is "redirected" or "skipped".
  virtual void redirectActiveTab(const AutomationBrowser& browser, const QString& target,
                                 const QString& expectedCurrentURL, BrowserExecutionHandler done) = 0;
  virtual void allTabs(const AutomationBrowser& browser, BrowserListingHandler done) = 0;
  // The tab comes from an earlier listing of the same browser; it is redirected
  // only while it still shows its listed URL.
  virtual void redirectTab(const BrowserTab& tab, const AutomationBrowser& browser, const QString& target,
                           BrowserExecutionHandler done) = 0;
  // A tab window of the browser that cannot be read is on screen now (focused
  // or not), or the browser is refused for one: why. None when every one can be
  // read, or when that is not known.
  virtual std::optional<UnseenWindow> unseenTabWindow(const AutomationBrowser& browser) {
    (void)browser;
    return std::nullopt;
  }
  // The browser is refused because such a window stayed on screen: why. It is
  // let in again once no such window of it is left.
  virtual std::optional<UnseenWindow> unseenWindowRefusal(const AutomationBrowser& browser) {
    (void)browser;
    return std::nullopt;
  }
  // The browser turned its extension off itself until Developer mode is on.
  virtual bool extensionOffUntilDeveloperMode(const AutomationBrowser& browser) {
    (void)browser;
    return false;
  }
};

namespace BrowserAutomationDiagnostics {
// Every URL in the text cut to scheme, host and path: queries, fragments,
// user names and ports can carry tokens and never reach a diagnostic line.
QString redactURLs(const QString& text);
}  // namespace BrowserAutomationDiagnostics
