#pragma once
// The configuration the next session will use (blocked apps with names, system
// apps to turn off, blocked websites) and the running totals of focused time,
// as kept in the user defaults database; today's total is reset at local
// midnight and kept level with the focus history. The session manager owns one.
// Main thread only.
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "session/FocusSessionPreset.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class BlockedAppsManager;
class FocusHistoryManager;
class UserDefaults;

class SessionConfiguration {
 public:
  using AppPair = FocusSessionPreset::AppPair;
  using CalendarSource = std::function<Calendar()>;

  static inline const QString kBlockedAppBundleIDsKey = QStringLiteral("blockedAppBundleIDs");
  static inline const QString kExcludedSystemAppBundleIDsKey = QStringLiteral("excludedSystemAppBundleIDs");
  static inline const QString kBlockedDomainsKey = QStringLiteral("blockedDomains");
  static inline const QString kWebsiteBlockingEnabledKey = QStringLiteral("websiteBlockingEnabled");
  static inline const QString kTotalFocusedSecondsAllTimeKey = QStringLiteral("totalFocusedSecondsAllTime");
  static inline const QString kTotalFocusedSecondsTodayKey = QStringLiteral("totalFocusedSecondsToday");
  static inline const QString kLastResetDateKey = QStringLiteral("lastResetDate");

  // calendar: the user's current calendar, asked afresh at every use.
  SessionConfiguration(UserDefaults& defaults, BlockedAppsManager& blockedAppsList, FocusHistoryManager& history,
                       Clock& clock, CalendarSource calendar = &Calendar::current);
  ~SessionConfiguration();
  SessionConfiguration(const SessionConfiguration&) = delete;
  SessionConfiguration& operator=(const SessionConfiguration&) = delete;

  // ---- normalising
  // Trimmed ids, first occurrence kept with its trimmed name (the id when the name is blank).
  static QList<AppPair> dedupeAppsPreservingOrder(const QList<AppPair>& apps);
  static QSet<QString> normalizedBundleIDs(const QSet<QString>& ids);
  static QSet<QString> normalizeBlockedDomains(const QSet<QString>& domains);
  static QSet<QString> bundleIDs(const QList<AppPair>& apps);

  // ---- stored settings
  // Absent means on.
  bool isWebsiteBlockingEnabled() const;
  // The stored list, normalised; anything but an array of strings reads as empty.
  QSet<QString> loadBlockedDomains() const;
  // Stores already normalised domains, sorted.
  void storeBlockedDomains(const QSet<QString>& domains);

  struct StoredApps {
    QList<AppPair> blockedApps;
    QSet<QString> excludedSystemAppBundleIDs;
  };
  // Reads the stored apps (names from appNames, else the id) and the totals.
  StoredApps load(const QHash<QString, QString>& appNames);
  // Writes the given apps and system apps, then the totals and the reset date.
  void save(const QList<AppPair>& blockedApps, const QSet<QString>& excludedSystemAppBundleIDs);

  // ---- totals
  qint64 totalFocusedSecondsToday() const { return totalFocusedSecondsToday_; }
  qint64 totalFocusedSecondsAllTime() const { return totalFocusedSecondsAllTime_; }
  const std::optional<QDateTime>& lastResetDate() const { return lastResetDate_; }

  // What "save the configuration" means to the owner; called by the daily
  // reset. Until an owner sets it, the totals alone are written.
  std::function<void()> saveConfiguration;
  // Told after the totals or the reset date changed.
  std::function<void()> onTotalsChanged;

  void resetDailyStatsIfNeeded();
  void syncTodayFocusedSecondsFromHistory();
  // Counts focused seconds into both totals and the history; stores the totals.
  void addFocusedTime(qint64 seconds);
  // One-shot timer at the next local midnight (at least 1 s away) that resets
  // today's total and arms itself again.
  void scheduleDailyResetTimer();
  bool isDailyResetArmed() const { return dailyResetTimer_ && dailyResetTimer_->isActive(); }

 private:
  qint64 historySecondsToday() const;
  void storeTotals();

  UserDefaults& defaults_;
  BlockedAppsManager& blockedAppsList_;
  FocusHistoryManager& history_;
  Clock& clock_;
  CalendarSource calendar_;

  qint64 totalFocusedSecondsToday_ = 0;
  qint64 totalFocusedSecondsAllTime_ = 0;
  std::optional<QDateTime> lastResetDate_;
  Timer dailyResetTimer_;
  // With a batching store, the per-second totals go out with its batches
  // (asked for within the history's bound), not as a change of their own.
  int batchContributor_ = 0;
  bool totalsPending_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
