/*
 * Checks the preset store by what can be observed from outside: its in-memory list, the stored
 * values, the posted notifications, the signals and the log. A typical test seeds raw bytes in the
 * fake defaults database, builds the store through Fixture::make, which loads at once, then acts
 * and compares memory with storage. Seeding and a custom save function must therefore come before
 * make, while recorders come after it so that loading is not counted. Table-driven tests take
 * their rows from the slot of the same name ending in _data. The thread through them is that a
 * list changes in memory only if it was also saved, and that presets dropped or unreadable on load
 * stay in a quarantine list.
 */
#include "support/TestSupport.h"
#include "platform/SystemLog.h"
#include "session/ScheduleStore.h"
#include "session/RecoverableDefaultsPersistence.h"
#include "session/SessionStore.h"
#include "platform/fake/NotificationRecorder.h"
#include "platform/fake/SystemLogCapture.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using Result = SessionStore::MutationResult;
// The load test keeps a QList of presets in a QTest column, which goes through QVariant. Declaring
// the element type is enough; Qt then handles the list of it.
Q_DECLARE_METATYPE(FocusSessionPreset)

namespace {
const QString kKey = SessionStore::kDefaultStorageKey;
// Both names are derived from kKey by the persistence helpers, so the tests follow if the key
// scheme changes.
const QString kBackup = RecoverableDefaults::backupKey(kKey);
const QString kQuarantine = RecoverableDefaults::quarantineKey(kKey);

// The result is already in normalised form, which normalisedListIsNotRewritten depends on. The
// default id is evaluated per call, so presets made without one differ, while the fixed creation
// time keeps the rest of the value predictable.
FocusSessionPreset preset(const QString& name, QUuid id = QUuid::createUuid()) {
  FocusSessionPreset p;
  p.id = id;
  p.name = name;
  p.blockedDomains = {"news.example"};
  p.icon = "target";
  p.createdAt = QDateTime(QDate(2026, 1, 5), QTime(10, 0), Qt::UTC);
  return p;
}

// Names count from 1, so presets(2) holds "Preset 1" and "Preset 2", each with its own random id.
// A count of 0 gives an empty list.
QList<FocusSessionPreset> presets(int count) {
  QList<FocusSessionPreset> out;
  for (int i = 0; i < count; ++i) out.append(preset(QStringLiteral("Preset %1").arg(i + 1)));
  return out;
}

// Builds the stored form without a store, so a test can place bytes in the database before loading
// and later compare them exactly.
QByteArray envelope(const QList<FocusSessionPreset>& list) {
  return RecoverableDefaults::encodeEnvelope(JsonCoding<QList<FocusSessionPreset>>::encode(list));
}

// An absent or undecodable value also comes back as an empty list. A comparison with an empty list
// therefore does not prove that a readable one is stored; damagedStoreIsReadOnlyUntilReset checks
// the envelope separately for that reason.
QList<FocusSessionPreset> storedList(UserDefaults& defaults, const QString& key) {
  return RecoverableDefaultsPersistence<QList<FocusSessionPreset>>::decode(defaults.object(key))
      .value_or(QList<FocusSessionPreset>());
}

// The platform fakes, a schedule store over the same database, and the store
// under test, built on demand so a test can seed the database first.
struct Fixture {
  TestSupport::FakePlatform platform;
  // Empty unless a test assigns it to count or fail writes. It has to be set before make(), which
  // passes it to the store's constructor.
  SessionStore::SaveFunction save;
  // Declared before the store, which is constructed with a reference to it: members are destroyed
  // in reverse order, so the store goes first.
  std::unique_ptr<ScheduleStore> schedules;
  std::unique_ptr<SessionStore> store;

  UserDefaults& defaults() { return *platform.defaults; }

  SessionStore& make(const QString& key = kKey) {
    // The old store was built on the old schedule store, so it must be gone before the next line
    // replaces that one. A second call thus imitates a new launch over the same database, and a
    // reference returned by the first call no longer points to a live store.
    store.reset();
    schedules = std::make_unique<ScheduleStore>(defaults(), platform.center, *platform.clock,
                                                ScheduleStore::kDefaultStorageKey);
    store = std::make_unique<SessionStore>(defaults(), platform.center, *platform.clock, *schedules, key, save);
    return *store;
  }

  // Rules stored for the schedule store to load.
  void seedRules(const QList<QUuid>& presetIDs) {
    QList<FocusScheduleRule> rules;
    // Each rule lasts 30 minutes and the next starts 60 later: two ids give 60 to 90 and 120 to
    // 150 on the same weekday, so the seeded rules never overlap.
    int start = 60;
    for (const auto& id : presetIDs) {
      rules.append({QUuid::createUuid(), id, {2}, start, start + 30, true, QDateTime(QDate(2026, 1, 1), QTime(), Qt::UTC)});
      start += 60;
    }
    // The final argument permits the write. This must run before make(), because the schedule
    // store is expected to have the rules once it is built.
    RecoverableDefaultsPersistence<QList<FocusScheduleRule>>::save(rules, defaults(), ScheduleStore::kDefaultStorageKey,
                                                                    true);
  }
};
}  // namespace

// QtTest runs the private slots as tests. Each one creates its own database, so they do not depend
// on the order they run in.
class SessionStoreTest : public QObject {
  Q_OBJECT

 private slots:
  // A missing key is an ordinary empty list, not damage: writes stay allowed, nothing is logged,
  // and loading alone must not create a primary or backup value.
  void freshDatabaseWritesNoPresets() {
    Fixture f;
    SystemLog::Capture log;
    auto& store = f.make();
    QVERIFY(store.sessions().isEmpty());
    QVERIFY(store.persistenceAllowsWrites());
    QVERIFY(!store.hasUnrecoverablePersistenceError());
    QVERIFY(!f.defaults().contains(kKey));
    QVERIFY(!f.defaults().contains(kBackup));
    QVERIFY(log.lines().isEmpty());
  }

  // Twelve presets exceed the limit of ten, so ten are kept. Of three presets, the middle one has
  // only spaces for a name, so two are kept. The first preset survives in both rows, and the test
  // compares its id.
  void loadDropsAfterQuarantiningStoredList_data() {
    QTest::addColumn<QList<FocusSessionPreset>>("stored");
    QTest::addColumn<int>("kept");
    QList<FocusSessionPreset> twelve = presets(12);
    QList<FocusSessionPreset> withBlank = presets(3);
    withBlank[1].name = "   ";
    QTest::newRow("past the limit") << twelve << 10;
    QTest::newRow("blank name") << withBlank << 2;
  }
  void loadDropsAfterQuarantiningStoredList() {
    QFETCH(QList<FocusSessionPreset>, stored);
    QFETCH(int, kept);
    Fixture f;
    // Kept as raw bytes because the quarantine must hold the value exactly as it was stored, not a
    // re-encoded copy.
    const QByteArray original = envelope(stored);
    f.defaults().set(kKey, original);
    SystemLog::Capture log;
    auto& store = f.make();

    QCOMPARE(store.sessions().size(), kept);
    QCOMPARE(store.sessions().first().id, stored.first().id);
    QCOMPARE(storedList(f.defaults(), kKey), store.sessions());
    // The backup is brought to the shortened list as well, so the dropped presets can be found
    // only in the quarantine entry checked next.
    QCOMPARE(f.defaults().object(kBackup), f.defaults().object(kKey));
    // Every stored preset can still be recovered from the quarantine list.
    QCOMPARE(f.defaults().array(kQuarantine).value_or(QVariantList()), QVariantList{original});
    QCOMPARE(log.count(SessionStore::kDroppedPresetsSentence), 1);

    // The next launch finds nothing to drop: no second entry, no second line.
    const auto& again = f.make();  // replaces the first store
    QCOMPARE(f.defaults().array(kQuarantine)->size(), 1);
    QCOMPARE(log.count(SessionStore::kDroppedPresetsSentence), 1);
    QVERIFY(again.persistenceAllowsWrites());
  }

  // Normalising changes spelling but loses no preset, so the list is rewritten without a
  // quarantine entry or a log line. Here " Padded " is trimmed, and "B.example", "a.example"
  // become lower case and sorted.
  void loadRewritesUnnormalisedListWithoutQuarantine() {
    Fixture f;
    QList<FocusSessionPreset> stored = presets(2);
    stored[0].name = " Padded ";
    stored[0].blockedDomains = {"B.example", "a.example"};
    f.defaults().set(kKey, envelope(stored));
    SystemLog::Capture log;
    auto& store = f.make();
    QCOMPARE(store.sessions().at(0).name, QStringLiteral("Padded"));
    QCOMPARE(storedList(f.defaults(), kKey).at(0).blockedDomains, (QStringList{"a.example", "b.example"}));
    QVERIFY(!f.defaults().contains(kQuarantine));
    QVERIFY(log.lines().isEmpty());
  }

  void normalisedListIsNotRewritten() {
    Fixture f;
    const QByteArray bytes = envelope(presets(3));
    f.defaults().set(kKey, bytes);
    int writes = 0;
    // Counts each save and then passes it on to the real persistence, so the store behaves as
    // usual apart from the counter.
    f.save = [&](const auto& list, UserDefaults& d, const QString& key, bool allows) {
      ++writes;
      return SessionStore::Persistence::save(list, d, key, allows);
    };
    auto& store = f.make();
    QCOMPARE(store.sessions().size(), 3);
    QCOMPARE(writes, 0);
    // Compares bytes rather than decoded lists, since a rewrite could decode to the same presets
    // and go unnoticed.
    QCOMPARE(f.defaults().data(kKey), std::optional<QByteArray>(bytes));
  }

  void damagedStoreIsReadOnlyUntilReset() {
    Fixture f;
    // The envelope is valid JSON, but its one element is not a decodable preset. Damage is thus
    // judged by decoding the presets, not just by parsing the text.
    const QByteArray damaged("{\"version\":1,\"payload\":[{\"id\":\"broken\"}]}");
    f.defaults().set(kKey, damaged);
    const QUuid scheduled = QUuid::createUuid();
    f.seedRules({scheduled});
    SystemLog::Capture log;
    auto& store = f.make();
    NotificationRecorder posted(f.platform.center, {Notifications::sessionsDidChange});

    QVERIFY(store.hasUnrecoverablePersistenceError());
    QVERIFY(!store.persistenceAllowsWrites());
    QVERIFY(store.sessions().isEmpty());
    QCOMPARE(log.lines(), QStringList{SessionStore::kUnrecoverableSentence});

    QCOMPARE(store.createSessionResult(preset("New")), Result::storageUnavailable);
    // A blank name gives storageUnavailable here, whereas createResults gets invalidName for one:
    // the storage check comes before the checks on the preset.
    QCOMPARE(store.createSessionResult(preset("  ")), Result::storageUnavailable);
    QCOMPARE(store.updateSessionResult(preset("Any")), Result::storageUnavailable);
    store.markUsed(QUuid::createUuid());
    store.deleteSession(scheduled);
    // None of the refused calls touched the damaged bytes, which are still the only primary copy.
    QCOMPARE(f.defaults().data(kKey), std::optional<QByteArray>(damaged));
    QCOMPARE(f.schedules->rules().size(), 1);  // a refused delete leaves its rules
    QCOMPARE(posted.count(Notifications::sessionsDidChange), 0);
    QCOMPARE(log.lines().size(), 1);

    QSignalSpy flag(&store, &SessionStore::hasUnrecoverablePersistenceErrorChanged);
    store.resetUnrecoverableStorage();
    QCOMPARE(flag.count(), 1);
    QVERIFY(!store.hasUnrecoverablePersistenceError());
    QCOMPARE(posted.count(Notifications::sessionsDidChange), 1);
    // Needed beside the next check, because storedList would return an empty list for the damaged
    // bytes too.
    QVERIFY(RecoverableDefaults::envelopePayload(*f.defaults().data(kKey)).has_value());
    QCOMPARE(storedList(f.defaults(), kKey), QList<FocusSessionPreset>());
    QCOMPARE(f.defaults().object(kBackup), f.defaults().object(kKey));
    // Exactly one entry: loading and resetting together must not list the same bytes twice.
    QCOMPARE(f.defaults().array(kQuarantine).value_or(QVariantList()), QVariantList{damaged});

    QCOMPARE(store.createSessionResult(preset("New")), Result::success);
    QCOMPARE(storedList(f.defaults(), kKey).size(), 1);
    // An ordinary save after the reset leaves the quarantine alone, so the damaged bytes outlive
    // the new list.
    QCOMPARE(f.defaults().array(kQuarantine).value_or(QVariantList()), QVariantList{damaged});
  }

  // Both unreadable values (primary and backup) are in their quarantine lists
  // before either is removed; a quarantine that does not read back stops the reset.
  void resetKeepsUnreadableValuesUntilQuarantined_data() {
    QTest::addColumn<QString>("droppedList");  // the quarantine list whose writes are lost, or empty
    QTest::newRow("both kept") << QString();
    QTest::newRow("primary's list lost") << kQuarantine;
    QTest::newRow("backup's list lost") << RecoverableDefaults::quarantineKey(kBackup);
  }
  void resetKeepsUnreadableValuesUntilQuarantined() {
    QFETCH(QString, droppedList);
    // Ignores writes to one key without reporting it, like a database that loses them. The store
    // can notice only by reading the quarantine list back.
    struct LosingDefaults : InMemoryUserDefaults {
      QString lost;
      void set(const QString& key, const QVariant& value) override {
        if (key != lost) InMemoryUserDefaults::set(key, value);
      }
    } defaults;
    TestSupport::FakePlatform platform;
    const QByteArray damaged = "{\"version\":1,\"payload\":[";
    const QByteArray damagedBackup = "not json either";
    defaults.set(kKey, damaged);
    defaults.set(kBackup, damagedBackup);
    // Built by hand instead of through Fixture, whose stores use the platform's own database and
    // not this one.
    ScheduleStore schedules(defaults, platform.center, *platform.clock, ScheduleStore::kDefaultStorageKey);
    SessionStore store(defaults, platform.center, *platform.clock, schedules);
    QVERIFY(store.hasUnrecoverablePersistenceError());
    // Lost from here on, as if the quarantine had never been written.
    if (!droppedList.isEmpty()) {
      // Clears whatever loading may have put in that list, so the reset cannot succeed on an
      // earlier entry; from the next line on, new writes to it are lost too.
      defaults.remove(droppedList);
      defaults.lost = droppedList;
    }
    // Starts after loading, so the refusal sentence is the only line expected from the reset and
    // the create that follows it.
    SystemLog::Capture log;
    const bool reset = store.resetUnrecoverableStorage();
    QCOMPARE(reset, droppedList.isEmpty());
    QCOMPARE(store.hasUnrecoverablePersistenceError(), !reset);
    if (reset) {
      QCOMPARE(defaults.array(kQuarantine).value_or(QVariantList()), QVariantList{damaged});
      QCOMPARE(defaults.array(RecoverableDefaults::quarantineKey(kBackup)).value_or(QVariantList()),
               QVariantList{damagedBackup});
      QCOMPARE(storedList(defaults, kKey), QList<FocusSessionPreset>());
    } else {
      // Both values must remain even if just one of the two quarantine lists was lost: the reset
      // removes neither until both are confirmed.
      QCOMPARE(defaults.data(kKey), std::optional<QByteArray>(damaged));
      QCOMPARE(defaults.data(kBackup), std::optional<QByteArray>(damagedBackup));
      QCOMPARE(store.createSessionResult(preset("New")), Result::storageUnavailable);
      QCOMPARE(log.lines(), QStringList{SessionStore::kResetRefusedSentence});
    }
  }

  // Without an error the reset must leave a healthy list alone. If it cleared unconditionally, a
  // stray call would wipe the user's presets.
  void resetOutsideErrorChangesNothing() {
    Fixture f;
    f.defaults().set(kKey, envelope(presets(2)));
    auto& store = f.make();
    NotificationRecorder posted(f.platform.center, {Notifications::sessionsDidChange});
    store.resetUnrecoverableStorage();
    QCOMPARE(store.sessions().size(), 2);
    QCOMPARE(storedList(f.defaults(), kKey).size(), 2);
    QCOMPARE(posted.received.size(), 0);
  }

  // The rows fix the order in which a create is judged. With ten presets stored, a blank name
  // gives invalidName rather than limitReached, and a used id gives limitReached rather than
  // duplicateID. The duplicate shows only below the limit, as with three stored. Reordering the
  // checks in the store changes these results.
  void createResults_data() {
    QTest::addColumn<int>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("reuseID");
    QTest::addColumn<Result>("result");
    QTest::newRow("first") << 0 << "Work" << false << Result::success;
    QTest::newRow("tenth") << 9 << "Work" << false << Result::success;
    QTest::newRow("blank name") << 0 << " \n " << false << Result::invalidName;
    QTest::newRow("blank name at the limit") << 10 << "" << false << Result::invalidName;
    QTest::newRow("eleventh") << 10 << "Work" << false << Result::limitReached;
    QTest::newRow("eleventh with a used id") << 10 << "Work" << true << Result::limitReached;
    QTest::newRow("used id") << 3 << "Work" << true << Result::duplicateID;
  }
  void createResults() {
    QFETCH(int, existing);
    QFETCH(QString, name);
    QFETCH(bool, reuseID);
    QFETCH(Result, result);
    Fixture f;
    const auto stored = presets(existing);
    // With no existing presets the key stays absent, so the "first" row also covers creating on a
    // fresh database.
    if (existing > 0) f.defaults().set(kKey, envelope(stored));
    auto& store = f.make();
    NotificationRecorder posted(f.platform.center, {Notifications::sessionsDidChange});
    const auto before = store.sessions();

    // Taking the last stored id needs a non-empty list; the rows that reuse an id have 10 and 3
    // presets.
    FocusSessionPreset candidate = preset(name, reuseID ? stored.last().id : QUuid::createUuid());
    // Left unnormalised so that the success branch, which compares with the normalised candidate,
    // would fail if the store kept the preset as given.
    candidate.blockedDomains = {" Mail.Example ", "mail.example"};
    QCOMPARE(store.createSessionResult(candidate), result);

    if (result == Result::success) {
      QCOMPARE(store.sessions().size(), existing + 1);
      QCOMPARE(store.sessions().last(), candidate.normalizedForPersistence());
      QCOMPARE(storedList(f.defaults(), kKey), store.sessions());
      QCOMPARE(posted.received.size(), 1);
    } else {
      QCOMPARE(store.sessions(), before);
      QCOMPARE(posted.received.size(), 0);
    }
  }

  // The name is judged before the id is looked up: a blank name with an unknown id gives
  // invalidName, and notFound appears only once the name is acceptable.
  void updateResults_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("known");
    QTest::addColumn<Result>("result");
    QTest::newRow("saved") << "Renamed" << true << Result::success;
    QTest::newRow("blank name") << "  " << true << Result::invalidName;
    QTest::newRow("blank name, unknown id") << "" << false << Result::invalidName;
    QTest::newRow("unknown id") << "Renamed" << false << Result::notFound;
  }
  void updateResults() {
    QFETCH(QString, name);
    QFETCH(bool, known);
    QFETCH(Result, result);
    Fixture f;
    const auto stored = presets(3);
    f.defaults().set(kKey, envelope(stored));
    auto& store = f.make();
    NotificationRecorder posted(f.platform.center, {Notifications::sessionsDidChange});

    // The middle preset of three is edited, so a store that removed and appended it instead of
    // replacing it in place would fail the position check.
    FocusSessionPreset edit = stored.at(1);
    edit.name = name;
    edit.icon = "lock";
    if (!known) edit.id = QUuid::createUuid();
    QCOMPARE(store.updateSessionResult(edit), result);

    if (result == Result::success) {
      QCOMPARE(store.sessions().at(1).name, name);  // position kept
      // Updating normalises the icon as well: the "lock" set above is stored as "shield", while
      // the "target" from preset() passes through unchanged.
      QCOMPARE(store.sessions().at(1).icon, QStringLiteral("shield"));
      QCOMPARE(storedList(f.defaults(), kKey), store.sessions());
      QCOMPARE(posted.received.size(), 1);
    } else {
      QCOMPARE(store.sessions(), stored);
      QCOMPARE(posted.received.size(), 0);
    }
  }

  // Every change must be saved before anything else follows from it. If the save fails, the list,
  // the drafts, the schedule rules, the signals and the notifications must all stay as they were.
  void failedSaveIsNotSuccess() {
    Fixture f;
    const auto stored = presets(2);
    f.defaults().set(kKey, envelope(stored));
    bool failing = false;
    f.save = [&](const auto& list, UserDefaults& d, const QString& key, bool allows) {
      // The flag is captured by reference, so the test can load normally and start failing later.
      // While it is set the real save is not called, and the database keeps its old value.
      return !failing && SessionStore::Persistence::save(list, d, key, allows);
    };
    const QUuid scheduled = stored.at(1).id;
    f.seedRules({scheduled});
    auto& reloaded = f.make();
    // A successful update would replace this draft, so finding it unchanged below shows that the
    // failed one stopped before touching drafts.
    reloaded.rememberHomePresetDraft(stored.at(0).id, {}, {"draft.example"}, {}, {});
    const auto draft = reloaded.homePresetDraft();
    NotificationRecorder posted(f.platform.center, {Notifications::sessionsDidChange});
    QSignalSpy changed(&reloaded, &SessionStore::sessionsChanged);
    failing = true;

    QCOMPARE(reloaded.createSessionResult(preset("New")), Result::storageUnavailable);
    FocusSessionPreset edit = stored.at(0);
    edit.name = "Edited";
    QCOMPARE(reloaded.updateSessionResult(edit), Result::storageUnavailable);
    reloaded.markUsed(stored.at(0).id);
    // This preset has a schedule rule. The rule must survive, or a failed delete would leave the
    // preset without its schedule.
    reloaded.deleteSession(scheduled);

    QCOMPARE(reloaded.sessions(), stored);
    QCOMPARE(reloaded.homePresetDraft(), draft);
    QCOMPARE(f.schedules->rules().size(), 1);
    QCOMPARE(posted.received.size(), 0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(storedList(f.defaults(), kKey), stored);
    QVERIFY(reloaded.persistenceAllowsWrites());  // a failed write is not a damaged store

    failing = false;
    // The same edit goes through without a reload or reset, so a failed write leaves no lasting
    // state in the store.
    QCOMPARE(reloaded.updateSessionResult(edit), Result::success);
  }

  void updateReplacesThatPresetsDraft() {
    Fixture f;
    const auto stored = presets(2);
    f.defaults().set(kKey, envelope(stored));
    auto& store = f.make();
    store.rememberHomePresetDraft(stored.at(0).id, {"com.apple.mail"}, {"draft.example"}, {"com.a"}, {"A"});
    // Remembering a draft also makes it the active one, so from here the second preset is active
    // while the first is the one updated.
    store.rememberHomePresetDraft(stored.at(1).id, {}, {"other.example"}, {}, {});

    FocusSessionPreset edit = stored.at(0);
    // The two ids are equal once trimmed, so one "com.b" remains. Names are matched to ids by
    // position: "B" stays with the first id, and "dup" goes with the removed duplicate.
    edit.blockedAppBundleIDs = {" com.b ", "com.b"};
    edit.blockedAppNames = {"B", "dup"};
    edit.blockedDomains = {"Saved.example"};
    QCOMPARE(store.updateSessionResult(edit), Result::success);

    // The field order differs from the argument order of rememberHomePresetDraft: here the two app
    // lists come before the domains. The third list is empty, so the old draft's "com.apple.mail"
    // was replaced and not merged.
    const HomePresetDraft expected{edit.id, {"com.b"}, {"B"}, {}, {"saved.example"}};
    QCOMPARE(store.homePresetDrafts().value(edit.id), expected);
    QCOMPARE(store.activeHomePresetDraftID(), std::optional<QUuid>(stored.at(1).id));  // active draft left alone
    store.activateHomePresetDraft(edit.id);
    QCOMPARE(store.homePresetDraft(), std::optional<HomePresetDraft>(expected));
  }

  void deleteRemovesPresetDraftAndRules() {
    Fixture f;
    const auto stored = presets(3);
    f.defaults().set(kKey, envelope(stored));
    f.seedRules({stored.at(1).id, stored.at(2).id});
    auto& store = f.make();
    QCOMPARE(f.schedules->rules().size(), 2);
    // Makes this draft active, so the delete has to clear the active id as well as the draft
    // itself.
    store.rememberHomePresetDraft(stored.at(1).id, {}, {}, {}, {});
    NotificationRecorder posted(f.platform.center, {Notifications::sessionsDidChange,
                                                    Notifications::focusScheduleRulesDidChange});

    store.deleteSession(stored.at(1).id);
    QCOMPARE(store.sessions(), (QList<FocusSessionPreset>{stored.at(0), stored.at(2)}));
    QCOMPARE(storedList(f.defaults(), kKey), store.sessions());
    QVERIFY(!store.homePresetDrafts().contains(stored.at(1).id));
    QVERIFY(!store.activeHomePresetDraftID());
    QCOMPARE(f.schedules->rules().size(), 1);
    // Only the rule of the deleted preset goes; the one for the third preset stays.
    QCOMPARE(f.schedules->rules().first().presetID, stored.at(2).id);
    QCOMPARE(posted.count(Notifications::sessionsDidChange), 1);
  }

  // The identifier may be the store's own (a row of the list being deleted
  // from): the list is replaced before the drafts and rules go.
  void deleteByAnIdentifierOfTheStoresOwnList() {
    Fixture f;
    const auto stored = presets(3);
    f.defaults().set(kKey, envelope(stored));
    f.seedRules({stored.at(1).id});
    auto& store = f.make();
    store.rememberHomePresetDraft(stored.at(1).id, {}, {}, {}, {});
    // The argument may refer into the list that the delete replaces. Code that read it again
    // afterwards could see another id or freed memory, and then miss the draft and the rule
    // checked below.
    store.deleteSession(store.sessions().at(1).id);
    QCOMPARE(store.sessions(), (QList<FocusSessionPreset>{stored.at(0), stored.at(2)}));
    QVERIFY(!store.homePresetDrafts().contains(stored.at(1).id));
    QVERIFY(f.schedules->rules().isEmpty());
  }

  // Deleting an id with no preset is not a no-op: it saves, notifies and removes rules that point
  // to that id. This clears a rule whose preset is already gone.
  void deleteOfUnknownIDStillSavesAndAsksSchedules() {
    Fixture f;
    const QUuid orphan = QUuid::createUuid();
    f.defaults().set(kKey, envelope(presets(1)));
    f.seedRules({orphan});
    auto& store = f.make();
    f.defaults().remove(kKey);  // shows whether the unchanged list is written again
    NotificationRecorder posted(f.platform.center, {Notifications::sessionsDidChange});
    store.deleteSession(orphan);
    QCOMPARE(storedList(f.defaults(), kKey).size(), 1);
    QCOMPARE(posted.received.size(), 1);
    QVERIFY(f.schedules->rules().isEmpty());
  }

  void markUsedStampsNow() {
    Fixture f;
    const auto stored = presets(2);
    f.defaults().set(kKey, envelope(stored));
    auto& store = f.make();
    NotificationRecorder posted(f.platform.center, {Notifications::sessionsDidChange});

    // Unlike a delete, marking an unknown id as used changes nothing and posts nothing.
    store.markUsed(QUuid::createUuid());
    QCOMPARE(posted.received.size(), 0);
    QCOMPARE(store.sessions(), stored);

    // Moves the fake clock on from the load time, so a stamp taken when the store was built would
    // not match.
    f.platform.clock->advance(90);
    store.markUsed(stored.at(1).id);
    QCOMPARE(store.sessions().at(1).lastUsedAt, std::optional<QDateTime>(f.platform.clock->now()));
    QVERIFY(!store.sessions().at(0).lastUsedAt);
    QCOMPARE(storedList(f.defaults(), kKey), store.sessions());
    QCOMPARE(posted.received.size(), 1);
  }

  void draftsKeepTheirRules() {
    Fixture f;
    auto& store = f.make();
    QSignalSpy drafts(&store, &SessionStore::homePresetDraftsChanged);
    const QUuid id = QUuid::createUuid();

    // Only the first list is cleaned: its four entries are trimmed, the blank and the repeat are
    // dropped, and two remain in their first order. The domain keeps its space and capital, and
    // the app ids keep their padding and repeat.
    store.rememberHomePresetDraft(id, {" com.apple.mail", "", "com.apple.mail", "com.apple.Music"}, {" X.example"},
                                  {" com.a", "com.a"}, {"A"});
    const HomePresetDraft expected{id, {" com.a", "com.a"}, {"A"}, {"com.apple.mail", "com.apple.Music"}, {" X.example"}};
    QCOMPARE(store.homePresetDraft(), std::optional<HomePresetDraft>(expected));
    QCOMPARE(drafts.count(), 1);

    // These values equal the draft as already cleaned, so nothing changes and the signal count
    // stays at 1.
    store.rememberHomePresetDraft(id, {"com.apple.mail", "com.apple.Music"}, {" X.example"}, {" com.a", "com.a"}, {"A"});
    QCOMPARE(drafts.count(), 1);
  }

  // The active preset draft and the active new-preset draft exclude each other: activating one
  // deactivates the other but keeps its contents. Activation needs an existing draft, and clearing
  // removes only the preset draft that is active.
  void draftActivationRules() {
    Fixture f;
    auto& store = f.make();
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    QSignalSpy active(&store, &SessionStore::activeHomePresetDraftIDChanged);
    QSignalSpy newActive(&store, &SessionStore::isNewHomePresetDraftActiveChanged);

    store.activateHomePresetDraft(a);  // no draft for a
    store.activateNewHomePresetDraft();  // no new-preset draft
    store.clearHomePresetDraft();  // nothing active
    // The sum is zero only if neither signal fired, so the three calls above were true no-ops.
    QCOMPARE(active.count() + newActive.count(), 0);

    store.rememberHomePresetDraft(a, {}, {"a.example"}, {}, {});
    store.rememberHomePresetDraft(b, {}, {"b.example"}, {}, {});
    store.setNewHomePresetDraft(NewHomePresetDraft{"Fresh", "leaf", {}, {}, {}, {}});
    store.activateNewHomePresetDraft();
    QVERIFY(store.isNewHomePresetDraftActive());
    QVERIFY(!store.activeHomePresetDraftID());
    QVERIFY(!store.homePresetDraft());

    store.clearHomePresetDraft();  // no preset draft active: both drafts stay
    QCOMPARE(store.homePresetDrafts().size(), 2);
    QVERIFY(store.isNewHomePresetDraftActive());

    store.activateHomePresetDraft(a);
    QCOMPARE(store.activeHomePresetDraftID(), std::optional<QUuid>(a));
    QVERIFY(!store.isNewHomePresetDraftActive());
    store.clearHomePresetDraft();
    QVERIFY(!store.homePresetDrafts().contains(a));
    QVERIFY(store.homePresetDrafts().contains(b));
    // The new-preset draft was deactivated above, not discarded, and clearing a preset draft
    // leaves it in place.
    QVERIFY(store.newHomePresetDraft());
  }

  void creationMigratesLegacySchedulesBeforeLoading_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("rules");
    QTest::newRow("the program's list") << kKey << 1;
    QTest::newRow("another key") << "otherPresets" << 0;
  }
  // The migration has to read the schedule before the load, since loading rewrites the list
  // without it. It applies only to the default key: under another key the preset still loads, but
  // no rule is made.
  void creationMigratesLegacySchedulesBeforeLoading() {
    QFETCH(QString, key);
    QFETCH(int, rules);
    Fixture f;
    const QByteArray legacy = R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"Old","blockedDomains":[],)"
                              R"("createdAt":0,"schedule":{"weekdays":[2,4],"startMinuteOfDay":600,"durationSeconds":600}}])";
    f.defaults().set(key, legacy);
    auto& store = f.make(key);
    QCOMPARE(store.sessions().size(), 1);
    QCOMPARE(f.schedules->rules().size(), rules);
    if (rules == 1) {
      QCOMPARE(f.schedules->rules().first().presetID, store.sessions().first().id);
      // The legacy schedule starts at minute 600 and lasts 600 seconds, or 10 minutes, which would
      // end at 610. The rule ends at 615 instead, so the migration stretches this one to 15
      // minutes.
      QCOMPARE(f.schedules->rules().first().endMinuteOfDay, 615);
    }
    // Loading rewrote the list in the current form, which carries no schedule.
    QVERIFY(!f.defaults().data(key)->contains("schedule"));
  }
};

// Runs the tests with a QCoreApplication and no GUI. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(SessionStoreTest)
#include "tst_sessionstore.moc"
