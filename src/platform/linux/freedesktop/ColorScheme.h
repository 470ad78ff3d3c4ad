#pragma once
// The desktop's light or dark preference, read from the XDG settings portal
// (org.freedesktop.appearance color-scheme) on the session bus. Anything that
// goes wrong (no bus, no portal, an odd answer) reads as no preference.
#include <QString>
#include <QVariant>

class ColorScheme {
 public:
  enum class Preference { noPreference, dark, light };

  // Read afresh on every call; waits at most timeoutMs for the portal.
  static Preference desktopPreference(int timeoutMs = 300);
  static bool desktopPrefersDark() { return desktopPreference() == Preference::dark; }

  // The portal's answer, nested variants unwrapped: 1 dark, 2 light, else none.
  static Preference fromPortalValue(const QVariant& value);

  inline static const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
  inline static const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
  inline static const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
  inline static const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
  inline static const QString colorSchemeKey = QStringLiteral("color-scheme");
};
