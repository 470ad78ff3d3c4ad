#pragma once
// The focus goals that the statistics screen's steppers write and the focus
// history reads, in whole hours.
#include <QString>
#include <algorithm>

namespace FocusGoals {

inline const QString dailyGoalHoursKey = QStringLiteral("dailyGoalHours");
inline const QString weeklyGoalHoursKey = QStringLiteral("weeklyGoalHours");

inline constexpr int kDefaultDailyGoalHours = 4;
inline constexpr int kMinDailyGoalHours = 1;
inline constexpr int kMaxDailyGoalHours = 12;

inline constexpr int kDefaultWeeklyGoalHours = 10;
inline constexpr int kMinWeeklyGoalHours = 4;
inline constexpr int kMaxWeeklyGoalHours = 40;

inline int clampedDailyGoalHours(qint64 hours) {
  return int(std::clamp<qint64>(hours, kMinDailyGoalHours, kMaxDailyGoalHours));
}
inline int clampedWeeklyGoalHours(qint64 hours) {
  return int(std::clamp<qint64>(hours, kMinWeeklyGoalHours, kMaxWeeklyGoalHours));
}

}  // namespace FocusGoals
