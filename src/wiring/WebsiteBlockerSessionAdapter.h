#pragma once
// The website blocker as the session engine sees it.
#include "session/SessionCollaborators.h"
#include "web/WebsiteBlocker.h"

#include <functional>

class WebsiteBlockerSessionAdapter : public SessionWebsiteBlocker {
 public:
  // The shared blocker, created on first use rather than when the adapter is made.
  WebsiteBlockerSessionAdapter();
  explicit WebsiteBlockerSessionAdapter(WebsiteBlocker& blocker);

  bool startBlocking(const QSet<QString>& domains, bool refusedBrowserInFrontMayProceed) override;
  WebsiteStartReadiness startReadiness(const QSet<QString>& domains, bool refusedBrowserInFrontMayProceed) override;
  void pauseBlocking() override;
  bool resumeBlocking() override;
  void stopBlocking() override;
  void updateBlockedDomains(const QSet<QString>& domains) override;
  void setBrowserAllowedByAppPolicy(std::function<bool(const QString& bundleID)> allowed) override;
  bool isBlocking() const override;
  // The engine hears of changes through the blocker's websiteBlockerProtectionDidChange.
  SessionWebsiteProtection protectionStatus() const override;
  std::optional<BrowserRefusal> refusalHolding(const QString& bundleID) const override;
  void browserLetBackIn(const QString& bundleID) override;

  static WebsiteStartReadiness sessionReadiness(const WebsiteBlocker::StartReadiness& readiness);
  static SessionWebsiteProtection sessionProtection(const WebsiteBlocker::ProtectionStatus& status);

 private:
  std::function<WebsiteBlocker&()> blocker_;
};
