#include "session/SessionConfiguration.h"

#include "session/BlockedAppsManager.h"
#include "platform/UserDefaults.h"
#include "session/FocusHistoryManager.h"
#include "web/DomainNormalizer.h"

#include <algorithm>

namespace {
QStringList sorted(const QSet<QString>& set) {
  QStringList list(set.begin(), set.end());
  std::sort(list.begin(), list.end());
  return list;
}
}  // namespace

SessionConfiguration::SessionConfiguration(UserDefaults& defaults, BlockedAppsManager& blockedAppsList,
                                           FocusHistoryManager& history, Clock& clock, CalendarSource calendar)
    : defaults_(defaults),
      blockedAppsList_(blockedAppsList),
      history_(history),
      clock_(clock),
      calendar_(calendar ? std::move(calendar) : CalendarSource(&Calendar::current)) {
  if (defaults_.batchesWrites())
    batchContributor_ = defaults_.addBatchContributor([this] {
      if (totalsPending_) storeTotals();
    });
}

SessionConfiguration::~SessionConfiguration() {
  *alive_ = false;
  if (!batchContributor_) return;
  if (totalsPending_) storeTotals();
  defaults_.removeBatchContributor(batchContributor_);
}

QList<SessionConfiguration::AppPair> SessionConfiguration::dedupeAppsPreservingOrder(const QList<AppPair>& apps) {
  QList<AppPair> out;
  QSet<QString> seen;
  for (const AppPair& app : apps) {
    const QString id = app.bundleID.trimmed();
    if (id.isEmpty() || seen.contains(id)) continue;
    seen.insert(id);
    const QString name = app.appName.trimmed();
    out.append({id, name.isEmpty() ? id : name});
  }
  return out;
}

QSet<QString> SessionConfiguration::normalizedBundleIDs(const QSet<QString>& ids) {
  QSet<QString> out;
  for (const QString& id : ids) {
    const QString t = id.trimmed();
    if (!t.isEmpty()) out.insert(t);
  }
  return out;
}

QSet<QString> SessionConfiguration::normalizeBlockedDomains(const QSet<QString>& domains) {
  QSet<QString> out;
  for (const QString& d : domains)
    if (auto n = DomainNormalizer::normalize(d)) out.insert(*n);
  return out;
}

QSet<QString> SessionConfiguration::bundleIDs(const QList<AppPair>& apps) {
  QSet<QString> out;
  for (const AppPair& app : apps) out.insert(app.bundleID);
  return out;
}

bool SessionConfiguration::isWebsiteBlockingEnabled() const {
  const QVariant value = defaults_.object(kWebsiteBlockingEnabledKey);
  if (!value.isValid()) return true;
  if (auto b = defaults_.boolean(kWebsiteBlockingEnabledKey)) return *b;
  if (auto n = defaults_.integer(kWebsiteBlockingEnabledKey)) return *n != 0;
  return false;
}

QSet<QString> SessionConfiguration::loadBlockedDomains() const {
  const auto stored = defaults_.stringArray(kBlockedDomainsKey);
  if (!stored) return {};
  return normalizeBlockedDomains(QSet<QString>(stored->begin(), stored->end()));
}

void SessionConfiguration::storeBlockedDomains(const QSet<QString>& domains) {
  defaults_.set(kBlockedDomainsKey, sorted(domains));
}

SessionConfiguration::StoredApps SessionConfiguration::load(const QHash<QString, QString>& appNames) {
  StoredApps stored;
  const QStringList ids = defaults_.stringArray(kBlockedAppBundleIDsKey).value_or(QStringList());
  for (const QString& id : sorted(normalizedBundleIDs(QSet<QString>(ids.begin(), ids.end()))))
    stored.blockedApps.append({id, appNames.value(id, id)});
  stored.blockedApps = dedupeAppsPreservingOrder(stored.blockedApps);

  const QStringList excluded = defaults_.stringArray(kExcludedSystemAppBundleIDsKey).value_or(QStringList());
  stored.excludedSystemAppBundleIDs = normalizedBundleIDs(QSet<QString>(excluded.begin(), excluded.end()));

  totalFocusedSecondsAllTime_ = defaults_.integer(kTotalFocusedSecondsAllTimeKey).value_or(0);
  totalFocusedSecondsToday_ = defaults_.integer(kTotalFocusedSecondsTodayKey).value_or(0);
  lastResetDate_ = defaults_.date(kLastResetDateKey);
  return stored;
}

void SessionConfiguration::save(const QList<AppPair>& blockedApps, const QSet<QString>& excludedSystemAppBundleIDs) {
  blockedAppsList_.setBlockedApps(bundleIDs(blockedApps));
  defaults_.set(kExcludedSystemAppBundleIDsKey, sorted(excludedSystemAppBundleIDs));
  storeTotals();
}

void SessionConfiguration::storeTotals() {
  totalsPending_ = false;
  defaults_.set(kTotalFocusedSecondsAllTimeKey, totalFocusedSecondsAllTime_);
  defaults_.set(kTotalFocusedSecondsTodayKey, totalFocusedSecondsToday_);
  if (lastResetDate_)
    defaults_.set(kLastResetDateKey, *lastResetDate_);
  else
    defaults_.remove(kLastResetDateKey);
}

qint64 SessionConfiguration::historySecondsToday() const {
  return history_.dailySecondsByDate().value(history_.dateKey(clock_.now()), 0);
}

void SessionConfiguration::syncTodayFocusedSecondsFromHistory() {
  const qint64 fromHistory = historySecondsToday();
  if (totalFocusedSecondsToday_ < fromHistory) {
    totalFocusedSecondsToday_ = fromHistory;
    if (onTotalsChanged) onTotalsChanged();
  }
}

void SessionConfiguration::resetDailyStatsIfNeeded() {
  const QDateTime now = clock_.now();
  const auto save = [this] {
    if (saveConfiguration)
      saveConfiguration();
    else
      storeTotals();
  };
  if (!lastResetDate_) {
    lastResetDate_ = now;
    syncTodayFocusedSecondsFromHistory();
    if (onTotalsChanged) onTotalsChanged();
    save();
    return;
  }
  if (calendar_().isSameDay(*lastResetDate_, now)) {
    syncTodayFocusedSecondsFromHistory();
    return;
  }
  // Another day, earlier or later: today's total starts from what the history
  // holds for today, never from the old day's total.
  totalFocusedSecondsToday_ = historySecondsToday();
  lastResetDate_ = now;
  if (onTotalsChanged) onTotalsChanged();
  save();
}

void SessionConfiguration::addFocusedTime(qint64 seconds) {
  if (seconds <= 0) return;
  resetDailyStatsIfNeeded();
  totalFocusedSecondsToday_ += seconds;
  totalFocusedSecondsAllTime_ += seconds;
  history_.addFocusedTime(seconds, clock_.now());
  if (batchContributor_) {
    totalsPending_ = true;
    defaults_.requestBatch(FocusHistoryManager::kPendingTimeWriteSeconds);
  } else {
    storeTotals();
  }
  if (onTotalsChanged) onTotalsChanged();
}

void SessionConfiguration::scheduleDailyResetTimer() {
  dailyResetTimer_.reset();
  const QDateTime now = clock_.now();
  const QDateTime midnight = calendar_().nextMidnight(now);
  if (!midnight.isValid()) return;
  const double wait = std::max(double(now.msecsTo(midnight)) / 1000.0, 1.0);
  std::weak_ptr<bool> alive = alive_;
  dailyResetTimer_ = clock_.after(wait, [this, alive] {
    // Work in a fresh turn of the loop, not inside the timer's own callback.
    clock_.post([this, alive] {
      if (alive.expired()) return;
      resetDailyStatsIfNeeded();
      if (alive.expired()) return;
      scheduleDailyResetTimer();
    });
  });
}
