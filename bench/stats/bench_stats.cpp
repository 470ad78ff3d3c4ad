// The statistics screen over a year of focus history: the time to compute
// every figure of the screen (stat row, goals, chart, applications, recent
// sessions) for Today, This Week and This Month, against the time to load that
// history from the defaults store. The screen computes on every rendering, so
// it must stay well within a load. Prints medians measured in one run.
//
// Then the shown screen (offscreen, 1280 x 1560) while a session runs: the
// history changes twice a second (a second of the front application, a second
// of focused time), and each change costs the main thread the figures and the
// items that change; target at most 1 ms. Beside it, the same change when
// every list is rebuilt and every name read again, as the screen did before.
// Names and icons come from this machine's desktop entries (the window list
// is left out: no workspace offscreen).
//
// Measured on the shared 8-core build machine, one run each, with other
// builds running (load average 33-37, so every figure is high):
//   Today       in place  452 us   rebuilt  7802 us
//   This Week   in place  531 us   rebuilt  3266 us
//   This Month  in place  630 us   rebuilt 12697 us
// and in later runs at the same load up to 585, 646 and 1335 us in place.
// (The write itself is the history's and not counted: with the in-memory
// store of this bench it encodes the whole day record at once; the program's
// store writes in batches.)
#include "platform/Calendar.h"
#include "platform/NotificationCenter.h"
#include "ui/kit/KelvoQml.h"
#include "ui/kit/KelvoRowsModel.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/ManualClock.h"
#include "session/FocusHistoryManager.h"
#include "support/FocusHistoryYear.h"
#include "ui/stats/KelvoAnalyticsViewModel.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int kRuns = 41;
constexpr double kTarget = 1.5;
constexpr double kChangeTargetMicros = 1000;
constexpr int kSessionSeconds = 120;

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
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (!kZone.isValid()) {
    std::fprintf(stderr, "bench_stats: tzdata is needed\n");
    return 1;
  }
  const Calendar calendar(kZone, Qt::Sunday);
  InMemoryUserDefaults defaults;
  NotificationCenter center;
  // The history tells its changes here; the screen hears them on `center` when the bench says.
  NotificationCenter historyCenter;
  ManualClock clock(QDateTime(QDate(2025, 12, 18), QTime(16, 30), kZone).toUTC());
  {
    FocusHistoryManager writer(defaults, historyCenter, clock, calendar);
    FocusHistoryYear::record(writer, clock.now());
  }

  // Loading the history: what the program does once at launch.
  std::unique_ptr<FocusHistoryManager> loaded;
  const double load = medianMicros([&] {
    loaded = std::make_unique<FocusHistoryManager>(defaults, historyCenter, clock, calendar);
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
  auto model = std::make_unique<KelvoAnalyticsViewModel>(deps);
  for (int range : {1, 2}) model->setRange(range);
  const double firstRender = double(first.nsecsElapsed()) / 1000.0;

  // Every figure of all three ranges, as a rendering computes them: each
  // change of range renders once (the model starts each pass on This Month).
  const double compute = medianMicros([&] {
    for (int range : {0, 1, 2}) model->setRange(range);
  });

  std::printf("bench_stats: a year of history (%lld days with focus, %lld sessions kept), median of %d runs\n",
              qlonglong(loaded->dailySecondsByDate().size()), qlonglong(loaded->completedSessions().size()), kRuns);
  std::printf("  load the history                 %9.0f us\n", load);
  std::printf("  first rendering after the load   %9.0f us  ratio %.2fx (all three ranges, once)\n", firstRender,
              firstRender / load);
  std::printf("  figures of all three ranges      %9.0f us  ratio %.2fx\n", compute, compute / load);
  std::printf("  target: at most %.2fx\n", kTarget);

  model.reset();  // it would hear the changes below too

  // The screen itself, shown, over a model that reads names and icons as the program does.
  KelvoAnalyticsViewModel::Dependencies shownDeps = deps;
  shownDeps.apps = AppIdentity::live();
  shownDeps.apps.runningName = {};
  KelvoAnalyticsViewModel shown(shownDeps);
  QQuickView view;
  KelvoQml::prepareEngine(*view.engine());
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(&shown)}});
  view.resize(1280, 1560);
  view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Stats/KelvoAnalyticsView.qml")));
  if (view.status() != QQuickView::Ready) {
    std::fprintf(stderr, "bench_stats: the screen did not load\n");
    return 1;
  }
  view.show();
  const QList<KelvoRowsModel*> lists = view.rootObject()->findChildren<KelvoRowsModel*>();
  const QString front = QStringLiteral("org.mozilla.firefox");
  // One second of a session writes the history twice (the front application's
  // second, a focused second); the screen's cost is what the change costs
  // once written: the figures, the lists and the items that change.
  const auto perChange = [&](int range, bool rebuild) {
    shown.setRange(range);
    QCoreApplication::processEvents();
    QList<double> samples;
    for (int change = 0; change < kSessionSeconds * 2; ++change) {
      if (change % 2 == 0) {
        clock.advance(1);
        loaded->addAppFocusTime(front, 1, calendar.startOfDay(clock.now()));
      } else {
        loaded->addFocusedTime(1, clock.now());
      }
      QElapsedTimer timer;
      timer.start();
      if (rebuild) {
        // As before: the rendering replaces every list and reads every name again.
        for (KelvoRowsModel* list : lists) list->setScope(change);
        center.post(Notifications::installedAppsCatalogDidChange);
      } else {
        center.post(Notifications::focusHistoryDidChange);
      }
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      samples.append(double(timer.nsecsElapsed()) / 1000.0);
      QCoreApplication::processEvents();  // the frame: drawn whatever changed
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
  };

  std::printf("the shown screen, one history change during a session (median of %d)\n", kSessionSeconds * 2);
  for (int range : {0, 1, 2}) {
    const double inPlace = perChange(range, false);
    const double rebuilt = perChange(range, true);
    std::printf("  %-10s  in place %7.0f us   rebuilt %7.0f us  ratio %.2fx\n",
                qPrintable(KelvoAnalyticsView::rawValue(KelvoAnalyticsView::Range(range))), inPlace, rebuilt,
                inPlace / rebuilt);
  }
  std::printf("  target: in place at most %.0f us\n", kChangeTargetMicros);
  return 0;
}
