#pragma once
// Who the program itself is, defined once. The desktop knows it by its desktop
// entry's id, which is what the workspace reports for every application; the
// session and the enforcers compare against that, after checking the process
// id (the program's window may carry no id at all when no entry is installed).
#include <QString>

namespace OwnIdentity {

// The program's reverse-DNS name. Stored names (the defaults file, keychain
// services) were made from it and stay as they are.
inline constexpr char kAppID[] = "com.kelvo.app";

// The desktop entry's id: "com.kelvo.app.desktop".
inline QString desktopEntryID() { return QLatin1String(kAppID) + QLatin1String(".desktop"); }

// The program's help pages, opened by its Help command.
inline constexpr char kHelpAddress[] = "https://kelvo.app/help";

// The window class the program's windows carry, which the entry names as StartupWMClass.
inline constexpr char kWindowClass[] = "Kelvo";

}  // namespace OwnIdentity
