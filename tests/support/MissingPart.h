#pragma once
// A program a test needs (Xvfb, openbox, Chromium, dbus-daemon, ...) that this
// machine lacks: on a developer's machine the test is skipped; in CI (CI=true,
// which .ci/run sets), where scripts/deps.sh installs every one, it fails.
#include <QString>
#include <QTest>

namespace TestSupport {
inline bool inCI() { return qEnvironmentVariable("CI") == QLatin1String("true"); }
}  // namespace TestSupport

// Ends the test function: a failure in CI, a skip elsewhere. `why` names what is missing.
#define KELVO_MISSING(why)                                        \
  do {                                                            \
    const QString kelvoMissingWhy_ = (why);                       \
    if (TestSupport::inCI()) QFAIL(qPrintable(kelvoMissingWhy_)); \
    QSKIP(qPrintable(kelvoMissingWhy_));                          \
  } while (false)

