/*
 * Holds the process-wide script host behind a mutex and makes the live one on first use; calls on
 * the returned reference run outside that lock.
 */
#include "platform/BrowserScriptHost.h"

#include "platform/linux/LiveBrowserScriptHost.h"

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
