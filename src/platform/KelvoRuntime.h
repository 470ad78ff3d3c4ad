#pragma once
#include <QByteArray>

// Run-time mode switch: under unit tests the program skips work that touches
// the real desktop. Read afresh at every use.
struct KelvoRuntime {
  static bool isUnitTesting() {
    if (qgetenv("KELVO_UNIT_TESTS") == "1") return true;
    // The platform test runner's configuration variable counts with any value, even empty.
    return qEnvironmentVariableIsSet("XCTestConfigurationFilePath");
  }
};
