#pragma once

// A Qt Quick window of the main window's size on this screen with nothing in
// it; prints "first-frame" when its first frame is on screen and ends on
// SIGTERM.
int runBareWindow(int argc, char** argv);
