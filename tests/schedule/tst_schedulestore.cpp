#include "support/TestSupport.h"
#include "platform/SystemLog.h"
#include "schedule/ScheduleStore.h"
#include "session/RecoverableDefaultsPersistence.h"
#include "platform/fake/NotificationRecorder.h"
#include "platform/fake/SystemLogCapture.h"

#include <QJsonDocument>
#include <QtTest>
#include <memory>

using Rules = QList<FocusScheduleRule>;
using RulePersistence = RecoverableDefaultsPersistence<Rules>;

namespace {
const QString kKey = ScheduleStore::kDefaultStorageKey;
const QTimeZone utc("UTC");
const QTimeZone berlin("Europe/Berlin");
const QDateTime kCreated(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
const QUuid kLegacyA = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
const QUuid kLegacyB = QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555"));

FocusScheduleRule rule(QList<qint64> days, qint64 start, qint64 end, bool enabled = true, QUuid preset = QUuid::createUuid(),
                       QDateTime created = kCreated) {
  return {QUuid::createUuid(), preset, days, start, end, enabled, created};
}

QDateTime at(const QTimeZone& zone, int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), zone);
}

QByteArray legacyPresets(const QString& json) { return json.toUtf8(); }

struct Fixture {
  TestSupport::FakePlatform platform;
  QHash<QUuid, QString> presetNames;
  std::unique_ptr<ScheduleStore> store;

  ScheduleStore& make() {
    store = std::make_unique<ScheduleStore>(
        *platform.defaults, platform.center, *platform.clock, kKey,
        [this](const QUuid& id) -> std::optional<QString> {
          if (!presetNames.contains(id)) return std::nullopt;
          return presetNames.value(id);
        },
        [] { return Calendar(utc); });
    return *store;
  }
  void seed(const Rules& rules) { RulePersistence::save(rules, *platform.defaults, kKey, true); }
  Rules stored() { return RulePersistence::decode(platform.defaults->object(kKey)).value_or(Rules()); }
};
}  // namespace

class ScheduleStoreTest : public QObject {
  Q_OBJECT

 private slots:
  void normalizes_data() {
    QTest::addColumn<QList<qint64>>("days");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<QList<qint64>>("normalDays");
    QTest::addColumn<qint64>("normalStart");
    QTest::addColumn<qint64>("normalEnd");
    QTest::addColumn<bool>("valid");
    QTest::newRow("weekdays Monday first") << QList<qint64>{1, 1, 7, 0, 8, 3} << qint64(-30) << qint64(20)
                                           << QList<qint64>{3, 7, 1} << qint64(0) << qint64(20) << true;
    QTest::newRow("short slot grows") << QList<qint64>{2} << qint64(600) << qint64(600) << QList<qint64>{2} << qint64(600)
                                      << qint64(615) << true;
    QTest::newRow("end capped") << QList<qint64>{2} << qint64(900) << qint64(2000) << QList<qint64>{2} << qint64(900)
                                << qint64(1440) << true;
    QTest::newRow("latest start") << QList<qint64>{2} << qint64(1440) << qint64(1440) << QList<qint64>{2} << qint64(1425)
                                  << qint64(1440) << true;
    QTest::newRow("no real weekday") << QList<qint64>{0, 9} << qint64(0) << qint64(5) << QList<qint64>{} << qint64(0)
                                     << qint64(15) << false;
  }
  void normalizes() {
    QFETCH(QList<qint64>, days);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(QList<qint64>, normalDays);
    QFETCH(qint64, normalStart);
    QFETCH(qint64, normalEnd);
    QFETCH(bool, valid);
    const FocusScheduleRule r = rule(days, start, end);
    const FocusScheduleRule n = r.normalized();
    QCOMPARE(n.weekdays, normalDays);
    QCOMPARE(n.startMinuteOfDay, normalStart);
    QCOMPARE(n.endMinuteOfDay, normalEnd);
    QCOMPARE(n.normalized(), n);
    QCOMPARE(r.isValid(), valid);
  }

  void overlapIsHalfOpen() {
    QVERIFY(!rule({2}, 540, 600).overlaps(rule({2}, 600, 700)));
    QVERIFY(rule({2}, 540, 601).overlaps(rule({2, 3}, 600, 700)));
    QVERIFY(!rule({2}, 540, 700).overlaps(rule({3}, 540, 700)));
  }

  void decodesStrictly_data() {
    QTest::addColumn<QString>("member");
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("no createdAt") << "createdAt" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("isEnabled as text") << "isEnabled" << QJsonValue("true");
    QTest::newRow("null weekdays") << "weekdays" << QJsonValue(QJsonValue::Null);
    QTest::newRow("fractional start") << "startMinuteOfDay" << QJsonValue(1.5);
  }
  void decodesStrictly() {
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    const FocusScheduleRule r = rule({2}, 540, 600);
    QJsonObject o = JsonCoding<FocusScheduleRule>::encode(r).toObject();
    QCOMPARE(JsonCoding<FocusScheduleRule>::decode(o), std::optional<FocusScheduleRule>(r));
    if (value.isUndefined()) o.remove(member);
    else o.insert(member, value);
    QVERIFY(!JsonCoding<FocusScheduleRule>::decode(o));
  }

  void deadline_data() {
    QTest::addColumn<QTimeZone>("zone");
    QTest::addColumn<QList<qint64>>("days");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QDateTime>("deadline");  // invalid: none
    // 2026-03-02 is a Monday.
    QTest::newRow("before start") << utc << QList<qint64>{2} << qint64(540) << qint64(1020)
                                  << at(utc, 2026, 3, 2, 8, 59, 59) << QDateTime();
    QTest::newRow("at start") << utc << QList<qint64>{2} << qint64(540) << qint64(1020) << at(utc, 2026, 3, 2, 9, 0)
                              << at(utc, 2026, 3, 2, 17, 0);
    QTest::newRow("just before end") << utc << QList<qint64>{2} << qint64(540) << qint64(1020)
                                     << at(utc, 2026, 3, 2, 16, 59, 59, 200) << at(utc, 2026, 3, 2, 17, 0);
    QTest::newRow("at end") << utc << QList<qint64>{2} << qint64(540) << qint64(1020) << at(utc, 2026, 3, 2, 17, 0)
                            << QDateTime();
    QTest::newRow("other weekday") << utc << QList<qint64>{2} << qint64(540) << qint64(1020)
                                   << at(utc, 2026, 3, 3, 10, 0) << QDateTime();
    QTest::newRow("ends at midnight") << utc << QList<qint64>{6} << qint64(1320) << qint64(1440)
                                      << at(utc, 2026, 3, 6, 23, 59, 30) << at(utc, 2026, 3, 7, 0, 0);
    // Clocks go forward at 02:00 on 2026-03-29 (a Sunday): 02:30 does not exist.
    QTest::newRow("end in a skipped hour") << berlin << QList<qint64>{1} << qint64(60) << qint64(150)
                                           << at(berlin, 2026, 3, 29, 1, 30) << at(berlin, 2026, 3, 29, 3, 0);
    // Clocks go back at 03:00 on 2026-10-25: 02:30 happens twice.
    QTest::newRow("end in a repeated hour, first pass")
        << berlin << QList<qint64>{1} << qint64(60) << qint64(150) << QDateTime(QDate(2026, 10, 24), QTime(23, 30), Qt::UTC)
        << QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC);
    QTest::newRow("end in a repeated hour, second pass")
        << berlin << QList<qint64>{1} << qint64(60) << qint64(150) << QDateTime(QDate(2026, 10, 25), QTime(1, 10), Qt::UTC)
        << QDateTime(QDate(2026, 10, 25), QTime(1, 30), Qt::UTC);
  }
  void deadline() {
    QFETCH(QTimeZone, zone);
    QFETCH(QList<qint64>, days);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(QDateTime, moment);
    QFETCH(QDateTime, deadline);
    FocusScheduleRule r = rule(days, start, end);
    const auto answer = r.deadline(moment, Calendar(zone));
    QCOMPARE(answer.has_value(), deadline.isValid());
    if (answer) QCOMPARE(answer->toUTC(), deadline.toUTC());
    r.isEnabled = false;
    QVERIFY(!r.deadline(moment, Calendar(zone)));
  }

  void loadRepairsSortsAndDisablesOverlaps() {
    Fixture f;
    const FocusScheduleRule b = rule({2}, 600, 700);
    const FocusScheduleRule a = rule({2}, 540, 660);
    const FocusScheduleRule c = rule({3}, 600, 700, false);
    const FocusScheduleRule dropped = rule({8}, 600, 700);
    FocusScheduleRule capped = rule({4}, 100, 2000);
    f.seed({b, a, c, dropped, capped});
    NotificationRecorder posted(f.platform.center, {Notifications::focusScheduleRulesDidChange});
    auto& store = f.make();

    FocusScheduleRule bDisabled = b;
    bDisabled.isEnabled = false;
    capped.endMinuteOfDay = 1440;
    const Rules expected{a, bDisabled, c, capped};
    QCOMPARE(store.rules(), expected);
    QCOMPARE(f.stored(), expected);
    QCOMPARE(posted.received.size(), 0);
  }

  void loadOfCleanListWritesNothing() {
    Fixture f;
    f.seed({rule({2}, 540, 600), rule({2}, 600, 700)});
    const QVariant bytes = f.platform.defaults->object(kKey);
    f.platform.defaults->remove(RecoverableDefaults::backupKey(kKey));
    f.make();
    QCOMPARE(f.platform.defaults->object(kKey), bytes);
  }

  void unreadableRulesMakeStoreReadOnly() {
    Fixture f;
    f.platform.defaults->set(kKey, QByteArray("{\"version\":2,\"payload\":[]}"));
    SystemLog::Capture log;
    auto& store = f.make();
    QVERIFY(store.hasUnrecoverablePersistenceError());
    QCOMPARE(log.lines(), QStringList{ScheduleStore::kUnrecoverableSentence});
    store.migrateLegacySchedulesIfNeeded(QVariant(), std::nullopt);
    QVERIFY(!f.platform.defaults->contains(ScheduleStore::kMigrationKey));
  }

  void deleteRulesOfPreset() {
    Fixture f;
    const QUuid preset = QUuid::createUuid();
    f.seed({rule({2}, 540, 600, true, preset), rule({3}, 540, 600)});
    auto& store = f.make();
    NotificationRecorder posted(f.platform.center, {Notifications::focusScheduleRulesDidChange});

    store.deleteRules(QUuid::createUuid());
    QCOMPARE(posted.received.size(), 0);
    store.deleteRules(preset);
    QCOMPARE(store.rules().size(), 1);
    QCOMPARE(f.stored(), store.rules());
    QCOMPARE(posted.received.size(), 1);
  }

  void migratesLegacySchedules_data() {
    QTest::addColumn<QString>("schedule");
    QTest::addColumn<QList<qint64>>("days");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::newRow("defaults") << "{}" << QList<qint64>{2, 3, 4, 5, 6} << qint64(540) << qint64(1020);
    QTest::newRow("short duration") << R"({"startMinuteOfDay":600,"durationSeconds":600})" << QList<qint64>{2, 3, 4, 5, 6}
                                    << qint64(600) << qint64(615);
    QTest::newRow("duration") << R"({"startMinuteOfDay":600,"durationSeconds":5400})" << QList<qint64>{2, 3, 4, 5, 6}
                              << qint64(600) << qint64(690);
    QTest::newRow("end given and normalised") << R"({"weekdays":[7,2,2],"startMinuteOfDay":600,"endMinuteOfDay":601})"
                                              << QList<qint64>{2, 7} << qint64(600) << qint64(615);
    QTest::newRow("null members") << R"({"weekdays":null,"endMinuteOfDay":null})" << QList<qint64>{2, 3, 4, 5, 6}
                                  << qint64(540) << qint64(1020);
  }
  void migratesLegacySchedules() {
    QFETCH(QString, schedule);
    QFETCH(QList<qint64>, days);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    Fixture f;
    auto& store = f.make();
    NotificationRecorder posted(f.platform.center, {Notifications::focusScheduleRulesDidChange});
    const QString json = QStringLiteral(R"({"version":1,"payload":[{"id":"%1","name":"x","schedule":%2}]})")
                             .arg(kLegacyA.toString(QUuid::WithoutBraces), schedule);
    store.migrateLegacySchedulesIfNeeded(legacyPresets(json));
    QCOMPARE(store.rules().size(), 1);
    const FocusScheduleRule& r = store.rules().first();
    QCOMPARE(r.presetID, kLegacyA);
    QCOMPARE(r.weekdays, days);
    QCOMPARE(r.startMinuteOfDay, start);
    QCOMPARE(r.endMinuteOfDay, end);
    QVERIFY(r.isEnabled);
    QCOMPARE(r.createdAt, f.platform.clock->now());
    QCOMPARE(f.stored(), store.rules());
    QCOMPARE(f.platform.defaults->boolean(ScheduleStore::kMigrationKey), std::optional<bool>(true));
    QCOMPARE(posted.received.size(), 1);

    // Once done, never again.
    store.migrateLegacySchedulesIfNeeded(legacyPresets(json));
    QCOMPARE(store.rules().size(), 1);
    QCOMPARE(posted.received.size(), 1);
  }

  void migrationSkipsAndDisables() {
    Fixture f;
    auto& store = f.make();
    const QUuid other = QUuid::createUuid();
    const QString json =
        QStringLiteral(R"([{"id":"%1","schedule":{"weekdays":[2],"startMinuteOfDay":600,"endMinuteOfDay":700}},)"
                       R"({"id":"%2","schedule":{"weekdays":[2],"startMinuteOfDay":650,"endMinuteOfDay":750}},)"
                       R"({"id":"%3","schedule":null},)"
                       R"({"id":"%4","schedule":{"weekdays":[2]}}])")
            .arg(kLegacyA.toString(QUuid::WithoutBraces), kLegacyB.toString(QUuid::WithoutBraces),
                 QUuid::createUuid().toString(QUuid::WithoutBraces), other.toString(QUuid::WithoutBraces));
    store.migrateLegacySchedulesIfNeeded(legacyPresets(json), QSet<QUuid>{kLegacyA, kLegacyB});
    QCOMPARE(store.rules().size(), 2);
    QVERIFY(store.rules().at(0).isEnabled);
    QCOMPARE(store.rules().at(1).presetID, kLegacyB);
    QVERIFY(!store.rules().at(1).isEnabled);
  }

  void migrationRetriesWhatItCannotRead_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("not data") << QVariant(QVariantList{QVariantMap{{"id", "x"}}});
    QTest::newRow("malformed id") << QVariant(QByteArray(R"([{"id":"nope","schedule":{}}])"));
    QTest::newRow("schedule of the wrong kind") << QVariant(QByteArray(R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","schedule":{"weekdays":"2"}}])"));
  }
  void migrationRetriesWhatItCannotRead() {
    QFETCH(QVariant, stored);
    Fixture f;
    auto& store = f.make();
    store.migrateLegacySchedulesIfNeeded(stored);
    QVERIFY(!f.platform.defaults->contains(ScheduleStore::kMigrationKey));
    QVERIFY(!f.platform.defaults->contains(kKey));
    store.migrateLegacySchedulesIfNeeded(QVariant());  // nothing stored: done, rules unchanged
    QCOMPARE(f.platform.defaults->boolean(ScheduleStore::kMigrationKey), std::optional<bool>(true));
  }

  void manualStartBlockReason() {
    Fixture f;
    const QUuid running = QUuid::createUuid();
    const QUuid scheduled = QUuid::createUuid();
    const QUuid free = QUuid::createUuid();
    f.presetNames = {{running, "Morning"}, {scheduled, "Evening"}};
    f.seed({rule({2}, 540, 600, true, running), rule({2}, 1200, 1260, true, scheduled)});
    auto& store = f.make();
    const QDateTime inSlot = at(utc, 2026, 3, 2, 9, 30);
    const QDateTime outside = at(utc, 2026, 3, 2, 12, 0);
    const QString active =
        QStringLiteral("Schedule is active for Morning. Manual focus is unavailable until this time slot ends.");
    const QString controlled =
        QStringLiteral("This preset is controlled by Schedule. Disable its schedule before starting it manually.");

    QCOMPARE(store.manualStartBlockReason(free, outside), std::optional<QString>());
    QCOMPARE(store.manualStartBlockReason(std::nullopt, outside), std::optional<QString>());
    QCOMPARE(store.manualStartBlockReason(scheduled, outside), std::optional<QString>(controlled));
    QCOMPARE(store.manualStartBlockReason(free, inSlot), std::optional<QString>(active));
    QCOMPARE(store.manualStartBlockReason(std::nullopt, inSlot), std::optional<QString>(active));

    f.presetNames.remove(running);  // the slot's preset was deleted
    QCOMPARE(store.manualStartBlockReason(free, inSlot), std::optional<QString>());
    QCOMPARE(store.manualStartBlockReason(scheduled, inSlot), std::optional<QString>(controlled));
  }
};

QTEST_GUILESS_MAIN(ScheduleStoreTest)
#include "tst_schedulestore.moc"
