#pragma once
// A throw-away desktop with a screen reader's accessibility bus: Xvfb and
// openbox (X11TestDesktop), a session bus of its own that can start only
// at-spi2-core's bus launcher, and that bus told a screen reader runs
// (org.a11y.Status IsEnabled and ScreenReaderEnabled), as Orca tells it.
// A Qt program started with environment() turns its accessibility bridge on
// from the start, and python3-pyatspi reads it over the bus as Orca would.
#include "support/PrivateSessionBus.h"
#include "support/X11TestDesktop.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>

class ScreenReaderBus {
 public:
  static constexpr int kTimeoutMs = X11TestDesktop::kTimeoutMs;
  static inline const QString kLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");

  // The Python that has pyatspi: Debian's, whatever python3 comes first on the PATH.
  static QString python() {
    const QString system = QStringLiteral("/usr/bin/python3");
    return QFileInfo::exists(system) ? system : QStandardPaths::findExecutable(QStringLiteral("python3"));
  }

  // Waits, running this thread's events, until `process` has ended or a whole
  // line of its output can be read, at most `ms`. The events run as they come:
  // a client on the bus asks this program over and over while it works, and
  // a wait that slept between looks would hold each of its reads for a tick.
  static bool waitForFinished(QProcess& process, int ms) {
    return waitUntil(process, ms, [&process] { return process.state() == QProcess::NotRunning; });
  }
  static bool waitForLine(QProcess& process, int ms) {
    return waitUntil(process, ms, [&process] { return process.canReadLine(); });
  }
  static bool waitUntil(QProcess& process, int ms, const std::function<bool()>& done) {
    if (done()) return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto check = [&] {
      if (done()) loop.quit();
    };
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, check);
    QObject::connect(&process, &QProcess::finished, &loop, check);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, check);
    limit.start(ms);
    if (process.state() != QProcess::NotRunning) loop.exec();
    return done();
  }

  // Why the bus cannot run here, or empty.
  static QString missing() {
    QStringList why;
    if (const QString x = X11TestDesktop::missingPrograms(); !x.isEmpty()) why << x;
    if (!PrivateSessionBus::isAvailable()) why << QStringLiteral("dbus-daemon missing");
    if (!QFileInfo(kLauncher).isExecutable()) why << QStringLiteral("at-spi2-core missing");
    if (QProcess::execute(python(), {QStringLiteral("-c"), QStringLiteral("import pyatspi")}) != 0)
      why << QStringLiteral("python3-pyatspi missing");
    if (why.isEmpty()) return {};
    return why.join(QStringLiteral(", ")) + QStringLiteral("; scripts/deps.sh installs them");
  }

  ScreenReaderBus() : desktop_(QString()), bus_({services_.path()}) {}

  bool start(QString* why) {
    const auto fail = [why](const char* what) {
      *why = QString::fromLatin1(what);
      return false;
    };
    if (!desktop_.startServer()) return fail("Xvfb did not start");
    if (!desktop_.startWindowManager()) return fail("openbox did not start");
    QFile service(services_.filePath(QStringLiteral("org.a11y.Bus.service")));
    if (!service.open(QIODevice::WriteOnly) ||
        service.write("[D-BUS Service]\nName=org.a11y.Bus\nExec=" + kLauncher.toUtf8() + "\n") < 0)
      return fail("cannot write the accessibility bus's service file");
    service.close();
    // The launcher keeps IsEnabled in GSettings: with no settings service on
    // this bus (dconf) a write would be dropped, so its settings stay in memory.
    qputenv("GSETTINGS_BACKEND", "memory");
    if (!bus_.start()) return fail("the session bus did not start");
    // Starts the launcher and its bus; Qt reads these two at start.
    for (const char* property : {"IsEnabled", "ScreenReaderEnabled"}) {
      QProcess set;
      set.setProcessChannelMode(QProcess::ForwardedErrorChannel);
      set.setStandardOutputFile(QProcess::nullDevice());
      set.start(QStandardPaths::findExecutable(QStringLiteral("dbus-send")),
                {QStringLiteral("--bus=") + bus_.address(), QStringLiteral("--print-reply"),
                 QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                 QStringLiteral("org.freedesktop.DBus.Properties.Set"), QStringLiteral("string:org.a11y.Status"),
                 QStringLiteral("string:") + QLatin1String(property), QStringLiteral("variant:boolean:true")});
      if (!set.waitForFinished(kTimeoutMs) || set.exitCode() != 0) return fail("the accessibility bus did not start");
    }
    return true;
  }

  // The environment of a program on this desktop and bus; the folders stay the test session's own.
  QProcessEnvironment environment() const {
    QProcessEnvironment env = desktop_.clientEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());
    return env;
  }

 private:
  QTemporaryDir services_;
  X11TestDesktop desktop_;
  PrivateSessionBus bus_;
};
