#include "app/shell/KelvoApp.h"

int main(int argc, char** argv) { return KelvoApp::main(argc, argv); }
