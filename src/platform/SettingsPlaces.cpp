#include "platform/SettingsPlaces.h"

#include "platform/Accessibility.h"

#include <QProcess>
#include <QStandardPaths>

namespace SettingsPlaces {

namespace {

Program program(const char* name, QStringList arguments = {}) { return {QString::fromLatin1(name), arguments}; }

}  // namespace

Meaning meaning(Place place, const Desktop& desktop) {
  switch (place) {
    case Place::accessibility:
      if (desktop.wayland)
        return {Kind::noPlaceHere, {},
                QStringLiteral("Wayland doesn't let one app hide or switch another app's windows, and no setting "
                               "changes that. Focus sessions and the timer still work.")};
      if (desktop.windowManagerControlsWindows) return {Kind::alwaysGranted, {}, {}};
      return {Kind::noPlaceHere, {},
              QStringLiteral("This window manager doesn't let Kelvo hide and switch apps, and no setting changes "
                             "that. Focus sessions and the timer still work.")};
    case Place::browserAutomation:
      return {Kind::browserExtensionGuidance, {}, {}};
    case Place::notifications:
      // The notification pages of the common desktops' settings programs.
      return {Kind::desktopSettings,
              {program("gnome-control-center", {QStringLiteral("notifications")}),
               program("systemsettings", {QStringLiteral("kcm_notifications")}), program("xfce4-notifyd-config"),
               program("cinnamon-settings", {QStringLiteral("notifications")}),
               program("mate-notification-properties")},
              QStringLiteral("Change notifications in your desktop's settings.")};
    case Place::loginItems:
      return {Kind::desktopSettings,
              {program("gnome-session-properties"), program("systemsettings", {QStringLiteral("kcm_autostart")}),
               program("xfce4-session-settings"), program("cinnamon-settings", {QStringLiteral("startup")}),
               program("mate-session-properties"), program("lxqt-config-session")},
              QStringLiteral("Review Startup Applications in your desktop's settings.")};
  }
  return {};
}

Desktop currentDesktop() {
  Desktop desktop;
  desktop.wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                    qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) ==
                        0;
  desktop.windowManagerControlsWindows = !desktop.wayland && Accessibility::shared().isProcessTrusted();
  return desktop;
}

Meaning meaning(Place place) { return meaning(place, currentDesktop()); }

bool hasButton(const Meaning& meaning) {
  return meaning.kind == Kind::desktopSettings || meaning.kind == Kind::browserExtensionGuidance;
}

bool open(const Meaning& meaning) {
  if (meaning.kind != Kind::desktopSettings) return false;
  for (const Program& candidate : meaning.programs) {
    const QString path = QStandardPaths::findExecutable(candidate.program);
    if (path.isEmpty()) continue;
    if (QProcess::startDetached(path, candidate.arguments)) return true;
  }
  return false;
}

bool open(Place place) { return open(meaning(place)); }

bool canOpen(const Meaning& meaning) {
  if (meaning.kind != Kind::desktopSettings) return false;
  for (const Program& candidate : meaning.programs)
    if (!QStandardPaths::findExecutable(candidate.program).isEmpty()) return true;
  return false;
}

}  // namespace SettingsPlaces
