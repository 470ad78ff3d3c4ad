// The intro's web engine memory, and what of it is given back once the intro's
// views are gone. Loads the engine's library as the program does for a first
// run, shows the intro's title page (offscreen) until it reports ready, then
// destroys the view and its profile as the end of onboarding does, and prints
// the resident memory of this process and of the engine's page processes at
// each step, against the same process before the engine was loaded.
//
//   bench_introweb
//
// Measured on the 8-core development machine, 2026-12-13 (loaded by other
// builds; memory figures do not depend on it much):
//   without the engine                 40 MB
//   engine loaded                      53 MB
//   title page shown                  122 MB   page processes 188 MB (3)
//   view and profile destroyed (3 s)  112 MB   page processes 104 MB (2)
//   and the heap trimmed              111 MB   page processes 104 MB (2)
//   shown and destroyed again         114 MB   page processes 104 MB (2)
// The page process goes with its view (84 MB), but the engine keeps about
// 60 MB in this process and its two zygote processes (104 MB) to the end of
// the process: destroying views and profile does not give that back. So a
// returning user's launch never loads the engine, and the run that showed
// onboarding with it starts again in its own process at onboarding's end.
// Measured in tst_onboardingrestart's real program on Xvfb (2026-12-13):
// at the intro 246 MB resident and 191 MB in the engine's helper processes;
// 3 s into the restarted run's main window with the tour, 134 MB and none.
#include "support/BuiltPaths.h"
#include "ui/kit/KelvoQml.h"
#include "ui/onboarding/IntroWeb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>

namespace {
qint64 statusKiB(qint64 pid, const char* field) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
  return 0;
}

qint64 parentOf(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray line = stat.readAll();
  const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
  return rest.size() > 1 ? rest[1].toLongLong() : -1;
}

// Every process below this one: the engine's zygote and page processes.
QList<qint64> descendants() {
  QList<qint64> all, found{qint64(::getpid())};
  const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
  QList<QPair<qint64, qint64>> parents;
  for (const QString& e : entries) {
    bool ok = false;
    const qint64 pid = e.toLongLong(&ok);
    if (ok) parents.append({pid, parentOf(pid)});
  }
  for (int i = 0; i < found.size(); ++i)
    for (const auto& [pid, parent] : parents)
      if (parent == found[i]) found.append(pid), all.append(pid);
  return all;
}

void print(const char* step) {
  qint64 children = 0;
  const QList<qint64> pids = descendants();
  for (qint64 pid : pids) children += statusKiB(pid, "VmRSS:");
  std::printf("  %-34s this process %7lld KiB   page processes %7lld KiB (%lld)\n", step,
              static_cast<long long>(statusKiB(::getpid(), "VmRSS:")), static_cast<long long>(children),
              static_cast<long long>(pids.size()));
  std::fflush(stdout);
}

void settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && qstrcmp(argv[1], "--bare") == 0) {
    // The same program without the engine, with a Qt Quick window of the same size.
    QGuiApplication app(argc, argv);
    QQuickView view;
    view.resize(960, 600);
    view.show();
    settle(1000);
    print("without the engine:");
    return 0;
  }
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");  // containers run as root
  std::printf("bench_introweb: resident memory of the intro's web engine (offscreen)\n");
  std::fflush(stdout);
  {
    QProcess bare;
    bare.setProcessChannelMode(QProcess::ForwardedChannels);
    bare.start(QString::fromLocal8Bit(argv[0]), {QStringLiteral("--bare")});
    bare.waitForFinished(60000);
  }
  KelvoIntroWeb::initializeEngine(BuiltPaths::resolve(KELVO_INTRO_WEB_ENGINE_LIBRARY));
  if (!KelvoIntroWeb::available()) {
    std::fprintf(stderr, "the engine did not start\n");
    return 1;
  }
  QGuiApplication app(argc, argv);
  print("engine loaded:");
  for (int round = 1; round <= 2; ++round) {
    auto view = std::make_unique<QQuickView>();
    KelvoQml::prepareEngine(*view->engine());
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(960, 600);
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Onboarding/KelvoOnboardingTitleIntroWebView.qml")));
    view->show();
    if (!view->rootObject()) return 1;
    QElapsedTimer waited;
    waited.start();
    while (!view->rootObject()->property("didReportReady").toBool() && waited.elapsed() < 60000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!view->rootObject()->property("didReportReady").toBool()) {
      std::fprintf(stderr, "the title page never reported ready\n");
      return 1;
    }
    settle(1500);
    print(round == 1 ? "title page shown:" : "title page shown again:");
    view.reset();  // its web view and profile go with it
    settle(3000);
    print("view and profile destroyed (3 s):");
    malloc_trim(0);
    print("and the heap trimmed:");
  }
  return 0;
}
