#include "wiring/WebsiteBlockerSessionAdapter.h"

#include "platform/linux/NativeMessagingManifestWatcher.h"

WebsiteBlockerSessionAdapter::WebsiteBlockerSessionAdapter() : blocker_([]() -> WebsiteBlocker& {
  return WebsiteBlocker::shared();
}) {}

WebsiteBlockerSessionAdapter::WebsiteBlockerSessionAdapter(WebsiteBlocker& blocker)
    : blocker_([&blocker]() -> WebsiteBlocker& { return blocker; }) {}

bool WebsiteBlockerSessionAdapter::startBlocking(const QSet<QString>& domains, bool refusedBrowserInFrontMayProceed) {
  return blocker_().startBlocking(domains, refusedBrowserInFrontMayProceed);
}

WebsiteStartReadiness WebsiteBlockerSessionAdapter::startReadiness(const QSet<QString>& domains,
                                                                   bool refusedBrowserInFrontMayProceed) {
  // A browser run for the first time moments ago gets its host manifest now,
  // not only when its folder's changes have settled.
  NativeMessagingManifestWatcher::installBeforeReadinessCheck();
  return sessionReadiness(blocker_().startReadiness(domains, refusedBrowserInFrontMayProceed));
}

WebsiteStartReadiness WebsiteBlockerSessionAdapter::sessionReadiness(const WebsiteBlocker::StartReadiness& readiness) {
  using Kind = WebsiteBlocker::StartReadiness::Kind;
  switch (readiness.kind) {
    case Kind::ready:
      return WebsiteStartReadiness::ready();
    case Kind::warning:
      return {WebsiteStartReadiness::Kind::warning, readiness.browserName, readiness.message, std::nullopt};
    case Kind::unavailable:
      break;
  }
  return WebsiteStartReadiness::unavailable(readiness.browserName, readiness.message, readiness.browserBundleID);
}

void WebsiteBlockerSessionAdapter::pauseBlocking() { blocker_().pauseBlocking(); }

bool WebsiteBlockerSessionAdapter::resumeBlocking() { return blocker_().resumeBlocking(); }

void WebsiteBlockerSessionAdapter::stopBlocking() { blocker_().stopBlocking(); }

void WebsiteBlockerSessionAdapter::updateBlockedDomains(const QSet<QString>& domains) {
  blocker_().updateBlockedDomains(domains);
}

void WebsiteBlockerSessionAdapter::setBrowserAllowedByAppPolicy(std::function<bool(const QString&)> allowed) {
  // No hook means every browser may be read.
  if (!allowed) allowed = [](const QString&) { return true; };
  blocker_().isBrowserAllowedByAppPolicy = std::move(allowed);
}

bool WebsiteBlockerSessionAdapter::isBlocking() const { return blocker_().isBlocking(); }

SessionWebsiteProtection WebsiteBlockerSessionAdapter::protectionStatus() const {
  return sessionProtection(blocker_().protectionStatus());
}

std::optional<BrowserRefusal> WebsiteBlockerSessionAdapter::refusalHolding(const QString& bundleID) const {
  return blocker_().refusalHolding(bundleID);
}

void WebsiteBlockerSessionAdapter::browserLetBackIn(const QString& bundleID) { blocker_().browserLetBackIn(bundleID); }

SessionWebsiteProtection WebsiteBlockerSessionAdapter::sessionProtection(const WebsiteBlocker::ProtectionStatus& status) {
  using From = WebsiteBlocker::ProtectionStatus::Kind;
  using To = SessionWebsiteProtection::Kind;
  To kind = To::inactive;
  switch (status.kind) {
    case From::monitoring:
      kind = To::monitoring;
      break;
    case From::protected_:
      kind = To::protectedByBlocker;
      break;
    case From::warning:
      kind = To::warning;
      break;
    case From::unavailable:
      kind = To::unavailable;
      break;
    case From::inactive:
      kind = To::inactive;
      break;
  }
  return {kind, status.browserName, status.message, status.browserBundleID, status.refusal};
}
