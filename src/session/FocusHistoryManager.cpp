#include "session/FocusHistoryManager.h"

#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "session/FocusHistoryMath.h"
#include "session/RecoverableDefaultsPersistence.h"

#include <algorithm>
#include <utility>
#include <cmath>

namespace {

using SecondsByKey = FocusHistoryManager::SecondsByKey;
using CompletedSession = FocusHistoryManager::CompletedSession;
using SecondsStore = RecoverableDefaultsPersistence<SecondsByKey>;
using SessionLogStore = RecoverableDefaultsPersistence<QList<CompletedSession>>;

const QString kDailyUnrecoverable =
    QStringLiteral("Kelvo could not recover daily focus history; writes are disabled for this store.");
const QString kHourlyUnrecoverable =
    QStringLiteral("Kelvo could not recover hourly focus history; writes are disabled for this value.");
const QString kSessionsUnrecoverable =
    QStringLiteral("Kelvo could not recover completed focus sessions; writes are disabled for this store.");
QString appUnrecoverable(const QString& key) {
  return QStringLiteral("Kelvo could not recover app focus history for ") + key +
         QStringLiteral("; writes are disabled for this value.");
}

const QString kDailySaveFailed =
    QStringLiteral("Kelvo could not save daily focus history; new focus time is kept in memory until Kelvo quits.");
const QString kHourlySaveFailed =
    QStringLiteral("Kelvo could not save hourly focus history; new focus time is kept in memory until Kelvo quits.");
const QString kSessionsSaveFailed =
    QStringLiteral("Kelvo could not save completed focus sessions; new sessions are kept in memory until Kelvo quits.");
QString appSaveFailed(const QString& key) {
  return QStringLiteral("Kelvo could not save app focus history for ") + key +
         QStringLiteral("; this time was not recorded.");
}

// Strict decimal integer: an optional sign and digits only.
std::optional<int> parseDecimal(const QString& text) {
  int i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  if (i == text.size()) return std::nullopt;
  qint64 value = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
    if (value > INT32_MAX) return std::nullopt;
  }
  return int(negative ? -value : value);
}

}  // namespace

size_t qHash(const CompletedSession& s, size_t seed) {
  return qHashMulti(seed, s.id, s.presetID.value_or(QUuid()), s.presetID.has_value(), s.presetName.value_or(QString()),
                    s.presetName.has_value(), s.startedAt, s.endedAt, s.durationSeconds, s.allowedApps, s.blockedApps,
                    s.blockedDomains, s.wasCompleted, int(s.endReason));
}

size_t qHash(const FocusHistoryManager::DailyTotal& total, size_t seed) {
  return qHashMulti(seed, total.date, total.dateKey, total.seconds);
}

// ---------------------------------------------------------------- creation and loading

FocusHistoryManager::FocusHistoryManager(UserDefaults& defaults, NotificationCenter& center, Clock& clock,
                                         Calendar calendar)
    : defaults_(defaults), center_(center), clock_(clock), calendar_(std::move(calendar)) {
  load();
  loadCompletedSessions();
  if (defaults_.batchesWrites()) batchContributor_ = defaults_.addBatchContributor([this] { savePending(); });
}

FocusHistoryManager::~FocusHistoryManager() {
  if (!batchContributor_) return;
  savePending();
  defaults_.removeBatchContributor(batchContributor_);
}

FocusHistoryManager& FocusHistoryManager::shared() {
  static FocusHistoryManager manager(UserDefaults::standard(), NotificationCenter::defaultCenter(), Clock::shared(),
                                     Calendar::current());
  return manager;
}

std::optional<SecondsByKey> FocusHistoryManager::decodeLegacyIntDictionary(const QVariant& object) {
  QVariantMap map;
  if (PropertyList::kindOf(object) == PropertyList::Kind::Dictionary)
    map = object.toMap();
  else if (object.typeId() == QMetaType::QVariantHash) {
    const QVariantHash hash = object.toHash();
    for (auto it = hash.cbegin(); it != hash.cend(); ++it) map.insert(it.key(), it.value());
  } else {
    return std::nullopt;
  }
  SecondsByKey out;
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    switch (PropertyList::kindOf(it.value())) {
      case PropertyList::Kind::Integer: out.insert(it.key(), it.value().toLongLong()); break;
      case PropertyList::Kind::Real: {
        const double d = std::trunc(it.value().toDouble());
        if (!std::isfinite(d) || std::abs(d) > 9.2e18) return std::nullopt;
        out.insert(it.key(), qint64(d));
        break;
      }
      default: return std::nullopt;  // one value that is not a number rejects the whole dictionary
    }
  }
  return out;
}

// Takes a loaded value; an unreadable one leaves the value empty, refuses
// its writes for this run and is reported once.
template <typename T>
void FocusHistoryManager::adoptLoad(const RecoverableLoadResult<T>& result, T& value, bool& allowsWrites,
                                    const QString& unrecoverableSentence) {
  allowsWrites = !result.isUnrecoverable();
  if (result.isLoaded()) value = *result.value;
  if (result.isUnrecoverable()) {
    hasUnrecoverablePersistenceError_ = true;
    logOnce(unrecoverableSentence);
  }
}

void FocusHistoryManager::load() {
  adoptLoad(SecondsStore::load(defaults_, userDefaultsKey, decodeLegacyIntDictionary), dailySecondsByDate_,
            dailyHistoryAllowsWrites_, kDailyUnrecoverable);
  lastDailyBytes_ = SecondsStore::writtenPairBytes(defaults_, userDefaultsKey);
}

void FocusHistoryManager::ensureHourlyLoaded() const {
  // Managers are never made const: the lazy read changes only what it caches.
  if (!hourlyLoaded_) const_cast<FocusHistoryManager*>(this)->loadHourlyFocusHistory();
}

void FocusHistoryManager::loadHourlyFocusHistory() {
  hourlyLoaded_ = true;
  adoptLoad(SecondsStore::load(defaults_, hourlyFocusHistoryKey, decodeLegacyIntDictionary), focusedSecondsByHourKey_,
            hourlyHistoryAllowsWrites_, kHourlyUnrecoverable);
  lastHourlyBytes_ = SecondsStore::writtenPairBytes(defaults_, hourlyFocusHistoryKey);
}

void FocusHistoryManager::loadCompletedSessions() {
  adoptLoad(SessionLogStore::load(defaults_, completedSessionsKey), completedSessions_, completedSessionsAllowWrites_,
            kSessionsUnrecoverable);
  lastSessionsBytes_ = SessionLogStore::writtenPairBytes(defaults_, completedSessionsKey);
}

void FocusHistoryManager::logOnce(const QString& sentence) {
  if (loggedSentences_.contains(sentence)) return;
  loggedSentences_.insert(sentence);
  SystemLog::write(sentence);
}

void FocusHistoryManager::noteFailedSave(const QString& sentence) {
  hasUnrecoverablePersistenceError_ = true;
  logOnce(sentence);
}

// ---------------------------------------------------------------- recording

void FocusHistoryManager::addFocusedTime(qint64 seconds, const QDateTime& at) {
  if (seconds <= 0 || !dailyHistoryAllowsWrites_) return;

  const QString dayKey = dateKey(at);
  dailySecondsByDate_[dayKey] = FocusHistoryMath::addSeconds(dailySecondsByDate_.value(dayKey, 0), seconds);
  dailyPending_ = true;
  if (hourlyHistoryAllowsWrites()) {
    const int hour = std::clamp(calendar_.hour(at), 0, 23);
    const QString hourKey = Calendar::hourKey(dayKey, hour);
    focusedSecondsByHourKey_[hourKey] =
        FocusHistoryMath::addSeconds(focusedSecondsByHourKey_.value(hourKey, 0), seconds);
    hourlyPending_ = true;
  }
  if (!batchContributor_)
    savePending();
  else
    defaults_.requestBatch(kPendingTimeWriteSeconds);

  center_.post(Notifications::focusHistoryDidChange);
}

void FocusHistoryManager::savePending() {
  if (dailyPending_) saveDaily();
  if (hourlyPending_) saveHourly();
  const auto apps = std::exchange(pendingAppRecords_, {});
  for (auto it = apps.cbegin(); it != apps.cend(); ++it) saveAppRecord(it.key(), it.value());
}

void FocusHistoryManager::saveDaily() {
  dailyPending_ = false;
  // A refused save keeps the total in memory; it goes out with the next save that works.
  if (!SecondsStore::saveKnowing(dailySecondsByDate_, defaults_, userDefaultsKey, dailyHistoryAllowsWrites_, &lastDailyBytes_))
    noteFailedSave(kDailySaveFailed);
}

void FocusHistoryManager::saveHourly() {
  hourlyPending_ = false;
  if (!SecondsStore::saveKnowing(focusedSecondsByHourKey_, defaults_, hourlyFocusHistoryKey, hourlyHistoryAllowsWrites_,
                                 &lastHourlyBytes_))
    noteFailedSave(kHourlySaveFailed);
}

const SecondsByKey* FocusHistoryManager::knownAppRecord(const QString& key) {
  const auto pending = pendingAppRecords_.constFind(key);
  if (pending != pendingAppRecords_.cend()) return &pending.value();
  const QVariant primary = defaults_.object(key);
  const QVariant backup = defaults_.object(RecoverableDefaults::backupKey(key));
  if (primary.typeId() != QMetaType::QByteArray || primary != backup) return nullptr;
  const QByteArray bytes = primary.toByteArray();
  const auto known = knownAppRecords_.constFind(key);
  if (known != knownAppRecords_.cend() && known->bytes == bytes) return &known->value;
  // New bytes: an envelope kept alike as primary and backup is what a full load
  // would answer, without writing anything.
  const auto value = SecondsStore::decodeWrittenPair(defaults_, key);
  if (!value) return nullptr;
  return &knownAppRecords_.insert(key, {bytes, *value})->value;
}

void FocusHistoryManager::rememberAppRecord(const QString& key, const SecondsByKey& value) {
  // After a load or save that worked, the primary and the backup hold one envelope.
  const QVariant primary = defaults_.object(key);
  const QVariant backup = defaults_.object(RecoverableDefaults::backupKey(key));
  if (primary.typeId() == QMetaType::QByteArray && primary == backup)
    knownAppRecords_.insert(key, {primary.toByteArray(), value});
  else
    knownAppRecords_.remove(key);
}

SecondsByKey FocusHistoryManager::loadAppSeconds(const QString& key) {
  if (const SecondsByKey* known = knownAppRecord(key)) {
    blockedAppHistoryKeys_.remove(key);
    return *known;
  }
  const auto result = SecondsStore::load(defaults_, key, decodeLegacyIntDictionary);
  if (result.isUnrecoverable()) {
    knownAppRecords_.remove(key);
    blockedAppHistoryKeys_.insert(key);
    hasUnrecoverablePersistenceError_ = true;
    // Every read of a damaged day reports it again.
    SystemLog::write(appUnrecoverable(key));
    return {};
  }
  blockedAppHistoryKeys_.remove(key);
  if (!result.isLoaded()) {
    knownAppRecords_.remove(key);
    return {};
  }
  rememberAppRecord(key, *result.value);
  return *result.value;
}

void FocusHistoryManager::addAppFocusTime(const QString& bundleID, qint64 seconds, const QDateTime& at) {
  if (seconds < 1) return;
  const QString trimmed = bundleID.trimmed();
  if (trimmed.isEmpty()) return;

  const QString key = appFocusHistoryKey(dateKey(at));
  SecondsByKey record = loadAppSeconds(key);
  if (blockedAppHistoryKeys_.contains(key)) return;

  record[trimmed] = FocusHistoryMath::addSeconds(record.value(trimmed, 0), seconds);
  if (batchContributor_) {
    pendingAppRecords_.insert(key, record);
    defaults_.requestBatch(kPendingTimeWriteSeconds);
  } else if (!saveAppRecord(key, record))
    return;
  center_.post(Notifications::focusHistoryDidChange);
}

bool FocusHistoryManager::saveAppRecord(const QString& key, const SecondsByKey& record) {
  QByteArray last;
  if (const auto known = knownAppRecords_.constFind(key); known != knownAppRecords_.cend()) last = known->bytes;
  if (!SecondsStore::saveKnowing(record, defaults_, key, /*allowsWrites=*/true, &last)) {
    knownAppRecords_.remove(key);
    blockedAppHistoryKeys_.insert(key);
    noteFailedSave(appSaveFailed(key));
    return false;
  }
  knownAppRecords_.insert(key, {last, record});
  return true;
}

void FocusHistoryManager::logCompletedSession(const CompletedSession& session) {
  if (!completedSessionsAllowWrites_) return;
  completedSessions_.prepend(session);
  if (completedSessions_.size() > kCompletedSessionLimit) completedSessions_.resize(kCompletedSessionLimit);
  if (!SessionLogStore::saveKnowing(completedSessions_, defaults_, completedSessionsKey, completedSessionsAllowWrites_,
                                   &lastSessionsBytes_))
    noteFailedSave(kSessionsSaveFailed);
  center_.post(Notifications::focusHistoryDidChange);
}

// ---------------------------------------------------------------- days

std::optional<QDateTime> FocusHistoryManager::dateFromKey(const QString& key) const {
  const QStringList pieces = key.split(u'-', Qt::SkipEmptyParts);
  if (pieces.size() != 3) return std::nullopt;
  const auto year = parseDecimal(pieces[0]);
  const auto month = parseDecimal(pieces[1]);
  const auto day = parseDecimal(pieces[2]);
  if (!year || !month || !day) return std::nullopt;
  const QDateTime start = calendar_.startOfDay(QDate(*year, *month, *day));
  if (!start.isValid()) return std::nullopt;
  return start;
}

QList<FocusHistoryManager::DatedDuration> FocusHistoryManager::dailySegments(const QDateTime& from,
                                                                               const QDateTime& to,
                                                                               const Calendar& calendar) {
  QList<DatedDuration> pieces;
  if (!from.isValid() || !to.isValid() || to <= from) return pieces;
  QDateTime cursor = from;
  while (cursor < to) {
    const QDateTime midnight = calendar.nextMidnight(cursor);
    if (!midnight.isValid() || midnight <= cursor) return pieces;
    const QDateTime end = std::min(midnight, to);
    const qint64 ms = cursor.msecsTo(end);
    if (ms > 0) pieces.append({cursor, double(ms) / 1000.0});
    cursor = end;
  }
  return pieces;
}
