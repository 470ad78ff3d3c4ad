#pragma once
// What each settings place the program's texts send the user to means on this
// desktop: a program of the desktop's settings to start, nothing at all
// (the access is always there, so no button is shown), a sentence in place of
// the button (no such place exists here), or the browser extension's own
// guidance (browsers are driven through our extension, not a desktop setting).
// Every "Open Settings"-style button asks this table what to do.
#include <QList>
#include <QString>
#include <QStringList>

namespace SettingsPlaces {

enum class Place {
  accessibility,      // control of other apps' windows (hide, raise, switch)
  browserAutomation,  // permission to drive a browser's tabs
  notifications,
  loginItems,  // programs started at sign-in
};

enum class Kind {
  desktopSettings,           // one of `programs` opens the page
  alwaysGranted,             // nothing to turn on: no button
  noPlaceHere,               // `sentence` stands where the button would be
  browserExtensionGuidance,  // handled by the browser extension's guidance
};

struct Program {
  QString program;  // looked up on PATH
  QStringList arguments;
};

struct Meaning {
  Kind kind = Kind::noPlaceHere;
  QList<Program> programs;  // desktopSettings: tried in order, the first found on PATH is started
  QString sentence;         // noPlaceHere (and desktopSettings when none of the programs is installed)
};

// What the desktop session is, as far as the places depend on it.
struct Desktop {
  bool wayland = false;
  // An X11 window manager that names itself (EWMH) lets one program hide and raise another's windows.
  bool windowManagerControlsWindows = false;
};

Meaning meaning(Place place, const Desktop& desktop);

// The session the program runs in: Wayland from the environment, the window
// manager from the live Accessibility trust.
Desktop currentDesktop();
Meaning meaning(Place place);

// Whether the place gets a button (false: none, or its sentence instead).
bool hasButton(const Meaning& meaning);

// Starts the first installed program of a desktopSettings meaning, detached and
// without a shell. False when the meaning has no program or none is installed.
bool open(const Meaning& meaning);
bool open(Place place);
// Whether open() would start something: a desktopSettings meaning with an installed program.
bool canOpen(const Meaning& meaning);

}  // namespace SettingsPlaces
