// The bare window alone: linked with Qt Quick and nothing of the program.
#include "BareWindow.h"

int main(int argc, char** argv) { return runBareWindow(argc, argv); }
