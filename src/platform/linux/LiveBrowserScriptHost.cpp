#include "platform/linux/LiveBrowserScriptHost.h"

#include "platform/linux/BrowserExtensionBridge.h"

AppleScriptRun LiveBrowserScriptHost::runAppleScript(const QString&) {
  // Nothing is sent: there is no Apple Events host to send it to.
  AppleScriptRun run;
  run.errorInfo = QVariantMap{{AppleScriptErrorKeys::kMessage, QString::fromUtf8(kScriptingUnavailableMessage)}};
  return run;
}

std::vector<BrowserProcessInfo> LiveBrowserScriptHost::runningApplications(const QString&) { return {}; }

std::optional<BrowserProcessInfo> LiveBrowserScriptHost::runningApplication(qint32) { return std::nullopt; }

std::optional<qint32> LiveBrowserScriptHost::frontmostProcessID() { return std::nullopt; }

std::shared_ptr<ScriptingApplication> LiveBrowserScriptHost::scriptingApplication(qint32) { return nullptr; }

qint32 LiveBrowserScriptHost::determinePermissionToAutomate(const QString& bundleID, bool promptIfNeeded) {
  if (BrowserExtensionBridge* bridge = BrowserExtensionBridge::running())
    return bridge->consentStatus(bundleID, promptIfNeeded);
  // No host to ask; the same answer as for a browser that does not run.
  return -600;
}

BrowserExtensionTabs* LiveBrowserScriptHost::extensionTabs() { return BrowserExtensionBridge::running(); }
