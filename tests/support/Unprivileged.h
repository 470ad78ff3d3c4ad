#pragma once
// Tests of unreadable files and folders mean nothing as root, who reads
// everything. Run as root, such a test runs itself again as the user nobody
// (setpriv, from util-linux) on a copy of the test executable that nobody can
// read, and passes or fails with that run.
#include <QString>

namespace Unprivileged {

// Runs test function `testFunction` of this executable as nobody. True when it passed;
// `output` gets what it printed.
bool runAsNobody(const char* testFunction, QString* output);

}  // namespace Unprivileged

// First line of a test that needs an unprivileged user.
#define KELVO_RUN_UNPRIVILEGED_IF_ROOT()                                                    \
  do {                                                                                      \
    if (::geteuid() == 0) {                                                                 \
      QString unprivilegedOutput;                                                           \
      const bool unprivilegedPassed = Unprivileged::runAsNobody(QTest::currentTestFunction(), \
                                                                &unprivilegedOutput);       \
      QVERIFY2(unprivilegedPassed, qPrintable(unprivilegedOutput));                         \
      return;                                                                               \
    }                                                                                       \
  } while (false)
