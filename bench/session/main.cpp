// A real session on the live clock, once with an empty history and once with
// five years of it: the live settings store, the focus history, the recovery
// snapshot sealed every second and per-application time every second. Each
// run is its own process, so its CPU time and its writes (/proc/self/io) are
// its own; both run at the same time, so that the rest of the machine's load
// weighs on both alike. Prints CPU per session second, bytes written per second
// (wchar: what the process wrote; storage: write_bytes) and the start-up time of
// each (from the process's start, and of the engine alone), and their ratios.
//
//   bench_session [seconds]      (default 60)
//
// The start-up's ratio is of the medians of 7 launches of each history that
// only start, one at a time: the session runs start both at once, and there
// the empty start shared the machine with the other (75-85 ms against 48-51 ms
// alone), which made the ratio look better than it is.
//
// Measured on the 8-core development machine on 2026-12-13, quiet:
//   start-up five years / empty (medians, one at a time) 1.16x, 1.18x, 1.20x
//   (target <= 1.3x: met): 49-51 ms empty, 58-59 ms with five years; the
//   engine starts in 3.5 ms empty and 12-12.5 ms with five years.
//   Earlier the same day 1.43x, 1.47x, 1.56x (engine 24-27 ms with five
//   years), and 31-33 ms before the compact reading of the day and hour totals.
// What went: the settings store read every row's value at launch, 3,654 of
// them the per-day application records and their backups that only the
// statistics screen reads (about 8 ms: their data rows are now read when first
// asked for), and the focus history parsed its 43,800 hourly totals (about
// 7 ms: now read at the first focused time or by the statistics screen, so the
// first batch of a run with five years costs that once). What is left of the
// engine's 12 ms with five years: listing the 3,658 rows' keys, the day totals.
// CPU five years / empty over 60 s 1.66x (before: 2.1-2.6x; 2.6-4.3x before
// the compact totals): a focused-time batch costs 3.9 ms, most of it writing
// the hourly history's 300 KB again.
#include "platform/Clock.h"
#include "platform/fake/ManualClock.h"
#include "platform/linux/SqliteUserDefaults.h"
#include "session/RecoverableDefaultsPersistence.h"
#include "support/LiveSessionEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

namespace {

using History = FocusHistoryManager;
using SecondsByKey = History::SecondsByKey;
using SecondsStore = RecoverableDefaultsPersistence<SecondsByKey>;
using SessionLog = RecoverableDefaultsPersistence<QList<History::CompletedSession>>;

constexpr int kYears = 5;
constexpr int kAppsPerDay = 14;
constexpr int kLaunchRounds = 7;

struct IoCounters {
  qint64 wchar = 0;
  qint64 writeBytes = 0;
};

IoCounters readIo() {
  IoCounters io;
  QFile f(QStringLiteral("/proc/self/io"));
  if (!f.open(QIODevice::ReadOnly)) return io;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.startsWith("wchar:")) io.wchar = line.mid(6).trimmed().toLongLong();
    if (line.startsWith("write_bytes:")) io.writeBytes = line.mid(12).trimmed().toLongLong();
  }
  return io;
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Five years as the program would have recorded them, through the real stores.
void generateHistory(const QString& dbPath) {
  ManualClock clock;
  SqliteUserDefaults defaults(dbPath, clock);
  QRandomGenerator random(11);
  const QDate last = QDate::currentDate();
  const QDate first = last.addYears(-kYears);
  SecondsByKey daily, hourly;
  for (QDate day = first; day < last; day = day.addDays(1)) {
    const QString key = Calendar::dayKey(day);
    qint64 total = 0;
    for (int hour = 8; hour < 18; ++hour) {
      if (random.bounded(10) < 2) continue;
      const qint64 seconds = random.bounded(300, 3600);
      hourly.insert(Calendar::hourKey(key, hour), seconds);
      total += seconds;
    }
    daily.insert(key, total);
    SecondsByKey apps;
    for (int a = 0; a < kAppsPerDay; ++a)
      apps.insert(QStringLiteral("com.example.application%1").arg(random.bounded(40)), random.bounded(60, 7200));
    SecondsStore::save(apps, defaults, History::appFocusHistoryKey(key), true);
  }
  SecondsStore::save(daily, defaults, History::userDefaultsKey, true);
  SecondsStore::save(hourly, defaults, History::hourlyFocusHistoryKey, true);
  QList<History::CompletedSession> sessions;
  for (int i = 0; i < History::kCompletedSessionLimit; ++i) {
    History::CompletedSession s;
    s.id = QUuid::createUuid();
    s.startedAt = QDateTime::currentDateTimeUtc().addDays(-i);
    s.endedAt = s.startedAt.addSecs(1500);
    s.durationSeconds = 1500;
    s.blockedDomains = {QStringLiteral("example.com")};
    s.blockedApps = {QStringLiteral("Discord")};
    s.wasCompleted = true;
    sessions.append(s);
  }
  SessionLog::save(sessions, defaults, History::completedSessionsKey, true);
  defaults.synchronize();
}

// One run in this process: prints "startupMs cpuMsPerSecond wcharPerSecond writeBytesPerSecond ticks".
int runChild(const QString& folder, int seconds, qint64 processStartMs) {
  QElapsedTimer startup;
  startup.start();
  auto engine = std::make_unique<LiveSessionEngine>(folder);
  // From the process's start: loading the libraries and the event loop count too.
  const double startupMs = double(QDateTime::currentMSecsSinceEpoch() - processStartMs);
  const double engineMs = double(startup.nsecsElapsed()) / 1e6;
  if (seconds == 0) {  // a launch only
    std::printf("%.2f %.2f\n", startupMs, engineMs);
    return 0;
  }

  int ticks = 0;
  const auto tickToken = engine->center.addObserver(Notifications::timerDidTick, [&](const Notification&) {
    ++ticks;
    // What the focus enforcer records for the application in front each second.
    engine->history.addAppFocusTime(QStringLiteral("org.example.Editor"), 1, engine->clock.now());
  });
  engine->manager->setBlockedApps({{"discord", "Discord"}});
  const double cpu0 = cpuSeconds();
  const IoCounters io0 = readIo();
  QElapsedTimer wall;
  wall.start();
  if (!engine->manager->startSession(3600, false, Manager::SessionStartOrigin::manual())) return 2;
  QTimer::singleShot(seconds * 1000, QCoreApplication::instance(), [&] {
    engine->manager->stopSession();  // ends with the last batch written
    QCoreApplication::quit();
  });
  QCoreApplication::exec();
  const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
  const IoCounters io1 = readIo();
  const double cpu = cpuSeconds() - cpu0;
  // What one batch costs after a second of focused time.
  QList<double> batchMs;
  for (int i = 0; i < 5; ++i) {
    engine->history.addFocusedTime(1, engine->clock.now());
    const double before = cpuSeconds();
    engine->defaults.synchronize();
    batchMs.append((cpuSeconds() - before) * 1000.0);
  }
  std::sort(batchMs.begin(), batchMs.end());
  std::fprintf(stderr, "%.2f ms CPU\n", batchMs[2]);
  engine.reset();
  std::printf("%.2f %.2f %.4f %.0f %.0f %d\n", startupMs, engineMs, cpu * 1000.0 / wallSeconds,
              double(io1.wchar - io0.wchar) / wallSeconds, double(io1.writeBytes - io0.writeBytes) / wallSeconds,
              ticks);
  return 0;
}

struct Result {
  double startupMs = 0, engineMs = 0, cpuMsPerSecond = 0, wcharPerSecond = 0, writeBytesPerSecond = 0;
  int ticks = 0;
};

void startScenario(QProcess& child, const QString& folder, int seconds) {
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("KELVO_BENCH_CHILD"), folder);
  env.insert(QStringLiteral("KELVO_BENCH_SECONDS"), QString::number(seconds));
  env.insert(QStringLiteral("KELVO_BENCH_STARTED_MS"), QString::number(QDateTime::currentMSecsSinceEpoch()));
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {});
}

// The median start-up of launches that only start, one at a time, the two histories alternated.
std::optional<std::pair<Result, Result>> medianLaunches(const QString& emptyFolder, const QString& yearsFolder) {
  QList<Result> launches[2];
  for (int i = 0; i < kLaunchRounds; ++i)
    for (int which = 0; which < 2; ++which) {
      QProcess child;
      startScenario(child, which == 0 ? emptyFolder : yearsFolder, 0);
      if (!child.waitForFinished(60000) || child.exitCode() != 0) return std::nullopt;
      const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
      if (parts.size() != 2) return std::nullopt;
      launches[which].append(Result{parts[0].toDouble(), parts[1].toDouble()});
    }
  const auto median = [](QList<Result> runs) {
    Result r;
    std::sort(runs.begin(), runs.end(), [](const Result& a, const Result& b) { return a.startupMs < b.startupMs; });
    r.startupMs = runs[runs.size() / 2].startupMs;
    std::sort(runs.begin(), runs.end(), [](const Result& a, const Result& b) { return a.engineMs < b.engineMs; });
    r.engineMs = runs[runs.size() / 2].engineMs;
    return r;
  };
  return std::pair{median(launches[0]), median(launches[1])};
}

std::optional<Result> finishScenario(QProcess& child, const char* name, int seconds) {
  if (!child.waitForFinished((seconds + 120) * 1000) || child.exitCode() != 0) {
    std::fprintf(stderr, "bench_session: run failed: %s\n", child.readAllStandardError().constData());
    return std::nullopt;
  }
  std::printf("  %-12s one batch after a focused second: %s", name, child.readAllStandardError().constData());
  const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
  if (parts.size() != 6) return std::nullopt;
  return Result{parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble(),
                parts[3].toDouble(), parts[4].toDouble(), parts[5].toInt()};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (const QString folder = qEnvironmentVariable("KELVO_BENCH_CHILD"); !folder.isEmpty())
    return runChild(folder, qEnvironmentVariableIntValue("KELVO_BENCH_SECONDS"),
                    qEnvironmentVariable("KELVO_BENCH_STARTED_MS").toLongLong());

  const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 60;
  // On the build's disk, not a memory file system, so that writes reach storage.
  QTemporaryDir empty(QCoreApplication::applicationDirPath() + "/bench-session-XXXXXX");
  QTemporaryDir years(QCoreApplication::applicationDirPath() + "/bench-session-XXXXXX");
  generateHistory(years.filePath("com.kelvo.app.sqlite3"));
  std::printf("bench_session: %d s sessions on the live clock; five years = %lld bytes of settings\n", seconds,
              static_cast<long long>(QFileInfo(years.filePath("com.kelvo.app.sqlite3")).size()));
  // Both at once, so that whatever else the machine runs weighs on both alike.
  QProcess emptyRun, yearsRun;
  startScenario(emptyRun, empty.path(), seconds);
  startScenario(yearsRun, years.path(), seconds);
  const auto a = finishScenario(emptyRun, "empty", seconds);
  const auto b = finishScenario(yearsRun, "five years", seconds);
  if (!a || !b) return 1;
  const auto row = [](const char* name, const Result& r) {
    std::printf("  %-12s start-up %7.1f ms (engine %6.1f ms)  CPU %7.3f ms/s  written %9.0f B/s (storage %9.0f B/s)  %d ticks\n",
                name, r.startupMs, r.engineMs, r.cpuMsPerSecond, r.wcharPerSecond, r.writeBytesPerSecond, r.ticks);
  };
  row("empty", *a);
  row("five years", *b);
  std::printf("  ratios five years / empty: CPU %.2fx (target <= 2x), start-up %.2fx, engine start %.2fx\n",
              b->cpuMsPerSecond / a->cpuMsPerSecond, b->startupMs / a->startupMs, b->engineMs / a->engineMs);
  // One start each is at the mercy of the moment: the start-up's ratio is of medians.
  const auto launches = medianLaunches(empty.path(), years.path());
  if (!launches) return 1;
  const auto& [e, y] = *launches;
  std::printf("  start-up, median of %d launches each: empty %.1f ms (engine %.1f ms), five years %.1f ms (engine %.1f ms)\n",
              kLaunchRounds, e.startupMs, e.engineMs, y.startupMs, y.engineMs);
  std::printf("  ratio five years / empty: start-up %.2fx (target <= 1.3x), engine start %.2fx\n",
              y.startupMs / e.startupMs, y.engineMs / e.engineMs);
  std::printf("  five years writes %.1f KiB/s (target < 64 KiB/s)\n", b->wcharPerSecond / 1024.0);
  return 0;
}
