// Starts the program offscreen until its main window's first frame and, in the
// same run, a bare Qt Quick window of the same size; prints the median time to
// the first frame of each, their ratio (target: at most 2), and the peak
// resident memory of both (target: at most 1.5). The program runs under a
// temporary home with onboarding done, so its first window is the main window.
// The bare window runs twice: as a program of its own that loads Qt Quick alone
// (bench_startup_bare: the target's measure), and inside this bench, which
// links the program's libraries (the measure of the older figures below). The
// run also times `kelvo --version`, which loads the program's libraries and
// ends: what is left of the program's time is its own work.
//
// Measured on the 8-core machine in a later session, load 1.5-1.8, three runs:
//   kelvo 241-275 ms, peak RSS 69.5 MB
//   bare alone 52-61 ms, 28.0 MB: 4.36x, 4.48x, 4.68x; memory 2.50x
//   bare with the program's libraries 73-92 ms, 37.2 MB: 3.00-3.24x; memory 1.88x
//   kelvo --version 64-67 ms
// So the libraries take about 65 ms of the program's start (the bare
// window's whole start is about 55 ms, its libraries included), and against
// the bare window alone 2x leaves the program about 45 ms of its own work
// where it takes about 180. Memory likewise: `kelvo --version` alone peaks at
// 33 MB (/usr/bin/time), 1.18x the bare window's whole 28 MB, so 1.5x leaves
// the program's window, engine and screens about 9 MB where the bare window's
// own needs about 8. Of the 12-20 ms the program's libraries add to Qt
// Quick's: Qt Multimedia with its audio stack 5 ms and 1.4 MB, Qt Widgets (the
// status item and its menu) 3.5 ms and 1.6 MB, SQLite 1.3 ms, Qt Svg 0.9 ms.
// Measured in that session by building the program without a part (medians of 15
// launches side by side, about 6 ms apart when nothing differs): without
// the status item and its menu no faster (-2 ms), without the Home page
// 30 ms faster, without the Home page's three alerts no faster. Qt's own
// compile cache in place of the build's compiled QML: no faster (the build's
// units still pass Qt 6.4's type compiler at load; about half of the loader
// thread's 55 ms, the rest the imports' plugins registering their types).
// The JavaScript compiler off (QV4_FORCE_INTERPRETER) or later
// (QV4_JIT_CALL_THRESHOLD): no change. The first frame's largest single cost
// is filling the new window's buffer (its first touch, page faults included).
// Counted in instructions (callgrind, which the machine's load does not move;
// a launch that quits at its first event-loop turn, so without the first
// frame): 370 M in all; with an empty window in place of the main window's
// content 157 M, so its QML is 57% of the launch's own work: the QML types'
// loading and compiling 30%, the Home page's items 10% (its whole view 25%).
// Text alone is about a quarter: setting up fontconfig 7% (which any window
// with text pays; the bare window has none), 18 font engines of as many
// sizes and weights 10% (a fontconfig match each), shaping and glyphs 8%.
// The status item and its menu under 1%. Home's three alerts (2.3%), its two
// banners (2.4%), its "Today" card or empty state (whichever does not show)
// and the duration popover's chooser (3.7% with a preset) were made with every
// launch; each is now made while it shows: 370 M -> 346 M (-6.4%); a launch
// with one preset 436 M -> 408 M (-6.4%). Without presets the launcher panel
// (not shown) was compiled with the page (5.8%); it is now loaded by URL when
// it shows: 346 M -> 325 M. With a preset, the duration chooser is loaded by
// URL too (1.2%), and the confirmation before deleting a preset (0.5%). In
// all: 370 M -> 324 M (-12.5%); with one preset 436 M -> 401 M (-8.1%).
// In wall time, the builds before and after side by side (medians of 21
// launches each, alternated): 285 -> 270 ms without presets, 330 -> 311 ms
// with one. This bench afterwards, load under 0.1 at its start, three runs:
// kelvo 245-248 ms, 68.5 MB; bare alone 64-70 ms, 28.1 MB: 3.52x, 3.77x,
// 3.83x, memory 2.44x; with the program's libraries 3.03-3.27x, memory 1.85x.
// Then Qt Multimedia and the audio stack left the launch: they are a library
// of the program's own, loaded at the first sound (the program no longer
// links them, and neither does this bench, so its "with the program's
// libraries" window is lighter from here on). Side by side, 21 launches
// each, alternated: 220 -> 208 ms without presets, 268 -> 260 ms with one;
// 323 M -> 314 M instructions; peak 66.6 -> 65.1 MB. This bench afterwards,
// quiet machine, three runs: kelvo 207-219 ms, 67.3-67.6 MB; bare alone
// 54-60 ms, 28.0 MB: 3.57x, 3.82x, 4.01x (the bare window's own spread
// moves the ratio most), memory 2.40-2.41x; `kelvo --version` 55-61 ms.
// Linking with unused sections dropped (-ffunction-sections,
// --gc-sections) took 70 KB from 5.9 MB of code and nothing from the peak.
// A later day, quiet machine: kelvo 211 ms, 66.7 MB; bare alone 57 ms,
// 28.0 MB: 3.71x, memory 2.38x (with the program's libraries 3.04x, 1.88x);
// `kelvo --version` 58.5 ms. Sampled at 20 kHz (perf), a launch's time is a
// third the kernel's (page faults of the libraries and the growing heap),
// 14% the dynamic loader's (symbol lookups and relocations), 14% the C
// library's (most of it malloc growing the heap), 12% the QML engine's, 9%
// Qt Core's, 6% Qt Gui's; the program's own code under 2%.
//
// Earlier, on the 8-core development machine, quiet (load under 1), against
// the bare window with the program's libraries:
//   before the changes below   kelvo 334 ms vs bare 64 ms: 5.21x;  peak RSS 101 vs 36 MB: 2.82x
//   now, four runs             kelvo 211 ms vs bare 63 ms: 3.32x;  200 vs 61: 3.29x;  215 vs 62: 3.45x;
//                              213 vs 74: 2.87x
//                              peak RSS 71 MB vs 36 MB: 1.97x
//   later the same day         204 vs 63 ms: 3.26x;  peak RSS 70 vs 36 MB: 1.92x
//   the tour's layer made      181 vs 57 ms: 3.19x;  185 vs 57: 3.26x;
//   when a tour first shows    peak RSS 68 vs 36 MB: 1.87x
// (target: 2x and 1.5x; not met). What went: the shadows of window-sized cards
// blurred whole at launch (now nine pieces of a small image, drawn when first
// visible), the effects' plugin and its run-time shader compiler (now loaded
// only when an effect is made), compiling the dialogs and the running-session
// view that a launch does not show (now loaded by URL when first shown), a
// listing of the 1,500 line icons for the tray menu, and the network
// monitor's backend before the first frame. Where the time went that day
// (timed inside the program and profiled): loading the libraries before main()
// took 45-50 ms for the program and for the bare window alike (this binary links
// the same libraries), so the bare window's own work was about 15 ms and 2x
// left the program about 75 ms after main(); it took about 150: the
// application object 5 ms, the shell's launch work 15 ms, the status item and
// its menu 20 ms, then the main window: the QML engine 8 ms, loading its QML
// types 30-37 ms with the main thread waiting on the loader's thread, making
// its items 40-57 ms (the Home page about half of it, the first font 9 ms),
// and the first frame about 30 ms (the line icons' SVG parsing 5 ms, shadows
// 4 ms). Tried and not kept: loading the window's QML in the background during
// the shell's work (the loader waits on the main thread for each module, so
// nothing moves), the status item after the first frame (5-10 ms, the font's
// set-up moves into the window), the Basic controls style (4 ms). The tour's
// dimmed layer, spotlight and cards are now made when a tour first shows a
// step (9-13 ms and 1.3 MB of the medians). Binding every symbol at load
// (LD_BIND_NOW) moves nothing. Of the memory, the heap at its peak is 11.5 MB
// (heaptrack); the rest is the libraries' pages and the QML engine's own
// heap; of the pages, the program's own code and
// read-only data are 9.5 MB (the bare window's binary is small) and Qt Widgets
// (the status item's menu) 3.9 MB.
//
// Later, counted in instructions (callgrind) for a launch that ends at its
// first frame: 301 M. The status menu had grown its drawn rows and measured
// its widest sound title with the menu's font before the first frame: 55 M,
// 34 M of it setting up fontconfig, which the window's first text then pays
// instead. The menu is now built after the first frame (or when first
// opened): 289 M, peak 66.5 -> 63.8 MB; CPU time to the first frame -5%
// (medians of 25 launches alternated, loaded machine). Of the 289 M: the main
// thread 183 M, the QML loader thread 95 M (registering QtQuick.Templates'
// types 20 M, QtQuick's 13.5 M), the keychain's thread 8 M (loading
// libsecret), the rest the thread pool. The Home page is 46 M; fontconfig's
// set-up 34 M; 14 font engines of as many sizes and weights 28 M; the tour's
// overlay and Home's three alerts together 5 M.
// Then the consent alert a launch may still ask waits for the main window's
// first frame (it built its widgets and fonts before that frame), and
// fontconfig reads its configuration on a thread of its own from the start:
// the main thread to the first frame 211 M -> 159 M. This bench afterwards,
// quiet machine (load 1.8), two runs: kelvo 214.6 and 213.5 ms; with the
// program's libraries 62.4 and 64.5 ms: 3.44x and 3.31x; bare alone 3.65x and
// 4.02x; memory 1.93x.
#include "bare/BareWindow.h"
#include "platform/UserDefaults.h"
#include "support/BuiltPaths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <csignal>

namespace {
constexpr int kRounds = 7;
constexpr const char* kBareArgument = "--bare-window";

struct Sample {
  double milliseconds = 0;
  qint64 peakKiB = 0;
};

qint64 peakResidentKiB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
  return -1;
}

// Runs one child until it reports its first frame, then ends it with SIGTERM.
std::optional<Sample> run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::SeparateChannels);
  QElapsedTimer timer;
  timer.start();
  child.start(program, arguments);
  if (!child.waitForStarted(10000)) return std::nullopt;
  QByteArray out;
  while (!out.contains("first-frame")) {
    if (!child.waitForReadyRead(20000)) {
      child.kill();
      child.waitForFinished();
      std::fprintf(stderr, "no first frame from %s: %s\n", qPrintable(program), child.readAllStandardError().constData());
      return std::nullopt;
    }
    out += child.readAllStandardOutput();
  }
  Sample sample{double(timer.nsecsElapsed()) / 1e6, peakResidentKiB(child.processId())};
  ::kill(pid_t(child.processId()), SIGTERM);
  if (!child.waitForFinished(10000)) {
    std::fprintf(stderr, "%s did not quit on SIGTERM\n", qPrintable(program));
    child.kill();
    child.waitForFinished();
  } else if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
    std::fprintf(stderr, "%s quit with %d on SIGTERM\n", qPrintable(program), child.exitCode());
  }
  return sample;
}

// Runs one child to its end: the program loading its libraries and quitting.
std::optional<Sample> runToEnd(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
  QProcess child;
  child.setProcessEnvironment(env);
  QElapsedTimer timer;
  timer.start();
  child.start(program, arguments);
  if (!child.waitForFinished(20000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
    std::fprintf(stderr, "%s %s did not end cleanly\n", qPrintable(program), qPrintable(arguments.join(u' ')));
    child.kill();
    child.waitForFinished();
    return std::nullopt;
  }
  return Sample{double(timer.nsecsElapsed()) / 1e6, 0};
}

Sample median(QList<Sample> samples) {
  std::sort(samples.begin(), samples.end(), [](auto& a, auto& b) { return a.milliseconds < b.milliseconds; });
  Sample m = samples[samples.size() / 2];
  for (const Sample& s : samples) m.peakKiB = std::max(m.peakKiB, s.peakKiB);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && qstrcmp(argv[1], kBareArgument) == 0) return runBareWindow(argc, argv);
  QCoreApplication app(argc, argv);

  QTemporaryDir home;
  for (const char* sub : {"config", "data", "cache", "runtime"}) QDir(home.path()).mkpath(QString::fromLatin1(sub));
  QFile::setPermissions(home.path() + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                     QFileDevice::ExeOwner);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/runtime"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("KELVO_REPORT_FIRST_FRAME"), QStringLiteral("1"));
  env.remove(QStringLiteral("KELVO_UNIT_TESTS"));
  env.remove(QStringLiteral("DISPLAY"));

  // Onboarding done, written by the program's own settings store.
  qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
  UserDefaults::standard().set(QStringLiteral("hasCompletedOnboarding"), true);
  UserDefaults::standard().set(QStringLiteral("hasCompletedOnboardingVersion"), 2);
  UserDefaults::standard().synchronize();

  QList<Sample> program, bare, bareAlone, libraries;
  for (int i = 0; i < kRounds; ++i) {
    // Alternated, so all see the same machine load.
    const auto p = run(BuiltPaths::resolve(KELVO_EXECUTABLE), {}, env);
    const auto b = run(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kBareArgument)}, env);
    const auto a = run(BuiltPaths::resolve(KELVO_BARE_WINDOW), {}, env);
    const auto l = runToEnd(BuiltPaths::resolve(KELVO_EXECUTABLE), {QStringLiteral("--version")}, env);
    if (!p || !b || !a || !l) return 1;
    program << *p;
    bare << *b;
    bareAlone << *a;
    libraries << *l;
  }
  const Sample p = median(program), b = median(bare), a = median(bareAlone), l = median(libraries);
  std::printf("startup to first frame (median of %d, offscreen)\n", kRounds);
  std::printf("  kelvo main window:          %8.1f ms   peak RSS %7lld KiB\n", p.milliseconds,
              static_cast<long long>(p.peakKiB));
  std::printf("  bare Qt Quick, the program's libraries loaded:\n"
              "                              %8.1f ms   peak RSS %7lld KiB\n",
              b.milliseconds, static_cast<long long>(b.peakKiB));
  std::printf("  bare Qt Quick alone:        %8.1f ms   peak RSS %7lld KiB\n", a.milliseconds,
              static_cast<long long>(a.peakKiB));
  std::printf("  kelvo --version (its libraries loaded, no window): %.1f ms\n", l.milliseconds);
  std::printf("  ratio (kelvo / bare alone): %.2fx (target at most 2x), memory %.2fx (target at most 1.5x)\n",
              p.milliseconds / a.milliseconds, double(p.peakKiB) / double(a.peakKiB));
  std::printf("  ratio (kelvo / bare with the program's libraries, as measured before): %.2fx, memory %.2fx\n",
              p.milliseconds / b.milliseconds, double(p.peakKiB) / double(b.peakKiB));
  return 0;
}
