#pragma once
#include "platform/BrowserScriptHost.h"

// Linux: no Apple Events host. Every script is refused; no process is listed
// or can be scripted; a consent check answers -600 (not running), so a browser
// reads as one scripting cannot reach rather than as refused or allowed.
class LiveBrowserScriptHost : public BrowserScriptHost {
 public:
  AppleScriptRun runAppleScript(const QString& source) override;
  std::vector<BrowserProcessInfo> runningApplications(const QString& bundleID) override;
  std::optional<BrowserProcessInfo> runningApplication(qint32 processID) override;
  std::optional<qint32> frontmostProcessID() override;
  std::shared_ptr<ScriptingApplication> scriptingApplication(qint32 processID) override;
  qint32 determinePermissionToAutomate(const QString& bundleID, bool promptIfNeeded) override;
};
