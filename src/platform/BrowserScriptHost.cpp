#include "platform/BrowserScriptHost.h"

#include <mutex>

namespace {
std::mutex sharedMutex;
std::shared_ptr<BrowserScriptHost> sharedHost;
}  // namespace

BrowserScriptHost& BrowserScriptHost::shared() {
  std::lock_guard lock(sharedMutex);
  if (!sharedHost) sharedHost = std::make_shared<LiveBrowserScriptHost>();
  return *sharedHost;
}

void BrowserScriptHost::setShared(std::shared_ptr<BrowserScriptHost> host) {
  std::lock_guard lock(sharedMutex);
  sharedHost = std::move(host);
}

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

qint32 LiveBrowserScriptHost::determinePermissionToAutomate(const QString&, bool) {
  // No host to ask; the same answer as for a browser that does not run.
  return -600;
}
