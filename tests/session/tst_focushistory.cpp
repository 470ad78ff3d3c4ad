// Recording side of the focus history: day and hour totals, per-application
// records, the completed-session log, stored forms and read-only behaviour.
#include "support/TestSupport.h"
#include "platform/SystemLog.h"
#include "session/FocusHistoryManager.h"
#include "session/RecoverableDefaultsPersistence.h"
#include "platform/fake/NotificationRecorder.h"
#include "platform/fake/SystemLogCapture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using History = FocusHistoryManager;
using SecondsByKey = History::SecondsByKey;
using SecondsStore = RecoverableDefaultsPersistence<SecondsByKey>;
using SessionLogStore = RecoverableDefaultsPersistence<QList<History::CompletedSession>>;
using Reason = History::SessionEndReason;

Q_DECLARE_METATYPE(SecondsByKey)
Q_DECLARE_METATYPE(History::SessionEndReason)

namespace {

const QTimeZone kBerlin("Europe/Berlin");

QDateTime berlin(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), kBerlin);
}
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

const QByteArray kGarbage = "{not json";

struct Fixture {
  TestSupport::FakePlatform platform;
  SystemLog::Capture log;
  std::unique_ptr<History> manager;

  History& make() {
    manager.reset();
    manager = std::make_unique<History>(*platform.defaults, platform.center, *platform.clock, Calendar(kBerlin));
    return *manager;
  }
  UserDefaults& defaults() { return *platform.defaults; }
  std::optional<SecondsByKey> stored(const QString& key) { return SecondsStore::decode(defaults().object(key)); }
};

History::CompletedSession session(int n, bool completed = true) {
  History::CompletedSession s;
  s.id = QUuid::createUuid();
  s.startedAt = utc(2025, 3, 7, 8).addSecs(n * 60);
  s.endedAt = s.startedAt.addSecs(1500);
  s.durationSeconds = 1500;
  s.blockedDomains = {QStringLiteral("example.com")};
  s.wasCompleted = completed;
  s.endReason = completed ? Reason::completed : Reason::userStopped;
  return s;
}

QJsonObject sessionJson() {
  return JsonCoding<History::CompletedSession>::encode(session(0)).toObject();
}

}  // namespace

class TestFocusHistory : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY2(kBerlin.isValid(), "tzdata is needed"); }

  // ---------------------------------------------------------------- day and hour totals

  // With a store that writes in batches, a tick only changes memory: each value
  // is encoded once per batch, and a load answers what is in memory meanwhile.
  void batchedStoreWritesHistoryWithTheBatch() {
    Fixture f;
    f.platform.defaults->batches = true;
    QVERIFY(SecondsStore::save({{"2025-03-06", 5}}, f.defaults(), History::userDefaultsKey, true));
    const QVariant before = f.defaults().object(History::userDefaultsKey);
    History& history = f.make();
    const QString appKey = History::appFocusHistoryKey(QStringLiteral("2025-03-07"));
    for (int i = 0; i < 30; ++i) {
      history.addFocusedTime(1, berlin(2025, 3, 7, 10, 0, i));
      history.addAppFocusTime(QStringLiteral("com.example.editor"), 1, berlin(2025, 3, 7, 10, 0, i));
    }
    QCOMPARE(f.defaults().object(History::userDefaultsKey), before);
    QVERIFY(!f.defaults().contains(History::hourlyFocusHistoryKey));
    QVERIFY(!f.defaults().contains(appKey));
    QCOMPARE(history.loadAppSeconds(appKey), (SecondsByKey{{"com.example.editor", 30}}));
    // Each tick asks for a batch within the bound of what a crash may lose.
    QCOMPARE(f.platform.defaults->requestedBatches.size(), 60);
    for (double within : f.platform.defaults->requestedBatches) QCOMPARE(within, History::kPendingTimeWriteSeconds);

    QVERIFY(f.defaults().synchronize());
    QCOMPARE(f.stored(History::userDefaultsKey), (SecondsByKey{{"2025-03-06", 5}, {"2025-03-07", 30}}));
    QCOMPARE(f.stored(History::hourlyFocusHistoryKey), (SecondsByKey{{"2025-03-07-10", 30}}));
    QCOMPARE(f.stored(appKey), (SecondsByKey{{"com.example.editor", 30}}));
    QCOMPARE(f.defaults().object(RecoverableDefaults::backupKey(History::userDefaultsKey)),
             f.defaults().object(History::userDefaultsKey));

    // A batch after a change by another hand reads the old value as a full save does.
    f.defaults().set(History::hourlyFocusHistoryKey, kGarbage);
    history.addFocusedTime(1, berlin(2025, 3, 7, 11));
    QVERIFY(f.defaults().synchronize());
    QCOMPARE(f.stored(History::hourlyFocusHistoryKey), (SecondsByKey{{"2025-03-07-10", 30}, {"2025-03-07-11", 1}}));
    QCOMPARE(f.defaults().array(RecoverableDefaults::quarantineKey(History::hourlyFocusHistoryKey))->size(), 1);

    // What is still waiting when the manager goes is written then.
    history.addFocusedTime(4, berlin(2025, 3, 7, 12));
    f.manager.reset();
    QCOMPARE(f.stored(History::userDefaultsKey), (SecondsByKey{{"2025-03-06", 5}, {"2025-03-07", 35}}));
  }

  // A start reads an envelope kept alike as primary and backup without writing;
  // a loose or lone copy still takes the store's full rules.
  void loadReadsTheWrittenPairAsItIs() {
    Fixture f;
    const QByteArray written = R"({"payload":{"2025-03-07":9},"version":1})";
    f.defaults().set(History::userDefaultsKey, written);
    f.defaults().set(RecoverableDefaults::backupKey(History::userDefaultsKey), written);
    const auto result = SecondsStore::load(f.defaults(), History::userDefaultsKey);
    QVERIFY(result.isLoaded());
    QCOMPARE(*result.value, (SecondsByKey{{"2025-03-07", 9}}));
    QCOMPARE(f.defaults().object(History::userDefaultsKey).toByteArray(), written);

    const QByteArray loose = R"({ "version": 1, "payload": {"2025-03-07": 9} })";
    f.defaults().set(History::userDefaultsKey, loose);
    QVERIFY(SecondsStore::load(f.defaults(), History::userDefaultsKey).isLoaded());
    QCOMPARE(f.defaults().object(History::userDefaultsKey).toByteArray(), *SecondsStore::normalizedForm({{"2025-03-07", 9}}));
  }


  void addFocusedTimeCreditsDayAndHour_data() {
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("dayKey");
    QTest::addColumn<QString>("hourKey");
    QTest::newRow("last second of a day") << berlin(2025, 3, 7, 23, 59, 59) << "2025-03-07" << "2025-03-07-23";
    QTest::newRow("first second of a day") << berlin(2025, 3, 8, 0, 0, 0) << "2025-03-08" << "2025-03-08-00";
    QTest::newRow("utc evening is the next local day") << utc(2025, 3, 6, 23, 30) << "2025-03-07" << "2025-03-07-00";
    QTest::newRow("23-hour day, after the gap") << berlin(2025, 3, 30, 3, 10) << "2025-03-30" << "2025-03-30-03";
    QTest::newRow("25-hour day, last hour") << berlin(2025, 10, 26, 23, 30) << "2025-10-26" << "2025-10-26-23";
  }
  void addFocusedTimeCreditsDayAndHour() {
    QFETCH(QDateTime, moment);
    QFETCH(QString, dayKey);
    QFETCH(QString, hourKey);
    Fixture f;
    History& history = f.make();
    NotificationRecorder posts(f.platform.center, {Notifications::focusHistoryDidChange});

    history.addFocusedTime(90, moment);
    history.addFocusedTime(30, moment);

    QCOMPARE(history.dailySecondsByDate(), (SecondsByKey{{dayKey, 120}}));
    QCOMPARE(history.focusedSecondsByHourKey(), (SecondsByKey{{hourKey, 120}}));
    QCOMPARE(posts.count(Notifications::focusHistoryDidChange), 2);
    // Both totals survive a restart.
    History& reloaded = f.make();
    QCOMPARE(reloaded.dailySecondsByDate(), (SecondsByKey{{dayKey, 120}}));
    QCOMPARE(reloaded.focusedSecondsByHourKey(), (SecondsByKey{{hourKey, 120}}));
    QVERIFY(!reloaded.hasUnrecoverablePersistenceError());
  }

  void repeatedHourOfA25HourDaySharesOneHourKey() {
    Fixture f;
    History& history = f.make();
    history.addFocusedTime(600, utc(2025, 10, 26, 0, 30));  // 02:30 summer time
    history.addFocusedTime(900, utc(2025, 10, 26, 1, 30));  // 02:30 winter time
    QCOMPARE(history.focusedSecondsByHourKey(), (SecondsByKey{{"2025-10-26-02", 1500}}));
    QCOMPARE(history.dailySecondsByDate(), (SecondsByKey{{"2025-10-26", 1500}}));
  }

  void nonPositiveSecondsAreIgnored_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::newRow("zero") << qint64(0);
    QTest::newRow("negative") << qint64(-5);
  }
  void nonPositiveSecondsAreIgnored() {
    QFETCH(qint64, seconds);
    Fixture f;
    History& history = f.make();
    NotificationRecorder posts(f.platform.center, {Notifications::focusHistoryDidChange});
    history.addFocusedTime(seconds, berlin(2025, 3, 7, 10));
    history.addAppFocusTime(QStringLiteral("com.example.editor"), seconds, berlin(2025, 3, 7, 10));
    QVERIFY(history.dailySecondsByDate().isEmpty());
    QVERIFY(history.focusedSecondsByHourKey().isEmpty());
    QVERIFY(f.defaults().keys().isEmpty());
    QCOMPARE(posts.received.size(), 0);
  }

  // ---------------------------------------------------------------- read-only after an unrecoverable load

  void unreadableValueTurnsItsPartReadOnly_data() {
    QTest::addColumn<QString>("brokenKey");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<bool>("dayRecorded");
    QTest::addColumn<bool>("hourRecorded");
    QTest::addColumn<bool>("sessionLogged");
    QTest::addColumn<int>("posts");
    QTest::newRow("day totals") << History::userDefaultsKey
                                << "Kelvo could not recover daily focus history; writes are disabled for this store."
                                << false << false << true << 1;
    QTest::newRow("hour totals") << History::hourlyFocusHistoryKey
                                 << "Kelvo could not recover hourly focus history; writes are disabled for this value."
                                 << true << false << true << 2;
    QTest::newRow("session log")
        << History::completedSessionsKey
        << "Kelvo could not recover completed focus sessions; writes are disabled for this store." << true << true
        << false << 1;
  }
  void unreadableValueTurnsItsPartReadOnly() {
    QFETCH(QString, brokenKey);
    QFETCH(QString, sentence);
    QFETCH(bool, dayRecorded);
    QFETCH(bool, hourRecorded);
    QFETCH(bool, sessionLogged);
    QFETCH(int, posts);
    Fixture f;
    f.defaults().set(brokenKey, kGarbage);
    History& history = f.make();
    QVERIFY(history.hasUnrecoverablePersistenceError());
    QCOMPARE(f.log.lines(), QStringList{sentence});

    NotificationRecorder recorder(f.platform.center, {Notifications::focusHistoryDidChange});
    history.addFocusedTime(60, berlin(2025, 3, 7, 9));
    history.logCompletedSession(session(1));

    QCOMPARE(history.dailySecondsByDate().contains("2025-03-07"), dayRecorded);
    QCOMPARE(history.focusedSecondsByHourKey().contains("2025-03-07-09"), hourRecorded);
    QCOMPARE(history.completedSessions().size(), sessionLogged ? 1 : 0);
    QCOMPARE(recorder.received.size(), posts);
    // What could not be read is never overwritten.
    QCOMPARE(f.defaults().object(brokenKey).toByteArray(), kGarbage);
    QVERIFY(!f.defaults().contains(RecoverableDefaults::backupKey(brokenKey)));
    QCOMPARE(f.log.lines().size(), 1);
  }

  // ---------------------------------------------------------------- failed saves (kept in memory, reported once)

  void failedSaveKeepsTotalInMemoryAndLogsOnce_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("sentence");
    // A stored total this large cannot take more time and still be read back.
    QTest::newRow("day totals") << History::userDefaultsKey << "2025-03-07"
                                << "Kelvo could not save daily focus history; new focus time is kept in memory until "
                                   "Kelvo quits.";
    QTest::newRow("hour totals") << History::hourlyFocusHistoryKey << "2025-03-07-09"
                                 << "Kelvo could not save hourly focus history; new focus time is kept in memory until "
                                    "Kelvo quits.";
  }
  void failedSaveKeepsTotalInMemoryAndLogsOnce() {
    QFETCH(QString, key);
    QFETCH(QString, entry);
    QFETCH(QString, sentence);
    constexpr qint64 huge = 9'100'000'000'000'000'000;
    constexpr qint64 step = 200'000'000'000'000'000;
    Fixture f;
    QVERIFY(SecondsStore::save({{entry, huge}}, f.defaults(), key, true));
    const QByteArray before = f.defaults().object(key).toByteArray();
    History& history = f.make();
    NotificationRecorder posts(f.platform.center, {Notifications::focusHistoryDidChange});

    history.addFocusedTime(step, berlin(2025, 3, 7, 9, 10));
    history.addFocusedTime(step, berlin(2025, 3, 7, 9, 20));

    const SecondsByKey& totals =
        key == History::userDefaultsKey ? history.dailySecondsByDate() : history.focusedSecondsByHourKey();
    QCOMPARE(totals.value(entry), std::numeric_limits<qint64>::max());  // saturated, never wrapped
    QVERIFY(history.hasUnrecoverablePersistenceError());
    QCOMPARE(f.log.lines(), QStringList{sentence});
    QCOMPARE(f.defaults().object(key).toByteArray(), before);
    QCOMPARE(posts.received.size(), 2);
    // The other total was saved as usual.
    const QString other = key == History::userDefaultsKey ? History::hourlyFocusHistoryKey : History::userDefaultsKey;
    QVERIFY(f.stored(other).has_value());
  }

  void failedAppSaveBlocksTheDayAndLogsOnce() {
    Fixture f;
    const QString key = QStringLiteral("appFocusHistory_2025-03-07");
    QVERIFY(SecondsStore::save({{"com.example.editor", 9'100'000'000'000'000'000}}, f.defaults(), key, true));
    History& history = f.make();
    NotificationRecorder posts(f.platform.center, {Notifications::focusHistoryDidChange});
    for (int i = 0; i < 3; ++i)
      history.addAppFocusTime(QStringLiteral("com.example.editor"), 200'000'000'000'000'000, berlin(2025, 3, 7, 10));
    QVERIFY(history.blockedAppHistoryKeys().contains(key));
    QVERIFY(history.hasUnrecoverablePersistenceError());
    QCOMPARE(f.log.lines(), QStringList{"Kelvo could not save app focus history for appFocusHistory_2025-03-07; "
                                        "this time was not recorded."});
    QCOMPARE(posts.received.size(), 0);
    QCOMPARE(f.stored(key)->value("com.example.editor"), 9'100'000'000'000'000'000);
  }

  // ---------------------------------------------------------------- per-application records

  void addAppFocusTime_data() {
    QTest::addColumn<QString>("bundleID");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<SecondsByKey>("expected");
    QTest::newRow("plain") << "com.example.editor" << qint64(42) << SecondsByKey{{"com.example.editor", 42}};
    QTest::newRow("trimmed") << " com.example.editor\n" << qint64(5) << SecondsByKey{{"com.example.editor", 5}};
    QTest::newRow("only spaces") << "   " << qint64(5) << SecondsByKey{};
    QTest::newRow("under a second") << "com.example.editor" << qint64(0) << SecondsByKey{};
  }
  void addAppFocusTime() {
    QFETCH(QString, bundleID);
    QFETCH(qint64, seconds);
    QFETCH(SecondsByKey, expected);
    Fixture f;
    History& history = f.make();
    NotificationRecorder posts(f.platform.center, {Notifications::focusHistoryDidChange});
    // Midnight of the day, as the enforcer passes it, and a UTC moment of the same local day.
    history.addAppFocusTime(bundleID, seconds, berlin(2025, 3, 7));
    history.addAppFocusTime(bundleID, seconds, utc(2025, 3, 7, 22, 59));
    SecondsByKey doubled = expected;
    for (auto& v : doubled) v *= 2;
    QCOMPARE(history.loadAppSeconds(QStringLiteral("appFocusHistory_2025-03-07")), doubled);
    QCOMPARE(posts.received.size(), expected.isEmpty() ? 0 : 2);
    QVERIFY(!history.dailySecondsByDate().contains("2025-03-07"));  // a separate measure
  }

  void unreadableAppDayIsReadOnlyAndReportedOnEachRead() {
    Fixture f;
    const QString key = QStringLiteral("appFocusHistory_2025-03-07");
    f.defaults().set(key, kGarbage);
    History& history = f.make();
    QVERIFY(!history.hasUnrecoverablePersistenceError());  // per-day records are judged when read
    NotificationRecorder posts(f.platform.center, {Notifications::focusHistoryDidChange});

    history.addAppFocusTime(QStringLiteral("com.example.editor"), 60, berlin(2025, 3, 7, 10));
    for (int i = 0; i < 5; ++i) QVERIFY(history.getAppBreakdown(berlin(2025, 3, 7, 12)).isEmpty());

    QVERIFY(history.blockedAppHistoryKeys().contains(key));
    QVERIFY(history.hasUnrecoverablePersistenceError());
    QCOMPARE(posts.received.size(), 0);
    QCOMPARE(f.defaults().object(key).toByteArray(), kGarbage);
    const QString sentence = QStringLiteral(
        "Kelvo could not recover app focus history for appFocusHistory_2025-03-07; writes are disabled for this value.");
    QCOMPARE(f.log.lines(), QStringList(6, sentence));  // the update's read and the five breakdowns

    // Once the day reads again, it takes time again.
    f.defaults().set(key, QByteArray(R"({"version":1,"payload":{"com.example.mail":7}})"));
    history.addAppFocusTime(QStringLiteral("com.example.editor"), 60, berlin(2025, 3, 7, 10));
    QVERIFY(!history.blockedAppHistoryKeys().contains(key));
    QCOMPARE(history.loadAppSeconds(key), (SecondsByKey{{"com.example.mail", 7}, {"com.example.editor", 60}}));
    QCOMPARE(posts.received.size(), 1);
    QCOMPARE(f.log.lines().size(), 6);
  }

  // Repeated reads of a day are answered without a full load only while the
  // store still holds what was last read; every other state is loaded again.
  void appRecordReadsFollowTheStore_data() {
    QTest::addColumn<bool>("readFirst");
    QTest::addColumn<QString>("change");
    QTest::addColumn<SecondsByKey>("expected");
    QTest::addColumn<int>("quarantined");
    const SecondsByKey original{{"com.a", 1}};
    QTest::newRow("unchanged") << true << "" << original << 0;
    QTest::newRow("primary replaced") << true << "replace" << SecondsByKey{{"com.b", 5}} << 0;
    QTest::newRow("primary damaged") << true << "damage" << original << 1;
    QTest::newRow("primary removed") << true << "remove" << original << 0;
    QTest::newRow("both in a loose form") << true << "loose" << SecondsByKey{{"com.c", 2}} << 0;
    QTest::newRow("loose form, first read") << false << "loose" << SecondsByKey{{"com.c", 2}} << 0;
    QTest::newRow("legacy object, first read") << false << "legacy" << SecondsByKey{{"com.d", 3}} << 0;
  }
  void appRecordReadsFollowTheStore() {
    QFETCH(bool, readFirst);
    QFETCH(QString, change);
    QFETCH(SecondsByKey, expected);
    QFETCH(int, quarantined);
    Fixture f;
    const QString key = QStringLiteral("appFocusHistory_2025-03-07");
    const QString backup = RecoverableDefaults::backupKey(key);
    QVERIFY(SecondsStore::save({{"com.a", 1}}, f.defaults(), key, true));
    History& history = f.make();
    if (readFirst) QCOMPARE(history.loadAppSeconds(key), (SecondsByKey{{"com.a", 1}}));

    const QByteArray loose = R"({ "payload" : { "com.c" : 2 }, "version" : 1 })";
    if (change == "replace") f.defaults().set(key, QByteArray(R"({"payload":{"com.b":5},"version":1})"));
    if (change == "damage") f.defaults().set(key, kGarbage);
    if (change == "remove") f.defaults().remove(key);
    if (change == "loose") {
      f.defaults().set(key, loose);
      f.defaults().set(backup, loose);
    }
    if (change == "legacy") f.defaults().set(key, QVariantMap{{"com.d", qint64(3)}});

    QCOMPARE(history.getAppBreakdown(berlin(2025, 3, 7, 12)).size(), expected.size());
    QCOMPARE(history.loadAppSeconds(key), expected);
    // Afterwards the store holds the value in its normal form, twice.
    const auto normal = SecondsStore::normalizedForm(expected);
    QCOMPARE(f.defaults().object(key), QVariant(*normal));
    QCOMPARE(f.defaults().object(backup), QVariant(*normal));
    QCOMPARE(f.defaults().array(RecoverableDefaults::quarantineKey(key)).value_or(QVariantList{}).size(), quarantined);
    // And time added now lands on top of what the store holds.
    history.addAppFocusTime(QStringLiteral("com.a"), 10, berlin(2025, 3, 7, 12));
    SecondsByKey after = expected;
    after["com.a"] += 10;
    QCOMPARE(f.stored(key), std::optional(after));
    QCOMPARE(history.loadAppSeconds(key), after);
  }

  // ---------------------------------------------------------------- stored forms

  void legacyPropertyListTotals_data() {
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<SecondsByKey>("expected");
    QTest::newRow("integers and a real") << QVariantMap{{"2025-03-07", qint64(100)}, {"2025-03-08", 12.9}} << true
                                         << SecondsByKey{{"2025-03-07", 100}, {"2025-03-08", 12}};
    QTest::newRow("empty") << QVariantMap{} << true << SecondsByKey{};
    QTest::newRow("one text value") << QVariantMap{{"2025-03-07", qint64(100)}, {"2025-03-08", "12"}} << false
                                    << SecondsByKey{};
    QTest::newRow("a boolean") << QVariantMap{{"2025-03-07", true}} << false << SecondsByKey{};
  }
  void legacyPropertyListTotals() {
    QFETCH(QVariantMap, stored);
    QFETCH(bool, readable);
    QFETCH(SecondsByKey, expected);
    Fixture f;
    f.defaults().set(History::userDefaultsKey, stored);
    History& history = f.make();
    QCOMPARE(history.dailySecondsByDate(), expected);
    QCOMPARE(history.dailyHistoryAllowsWrites(), readable);
    if (readable) {
      // Rewritten as an envelope.
      QCOMPARE(f.defaults().object(History::userDefaultsKey).typeId(), QMetaType::QByteArray);
      QCOMPARE(f.stored(History::userDefaultsKey), std::optional<SecondsByKey>(expected));
    } else {
      QCOMPARE(f.defaults().object(History::userDefaultsKey).toMap(), stored);
    }
  }

  void endReasonStorageValues_data() {
    QTest::addColumn<Reason>("reason");
    QTest::addColumn<QString>("text");
    QTest::newRow("completed") << Reason::completed << "completed";
    QTest::newRow("userStopped") << Reason::userStopped << "userStopped";
    QTest::newRow("scheduleTransition") << Reason::scheduleTransition << "scheduleTransition";
    QTest::newRow("appQuit") << Reason::appQuit << "appQuit";
  }
  void endReasonStorageValues() {
    QFETCH(Reason, reason);
    QFETCH(QString, text);
    QCOMPARE(History::storageValue(reason), text);
    QCOMPARE(History::sessionEndReason(text), std::optional<Reason>(reason));
    auto s = session(0, reason == Reason::completed);
    s.endReason = reason;
    const QJsonObject json = JsonCoding<History::CompletedSession>::encode(s).toObject();
    QCOMPARE(json.value("endReason").toString(), text);
    QCOMPARE(JsonCoding<History::CompletedSession>::decode(json), std::optional(s));
  }

  void completedSessionRoundTrip() {
    auto s = session(3, false);
    s.presetID = QUuid::createUuid();
    s.presetName = QStringLiteral("Deep work");
    s.allowedApps = {};
    s.blockedApps = {QStringLiteral("Mail"), QStringLiteral("Chat")};
    s.endReason = Reason::scheduleTransition;
    s.startedAt = s.startedAt.addMSecs(250);
    const QJsonObject json = JsonCoding<History::CompletedSession>::encode(s).toObject();
    QCOMPARE(json.value("id").toString(), s.id.toString(QUuid::WithoutBraces).toUpper());
    QCOMPARE(json.value("presetID").toString(), s.presetID->toString(QUuid::WithoutBraces).toUpper());
    QCOMPARE(json.value("startedAt").toDouble(), 763027380.25);  // seconds since 2001
    const auto decoded = JsonCoding<History::CompletedSession>::decode(json);
    QCOMPARE(decoded, std::optional(s));
    QCOMPARE(qHash(*decoded), qHash(s));

    auto bare = session(4);
    const QJsonObject bareJson = JsonCoding<History::CompletedSession>::encode(bare).toObject();
    QVERIFY(!bareJson.contains("presetID") && !bareJson.contains("presetName"));
    QVERIFY(bareJson.contains("allowedApps") && bareJson.contains("blockedApps"));
  }

  void completedSessionDecoding_data() {
    QTest::addColumn<QStringList>("remove");
    QTest::addColumn<QVariantMap>("set");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<Reason>("reason");
    const QVariantMap none;
    QTest::newRow("complete record") << QStringList{} << none << true << Reason::completed;
    QTest::newRow("no app lists") << QStringList{"allowedApps", "blockedApps"} << none << true << Reason::completed;
    QTest::newRow("no reason, completed") << QStringList{"endReason"} << none << true << Reason::completed;
    QTest::newRow("no reason, stopped") << QStringList{"endReason"} << QVariantMap{{"wasCompleted", false}} << true
                                        << Reason::userStopped;
    QTest::newRow("unknown reason") << QStringList{} << QVariantMap{{"endReason", "crashed"}, {"wasCompleted", false}}
                                    << true << Reason::userStopped;
    QTest::newRow("reason not text") << QStringList{} << QVariantMap{{"endReason", 3}} << true << Reason::completed;
    QTest::newRow("unknown member") << QStringList{} << QVariantMap{{"mood", "good"}} << true << Reason::completed;
    QTest::newRow("null preset") << QStringList{} << QVariantMap{{"presetID", QVariant::fromValue(nullptr)}} << true
                                 << Reason::completed;
    QTest::newRow("no domains") << QStringList{"blockedDomains"} << none << false << Reason::completed;
    QTest::newRow("no id") << QStringList{"id"} << none << false << Reason::completed;
    QTest::newRow("preset id a number") << QStringList{} << QVariantMap{{"presetID", 7}} << false << Reason::completed;
    QTest::newRow("fractional duration") << QStringList{} << QVariantMap{{"durationSeconds", 1.5}} << false
                                         << Reason::completed;
    QTest::newRow("blocked apps not a list") << QStringList{} << QVariantMap{{"blockedApps", "Mail"}} << false
                                             << Reason::completed;
  }
  void completedSessionDecoding() {
    QFETCH(QStringList, remove);
    QFETCH(QVariantMap, set);
    QFETCH(bool, readable);
    QFETCH(Reason, reason);
    QJsonObject json = sessionJson();
    for (const auto& name : remove) json.remove(name);
    for (auto it = set.cbegin(); it != set.cend(); ++it) json.insert(it.key(), QJsonValue::fromVariant(it.value()));
    const auto decoded = JsonCoding<History::CompletedSession>::decode(json);
    QCOMPARE(decoded.has_value(), readable);
    if (decoded) {
      QCOMPARE(decoded->endReason, reason);
      if (remove.contains("blockedApps")) QVERIFY(decoded->blockedApps.isEmpty());
    }
  }

  void oneUnreadableEntryRejectsTheStoredLog() {
    Fixture f;
    QVERIFY(SessionLogStore::save({session(1)}, f.defaults(), History::completedSessionsKey, true));
    QJsonObject broken = sessionJson();
    broken.remove("blockedDomains");
    const QByteArray bad =
        QJsonDocument(QJsonArray{JsonCoding<History::CompletedSession>::encode(session(2)), broken}).toJson();
    f.defaults().set(History::completedSessionsKey, bad);
    History& history = f.make();
    // The backup's log is used and the damaged one is kept aside.
    QCOMPARE(history.completedSessions().size(), 1);
    QVERIFY(history.completedSessionsAllowWrites());
    QCOMPARE(f.defaults().array(RecoverableDefaults::quarantineKey(History::completedSessionsKey))->size(), 1);
  }

  void logKeepsTheNewest100() {
    Fixture f;
    History& history = f.make();
    NotificationRecorder posts(f.platform.center, {Notifications::focusHistoryDidChange});
    QList<History::CompletedSession> logged;
    for (int i = 0; i < 101; ++i) {
      logged.append(session(i, i % 2 == 0));
      history.logCompletedSession(logged.last());
    }
    QCOMPARE(posts.received.size(), 101);
    QCOMPARE(history.completedSessions().size(), 100);
    QCOMPARE(history.completedSessions().first(), logged.last());
    QCOMPARE(history.completedSessions().last(), logged.at(1));  // the first one was pushed out
    const auto onDisk = SessionLogStore::decode(f.defaults().object(History::completedSessionsKey));
    QVERIFY(onDisk);
    QCOMPARE(*onDisk, history.completedSessions());
  }

  void longerStoredLogIsLoadedWhole() {
    Fixture f;
    QList<History::CompletedSession> stored;
    for (int i = 0; i < 120; ++i) stored.prepend(session(i));
    QVERIFY(SessionLogStore::save(stored, f.defaults(), History::completedSessionsKey, true));
    History& history = f.make();
    QCOMPARE(history.completedSessions().size(), 120);
    history.logCompletedSession(session(500));
    QCOMPARE(history.completedSessions().size(), 100);
    QCOMPARE(history.completedSessions().at(1), stored.first());
  }

  // ---------------------------------------------------------------- days

  void dailySegments_data() {
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<QList<QDateTime>>("starts");
    QTest::addColumn<QList<double>>("durations");
    QTest::newRow("across midnight") << berlin(2025, 3, 7, 23, 30) << berlin(2025, 3, 8, 0, 30)
                                     << QList<QDateTime>{berlin(2025, 3, 7, 23, 30), berlin(2025, 3, 8)}
                                     << QList<double>{1800, 1800};
    QTest::newRow("within a day") << berlin(2025, 3, 7, 9) << berlin(2025, 3, 7, 9, 0, 1)
                                  << QList<QDateTime>{berlin(2025, 3, 7, 9)} << QList<double>{1};
    QTest::newRow("empty span") << berlin(2025, 3, 7, 9) << berlin(2025, 3, 7, 9) << QList<QDateTime>{}
                                << QList<double>{};
    QTest::newRow("backwards span") << berlin(2025, 3, 7, 9) << berlin(2025, 3, 7, 8) << QList<QDateTime>{}
                                    << QList<double>{};
    QTest::newRow("over the 23-hour day")
        << berlin(2025, 3, 29, 12) << berlin(2025, 3, 31, 1)
        << QList<QDateTime>{berlin(2025, 3, 29, 12), berlin(2025, 3, 30), berlin(2025, 3, 31)}
        << QList<double>{12 * 3600, 23 * 3600, 3600};
    QTest::newRow("over the 25-hour day") << berlin(2025, 10, 26) << berlin(2025, 10, 27)
                                          << QList<QDateTime>{berlin(2025, 10, 26)} << QList<double>{25 * 3600};
  }
  void dailySegments() {
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(QList<QDateTime>, starts);
    QFETCH(QList<double>, durations);
    const auto pieces = History::dailySegments(from, to, Calendar(kBerlin));
    QCOMPARE(pieces.size(), starts.size());
    for (qsizetype i = 0; i < pieces.size(); ++i) {
      QCOMPARE(pieces[i].date, starts[i]);
      QCOMPARE(pieces[i].duration, durations[i]);
    }
  }

  void dateFromKey_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QDateTime>("expected");
    QTest::newRow("day key") << "2025-03-07" << berlin(2025, 3, 7);
    QTest::newRow("23-hour day") << "2025-03-30" << berlin(2025, 3, 30);
    QTest::newRow("unpadded") << "2025-3-7" << berlin(2025, 3, 7);
    QTest::newRow("hour key") << "2025-03-07-09" << QDateTime();
    QTest::newRow("two pieces") << "2025-03" << QDateTime();
    QTest::newRow("not numbers") << "2025-03-xx" << QDateTime();
    QTest::newRow("spaces") << "2025- 03-07" << QDateTime();
    QTest::newRow("no such day") << "2025-02-30" << QDateTime();
  }
  void dateFromKey() {
    QFETCH(QString, key);
    QFETCH(QDateTime, expected);
    Fixture f;
    const auto date = f.make().dateFromKey(key);
    QCOMPARE(date.has_value(), expected.isValid());
    if (date) QCOMPARE(*date, expected);
  }
};

QTEST_GUILESS_MAIN(TestFocusHistory)
#include "tst_focushistory.moc"
