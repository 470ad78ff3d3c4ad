/*
 * Maps raw consent-check codes to permission statuses, prints a status as text and builds the
 * per-browser keys for the remembered grant and denial count.
 */
#include "web/AutomationPermission.h"

QString AutomationPermissionStatus::toString() const {
  switch (kind) {
    case Kind::unknown:
      return QStringLiteral("unknown(%1)").arg(code);
    case Kind::granted:
      return QStringLiteral("granted");
    case Kind::notDetermined:
      return QStringLiteral("notDetermined");
    case Kind::notRunning:
      return QStringLiteral("notRunning");
    case Kind::notInstalled:
      return QStringLiteral("notInstalled");
    case Kind::denied:
      return QStringLiteral("denied");
  }
  // Reached only when kind holds a value outside the enumeration.
  return {};
}

AutomationPermissionStatus mapAutomationStatusCode(qint32 code, qint32 userConsentRequiredStatus,
                                                   qint32 processNotFoundStatus) {
  // The fixed codes are tested before the caller's two, so 0 reads as granted even if a caller
  // passes 0 as one of them.
  if (code == AutomationStatusCode::denied) return AutomationPermissionStatus::denied();
  if (code == AutomationStatusCode::granted) return AutomationPermissionStatus::granted();
  if (code == userConsentRequiredStatus) return AutomationPermissionStatus::notDetermined();
  if (code == processNotFoundStatus) return AutomationPermissionStatus::notRunning();
  return AutomationPermissionStatus::unknown(code);
}

// The prefix and bundle ID form the stored name; changing either leaves earlier values unread.
QString BrowserPermissionMemory::grantedKey(const QString& bundleID) {
  return QStringLiteral("com.kelvo.browserAutomationPermissionGranted.") + bundleID;
}

QString BrowserPermissionMemory::denialCountKey(const QString& bundleID) {
  return QStringLiteral("com.kelvo.browserAutomationDenialCount.") + bundleID;
}
