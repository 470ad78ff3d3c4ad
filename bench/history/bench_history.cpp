// A year of per-application focus history: the statistics screen's yearly
// breakdown through the real manager and store, against a plain JSON parse of
// the same stored bytes. Prints the time per query and the ratio.
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "session/FocusHistoryManager.h"
#include "session/RecoverableDefaultsPersistence.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/ManualClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using History = FocusHistoryManager;
using SecondsByKey = History::SecondsByKey;

constexpr int kDays = 365;
constexpr int kAppsPerDay = 14;
constexpr int kRuns = 40;

const QTimeZone kZone("Europe/Berlin");
const QDate kFirstDay(2025, 1, 1);

QStringList appNames() {
  QStringList names;
  for (int i = 0; i < 40; ++i) names.append(QStringLiteral("com.example.application%1").arg(i));
  return names;
}

// What the enforcer would have written over a year, through the real store.
void fillYear(UserDefaults& defaults) {
  QRandomGenerator random(7);
  const QStringList names = appNames();
  for (int d = 0; d < kDays; ++d) {
    SecondsByKey record;
    for (int a = 0; a < kAppsPerDay; ++a)
      record.insert(names[int(random.bounded(names.size()))], qint64(random.bounded(1, 20000)));
    RecoverableDefaultsPersistence<SecondsByKey>::save(
        record, defaults, History::appFocusHistoryKey(Calendar::dayKey(kFirstDay.addDays(d))), true);
  }
}

// The baseline: parse each day's stored bytes once and add them up.
QList<History::AppSeconds> plainParse(const UserDefaults& defaults) {
  QMap<QString, qint64> totals;
  for (int d = 0; d < kDays; ++d) {
    const QByteArray bytes =
        defaults.object(History::appFocusHistoryKey(Calendar::dayKey(kFirstDay.addDays(d)))).toByteArray();
    const QJsonObject payload = QJsonDocument::fromJson(bytes).object().value(QStringLiteral("payload")).toObject();
    for (auto it = payload.constBegin(); it != payload.constEnd(); ++it)
      totals[it.key()] += it.value().toInteger();
  }
  QList<History::AppSeconds> out;
  for (auto it = totals.cbegin(); it != totals.cend(); ++it) out.append({it.key(), it.value()});
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return a.seconds != b.seconds ? a.seconds > b.seconds : a.bundleID < b.bundleID;
  });
  return out;
}

// Median wall time of fn in microseconds.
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
  InMemoryUserDefaults defaults;
  NotificationCenter center;
  ManualClock clock(QDateTime(kFirstDay.addDays(kDays), QTime(12, 0), kZone).toUTC());
  fillYear(defaults);
  const DateInterval year{QDateTime(kFirstDay, QTime(0, 0), kZone).toUTC(),
                          QDateTime(kFirstDay.addDays(kDays), QTime(0, 0), kZone).toUTC()};

  const auto expected = plainParse(defaults);
  {
    History check(defaults, center, clock, Calendar(kZone));
    if (check.aggregateAppBreakdown(year) != expected) {
      std::fprintf(stderr, "bench_history: the manager's yearly breakdown differs from the plain parse\n");
      return 1;
    }
  }

  QList<History::AppSeconds> sink;
  const double plain = medianMicros([&] { sink = plainParse(defaults); });
  // A manager opened for the query: the first read of each day after a start.
  const double cold = medianMicros([&] {
    History history(defaults, center, clock, Calendar(kZone));
    sink = history.aggregateAppBreakdown(year);
  });
  // The screen asking again (range switches, refreshes) on the live manager.
  History history(defaults, center, clock, Calendar(kZone));
  history.aggregateAppBreakdown(year);
  const double warm = medianMicros([&] { sink = history.aggregateAppBreakdown(year); });

  std::printf("bench_history: %d days x %d apps, median of %d runs\n", kDays, kAppsPerDay, kRuns);
  std::printf("  plain JSON parse           %9.0f us/query\n", plain);
  std::printf("  manager, first query       %9.0f us/query  ratio %.2fx\n", cold, cold / plain);
  std::printf("  manager, repeated query    %9.0f us/query  ratio %.2fx\n", warm, warm / plain);
  std::printf("  target: at most 2.00x\n");
  return 0;
}
