#pragma once
// What the user is told to do about a browser the session keeps away, by why
// it is refused. Every surface that names such a browser (the toast, the
// running session's row, the browser's settings row, the notification, a
// refused resume) words it here, so each gives the same fix for the same reason.
#include "platform/BrowserExtensionTabs.h"

#include <QString>
#include <optional>

// Why the session keeps a browser away; each has its own fix.
enum class BrowserRefusal {
  extensionOff,   // its extension is off or gone
  // the browser turned its extension (loaded from a folder) off itself, as it
  // does after "Allow in Incognito" while Developer mode is off
  extensionOffUntilDeveloperMode,
  readsFailing,   // its extension is connected, yet reading its tabs keeps failing
  privateWindow,  // a private window its extension may not run in
  otherProfile,   // a window of a profile or instance without the extension
  privateOrOtherProfile,  // one of the two, not known which: both fixes hold
  extensionOutdated,      // its extension lists no windows (an older one still loaded)
};

namespace BrowserRefusalWording {

// A window nobody reads, by why; none: the extension is off.
BrowserRefusal refusalFor(const std::optional<UnseenWindow>& unseen);
// The window's reason back; none for a refusal that is not about a window.
std::optional<UnseenWindow> unseenWindowOf(BrowserRefusal why);

// Follows "<browser> is blocked · " while the session runs: the fix, with the pause it needs first.
QString runningFix(BrowserRefusal why, const QString& browserName);
// Follows "<browser> · " while the session is paused: the fix, then the resume.
QString pausedFix(BrowserRefusal why, const QString& browserName);
// The browser row's sentence while the session runs.
QString blockedInSession(const QString& browserName, BrowserRefusal why);
// What the user does about a window nobody reads, as whole sentences (the
// notification, a refused resume, the browser row while paused).
QString unseenWindowMessage(const QString& browserName, UnseenWindow why);
// The same for reads that keep failing.
QString readsFailingMessage(const QString& browserName);
// The same for an extension the browser turned off until Developer mode is on.
QString developerModeMessage(const QString& browserName);

}  // namespace BrowserRefusalWording
