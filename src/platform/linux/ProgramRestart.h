#pragma once
// The program starting itself again in the same process: the same program
// file, arguments and environment, with a marker the new run reads once. Used
// where what a run loaded (a web engine) cannot be given back otherwise.
#include <QString>

namespace ProgramRestart {

// The environment's marker of a restarted run.
inline constexpr const char* kMarkerVariable = "KELVO_RESTARTED_AFTER_ONBOARDING";

// Whether this run was started by restart(). The marker is removed, so
// nothing the program starts inherits it.
bool takeMarker();

// Ends the program's child processes (asked first, then made to), closes
// every descriptor but the standard three on the way, and runs the program
// again in this process. Returns only when that could not be done, with why.
QString restart(char** argv);

}  // namespace ProgramRestart
