#include "ui/stats/KelvoAnalyticsView.h"

#include "session/FocusHistoryMath.h"
#include "session/FocusSessionManager.h"
#include "stats/FocusGoals.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

using Range = KelvoAnalyticsView::Range;

namespace {

// Both ends belong to the range, as a calendar's interval containment has it.
bool containsInclusive(const DateInterval& interval, const QDateTime& moment) {
  return moment.isValid() && interval.start <= moment && moment <= interval.end;
}

// The locale's long date without the weekday and with the month abbreviated:
// "MMM d, yyyy" in American English.
QString mediumDateFormat(const QLocale& locale) {
  QString format = locale.dateFormat(QLocale::LongFormat);
  static const QRegularExpression weekday(QStringLiteral("d{4}[,.\\s]*|[,\\s]*d{4}"));
  format.remove(weekday);
  format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
  return format.trimmed();
}

}  // namespace

std::optional<DateInterval> monthInterval(const Calendar& calendar, const QDateTime& moment) {
  const QDate day = calendar.date(moment);
  if (!day.isValid()) return std::nullopt;
  const QDate first(day.year(), day.month(), 1);
  DateInterval month{calendar.startOfDay(first), calendar.startOfDay(first.addMonths(1))};
  if (!month.isValid()) return std::nullopt;
  return month;
}

QString KelvoAnalyticsView::rawValue(Range range) {
  switch (range) {
    case Range::today: return QStringLiteral("Today");
    case Range::week: return QStringLiteral("This Week");
    case Range::month: return QStringLiteral("This Month");
  }
  return {};
}

QString KelvoAnalyticsView::rangeTitle(Range range) {
  switch (range) {
    case Range::today: return QStringLiteral("Today");
    case Range::week: return QStringLiteral("This week");
    case Range::month: return QStringLiteral("This month");
  }
  return {};
}

KelvoAnalyticsView::KelvoAnalyticsView(FocusHistoryManager& history, QDateTime now, Calendar calendar, QLocale locale,
                                       AppIdentity apps)
    : history_(history), now_(std::move(now)), calendar_(std::move(calendar)), locale_(std::move(locale)),
      apps_(std::move(apps)) {}

QString KelvoAnalyticsView::formatHM(qint64 seconds) { return FocusSessionManager::formatSeconds(seconds); }

std::optional<DateInterval> KelvoAnalyticsView::historyInterval(Range range) const {
  const Calendar& calendar = history_.calendar();
  switch (range) {
    case Range::today: return std::nullopt;
    case Range::week: {
      const DateInterval week = calendar.weekInterval(now_);
      if (!week.isValid()) return std::nullopt;
      return week;
    }
    case Range::month: return monthInterval(calendar, now_);
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- buckets

QList<KelvoAnalyticsView::FocusTimeBucket> KelvoAnalyticsView::focusTimeBuckets(Range range) const {
  if (range == Range::today) return hourlyBucketsForToday();
  const auto interval = historyInterval(range);
  if (!interval) return {};
  QList<FocusTimeBucket> buckets;
  for (const auto& total : history_.dailyTotals(*interval)) {
    FocusTimeBucket bucket;
    bucket.id = total.dateKey;
    const QDate day = calendar_.date(total.date);
    bucket.label = range == Range::week ? locale_.dayName(day.dayOfWeek(), QLocale::ShortFormat)
                                        : QString::number(day.day());
    bucket.spokenLabel = range == Range::week ? locale_.dayName(day.dayOfWeek(), QLocale::LongFormat)
                                              : locale_.toString(day, QStringLiteral("MMMM d"));
    bucket.seconds = total.seconds;
    bucket.isCurrent = calendar_.isSameDay(total.date, now_);
    buckets.append(bucket);
  }
  return buckets;
}

QList<KelvoAnalyticsView::FocusTimeBucket> KelvoAnalyticsView::hourlyBucketsForToday() const {
  const QDateTime start = calendar_.startOfDay(now_);
  if (!start.isValid()) return {};
  const int currentHour = calendar_.hour(now_);
  const QList<qint64> hourly = history_.focusedSecondsByHour(start);
  QList<FocusTimeBucket> buckets;
  buckets.reserve(24);
  for (int i = 0; i < 24; ++i) {
    // Elapsed hours from the day's start: on a day the clocks change the label
    // follows the clock, the seconds and the current mark follow the index.
    const QDateTime instant = start.addSecs(qint64(i) * 3600);
    if (!instant.isValid()) continue;
    const int h = calendar_.hour(instant);
    buckets.append({QStringLiteral("hour-%1").arg(i),
                    h % 3 == 0 ? QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')) : QString(),
                    QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0')), i < hourly.size() ? hourly[i] : 0,
                    i == currentHour});
  }
  return buckets;
}

QList<KelvoAnalyticsView::Session> KelvoAnalyticsView::sessionsForRange(Range range) const {
  std::optional<DateInterval> interval;
  switch (range) {
    case Range::today: {
      const DateInterval day{calendar_.startOfDay(now_), calendar_.nextMidnight(now_)};
      if (day.isValid()) interval = day;
      break;
    }
    case Range::week: {
      const DateInterval week = calendar_.weekInterval(now_);
      if (week.isValid()) interval = week;
      break;
    }
    case Range::month: interval = monthInterval(calendar_, now_); break;
  }
  if (!interval) return {};
  QList<Session> sessions;
  for (const Session& session : history_.completedSessions()) {
    if (containsInclusive(*interval, session.startedAt) && session.startedAt <= now_) sessions.append(session);
  }
  return sessions;
}

// ---------------------------------------------------------------- stat row

KelvoAnalyticsView::Metrics KelvoAnalyticsView::metricsForRange(Range range, int dailyGoalHours,
                                                                int weeklyGoalHours) const {
  Metrics metrics;
  const QList<Session> sessions = sessionsForRange(range);
  metrics.sessionCount = int(sessions.size());
  metrics.completedCount =
      int(std::count_if(sessions.cbegin(), sessions.cend(), [](const Session& s) { return s.wasCompleted; }));

  qint64 focused = 0;
  for (const auto& bucket : focusTimeBuckets(range)) focused = FocusHistoryMath::addSeconds(focused, bucket.seconds);
  metrics.focusedText = formatHM(focused);

  int goal = dailyGoalHours;
  if (range == Range::week) goal = weeklyGoalHours;
  if (range == Range::month) goal = history_.monthlyGoalHours(now_);
  metrics.goalText = QStringLiteral("of %1h goal").arg(goal);
  return metrics;
}

// ---------------------------------------------------------------- goals

qint64 KelvoAnalyticsView::todaySeconds() const {
  const QDateTime start = calendar_.startOfDay(now_);
  if (!start.isValid()) return 0;
  return history_.dailySecondsByDate().value(history_.dateKey(start), 0);
}

qint64 KelvoAnalyticsView::thisWeekSeconds() const { return history_.focusedSecondsThisWeek(now_); }

double KelvoAnalyticsView::goalProgress(qint64 seconds, int goalHours) {
  const double goalSeconds = double(std::max(goalHours, 1)) * 3600.0;
  return std::clamp(double(seconds) / goalSeconds, 0.0, 1.0);
}

KelvoAnalyticsView::GoalRow KelvoAnalyticsView::dailyGoalRow(int dailyGoalHours) const {
  const qint64 seconds = todaySeconds();
  return {QStringLiteral("Daily goal"),
          QStringLiteral("%1 of %2h").arg(formatHM(seconds)).arg(dailyGoalHours),
          goalProgress(seconds, dailyGoalHours),
          QStringLiteral("%1h").arg(dailyGoalHours),
          dailyGoalHours > FocusGoals::kMinDailyGoalHours,
          dailyGoalHours < FocusGoals::kMaxDailyGoalHours};
}

KelvoAnalyticsView::GoalRow KelvoAnalyticsView::weeklyGoalRow(int weeklyGoalHours) const {
  const qint64 seconds = thisWeekSeconds();
  return {QStringLiteral("Weekly goal"),
          QStringLiteral("%1 of %2h").arg(formatHM(seconds)).arg(weeklyGoalHours),
          goalProgress(seconds, weeklyGoalHours),
          QStringLiteral("%1h").arg(weeklyGoalHours),
          weeklyGoalHours > FocusGoals::kMinWeeklyGoalHours,
          weeklyGoalHours < FocusGoals::kMaxWeeklyGoalHours};
}

// ---------------------------------------------------------------- chart

qint64 KelvoAnalyticsView::chartScale(const QList<FocusTimeBucket>& buckets) {
  qint64 scale = 1;
  for (const auto& bucket : buckets) scale = std::max(scale, bucket.seconds);
  return scale;
}

// ---------------------------------------------------------------- applications

QList<FocusHistoryManager::AppSeconds> KelvoAnalyticsView::appBreakdownRows(Range range) const {
  if (range == Range::today) return history_.getAppBreakdown(now_);
  const auto interval = historyInterval(range);
  if (!interval) return {};
  return history_.aggregateAppBreakdown(*interval);
}

KelvoAnalyticsView::AppBreakdownSnapshot KelvoAnalyticsView::appBreakdownSnapshot(Range range) const {
  const auto rows = appBreakdownRows(range);
  AppBreakdownSnapshot snapshot;
  for (const auto& row : rows) snapshot.totalSeconds = FocusHistoryMath::addSeconds(snapshot.totalSeconds, row.seconds);
  snapshot.trackedAppsCount = int(rows.size());

  QList<FocusHistoryManager::AppSeconds> shown = rows.mid(0, kShownAppRows);
  if (rows.size() > kShownAppRows) {
    qint64 rest = 0;
    for (qsizetype i = kShownAppRows; i < rows.size(); ++i) rest = FocusHistoryMath::addSeconds(rest, rows[i].seconds);
    if (rest >= 1) shown.append({otherAppsBundleID, rest});
  }

  const double total = double(std::max<qint64>(snapshot.totalSeconds, 1));
  for (const auto& row : shown) {
    AppBreakdownItem item;
    item.bundleID = row.bundleID;
    if (row.bundleID == otherAppsBundleID) {
      item.displayName = QStringLiteral("Other");
    } else {
      item.displayName = appDisplayName(row.bundleID);
      item.icon = appIcon(row.bundleID);
    }
    item.seconds = row.seconds;
    item.share = std::clamp(double(row.seconds) / total, 0.0, 1.0);
    snapshot.items.append(item);
  }
  return snapshot;
}

QString KelvoAnalyticsView::shareText(double share) {
  return QStringLiteral("%1%").arg(std::lround(share * 100.0));
}

double KelvoAnalyticsView::barOpacity(int rank) { return std::max(0.92 - 0.12 * rank, 0.34); }

double KelvoAnalyticsView::barScale(double share) { return std::max(share, 0.035); }

QString KelvoAnalyticsView::appsFooterText(qint64 totalSeconds, int trackedAppsCount) {
  return QStringLiteral("%1 \u00B7 %2 %3")
      .arg(formatHM(totalSeconds))
      .arg(trackedAppsCount)
      .arg(trackedAppsCount == 1 ? QStringLiteral("app") : QStringLiteral("apps"));
}

// ---------------------------------------------------------------- recent sessions

QList<KelvoAnalyticsView::Session> KelvoAnalyticsView::recentSessionsForRange(Range range) const {
  return sessionsForRange(range).mid(0, kRecentSessionLimit);
}

QString KelvoAnalyticsView::whenText(const Session& session) const {
  const QDateTime local = session.startedAt.toTimeZone(calendar_.timeZone());
  const QString time = shortClockTime(locale_, local.time());
  if (calendar_.isSameDay(session.startedAt, now_)) return QStringLiteral("Today, ") + time;
  const QString date = locale_.toString(local.date(), mediumDateFormat(locale_));
  // The locale's own joiner between a date and a time is not known here;
  // English writes "at".
  const QString joiner = locale_.language() == QLocale::English ? QStringLiteral(" at ") : QStringLiteral(", ");
  return date + joiner + time;
}

QString KelvoAnalyticsView::detailText(const Session& session) const {
  const QStringList& names = session.blockedApps.isEmpty() ? session.allowedApps : session.blockedApps;
  const QString joined = names.mid(0, 2).join(QStringLiteral(", "));
  if (joined.isEmpty()) return whenText(session);
  return joined + QStringLiteral(" \u00B7 ") + whenText(session);
}

QString KelvoAnalyticsView::sessionTitle(const Session& session) {
  return session.presetName.value_or(QStringLiteral("Focus Session"));
}

QString KelvoAnalyticsView::badgeText(const Session& session) {
  return session.endReason == FocusHistoryManager::SessionEndReason::completed ? QStringLiteral("Done")
                                                                             : QStringLiteral("Stopped");
}
