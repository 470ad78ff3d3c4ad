#pragma once
// The program starting itself again in the same process: the same program
// file, arguments and environment, with a marker the new run reads once. Used
// where what a run loaded (a web engine) cannot be given back otherwise.
#include <QString>

namespace ProgramRestart {

// The environment's marker of a restarted run.
inline constexpr const char* kMarkerVariable = "KELVO_RESTARTED_AFTER_ONBOARDING";

// The earlier run's display connection, passed on by restart().
inline constexpr const char* kDisplayVariable = "KELVO_EARLIER_DISPLAY_CONNECTION";

// Whether this run was started by restart(). The marker is removed, so
// nothing the program starts inherits it; the earlier run's display
// connection is kept, and never passes to a child, until releaseEarlierDisplay().
// The descriptor named is taken only when its peer is the X server that
// DISPLAY names; any other is left as it is.
bool takeMarker();

// Closes the earlier run's display connection; called once this run has its
// own. Nothing to do when there is none.
void releaseEarlierDisplay();

// Ends the program's child processes (asked first, then made to), closes
// every descriptor but the standard three and the display connection on the
// way, and runs the program again in this process. The display connection
// stays open into the new run: an X server that ends or resets with its last
// client (one without a window manager or other program) would otherwise do
// so, and the new run would find no display. Returns only when the restart
// could not be done, with why.
QString restart(char** argv);

}  // namespace ProgramRestart
