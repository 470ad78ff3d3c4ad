#pragma once
// Diagnostic lines: "[Tag] message" on standard output, only while the
// component's environment variable equals "1". The variable is read afresh at
// every use so it can be switched without a restart of the component.
#include <QString>

namespace DebugLog {

bool isEnabled(const char* environmentVariable);
// Prints "[tag] message" when the variable is on.
void print(const char* environmentVariable, const char* tag, const QString& message);
// Writes one line to standard output as it is; the caller checks its own switch.
void writeLine(const QString& line);

inline constexpr const char* kEnforcer = "KELVO_DEBUG_ENFORCER";
inline constexpr const char* kWebsiteBlocker = "KELVO_DEBUG_WEBSITE_BLOCKER";
inline constexpr const char* kPermissions = "KELVO_DEBUG_PERMISSIONS";
inline constexpr const char* kUpdates = "KELVO_DEBUG_UPDATES";
inline constexpr const char* kHotkeys = "KELVO_DEBUG_HOTKEYS";
inline constexpr const char* kAnalytics = "KELVO_DEBUG_ANALYTICS";
inline constexpr const char* kOnboarding = "KELVO_DEBUG_ONBOARDING";

}  // namespace DebugLog

// The component gates named by the system, read afresh at every use.
struct EnforcerDebugLog {
  static bool isEnabled() { return DebugLog::isEnabled(DebugLog::kEnforcer); }
};
