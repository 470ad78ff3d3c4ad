/*
 * Turns a set of focus figures into title, icon, value and detail entries for a card. Each read of
 * metrics() calls the read_ function anew and formats its result, so nothing is cached here.
 * changed() tells bindings to read again; it follows a history notification or a new session
 * state.
 */
#include "ui/home/HomeTodaySummaryModel.h"

#include "session/FocusHistoryManager.h"

#include <QDateTime>
#include <QVariantMap>
#include <cmath>

namespace {
QString days(int count) { return QString::number(count) + (count == 1 ? QStringLiteral(" day") : QStringLiteral(" days")); }

// One `now` serves both the date key and the goal progress, so those two cannot fall on different
// days around midnight. A date without an entry counts as 0 seconds.
HomeTodaySummaryModel::Figures liveFigures() {
  const FocusHistoryManager& history = FocusHistoryManager::shared();
  const QDateTime now = QDateTime::currentDateTime();
  HomeTodaySummaryModel::Figures f;
  f.focusedSecondsToday = history.dailySecondsByDate().value(history.dateKey(now), 0);
  f.completedSessionsToday = history.completedSessionsToday();
  f.currentStreak = history.currentStreak();
  f.bestStreak = history.bestStreak();
  f.dailyGoalHours = history.dailyGoalHours();
  f.dailyGoalProgress = history.dailyGoalProgress(now);
  return f;
}
}  // namespace

HomeTodaySummaryModel::HomeTodaySummaryModel(QObject* parent)
    : HomeTodaySummaryModel(&liveFigures, NotificationCenter::defaultCenter(), parent) {}

HomeTodaySummaryModel::HomeTodaySummaryModel(std::function<Figures()> read, NotificationCenter& center, QObject* parent)
    : QObject(parent), read_(std::move(read)) {
  historyObserver_ = center.addObserver(Notifications::focusHistoryDidChange, [this](const Notification&) {
    ++historyGeneration_;
    emit changed();
  });
}

// Leftover seconds are dropped, not rounded: 3725 gives "1h 2m" and 59 gives "0m". Negative input
// counts as 0.
QString HomeTodaySummaryModel::formatHM(qint64 seconds) {
  const qint64 s = std::max<qint64>(seconds, 0);
  const qint64 minutes = (s % 3600) / 60;
  if (s >= 3600) return QStringLiteral("%1h %2m").arg(s / 3600).arg(minutes);
  return QStringLiteral("%1m").arg(minutes);
}

// The 1e-9 added before the floor makes up for binary fractions: 0.29 * 100 comes out just below
// 29 and would otherwise show as 28 %.
QList<HomeTodaySummaryModel::Metric> HomeTodaySummaryModel::metricsFor(const Figures& f) {
  // A whole percentage with the fraction dropped: 0.999 is 99 %.
  const int percent = int(std::floor(std::clamp(f.dailyGoalProgress, 0.0, 1.0) * 100.0 + 1e-9));
  return {
      {QStringLiteral("Focused"), QStringLiteral("timer"), formatHM(f.focusedSecondsToday),
       QStringLiteral("%1% of %2h goal").arg(percent).arg(f.dailyGoalHours)},
      {QStringLiteral("Sessions"), QStringLiteral("checkmark.circle"), QString::number(f.completedSessionsToday),
       f.completedSessionsToday == 1 ? QStringLiteral("completed session") : QStringLiteral("completed sessions")},
      {QStringLiteral("Streak"), QStringLiteral("flame"), days(f.currentStreak),
       QStringLiteral("Best: ") + days(f.bestStreak)},
  };
}

QVariantList HomeTodaySummaryModel::metrics() const {
  QVariantList out;
  if (!read_) return out;
  for (const auto& m : metricsFor(read_()))
    out.append(QVariantMap{{QStringLiteral("title"), m.title},
                           {QStringLiteral("icon"), m.icon},
                           {QStringLiteral("value"), m.value},
                           {QStringLiteral("detail"), m.detail}});
  return out;
}

void HomeTodaySummaryModel::setSessionState(int state) {
  if (sessionState_ == state) return;
  sessionState_ = state;
  emit changed();
}
