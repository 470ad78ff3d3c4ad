#pragma once
// What the user is told to do about a browser the session keeps away, by why
// it is refused: its extension is off (no window), or a tab window of it that
// the extension cannot see is open (a private window it may not run in,
// another profile's). Every surface that names such a browser words it here.
#include "platform/BrowserExtensionTabs.h"

#include <QString>
#include <optional>

namespace BrowserRefusalWording {

// Follows "<browser> is blocked · " while the session runs: the fix, with the pause it needs first.
QString runningFix(const std::optional<UnseenWindow>& why);
// Follows "<browser> · " while the session is paused: the fix, then the resume.
QString pausedFix(const std::optional<UnseenWindow>& why);
// The browser row's sentence while the session runs.
QString blockedInSession(const QString& browserName, const std::optional<UnseenWindow>& why);

}  // namespace BrowserRefusalWording
