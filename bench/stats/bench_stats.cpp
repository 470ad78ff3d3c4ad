// The statistics screen over a year of focus history: the time to compute
// every figure of the screen (stat row, goals, chart, applications, recent
// sessions) for Today, This Week and This Month, against the time to load that
// history from the defaults store. The screen computes on every rendering, so
// it must stay well within a load. Prints medians measured in one run.
#include "platform/Calendar.h"
#include "platform/NotificationCenter.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/ManualClock.h"
#include "session/FocusHistoryManager.h"
#include "support/FocusHistoryYear.h"
#include "ui/stats/KelvoAnalyticsViewModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int kRuns = 41;
constexpr double kTarget = 1.5;

const QTimeZone kZone("America/New_York");

double medianMicros(const std::function<void()>& fn) {
  QList<double> samples;
  for (int i = 0; i < kRuns; ++i) {
    QElapsedTimer timer;
    timer.start();
    fn();
    samples.append(double(timer.nsecsElapsed()) / 1000.0);
  }
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (!kZone.isValid()) {
    std::fprintf(stderr, "bench_stats: tzdata is needed\n");
    return 1;
  }
  const Calendar calendar(kZone, Qt::Sunday);
  InMemoryUserDefaults defaults;
  NotificationCenter center;
  ManualClock clock(QDateTime(QDate(2025, 12, 18), QTime(16, 30), kZone).toUTC());
  {
    FocusHistoryManager writer(defaults, center, clock, calendar);
    FocusHistoryYear::record(writer, clock.now());
  }

  // Loading the history: what the program does once at launch.
  std::unique_ptr<FocusHistoryManager> loaded;
  const double load = medianMicros([&] {
    loaded = std::make_unique<FocusHistoryManager>(defaults, center, clock, calendar);
  });

  KelvoAnalyticsViewModel::Dependencies deps;
  deps.history = loaded.get();
  deps.defaults = &defaults;
  deps.center = &center;
  deps.clock = &clock;
  deps.calendar = [calendar] { return calendar; };
  deps.locale = [] { return QLocale(QLocale::English, QLocale::UnitedStates); };
  // Only the first rendering after a load reads each day's application record from the store.
  QElapsedTimer first;
  first.start();
  KelvoAnalyticsViewModel model(deps);
  for (int range : {1, 2}) model.setRange(range);
  const double firstRender = double(first.nsecsElapsed()) / 1000.0;

  // Every figure of all three ranges, as a rendering computes them: each
  // change of range renders once (the model starts each pass on This Month).
  const double compute = medianMicros([&] {
    for (int range : {0, 1, 2}) model.setRange(range);
  });

  std::printf("bench_stats: a year of history (%lld days with focus, %lld sessions kept), median of %d runs\n",
              qlonglong(loaded->dailySecondsByDate().size()), qlonglong(loaded->completedSessions().size()), kRuns);
  std::printf("  load the history                 %9.0f us\n", load);
  std::printf("  first rendering after the load   %9.0f us  ratio %.2fx (all three ranges, once)\n", firstRender,
              firstRender / load);
  std::printf("  figures of all three ranges      %9.0f us  ratio %.2fx\n", compute, compute / load);
  std::printf("  target: at most %.2fx\n", kTarget);
  return 0;
}
