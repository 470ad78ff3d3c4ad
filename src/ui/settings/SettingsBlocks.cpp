#include "ui/settings/SettingsBlocks.h"

#include "web/AutomationPermission.h"


namespace PermissionStatus {
QString word(Status status) {
  switch (status) {
    case granted: return QStringLiteral("Ready");
    case needsAccess: return QStringLiteral("Allow");
    case denied: return QStringLiteral("Blocked");
    case notInstalled: return QStringLiteral("Unavailable");
    case needsReview: return QStringLiteral("Review");
  }
  return {};
}

bool showsCapsule(Status status, bool hasAction) {
  switch (status) {
    case denied:
    case notInstalled: return true;
    case needsAccess:
    case needsReview: return !hasAction;
    case granted: return false;
  }
  return false;
}
}  // namespace PermissionStatus

namespace BrowserGlyph {
QString monogram(const AutomationBrowser& browser) { return monogram(browser.bundleID, browser.displayName); }
}  // namespace BrowserGlyph
