/*
 * Checks the schedule rules on their own and then the store that keeps them. The rule tests are
 * mostly tables covering normalising, overlap, strict decoding, and deadlines on days when the
 * clocks change. The store tests put rules or legacy presets into fake defaults, build the store
 * over them, and compare three things: the rules in memory, the rules on disk and the
 * notifications posted. A switch in the fixture makes saves fail, which shows that memory, disk
 * and observers stay in step. Data meant for loading must be seeded before the store is made.
 */
#include "support/TestSupport.h"
#include "platform/SystemLog.h"
#include "session/ScheduleStore.h"
#include "session/RecoverableDefaultsPersistence.h"
#include "platform/fake/NotificationRecorder.h"
#include "platform/fake/SystemLogCapture.h"
#include "session/SessionStore.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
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

// Default arguments are evaluated at each call, so rules made without a preset belong to different
// presets. That matters because the store keeps one rule per preset. Weekdays run from 1 for
// Sunday to 7 for Saturday; start and end are minutes after midnight.
FocusScheduleRule rule(QList<qint64> days, qint64 start, qint64 end, bool enabled = true, QUuid preset = QUuid::createUuid(),
                       QDateTime created = kCreated) {
  return {QUuid::createUuid(), preset, days, start, end, enabled, created};
}

QDateTime at(const QTimeZone& zone, int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), zone);
}

QByteArray legacyPresets(const QString& json) { return json.toUtf8(); }

// The store's callbacks capture this, so a fixture must stay where it was made. The store is
// declared after the platform it is built on and is therefore destroyed first.
struct Fixture {
  TestSupport::FakePlatform platform;
  QHash<QUuid, QString> presetNames;
  std::unique_ptr<ScheduleStore> store;
  bool failSaves = false;
  int saves = 0;

  // Builds the store over whatever the defaults hold at that moment, so loading and repair happen
  // here. Captures and recorders meant to see the load have to exist before this call.
  ScheduleStore& make() {
    store = std::make_unique<ScheduleStore>(
        *platform.defaults, platform.center, *platform.clock, kKey,
        [this](const QUuid& id) -> std::optional<QString> {
          // A preset without a name here counts as deleted, which manualStartBlockReason relies
          // on.
          if (!presetNames.contains(id)) return std::nullopt;
          return presetNames.value(id);
        },
        [] { return Calendar(utc); },
        [this](const Rules& rules, UserDefaults& defaults, const QString& key, bool allowsWrites) {
          // Counts attempts, including those that fail. With failSaves set, the real save is not
          // reached and the stored rules stay untouched.
          ++saves;
          return !failSaves && RulePersistence::save(rules, defaults, key, allowsWrites);
        });
    return *store;
  }
  // Writes directly, past the counter and the failure switch, and without normalising, so tests
  // can plant rules that need repair.
  void seed(const Rules& rules) { RulePersistence::save(rules, *platform.defaults, kKey, true); }
  // Missing and unreadable data both read as an empty list here.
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
    // The second 1 and the impossible 0 and 8 go, and the rest is ordered Monday first, which puts
    // Sunday, day 1, last. The start of -30 is raised to 0.
    QTest::newRow("weekdays Monday first") << QList<qint64>{1, 1, 7, 0, 8, 3} << qint64(-30) << qint64(20)
                                           << QList<qint64>{3, 7, 1} << qint64(0) << qint64(20) << true;
    // A slot lasts at least 15 minutes, so an end at 600 moves to 615.
    QTest::newRow("short slot grows") << QList<qint64>{2} << qint64(600) << qint64(600) << QList<qint64>{2} << qint64(600)
                                      << qint64(615) << true;
    QTest::newRow("end capped") << QList<qint64>{2} << qint64(900) << qint64(2000) << QList<qint64>{2} << qint64(900)
                                << qint64(1440) << true;
    // The start gives way here: the day ends at 1440, so the latest start that leaves 15 minutes
    // is 1425.
    QTest::newRow("latest start") << QList<qint64>{2} << qint64(1440) << qint64(1440) << QList<qint64>{2} << qint64(1425)
                                  << qint64(1440) << true;
    // Times can be repaired but an empty weekday list cannot, so this is the one invalid row.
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
    // Normalising twice must change nothing more, or a repaired rule would look in need of repair
    // again at the next load.
    QCOMPARE(n.normalized(), n);
    // Asked of the raw rule: times out of range, such as a start of -30, do not make it invalid.
    QCOMPARE(r.isValid(), valid);
  }

  void overlapIsHalfOpen() {
    // The end minute is not part of the slot, so 540 to 600 and 600 to 700 only touch. An end of
    // 601 shares minute 600, and one common weekday is enough.
    QVERIFY(!rule({2}, 540, 600).overlaps(rule({2}, 600, 700)));
    QVERIFY(rule({2}, 540, 601).overlaps(rule({2, 3}, 600, 700)));
    QVERIFY(!rule({2}, 540, 700).overlaps(rule({3}, 540, 700)));
  }

  void decodesStrictly_data() {
    QTest::addColumn<QString>("member");
    QTest::addColumn<QJsonValue>("value");
    // An undefined value tells the test to remove the member instead of replacing it.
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
    // The untouched object must decode back to the same rule first; only then does a later refusal
    // come from the one member changed.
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
    // The start belongs to the slot and the end does not: 09:00:00 has a deadline, while 17:00:00
    // has none.
    QTest::newRow("at start") << utc << QList<qint64>{2} << qint64(540) << qint64(1020) << at(utc, 2026, 3, 2, 9, 0)
                              << at(utc, 2026, 3, 2, 17, 0);
    QTest::newRow("just before end") << utc << QList<qint64>{2} << qint64(540) << qint64(1020)
                                     << at(utc, 2026, 3, 2, 16, 59, 59, 200) << at(utc, 2026, 3, 2, 17, 0);
    QTest::newRow("at end") << utc << QList<qint64>{2} << qint64(540) << qint64(1020) << at(utc, 2026, 3, 2, 17, 0)
                            << QDateTime();
    QTest::newRow("other weekday") << utc << QList<qint64>{2} << qint64(540) << qint64(1020)
                                   << at(utc, 2026, 3, 3, 10, 0) << QDateTime();
    // Minute 1440 is 00:00 of the following day, so the deadline falls on Saturday although the
    // rule names only Friday.
    QTest::newRow("ends at midnight") << utc << QList<qint64>{6} << qint64(1320) << qint64(1440)
                                      << at(utc, 2026, 3, 6, 23, 59, 30) << at(utc, 2026, 3, 7, 0, 0);
    // Clocks go forward at 02:00 on 2026-03-29 (a Sunday): 02:30 does not exist.
    QTest::newRow("end in a skipped hour") << berlin << QList<qint64>{1} << qint64(60) << qint64(150)
                                           << at(berlin, 2026, 3, 29, 1, 30) << at(berlin, 2026, 3, 29, 3, 0);
    // Clocks go back at 03:00 on 2026-10-25: 02:30 happens twice.
    QTest::newRow("end in a repeated hour, first pass")
        << berlin << QList<qint64>{1} << qint64(60) << qint64(150) << QDateTime(QDate(2026, 10, 24), QTime(23, 30), Qt::UTC)
        << QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC);
    // 01:10 UTC is 02:10 after the clocks went back. The first 02:30, at 00:30 UTC, has passed, so
    // the deadline is the second one, at 01:30 UTC.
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
    // An invalid expected time stands for no deadline, so presence is compared before the value.
    QCOMPARE(answer.has_value(), deadline.isValid());
    if (answer) QCOMPARE(answer->toUTC(), deadline.toUTC());
    // The same moment is asked again with the rule disabled: neither a deadline nor a remaining
    // time may come back, even inside the slot.
    r.isEnabled = false;
    QVERIFY(!r.deadline(moment, Calendar(zone)));
    QVERIFY(!r.remainingDurationSeconds(moment, Calendar(zone)));
  }

  void remainingSeconds_data() {
    QTest::addColumn<QTimeZone>("zone");
    QTest::addColumn<QList<qint64>>("days");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<qint64>("remaining");
    QTest::newRow("whole slot") << utc << QList<qint64>{2} << qint64(540) << qint64(1020) << at(utc, 2026, 3, 2, 9, 0)
                                << qint64(28800);
    // 0.2 seconds are left and count as 1, so a moment still inside the slot does not give zero.
    QTest::newRow("a fraction rounds up") << utc << QList<qint64>{2} << qint64(540) << qint64(1020)
                                          << at(utc, 2026, 3, 2, 16, 59, 59, 800) << qint64(1);
    QTest::newRow("whole seconds stay") << utc << QList<qint64>{2} << qint64(540) << qint64(1020)
                                        << at(utc, 2026, 3, 2, 16, 59, 50) << qint64(10);
    QTest::newRow("to midnight") << utc << QList<qint64>{6} << qint64(1320) << qint64(1440)
                                 << at(utc, 2026, 3, 6, 23, 59, 30) << qint64(30);
    // Whole Sundays on which clocks change: 23 and 25 hours to the next midnight.
    QTest::newRow("23-hour day") << berlin << QList<qint64>{1} << qint64(0) << qint64(1440)
                                 << at(berlin, 2026, 3, 29, 0, 0) << qint64(23 * 3600);
    QTest::newRow("25-hour day") << berlin << QList<qint64>{1} << qint64(0) << qint64(1440)
                                 << at(berlin, 2026, 10, 25, 0, 0) << qint64(25 * 3600);
    // 01:00 to 04:00 looks like three hours on the wall, but 02:00 to 03:00 is skipped, which
    // leaves two.
    QTest::newRow("across the skipped hour") << berlin << QList<qint64>{1} << qint64(60) << qint64(240)
                                             << at(berlin, 2026, 3, 29, 1, 0) << qint64(2 * 3600);
    // 00:30 to 03:00 is two and a half hours on the wall. The hour from 01:00 to 02:00 happens
    // twice, which makes three and a half, or 12600 seconds.
    QTest::newRow("new york, across the repeated hour")
        << QTimeZone("America/New_York") << QList<qint64>{1} << qint64(0) << qint64(180)
        << at(QTimeZone("America/New_York"), 2026, 11, 1, 0, 30) << qint64(3 * 3600 + 1800);
  }
  void remainingSeconds() {
    QFETCH(QTimeZone, zone);
    QFETCH(QList<qint64>, days);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(QDateTime, moment);
    QFETCH(qint64, remaining);
    // Fails here if the system has no data for the zone, before a wrong number can confuse the
    // result.
    QVERIFY(zone.isValid());
    QCOMPARE(rule(days, start, end).remainingDurationSeconds(moment, Calendar(zone)), std::optional<qint64>(remaining));
  }

  void timeLabelClampsToTheDay() {
    const Calendar calendar(berlin);
    const QString midnight = FocusScheduleRule::timeLabel(0, calendar);
    QVERIFY(!midnight.isEmpty());
    // Minutes outside the day must not wrap round: -5 would then read as 23:55 and 2000 as 09:20.
    // Labels are compared with each other, so the test does not depend on how a time is written.
    for (qint64 minute : {-5, 1440, 2000}) QCOMPARE(FocusScheduleRule::timeLabel(minute, calendar), midnight);
    QVERIFY(FocusScheduleRule::timeLabel(570, calendar) != midnight);
  }

  void rulesDifferingInWeekdayOrder() {
    FocusScheduleRule a = rule({2, 3}, 540, 600);
    FocusScheduleRule b = a;
    b.weekdays = {3, 2};
    // Plain equality minds the order of the weekdays; normalising both sides removes that
    // difference.
    QVERIFY(a != b);
    QCOMPARE(a.normalized(), b.normalized());
  }

  void loadRepairsSortsAndDisablesOverlaps() {
    Fixture f;
    const FocusScheduleRule b = rule({2}, 600, 700);
    const FocusScheduleRule a = rule({2}, 540, 660);
    const FocusScheduleRule c = rule({3}, 600, 700, false);
    const FocusScheduleRule dropped = rule({8}, 600, 700);
    FocusScheduleRule capped = rule({4}, 100, 2000);
    f.seed({b, a, c, dropped, capped});
    // Listens before the store is made, so a notification posted while loading would be caught.
    NotificationRecorder posted(f.platform.center, {Notifications::focusScheduleRulesDidChange});
    auto& store = f.make();

    FocusScheduleRule bDisabled = b;
    bDisabled.isEnabled = false;
    capped.endMinuteOfDay = 1440;
    // Monday's rules come first by start, then Tuesday's, then Wednesday's, though that one starts
    // earliest in its day. Rules a and b share minutes 600 to 660, and the later one, b, is kept
    // but disabled. The rule for day 8 has no real weekday and is gone.
    const Rules expected{a, bDisabled, c, capped};
    QCOMPARE(store.rules(), expected);
    // The repaired list also goes back to disk, yet loading is not announced as a change.
    QCOMPARE(f.stored(), expected);
    QCOMPARE(posted.received.size(), 0);
  }

  void repairThatCannotBeWrittenStillHolds() {
    Fixture f;
    const FocusScheduleRule capped = rule({4}, 100, 2000);
    f.seed({capped});
    f.failSaves = true;
    SystemLog::Capture log;
    auto& store = f.make();
    // The repair holds in memory with an end of 1440 while the disk still has 2000, and the failed
    // save leaves one line in the log.
    QCOMPARE(store.rules().first().endMinuteOfDay, qint64(1440));
    QCOMPARE(f.stored(), Rules{capped});
    QCOMPARE(log.lines(), QStringList{ScheduleStore::kSaveFailedSentence});
  }

  void loadOfCleanListWritesNothing() {
    Fixture f;
    // Two enabled rules that only touch at 600 need no repair.
    f.seed({rule({2}, 540, 600), rule({2}, 600, 700)});
    const QVariant bytes = f.platform.defaults->object(kKey);
    f.platform.defaults->remove(RecoverableDefaults::backupKey(kKey));
    f.make();
    // Compares the raw stored value and not the decoded rules, so even a rewrite of equal rules in
    // another form would show.
    QCOMPARE(f.platform.defaults->object(kKey), bytes);
  }

  void unreadableRulesMakeStoreReadOnly() {
    Fixture f;
    f.platform.defaults->set(kKey, QByteArray("{\"version\":2,\"payload\":[]}"));
    SystemLog::Capture log;
    auto& store = f.make();
    QVERIFY(store.hasUnrecoverablePersistenceError());
    QCOMPARE(log.lines(), QStringList{ScheduleStore::kUnrecoverableSentence});
    // With nothing stored, a migration normally counts as done and sets its key. A read-only store
    // must leave the key unset.
    store.migrateLegacySchedulesIfNeeded(QVariant(), std::nullopt);
    QVERIFY(!f.platform.defaults->contains(ScheduleStore::kMigrationKey));
  }

  void deleteRulesOfPreset() {
    Fixture f;
    const QUuid preset = QUuid::createUuid();
    f.seed({rule({2}, 540, 600, true, preset), rule({3}, 540, 600)});
    auto& store = f.make();
    NotificationRecorder posted(f.platform.center, {Notifications::focusScheduleRulesDidChange});

    // A preset without rules changes nothing, so nothing is announced.
    store.deleteRules(QUuid::createUuid());
    QCOMPARE(posted.received.size(), 0);
    store.deleteRules(preset);
    QCOMPARE(store.rules().size(), 1);
    QCOMPARE(f.stored(), store.rules());
    QCOMPARE(posted.received.size(), 1);
  }

  void upsertKeepsOneRulePerPreset() {
    Fixture f;
    const QUuid preset = QUuid::createUuid();
    const FocusScheduleRule stored = rule({2}, 540, 600, true, preset);
    f.seed({stored});
    auto& store = f.make();
    NotificationRecorder posted(f.platform.center, {Notifications::focusScheduleRulesDidChange});

    // Has a new id and a later creation time but the same preset, so it replaces the stored rule.
    // That rule's id and createdAt survive; the days are put in order and the end grows from 601
    // to 615.
    FocusScheduleRule edit = rule({4, 2}, 600, 601, true, preset, kCreated.addDays(3));
    QCOMPARE(store.upsertRuleResult(edit), ScheduleStore::MutationResult::success());
    QCOMPARE(store.rules().size(), 1);
    const FocusScheduleRule& saved = store.rules().first();
    QCOMPARE(saved.id, stored.id);
    QCOMPARE(saved.createdAt, stored.createdAt);
    QCOMPARE(saved.weekdays, (QList<qint64>{2, 4}));
    QCOMPARE(saved.endMinuteOfDay, qint64(615));
    QCOMPARE(f.stored(), store.rules());
    QCOMPARE(posted.received.size(), 1);
  }

  void upsertRefusesOverlapsAndInvalidRules() {
    Fixture f;
    const FocusScheduleRule other = rule({2}, 540, 660);
    f.seed({other});
    auto& store = f.make();
    NotificationRecorder posted(f.platform.center, {Notifications::focusScheduleRulesDidChange});

    // The refusal carries the rule that is in the way. They share Monday from 600 to 660.
    QCOMPARE(store.upsertRuleResult(rule({2, 3}, 600, 700)), ScheduleStore::MutationResult::conflict(other));
    QCOMPARE(store.upsertRuleResult(rule({9}, 600, 700)), ScheduleStore::MutationResult::invalid());
    QCOMPARE(store.rules().size(), 1);
    QCOMPARE(posted.received.size(), 0);
    // Disabled, it may overlap; back to back, both stay enabled.
    QCOMPARE(store.upsertRuleResult(rule({2}, 600, 700, false)), ScheduleStore::MutationResult::success());
    // Touches the first rule at 660 and lies wholly inside the disabled 600 to 700 rule, which
    // shows that a disabled rule blocks nobody.
    QCOMPARE(store.upsertRuleResult(rule({2}, 660, 700)), ScheduleStore::MutationResult::success());
    QCOMPARE(store.rules().size(), 3);
    QVERIFY(store.rules().at(2).isEnabled);
  }

  void readOnlyStoreRefusesEveryChange() {
    Fixture f;
    f.platform.defaults->set(kKey, QByteArray("[{\"id\":1}]"));
    auto& store = f.make();
    // This rule is also invalid, but the storage answer wins: the store checks whether it may
    // write before it looks at the rule.
    QCOMPARE(store.upsertRuleResult(rule({9}, 0, 0)), ScheduleStore::MutationResult::storageUnavailable());
    QCOMPARE(store.upsertRuleResult(rule({2}, 540, 600)), ScheduleStore::MutationResult::storageUnavailable());
    // Prepare still reports success on a read-only store, although it attempts no save.
    QVERIFY(store.prepare({}, false));
    QCOMPARE(f.saves, 0);
  }

  // A write that does not reach the disk must not look like one that did.
  void failedWriteKeepsTheRulesAsTheyWere() {
    Fixture f;
    const QUuid preset = QUuid::createUuid();
    const FocusScheduleRule stored = rule({2}, 540, 600, true, preset);
    f.seed({stored});
    auto& store = f.make();
    NotificationRecorder posted(f.platform.center, {Notifications::focusScheduleRulesDidChange});
    // A change is announced both as a notification and as a Qt signal, and neither may fire for a
    // failed write.
    QSignalSpy changed(&store, &ScheduleStore::rulesChanged);
    SystemLog::Capture log;
    f.failSaves = true;

    QCOMPARE(store.upsertRuleResult(rule({3}, 540, 600, true, preset)),
             ScheduleStore::MutationResult::storageUnavailable());
    QCOMPARE(store.upsertRuleResult(rule({4}, 540, 600)), ScheduleStore::MutationResult::storageUnavailable());
    store.deleteRules(preset);
    QVERIFY(store.prepare({}, false));
    QCOMPARE(store.rules(), Rules{stored});
    QCOMPARE(f.stored(), Rules{stored});
    // One line for each of the four failed calls: replacing a rule, adding one, deleting, and
    // dropping rules in prepare.
    QCOMPARE(log.lines(), QStringList(4, ScheduleStore::kSaveFailedSentence));
    QCOMPARE(posted.received.size(), 0);
    QCOMPARE(changed.size(), 0);

    // Earlier failures leave nothing behind: the first edit goes through once saving works again.
    f.failSaves = false;
    QCOMPARE(store.upsertRuleResult(rule({3}, 540, 600, true, preset)), ScheduleStore::MutationResult::success());
    QCOMPARE(posted.received.size(), 1);
  }

  void prepareFollowsThePresetStore() {
    Fixture f;
    FocusSessionPreset kept;
    kept.id = QUuid::createUuid();
    const FocusScheduleRule keptRule = rule({2}, 540, 600, true, kept.id);
    f.seed({keptRule, rule({3}, 540, 600)});
    auto& store = f.make();
    // With the migration marked as done, prepare has only the rules of missing presets to deal
    // with.
    f.platform.defaults->set(ScheduleStore::kMigrationKey, true);
    NotificationRecorder posted(f.platform.center, {Notifications::focusScheduleRulesDidChange});

    // With the second argument true, the empty list must not be read as every preset being gone;
    // prepare returns false and both rules stay.
    QVERIFY(!store.prepare({}, true));
    QCOMPARE(store.rules().size(), 2);
    QVERIFY(store.prepare({kept}, false));
    QCOMPARE(store.rules(), Rules{keptRule});
    QCOMPARE(posted.received.size(), 1);
    // A second call with the same presets finds nothing to drop and posts nothing.
    QVERIFY(store.prepare({kept}, false));
    QCOMPARE(posted.received.size(), 1);
    QVERIFY(store.prepare({}, false));
    QVERIFY(store.rules().isEmpty());
  }

  void prepareMigratesTheStoredPresetsOnce() {
    Fixture f;
    auto& store = f.make();
    // Set after the store was made, so it is prepare that reads the presets, not the constructor.
    f.platform.defaults->set(SessionStore::kDefaultStorageKey,
                             legacyPresets(QStringLiteral(R"([{"id":"%1","schedule":{}},{"id":"%2","schedule":{"weekdays":[7]}}])")
                                               .arg(kLegacyA.toString(QUuid::WithoutBraces), kLegacyB.toString(QUuid::WithoutBraces))));
    FocusSessionPreset a;
    a.id = kLegacyA;
    // Only the first preset is passed as known, so the schedule stored for the second yields no
    // rule.
    QVERIFY(store.prepare({a}, false));
    QCOMPARE(store.rules().size(), 1);
    QCOMPARE(store.rules().first().presetID, kLegacyA);
    QVERIFY(f.platform.defaults->boolValue(ScheduleStore::kMigrationKey));
  }

  // A migration whose save failed is tried again later; it must not add the
  // same schedules a second time.
  void failedMigrationAddsNothingTwice() {
    Fixture f;
    const FocusScheduleRule existing = rule({3}, 540, 600, true, kLegacyB);
    f.seed({existing});
    auto& store = f.make();
    NotificationRecorder posted(f.platform.center, {Notifications::focusScheduleRulesDidChange});
    const QByteArray json = legacyPresets(QStringLiteral(R"([{"id":"%1","schedule":{}},{"id":"%2","schedule":{}}])")
                                              .arg(kLegacyA.toString(QUuid::WithoutBraces), kLegacyB.toString(QUuid::WithoutBraces)));
    f.failSaves = true;
    // Two failed tries leave the rules alone and the key unset, and the unset key is what lets the
    // third try run.
    store.migrateLegacySchedulesIfNeeded(json);
    store.migrateLegacySchedulesIfNeeded(json);
    QCOMPARE(store.rules(), Rules{existing});
    QVERIFY(!f.platform.defaults->contains(ScheduleStore::kMigrationKey));
    QCOMPARE(posted.received.size(), 0);

    f.failSaves = false;
    store.migrateLegacySchedulesIfNeeded(json);
    // The preset that already had a rule keeps it alone.
    QCOMPARE(store.rules().size(), 2);
    QCOMPARE(store.rules().at(0), existing);
    QCOMPARE(store.rules().at(1).presetID, kLegacyA);
    // The empty schedule takes the default days and hours, 540 to 1020, and so covers Tuesday 540
    // to 600. The rule that was there first stays enabled and the migrated one is disabled.
    QVERIFY(!store.rules().at(1).isEnabled);  // Monday to Friday 9 to 5 overlaps the Tuesday rule
    QCOMPARE(f.stored(), store.rules());
    QCOMPARE(posted.received.size(), 1);
  }

  void migratesLegacySchedules_data() {
    QTest::addColumn<QString>("schedule");
    QTest::addColumn<QList<qint64>>("days");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    // Missing members fall back to Monday to Friday, 09:00 to 17:00.
    QTest::newRow("defaults") << "{}" << QList<qint64>{2, 3, 4, 5, 6} << qint64(540) << qint64(1020);
    // 600 seconds are 10 minutes, which would end at 610; the 15-minute minimum makes it 615. In
    // the next row 5400 seconds are 90 minutes, so 600 becomes 690.
    QTest::newRow("short duration") << R"({"startMinuteOfDay":600,"durationSeconds":600})" << QList<qint64>{2, 3, 4, 5, 6}
                                    << qint64(600) << qint64(615);
    QTest::newRow("duration") << R"({"startMinuteOfDay":600,"durationSeconds":5400})" << QList<qint64>{2, 3, 4, 5, 6}
                              << qint64(600) << qint64(690);
    QTest::newRow("end given and normalised") << R"({"weekdays":[7,2,2],"startMinuteOfDay":600,"endMinuteOfDay":601})"
                                              << QList<qint64>{2, 7} << qint64(600) << qint64(615);
    // Null counts as missing here, unlike in a stored rule, where null weekdays are refused.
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
    // Presets come inside a versioned object here and as a bare list in other tests; the migration
    // reads both.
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
    // The legacy schedule has no creation time, so the rule takes the clock's present time.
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
    // Only the first two presets are in the set, so the last one gets no rule despite its usable
    // schedule. The null schedule does not stop the other entries from being read.
    store.migrateLegacySchedulesIfNeeded(legacyPresets(json), QSet<QUuid>{kLegacyA, kLegacyB});
    QCOMPARE(store.rules().size(), 2);
    QVERIFY(store.rules().at(0).isEnabled);
    QCOMPARE(store.rules().at(1).presetID, kLegacyB);
    // 650 to 750 runs into 600 to 700 on the same Monday, so the second rule is kept but disabled.
    QVERIFY(!store.rules().at(1).isEnabled);
  }

  void migrationRetriesWhatItCannotRead_data() {
    QTest::addColumn<QVariant>("stored");
    // A list in place of bytes. Like the other two rows it cannot be read, which is different from
    // nothing being stored.
    QTest::newRow("not data") << QVariant(QVariantList{QVariantMap{{"id", "x"}}});
    QTest::newRow("malformed id") << QVariant(QByteArray(R"([{"id":"nope","schedule":{}}])"));
    QTest::newRow("schedule of the wrong kind") << QVariant(QByteArray(R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","schedule":{"weekdays":"2"}}])"));
  }
  void migrationRetriesWhatItCannotRead() {
    QFETCH(QVariant, stored);
    Fixture f;
    auto& store = f.make();
    store.migrateLegacySchedulesIfNeeded(stored);
    // The key stays unset so that a later start can try again, and no rules are written from a
    // list that was not understood.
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
    // Both rules are for Monday: Morning from 09:00 to 10:00 and Evening from 20:00 to 21:00. The
    // third preset has no rule.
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
    // Outside every slot only a preset with its own enabled rule is refused. Inside a slot, the
    // two checks below expect a refusal even for a preset without a rule and for a start without
    // any preset.
    QCOMPARE(store.manualStartBlockReason(scheduled, outside), std::optional<QString>(controlled));
    QCOMPARE(store.manualStartBlockReason(free, inSlot), std::optional<QString>(active));
    QCOMPARE(store.manualStartBlockReason(std::nullopt, inSlot), std::optional<QString>(active));

    // The rule is still stored and its slot still runs, but without a name it no longer blocks
    // others. A preset with its own rule stays blocked for that reason.
    f.presetNames.remove(running);  // the slot's preset was deleted
    QCOMPARE(store.manualStartBlockReason(free, inSlot), std::optional<QString>());
    QCOMPARE(store.manualStartBlockReason(scheduled, inSlot), std::optional<QString>(controlled));
  }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(ScheduleStoreTest)
#include "tst_schedulestore.moc"
