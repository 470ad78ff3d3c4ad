#pragma once
// The figures of the statistics screen, computed from the focus history for
// one rendering: the moment and the user's calendar and locale are taken once
// and used for every figure of that rendering. Nothing is cached between
// renderings but what a remembering AppIdentity keeps of names and icons; the
// history is only read. Main thread only.
#include "platform/Calendar.h"
#include "session/FocusHistoryManager.h"
#include "ui/stats/AppIdentity.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QPixmap>
#include <QString>
#include <optional>

class KelvoAnalyticsView {
 public:
  enum class Range { today, week, month };
  static QList<Range> allRanges() { return {Range::today, Range::week, Range::month}; }
  // The segment's label.
  static QString rawValue(Range range);
  // The apps card's pill: the second word in lower case.
  static QString rangeTitle(Range range);

  struct FocusTimeBucket {
    QString id;
    QString label;
    // What a screen reader says of the bar: the whole hour or day, as the label may be empty or short.
    QString spokenLabel;
    qint64 seconds = 0;
    bool isCurrent = false;
    friend bool operator==(const FocusTimeBucket&, const FocusTimeBucket&) = default;
  };

  struct Metrics {
    QString focusedText;
    QString goalText;
    int sessionCount = 0;
    int completedCount = 0;
  };

  struct AppBreakdownItem {
    QString bundleID;
    QString displayName;
    QPixmap icon;  // null: none
    qint64 seconds = 0;
    double share = 0;
    QString id() const { return bundleID; }
  };

  struct AppBreakdownSnapshot {
    QList<AppBreakdownItem> items;
    qint64 totalSeconds = 0;
    int trackedAppsCount = 0;
  };

  // One goal row of the goals card.
  struct GoalRow {
    QString title;
    QString progressText;
    double progress = 0;
    QString valueText;
    bool canDecrease = false;
    bool canIncrease = false;
  };

  using Session = FocusHistoryManager::CompletedSession;

  static inline const QString otherAppsBundleID = QStringLiteral("__kelvo_other_apps__");
  static constexpr int kShownAppRows = 8;
  static constexpr int kRecentSessionLimit = 8;

  // `calendar` and `locale` are the user's current ones; the history keeps its own calendar.
  KelvoAnalyticsView(FocusHistoryManager& history, QDateTime now, Calendar calendar, QLocale locale,
                     AppIdentity apps = {});

  const QDateTime& now() const { return now_; }

  // ---- the buckets of focused time and the sessions of a range
  QList<FocusTimeBucket> focusTimeBuckets(Range range) const;
  QList<FocusTimeBucket> hourlyBucketsForToday() const;
  QList<Session> sessionsForRange(Range range) const;

  // ---- the stat row
  Metrics metricsForRange(Range range, int dailyGoalHours, int weeklyGoalHours) const;
  int currentStreak() const { return history_.currentStreak(); }
  int bestStreak() const { return history_.bestStreak(); }

  // ---- goals
  qint64 todaySeconds() const;
  qint64 thisWeekSeconds() const;
  static double goalProgress(qint64 seconds, int goalHours);
  GoalRow dailyGoalRow(int dailyGoalHours) const;
  GoalRow weeklyGoalRow(int weeklyGoalHours) const;

  // ---- chart
  // The largest bucket, at least 1.
  static qint64 chartScale(const QList<FocusTimeBucket>& buckets);

  // ---- application usage
  QList<FocusHistoryManager::AppSeconds> appBreakdownRows(Range range) const;
  AppBreakdownSnapshot appBreakdownSnapshot(Range range) const;
  QString appDisplayName(const QString& bundleID) const { return apps_.displayName(bundleID); }
  QPixmap appIcon(const QString& bundleID) const { return apps_.icon(bundleID); }
  static QString shareText(double share);
  static double barOpacity(int rank);
  static double barScale(double share);
  static QString appsFooterText(qint64 totalSeconds, int trackedAppsCount);

  // ---- recent sessions
  QList<Session> recentSessionsForRange(Range range) const;
  QString whenText(const Session& session) const;
  QString detailText(const Session& session) const;
  static QString sessionTitle(const Session& session);
  static QString badgeText(const Session& session);

  static QString formatHM(qint64 seconds);

 private:
  // The history calendar's week or month around now; nothing for today or when
  // the calendar gives none.
  std::optional<DateInterval> historyInterval(Range range) const;

  FocusHistoryManager& history_;
  QDateTime now_;
  Calendar calendar_;
  QLocale locale_;
  AppIdentity apps_;
};

// The calendar month that holds the moment, from the start of its first day to
// the start of the next month's. Nothing when the moment is invalid.
std::optional<DateInterval> monthInterval(const Calendar& calendar, const QDateTime& moment);
