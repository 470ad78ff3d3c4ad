// The read side of the focus history: what the today card, the menu's today
// line and the statistics screen ask. Computed on demand from the in-memory
// totals and, for application breakdowns, from each day's stored record.
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "session/FocusHistoryManager.h"
#include "session/FocusHistoryMath.h"
#include "stats/FocusGoals.h"

#include <algorithm>
#include <cmath>

namespace {

QList<FocusHistoryManager::AppSeconds> sortedBreakdown(const FocusHistoryManager::SecondsByKey& totals) {
  QList<FocusHistoryManager::AppSeconds> pairs;
  pairs.reserve(totals.size());
  for (auto it = totals.cbegin(); it != totals.cend(); ++it) pairs.append({it.key(), it.value()});
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    if (a.seconds != b.seconds) return a.seconds > b.seconds;
    return QString::compare(a.bundleID, b.bundleID, Qt::CaseSensitive) < 0;
  });
  return pairs;
}

}  // namespace

template <typename Fn>
void FocusHistoryManager::forEachDay(const DateInterval& interval, Fn&& fn) const {
  if (!interval.start.isValid() || !interval.end.isValid()) return;
  QDate day = calendar_.date(interval.start);
  for (QDateTime start = calendar_.startOfDay(day); start.isValid() && start < interval.end;
       start = calendar_.startOfDay(day)) {
    fn(start, day);
    day = day.addDays(1);
  }
}

int FocusHistoryManager::completedSessionsToday() const {
  const QDateTime now = clock_.now();
  return int(std::count_if(completedSessions_.cbegin(), completedSessions_.cend(), [&](const CompletedSession& s) {
    return s.wasCompleted && calendar_.isSameDay(s.startedAt, now);
  }));
}

QList<qint64> FocusHistoryManager::focusedSecondsByHour(const QDateTime& date) const {
  const QString dayKey = dateKey(date);
  QList<qint64> hours(24, 0);
  // The hours never add up to more than the day: hour totals are capped in order.
  qint64 budget = std::max<qint64>(0, focusedSeconds(dayKey));
  for (int hour = 0; hour < 24; ++hour) {
    const qint64 stored = std::max<qint64>(0, focusedSecondsByHourKey().value(Calendar::hourKey(dayKey, hour), 0));
    hours[hour] = std::min(stored, budget);
    budget -= hours[hour];
  }
  // Day time that no hour holds (recorded while the hour totals were read-only)
  // goes to the current hour today, or to midday on another day.
  if (budget > 0) {
    const QDateTime now = clock_.now();
    const int hour = calendar_.isSameDay(date, now) ? std::clamp(calendar_.hour(now), 0, 23) : 12;
    hours[hour] = FocusHistoryMath::addSeconds(hours[hour], budget);
  }
  return hours;
}

QList<FocusHistoryManager::DailyTotal> FocusHistoryManager::dailyTotals(const DateInterval& interval) const {
  QList<DailyTotal> totals;
  forEachDay(interval, [&](const QDateTime& start, QDate day) {
    const QString key = Calendar::dayKey(day);
    totals.append({start, key, focusedSeconds(key)});
  });
  return totals;
}

qint64 FocusHistoryManager::focusedSecondsThisWeek(const QDateTime& at) const {
  const DateInterval week = calendar_.weekInterval(at);
  if (!week.isValid()) return 0;
  qint64 sum = 0;
  for (const auto& day : dailyTotals(week)) sum = FocusHistoryMath::addSeconds(sum, day.seconds);
  return sum;
}

int FocusHistoryManager::currentStreak() const {
  QDate day = calendar_.date(clock_.now());
  if (!day.isValid()) return 0;
  // Today without time yet does not break the streak: it is counted from yesterday.
  if (focusedSeconds(Calendar::dayKey(day)) < 1) day = day.addDays(-1);
  int streak = 0;
  while (day.isValid() && focusedSeconds(Calendar::dayKey(day)) >= 1) {
    ++streak;
    day = day.addDays(-1);
  }
  return streak;
}

int FocusHistoryManager::bestStreak() const {
  QList<QDate> days;
  for (auto it = dailySecondsByDate_.cbegin(); it != dailySecondsByDate_.cend(); ++it) {
    if (it.value() < 1) continue;
    if (const auto start = dateFromKey(it.key())) days.append(calendar_.date(*start));
  }
  std::sort(days.begin(), days.end());
  // Two spellings of one day's key must not split a run.
  days.erase(std::unique(days.begin(), days.end()), days.end());
  if (days.isEmpty()) return 0;
  int best = 1;
  int run = 1;
  for (qsizetype i = 1; i < days.size(); ++i) {
    if (days[i] == days[i - 1].addDays(1)) {
      ++run;
    } else {
      best = std::max(best, run);
      run = 1;
    }
  }
  return std::max(best, run);
}

int FocusHistoryManager::dailyGoalHours() const {
  // A present value that does not read as a number counts as 0, then is clamped.
  const qint64 hours = defaults_.contains(FocusGoals::dailyGoalHoursKey)
                           ? defaults_.integerValue(FocusGoals::dailyGoalHoursKey)
                           : FocusGoals::kDefaultDailyGoalHours;
  return FocusGoals::clampedDailyGoalHours(hours);
}

int FocusHistoryManager::weeklyGoalHours() const {
  const qint64 hours = defaults_.contains(FocusGoals::weeklyGoalHoursKey)
                           ? defaults_.integerValue(FocusGoals::weeklyGoalHoursKey)
                           : FocusGoals::kDefaultWeeklyGoalHours;
  return FocusGoals::clampedWeeklyGoalHours(hours);
}

int FocusHistoryManager::monthlyGoalHours(const QDateTime& containing) const {
  int days = calendar_.daysInMonth(containing);
  if (days <= 0) days = 30;
  const long goal = std::lround(double(days) * double(weeklyGoalHours()) / 7.0);
  return int(std::max<long>(1, goal));
}

double FocusHistoryManager::dailyGoalProgress(const QDateTime& at) const {
  const double goalSeconds = double(dailyGoalHours()) * 3600.0;
  return std::clamp(double(focusedSeconds(dateKey(at))) / goalSeconds, 0.0, 1.0);
}

QList<FocusHistoryManager::AppSeconds> FocusHistoryManager::getAppBreakdown(const QDateTime& date) {
  return sortedBreakdown(loadAppSeconds(appFocusHistoryKey(dateKey(date))));
}

QList<FocusHistoryManager::AppSeconds> FocusHistoryManager::aggregateAppBreakdown(const DateInterval& interval) {
  SecondsByKey totals;
  forEachDay(interval, [&](const QDateTime&, QDate day) {
    const SecondsByKey record = loadAppSeconds(appFocusHistoryKey(Calendar::dayKey(day)));
    for (auto it = record.cbegin(); it != record.cend(); ++it)
      totals[it.key()] = FocusHistoryMath::addSeconds(totals.value(it.key(), 0), it.value());
  });
  return sortedBreakdown(totals);
}
