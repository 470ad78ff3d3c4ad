#pragma once
// The process entry: answers --help and --version, hands a second launch to the
// running instance, then starts the application shell (AppDelegate) and runs
// the main loop.
struct KelvoApp {
  static int main(int argc, char** argv);
};
