#pragma once
// How a session treats one application, by bundle identifier (the
// desktop-entry id here): allowed, steered away from, hidden, the program
// itself, or a transient system agent that must never be blocked.
// An immutable value; disposition() is pure.
#include <QSet>
#include <QString>
#include <optional>

struct FocusAppAccessPolicy {
  enum class Disposition {
    allowedOrdinaryApp,
    allowedSystemApp,
    excludedSystemApp,   // steered away from, never hidden
    blockedOrdinaryApp,  // steered away from and hidden
    kelvoApp,
    approvedTransientSystemUI,
  };

  QSet<QString> explicitlyBlockedOrdinaryBundleIDs;
  QSet<QString> installedSystemAppBundleIDs;
  QSet<QString> explicitlyExcludedSystemAppBundleIDs;
  QSet<QString> automationRefusedBrowserBundleIDs;
  std::optional<QString> kelvoBundleID;

  friend bool operator==(const FocusAppAccessPolicy&, const FocusAppAccessPolicy&) = default;

  Disposition disposition(const QString& bundleID) const;

  // Trimmed identifiers, empty ones dropped.
  static QSet<QString> normalized(const QSet<QString>& bundleIDs);
  // The system agents that briefly take the front; never blocked. The
  // platform's own agents (TransientSystemUI) are part of the set.
  static const QSet<QString>& approvedTransientSystemUIBundleIDs();

  static bool mayStayInFront(Disposition d);
  static bool mayBeReturnedTo(Disposition d);
};
