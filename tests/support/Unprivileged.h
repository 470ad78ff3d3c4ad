#pragma once
// Tests of unreadable files and folders mean nothing as root, who reads
// everything. Run as root, such a test runs itself again as the user nobody
// (setpriv, from util-linux) on a copy of the test executable that nobody can
// read, and passes or fails with that run.
#include <QString>

namespace Unprivileged {

// Runs test function `testFunction` of this executable as nobody, only its row
// `dataTag` when one is given. True when it passed; `output` gets what it printed.
bool runAsNobody(const char* testFunction, QString* output, const char* dataTag = nullptr);

}  // namespace Unprivileged

// First line of a test that needs an unprivileged user; in a data-driven test,
// of a row that needs one (the child runs that row alone).
#define KELVO_RUN_UNPRIVILEGED_IF_ROOT()                                                    \
  do {                                                                                      \
    if (::geteuid() == 0) {                                                                 \
      QString unprivilegedOutput;                                                           \
      const bool unprivilegedPassed = Unprivileged::runAsNobody(                            \
          QTest::currentTestFunction(), &unprivilegedOutput, QTest::currentDataTag());      \
      QVERIFY2(unprivilegedPassed, qPrintable(unprivilegedOutput));                         \
      return;                                                                               \
    }                                                                                       \
  } while (false)
