#pragma once
// What closing the main window does. Where the desktop shows a tray icon the
// program stays there, so closing only hides the window. Without one, an idle
// program would be left running with no window and no way to quit, so it
// quits; during a session it keeps running with its window hidden, and a
// second launch brings the window back.
namespace MainWindowCloseRule {

enum class Outcome { hideWindow, quit };

constexpr Outcome outcome(bool trayAvailable, bool sessionRunning) {
  return trayAvailable || sessionRunning ? Outcome::hideWindow : Outcome::quit;
}

}  // namespace MainWindowCloseRule
