#pragma once
// The production seam between the website blocker and the browsers: picks,
// for every request, Safari's sources, the program's extension where the host
// offers one (Linux), the Chromium-family sources addressed
// by application name, or per-process scripting, and hands back the same
// plain records whichever way was taken.
#include "platform/BrowserScriptHost.h"
#include "web/BrowserAutomation.h"
#include "web/ChromeAutomation.h"

#include <functional>

class BrowserAppleScriptExecutor;

class LiveBrowserAutomation : public BrowserAutomating {
 public:
  // What the automation needs of the permission state.
  struct Permissions {
    std::function<BrowserPermissionSnapshotState()> latestSessionSnapshot;
    std::function<bool()> isSnapshotRefreshing;
    std::function<void(quint64 afterNanoseconds)> requestSnapshotRefresh;
    // The name scripts address a browser by.
    std::function<QString(const AutomationBrowser&)> scriptApplicationName;
  };

  LiveBrowserAutomation(BrowserAppleScriptExecutor& executor, BrowserScriptHost& host, Permissions permissions);
  // The shared executor, host and permissions manager.
  LiveBrowserAutomation();

  BrowserPermissionSnapshotState sessionPermissionSnapshot() override;
  void requestPermissionSnapshotRefresh() override;
  void activeTabURL(const AutomationBrowser& browser, BrowserExecutionHandler done) override;
  void redirectActiveTab(const AutomationBrowser& browser, const QString& target, const QString& expectedCurrentURL,
                         BrowserExecutionHandler done) override;
  void allTabs(const AutomationBrowser& browser, BrowserListingHandler done) override;
  void redirectTab(const BrowserTab& tab, const AutomationBrowser& browser, const QString& target,
                   BrowserExecutionHandler done) override;
  std::optional<UnseenWindow> unseenTabWindow(const AutomationBrowser& browser) override;
  std::optional<UnseenWindow> unseenWindowRefusal(const AutomationBrowser& browser) override;
  bool extensionOffUntilDeveloperMode(const AutomationBrowser& browser) override;

  static inline const QString safariLabel = QStringLiteral("Safari");

 private:
  ChromeAutomation::Environment chrome() const;

  BrowserAppleScriptExecutor& executor_;
  BrowserScriptHost& host_;
  Permissions permissions_;
};
