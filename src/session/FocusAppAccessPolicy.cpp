#include "session/FocusAppAccessPolicy.h"

#include "platform/TransientSystemUI.h"

using Disposition = FocusAppAccessPolicy::Disposition;

Disposition FocusAppAccessPolicy::disposition(const QString& bundleID) const {
  const QString t = bundleID.trimmed();
  if (kelvoBundleID && *kelvoBundleID == t) return Disposition::kelvoApp;
  if (approvedTransientSystemUIBundleIDs().contains(t)) return Disposition::approvedTransientSystemUI;
  if (installedSystemAppBundleIDs.contains(t)) {
    if (automationRefusedBrowserBundleIDs.contains(t) || explicitlyExcludedSystemAppBundleIDs.contains(t))
      return Disposition::excludedSystemApp;
    return Disposition::allowedSystemApp;
  }
  if (explicitlyExcludedSystemAppBundleIDs.contains(t)) return Disposition::excludedSystemApp;
  if (automationRefusedBrowserBundleIDs.contains(t) || explicitlyBlockedOrdinaryBundleIDs.contains(t))
    return Disposition::blockedOrdinaryApp;
  return Disposition::allowedOrdinaryApp;
}

QSet<QString> FocusAppAccessPolicy::normalized(const QSet<QString>& bundleIDs) {
  QSet<QString> out;
  for (const QString& id : bundleIDs) {
    const QString t = id.trimmed();
    if (!t.isEmpty()) out.insert(t);
  }
  return out;
}

const QSet<QString>& FocusAppAccessPolicy::approvedTransientSystemUIBundleIDs() {
  static const QSet<QString> ids = [] {
    QSet<QString> s{
        QStringLiteral("com.apple.SecurityAgent"),
        QStringLiteral("com.apple.CoreServicesUIAgent"),
        QStringLiteral("com.apple.UserNotificationCenter"),
        QStringLiteral("com.apple.controlcenter"),
        QStringLiteral("com.apple.notificationcenterui"),
        QStringLiteral("com.apple.systemuiserver"),
        QStringLiteral("com.apple.loginwindow"),
        QStringLiteral("com.apple.ScreenSaver.Engine"),
        QStringLiteral("com.apple.screencaptureui"),
        QStringLiteral("com.apple.LocalAuthentication.UIAgent"),
    };
    s.unite(TransientSystemUI::linuxDesktopEntryIDs());
    return s;
  }();
  return ids;
}

bool FocusAppAccessPolicy::mayStayInFront(Disposition d) {
  return d == Disposition::allowedOrdinaryApp || d == Disposition::allowedSystemApp || d == Disposition::kelvoApp ||
         d == Disposition::approvedTransientSystemUI;
}

bool FocusAppAccessPolicy::mayBeReturnedTo(Disposition d) {
  return d == Disposition::allowedOrdinaryApp || d == Disposition::allowedSystemApp;
}
