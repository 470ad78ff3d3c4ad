#pragma once
#include "platform/BrowserScriptHost.h"

// Linux: no Apple Events host. Every script is refused and no process is listed
// or can be scripted. Chromium-family browsers are driven through the
// program's extension once the program started its bridge: their consent is
// the extension being connected (or remembered), refused for a remembered
// browser that runs without it (BrowserExtensionBridge). Without the bridge a consent
// check answers -600 (not running), so a browser reads as one the program
// cannot reach rather than as refused or allowed.
class LiveBrowserScriptHost : public BrowserScriptHost {
 public:
  AppleScriptRun runAppleScript(const QString& source) override;
  std::vector<BrowserProcessInfo> runningApplications(const QString& bundleID) override;
  std::optional<BrowserProcessInfo> runningApplication(qint32 processID) override;
  std::optional<qint32> frontmostProcessID() override;
  std::shared_ptr<ScriptingApplication> scriptingApplication(qint32 processID) override;
  qint32 determinePermissionToAutomate(const QString& bundleID, bool promptIfNeeded) override;
  BrowserExtensionTabs* extensionTabs() override;
};
