#pragma once
// A test that runs itself as the program on a throw-away desktop: the child
// is the test binary running KelvoApp::main with a driver that works the real
// windows from inside the program's main loop and says what it saw on stdout;
// the test reads the driver's lines and lets the program's own output pass.
#include "app/shell/KelvoApp.h"
#include "support/X11TestDesktop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>
#include <cstdio>

namespace ProgramDriver {

inline const QByteArray kSaid = "driver: ";

inline void say(const QByteArray& line) {
  std::printf("%s%s\n", kSaid.constData(), line.constData());
  std::fflush(stdout);
}

// The driver's next line.
inline QByteArray driverLine(QProcess& child, int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    const QByteArray line = X11TestDesktop::readLine(child, int(std::max<qint64>(1, deadline.remainingTime())));
    if (line.startsWith(kSaid)) return line.mid(kSaid.size());
    if (line.isEmpty() && child.state() == QProcess::NotRunning) break;
  }
  return "(nothing: the program " + QByteArray(child.state() == QProcess::NotRunning ? "ended" : "is silent") + ")";
}

// The program as a user starts it on the desktop: a fresh home, no keyring,
// nothing of the test runner's mode; it never outlives the test.
inline QProcessEnvironment environment(const X11TestDesktop& desktop, const char* childMode, const QString& mode) {
  QProcessEnvironment env = desktop.clientEnvironment();
  env.insert(QString::fromLatin1(childMode), mode);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), desktop.homePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), desktop.homePath(QStringLiteral("data")));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), desktop.homePath(QStringLiteral("cache")));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), desktop.homePath(QStringLiteral("runtime")));
  env.insert(QStringLiteral("KELVO_QUIT_AFTER_MS"), QString::number(6 * X11TestDesktop::kTimeoutMs));
  env.remove(QStringLiteral("KELVO_UNIT_TESTS"));
  env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  return env;
}

// The test's main: the program with its driver in the child, the test itself otherwise.
template <class Test>
int main(int argc, char** argv, const char* childMode, void (*startDriver)()) {
  if (qEnvironmentVariableIsSet(childMode)) {
    qAddPreRoutine(startDriver);
    return KelvoApp::main(argc, argv);
  }
  QCoreApplication app(argc, argv);
  Test test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace ProgramDriver
