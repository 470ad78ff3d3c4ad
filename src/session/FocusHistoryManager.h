#pragma once
// The local record of how much the user focused: seconds per day, per hour of
// each day and per application per day, and a log of the last 100 finished
// sessions. Every value lives in the recoverable store, so damaged history is
// quarantined rather than overwritten; a value that cannot be read back turns
// its part of the history read-only until the program starts again.
//
// The read side (today's sessions, hours, ranges, streaks, goals and the
// application breakdowns) is computed on demand; see FocusHistoryQueries.cpp.
// Main thread only.
#include "platform/Calendar.h"
#include "session/JsonCoding.h"
#include "session/RecoverableDefaultsPersistence.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <optional>

class Clock;
class NotificationCenter;
class UserDefaults;

class FocusHistoryManager {
 public:
  enum class SessionEndReason { completed, userStopped, scheduleTransition, appQuit };
  static QString storageValue(SessionEndReason reason);
  static std::optional<SessionEndReason> sessionEndReason(const QString& storageValue);

  // One ended session in the completed-session log.
  struct CompletedSession {
    QUuid id;
    std::optional<QUuid> presetID;
    std::optional<QString> presetName;
    QDateTime startedAt;
    QDateTime endedAt;
    qint64 durationSeconds = 0;
    QStringList allowedApps;
    QStringList blockedApps;  // display names of the blocked applications
    QStringList blockedDomains;
    bool wasCompleted = false;
    SessionEndReason endReason = SessionEndReason::completed;

    friend bool operator==(const CompletedSession&, const CompletedSession&) = default;
  };

  // One day of a range: the start of the day, its key and its focused seconds.
  struct DailyTotal {
    QDateTime date;
    QString dateKey;
    qint64 seconds = 0;
    friend bool operator==(const DailyTotal&, const DailyTotal&) = default;
  };

  // A piece of a span of time that lies within one day.
  struct DatedDuration {
    QDateTime date;
    double duration = 0;
    friend bool operator==(const DatedDuration&, const DatedDuration&) = default;
  };

  // One line of an application breakdown.
  struct AppSeconds {
    QString bundleID;
    qint64 seconds = 0;
    friend bool operator==(const AppSeconds&, const AppSeconds&) = default;
  };

  using SecondsByKey = QMap<QString, qint64>;

  static inline const QString userDefaultsKey = QStringLiteral("focusHistoryDailySeconds");
  static inline const QString hourlyFocusHistoryKey = QStringLiteral("focusHistoryHourlySeconds");
  static inline const QString completedSessionsKey = QStringLiteral("completedSessionLog");
  static inline const QString appFocusHistoryKeyPrefix = QStringLiteral("appFocusHistory_");
  static constexpr int kCompletedSessionLimit = 100;
  // With a batching store, recorded time reaches the disk at most this long
  // after it is recorded: what a crash may lose of it.
  static constexpr double kPendingTimeWriteSeconds = 8.0;

  // The calendar is taken once: every day and hour of this manager follows it.
  FocusHistoryManager(UserDefaults& defaults, NotificationCenter& center, Clock& clock, Calendar calendar);
  static FocusHistoryManager& shared();

  ~FocusHistoryManager();
  FocusHistoryManager(const FocusHistoryManager&) = delete;
  FocusHistoryManager& operator=(const FocusHistoryManager&) = delete;

  // ---- recording
  // With a store that writes in batches, recorded time is encoded and written
  // with the store's next batch, which comes within kPendingTimeWriteSeconds; otherwise at once.
  void addFocusedTime(qint64 seconds, const QDateTime& at);
  void addAppFocusTime(const QString& bundleID, qint64 seconds, const QDateTime& at);
  void logCompletedSession(const CompletedSession& session);

  // Splits [from, to) at the midnights of the given calendar.
  static QList<DatedDuration> dailySegments(const QDateTime& from, const QDateTime& to, const Calendar& calendar);

  // ---- state
  const SecondsByKey& dailySecondsByDate() const { return dailySecondsByDate_; }
  const SecondsByKey& focusedSecondsByHourKey() const {
    ensureHourlyLoaded();
    return focusedSecondsByHourKey_;
  }
  const QList<CompletedSession>& completedSessions() const { return completedSessions_; }
  bool hasUnrecoverablePersistenceError() const {
    ensureHourlyLoaded();
    return hasUnrecoverablePersistenceError_;
  }
  bool dailyHistoryAllowsWrites() const { return dailyHistoryAllowsWrites_; }
  bool hourlyHistoryAllowsWrites() const {
    ensureHourlyLoaded();
    return hourlyHistoryAllowsWrites_;
  }
  bool completedSessionsAllowWrites() const { return completedSessionsAllowWrites_; }
  const QSet<QString>& blockedAppHistoryKeys() const { return blockedAppHistoryKeys_; }
  const Calendar& calendar() const { return calendar_; }

  QString dateKey(const QDateTime& date) const { return calendar_.dayKey(date); }
  // Midnight at the start of the day a "yyyy-mm-dd" key names, or nothing.
  std::optional<QDateTime> dateFromKey(const QString& key) const;
  static QString appFocusHistoryKey(const QString& dayKey) { return appFocusHistoryKeyPrefix + dayKey; }

  // The legacy stored form of the integer dictionaries: a property-list
  // dictionary whose values are all numbers.
  static std::optional<SecondsByKey> decodeLegacyIntDictionary(const QVariant& object);

  // The day's application record; an unreadable one reads as empty and refuses writes.
  SecondsByKey loadAppSeconds(const QString& key);

  // ---- queries
  int completedSessionsToday() const;
  QList<qint64> focusedSecondsByHour(const QDateTime& date) const;
  QList<DailyTotal> dailyTotals(const DateInterval& interval) const;
  qint64 focusedSecondsThisWeek(const QDateTime& at) const;
  int currentStreak() const;
  int bestStreak() const;
  int dailyGoalHours() const;
  int weeklyGoalHours() const;
  int monthlyGoalHours(const QDateTime& containing) const;
  double dailyGoalProgress(const QDateTime& at) const;
  QList<AppSeconds> getAppBreakdown(const QDateTime& date);
  QList<AppSeconds> aggregateAppBreakdown(const DateInterval& interval);

 private:
  void load();
  void loadHourlyFocusHistory();
  void loadCompletedSessions();
  template <typename T>
  void adoptLoad(const RecoverableLoadResult<T>& result, T& value, bool& allowsWrites,
                 const QString& unrecoverableSentence);

  qint64 focusedSeconds(const QString& dayKey) const { return dailySecondsByDate_.value(dayKey, 0); }
  // Walks the start of every day from the day of interval.start while it is before interval.end.
  template <typename Fn>
  void forEachDay(const DateInterval& interval, Fn&& fn) const;

  // A save that did not happen leaves the error state set and is logged once per key.
  void noteFailedSave(const QString& sentence);
  void logOnce(const QString& sentence);

  // Writes what waits for the store's batch.
  void savePending();
  void saveDaily();
  void saveHourly();
  bool saveAppRecord(const QString& key, const SecondsByKey& record);

  UserDefaults& defaults_;
  NotificationCenter& center_;
  Clock& clock_;
  Calendar calendar_;

  SecondsByKey dailySecondsByDate_;
  // Read when first needed (the first focused time, the statistics screen):
  // years of hours are tens of thousands of entries that a launch does not show.
  void ensureHourlyLoaded() const;
  SecondsByKey focusedSecondsByHourKey_;
  bool hourlyLoaded_ = false;
  QList<CompletedSession> completedSessions_;
  bool hasUnrecoverablePersistenceError_ = false;
  bool dailyHistoryAllowsWrites_ = true;
  bool hourlyHistoryAllowsWrites_ = true;
  bool completedSessionsAllowWrites_ = true;
  QSet<QString> blockedAppHistoryKeys_;

  // Batched writes: what waits for the next batch, and the envelopes last
  // written, so that a save need not read back what it wrote itself.
  int batchContributor_ = 0;
  bool dailyPending_ = false;
  bool hourlyPending_ = false;
  QMap<QString, SecondsByKey> pendingAppRecords_;
  QByteArray lastDailyBytes_;
  QByteArray lastHourlyBytes_;
  QByteArray lastSessionsBytes_;

  // The manager lives as long as the process, so this is once per process.
  QSet<QString> loggedSentences_;

  // Each day's application record as last read or written: its envelope bytes
  // and value. While the stored primary and backup are still exactly those
  // bytes, a full load through the store would change nothing and answer this
  // value, so breakdowns over long ranges skip it. Any other stored state
  // (damaged, legacy, loose or differing copies) takes the full load.
  struct KnownAppRecord {
    QByteArray bytes;
    SecondsByKey value;
  };
  QHash<QString, KnownAppRecord> knownAppRecords_;
  const SecondsByKey* knownAppRecord(const QString& key);
  void rememberAppRecord(const QString& key, const SecondsByKey& value);
};

size_t qHash(const FocusHistoryManager::CompletedSession& session, size_t seed = 0);
size_t qHash(const FocusHistoryManager::DailyTotal& total, size_t seed = 0);

template <>
struct JsonCoding<FocusHistoryManager::CompletedSession> {
  static QJsonValue encode(const FocusHistoryManager::CompletedSession& session);
  static std::optional<FocusHistoryManager::CompletedSession> decode(const QJsonValue& value);
};
