/*
 * Drives PresetScheduleManager against a real ScheduleStore, a clock moved by hand and fakes for
 * sessions and presets, and checks which sessions it starts, ends or leaves alone. Tests that run
 * the engine build a Fixture, add rules, then call make() and start(). A rule change is taken up
 * only when the clock runs its pending work, through runPending() or advance(). The fake session
 * engine logs what it is asked to do, and takeLog() empties that log, so each comparison covers
 * just the calls since the one before. Slot marks are checked both in the engine and in the stored
 * defaults.
 */
#include "platform/SystemLog.h"
#include "platform/Workspace.h"
#include "platform/fake/NotificationRecorder.h"
#include "platform/fake/SystemLogCapture.h"
#include "schedule/PresetScheduleManager.h"
#include "session/ScheduleStore.h"
#include "session/RecoverableDefaultsPersistence.h"
#include "support/TestSupport.h"

#include <QTest>
#include <memory>

using State = ScheduledSessionEngine::State;
using Origin = ScheduledSessionEngine::Origin;
using Failure = ScheduledSessionEngine::StartFailure;
using Reason = ScheduledSessionEngine::EndReason;
using Marks = QMap<QString, QList<QString>>;

namespace {
// Fixed, so that slot days do not depend on the time zone of the machine running the tests.
const QTimeZone utc("UTC");
const QString kMarksKey = PresetScheduleManager::kDefaultSlotMarksStorageKey;

QDateTime utcAt(int y, int mo, int d, int h, int mi, int s = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// These names end up in the call log, where the tests compare them as "end completed" and the
// like.
QString reasonName(Reason r) {
  switch (r) {
    case Reason::completed: return "completed";
    case Reason::userStopped: return "userStopped";
    case Reason::scheduleTransition: return "scheduleTransition";
    case Reason::appQuit: return "appQuit";
  }
  return {};
}

// The session engine as the schedule engine sees it, with a log of calls.
struct FakeSessions : ScheduledSessionEngine {
  State currentState() const override { return state; }
  std::optional<Origin> activeSessionOrigin() const override { return origin; }
  std::optional<Failure> lastStartFailure() const override { return lastFailure; }
  // The call is logged before the outcome is decided, so failed attempts are visible too. A
  // success replaces whatever session was active without logging an end, so a missing end shows in
  // the log. It also drops the old deadline, which stays empty until updateScheduledDeadline()
  // sets one.
  bool startSessionFromPreset(const FocusSessionPreset& preset, qint64 seconds, bool presentsErrors,
                              Origin o) override {
    // No expected log holds " alert", so a scheduled start that asked to present its errors would
    // fail the comparison.
    log << QStringLiteral("start %1 %2s%3").arg(preset.name).arg(seconds).arg(presentsErrors ? " alert" : "");
    lastFailure.reset();
    if (startFailure) {
      // For didNotStart the caller gets false and no stored reason, which makes the schedule
      // engine supply didNotStart itself.
      lastFailure = *startFailure == Failure::didNotStart ? std::nullopt : startFailure;
      return false;
    }
    state = State::active;
    origin = o;
    deadline.reset();
    return true;
  }
  // Only logs and answers; a running session stays as it is, so the check can be made before that
  // session is given up.
  std::optional<Failure> scheduledStartPreflightFailure(const FocusSessionPreset& preset) override {
    log << "preflight " + preset.name;
    return preflight;
  }
  void updateScheduledDeadline(const QDateTime& d) override {
    // Manual sessions have no scheduled end, so a deadline is ignored for them and while idle.
    if (state == State::idle || !origin || origin->isManual()) return;
    deadline = d;
  }
  bool completeScheduledSessionAtDeadlineIfNeeded(const QDateTime& at) override {
    // The deadline itself counts as reached: with a deadline of 10:00:00, a call at 09:59:59
    // returns false and one at 10:00:00 ends the session.
    if (state == State::idle || !origin || origin->isManual() || !deadline || at < *deadline) return false;
    endSession(Reason::completed);
    return true;
  }
  void endSession(Reason reason) override {
    // Ending while idle leaves no trace, so a session ended twice is logged once.
    if (state == State::idle) return;
    log << "end " + reasonName(reason);
    state = State::idle;
    origin.reset();
    deadline.reset();
  }
  // Not logged, since the schedule engine has no part in it.
  void startManual() {
    state = State::active;
    origin = Origin::manual();
  }
  // The user's stop: the session engine suppresses the slot first.
  void userStop(PresetScheduleManager& engine, const QDateTime& at) {
    // Must come before endSession(), which clears the origin; afterwards the rule whose slot is to
    // be marked would no longer be known.
    if (origin && !origin->isManual()) engine.suppressCurrentSlot(*origin->scheduleRuleID, at);
    endSession(Reason::userStopped);
  }

  State state = State::idle;
  std::optional<Origin> origin;
  std::optional<QDateTime> deadline;
  std::optional<Failure> lastFailure;
  std::optional<Failure> startFailure;  // didNotStart: a failure without a known reason
  // Empty lets a replacement go ahead; a value makes every preflight fail until the test resets
  // it.
  std::optional<Failure> preflight;
  QStringList log;
};

// Holds the presets in a plain list. The unrecoverable flag is separate from the list, so a test
// can report unreadable presets while the list still has entries.
struct FakePresets : SchedulePresetSource {
  QList<FocusSessionPreset> sessions() const override { return list; }
  bool hasUnrecoverablePersistenceError() const override { return unrecoverable; }
  std::optional<FocusSessionPreset> getSession(const QUuid& id) const override {
    for (const auto& p : list)
      if (p.id == id) return p;
    return std::nullopt;
  }
  QList<FocusSessionPreset> list;
  bool unrecoverable = false;
};

struct Fixture {
  Fixture() {
    // Set before any rule is added, because addRule() stamps its rules with the current time.
    platform.clock->setNow(utcAt(2026, 3, 2, 8, 0));  // a Monday
    // Stored before the store is built, so the migration already reads as done whenever the store
    // looks.
    platform.defaults->set(ScheduleStore::kMigrationKey, true);
    // The calendar callback captures this and reads zone at each call, so the fixture must stay
    // where it was built.
    store = std::make_unique<ScheduleStore>(*platform.defaults, platform.center, *platform.clock,
                                            ScheduleStore::kDefaultStorageKey, ScheduleStore::PresetNameLookup(),
                                            [this] { return Calendar(zone); });
  }

  // Kept apart from the constructor because the engine loads its slot marks when it is built:
  // rules and stored marks have to be in place by then. The caller still has to call start().
  PresetScheduleManager& make() {
    engine = std::make_unique<PresetScheduleManager>(PresetScheduleManager::Dependencies{
        *platform.defaults, kMarksKey, *store, sessions, presets, *platform.clock, platform.center, &wakeCenter,
        [this] { return Calendar(zone); }});
    return *engine;
  }

  // Weekdays count from 1 for Sunday and times are minutes after midnight, so {2}, 540, 600 means
  // Monday 09:00 to 10:00. Each call adds a new preset with one rule. The rule returned is the
  // store's copy, so later comparisons use what was really saved.
  FocusScheduleRule addRule(const QString& presetName, QList<qint64> days, qint64 start, qint64 end,
                            bool enabled = true) {
    FocusSessionPreset preset;
    preset.id = QUuid::createUuid();
    preset.name = presetName;
    preset.blockedAppBundleIDs = {"discord"};
    presets.list.append(preset);
    const FocusScheduleRule rule{QUuid::createUuid(), preset.id, days, start, end, enabled, platform.clock->now()};
    // Aborts the run: a test that went on without its rule would pass or fail for the wrong
    // reason.
    if (store->upsertRuleResult(rule) != ScheduleStore::MutationResult::success()) qFatal("rule not saved");
    return *store->rule(preset.id);
  }
  void setEnabled(const FocusScheduleRule& rule, bool enabled) {
    // Starts from the stored rule, not the caller's copy, so changes saved since then are kept.
    FocusScheduleRule changed = *store->rule(rule.presetID);
    changed.isEnabled = enabled;
    if (store->upsertRuleResult(changed) != ScheduleStore::MutationResult::success()) qFatal("rule not saved");
  }
  QString slot(const FocusScheduleRule& rule, const QDateTime& at) {
    return PresetScheduleManager::scheduleSlotIdentifier(rule, at, Calendar(zone));
  }
  // A missing or undecodable value also comes back as an empty map. An empty result therefore does
  // not prove that anything was written; check the key itself for that.
  Marks storedMarks() {
    return RecoverableDefaultsPersistence<Marks>::decode(platform.defaults->object(kMarksKey)).value_or(Marks());
  }
  ManualClock& clock() { return *platform.clock; }
  QStringList takeLog() { return std::exchange(sessions.log, {}); }

  QTimeZone zone = utc;
  TestSupport::FakePlatform platform;
  NotificationCenter wakeCenter;
  FakeSessions sessions;
  FakePresets presets;
  std::unique_ptr<ScheduleStore> store;
  // Members are destroyed in reverse order, so the engine goes first, then the store, and only
  // then the fakes, notification centres and defaults they were given. Declared further up, the
  // engine would outlive objects it works with.
  std::unique_ptr<PresetScheduleManager> engine;
};
}  // namespace

class ScheduleManagerTest : public QObject {
  Q_OBJECT

 private slots:
  // Pins the exact text of a slot identifier: the day without leading zeros, the rule's UUID in
  // upper case without braces, and the start minute. Marks are stored as this text, so with
  // another format the marks saved by an earlier run would no longer match.
  void slotIdentifiers() {
    FocusScheduleRule rule{QUuid::fromString(QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}")), QUuid::createUuid(),
                           {7}, 540, 600, true, QDateTime()};
    QCOMPARE(PresetScheduleManager::scheduleSlotIdentifier(rule, utcAt(2026, 3, 7, 10, 0), Calendar(utc)),
             QStringLiteral("2026-3-7|6F9619FF-8B86-D011-B42D-00C04FC964FF|540"));
    rule.startMinuteOfDay = -10;  // normalised
    QVERIFY(PresetScheduleManager::scheduleSlotIdentifier(rule, utcAt(2026, 12, 31, 23, 0), Calendar(utc))
                .endsWith("|0"));
    // The day is the calendar's, not UTC's.
    QCOMPARE(PresetScheduleManager::slotDayKey(utcAt(2026, 12, 31, 23, 30), Calendar(QTimeZone("Europe/Berlin"))),
             QStringLiteral("2027-1-1"));
    // The whole day part has to match. "2026-3-70" begins with "2026-3-7", so a bare prefix test
    // would wrongly keep it.
    QCOMPARE(PresetScheduleManager::pruneSlots({"2026-3-7|A|1", "2026-3-70|A|1", "2026-3-8|A|1"}, "2026-3-7"),
             QSet<QString>{"2026-3-7|A|1"});
  }

  void startsAnOpenSlotAtLaunch() {
    Fixture f;
    const auto rule = f.addRule("Mornings", {2}, 540, 1020);
    // 400 ms past the half hour leaves 26999.6 seconds until 17:00. The expected 27000 shows that
    // the fraction is not cut off.
    f.clock().setNow(utcAt(2026, 3, 2, 9, 30, 0).addMSecs(400));
    auto& engine = f.make();
    engine.start();
    engine.start();  // a second start arms nothing more
    QCOMPARE(f.takeLog(), QStringList{"start Mornings 27000s"});
    QCOMPARE(f.sessions.origin, std::optional<Origin>(Origin::schedule(rule.id)));
    QCOMPARE(f.sessions.deadline, std::optional<QDateTime>(utcAt(2026, 3, 2, 17, 0)));
    QCOMPARE(engine.runningRuleID(), std::optional<QUuid>(rule.id));
    // One timer after two starts; a second one would make every evaluation run twice.
    QCOMPARE(f.clock().pendingTimerCount(), 1);
    // One further evaluation, which must not start the running session again.
    f.clock().advance(15);
    QCOMPARE(f.takeLog(), QStringList());

    engine.stop();
    QCOMPARE(f.clock().pendingTimerCount(), 0);
    // After stop() neither a wake nor a rule change may arm the timer again.
    f.wakeCenter.post(WorkspaceNotifications::didWake);
    f.platform.center.post(Notifications::focusScheduleRulesDidChange);
    QCOMPARE(f.clock().pendingTimerCount(), 0);
    // Stopping is not final: the same engine can be started again.
    engine.start();
    QCOMPARE(f.clock().pendingTimerCount(), 1);
  }

  void startsWithinFifteenSecondsAndCompletesAtTheDeadline() {
    Fixture f;
    const auto rule = f.addRule("Mornings", {2}, 540, 600);
    auto& engine = f.make();
    engine.start();
    QCOMPARE(f.takeLog(), QStringList());
    // Evaluations come every 15 seconds, and 3600 is a multiple of 15, so one falls exactly on
    // 09:00 and the full 3600 seconds are left.
    f.clock().advance(3600);  // 09:00
    QCOMPARE(f.takeLog(), QStringList{"start Mornings 3600s"});
    f.clock().advance(3600);  // 10:00: the deadline
    QCOMPARE(f.takeLog(), QStringList{"end completed"});
    // A completed slot counts as used up, so asking about a moment inside it gives the same answer
    // as after a stop by the user.
    QVERIFY(engine.isSlotSuppressed(rule.id, utcAt(2026, 3, 2, 9, 30)));
    QVERIFY(!engine.runningRuleID());
  }

  void movingTheEndMovesTheDeadline() {
    Fixture f;
    auto rule = f.addRule("Mornings", {2}, 480, 600);
    auto& engine = f.make();
    engine.start();
    // The slot identifier holds the start minute but not the end, so this is still the same slot.
    // The log below has one start and no end: the session goes on and only its deadline moves from
    // 10:00 to 11:00.
    rule.endMinuteOfDay = 660;
    QCOMPARE(f.store->upsertRuleResult(rule), ScheduleStore::MutationResult::success());
    f.clock().runPending();
    QCOMPARE(f.takeLog(), QStringList{"start Mornings 7200s"});
    QCOMPARE(f.sessions.deadline, std::optional<QDateTime>(utcAt(2026, 3, 2, 11, 0)));
  }

  void userStopSuppressesTheSlotUntilTheNextDay() {
    Fixture f;
    const auto rule = f.addRule("Mornings", {2, 3}, 480, 600);
    auto& engine = f.make();
    engine.start();
    f.clock().advance(60);
    f.sessions.userStop(engine, f.clock().now());
    QVERIFY(!engine.runningRuleID());
    QVERIFY(engine.suppressedSlots().contains(f.slot(rule, f.clock().now())));
    // Now 09:01, still inside the slot that ends at 10:00, so only the mark keeps the session from
    // starting again.
    f.clock().advance(3600);
    QCOMPARE(f.takeLog(), (QStringList{"start Mornings 7200s", "end userStopped"}));
    f.clock().advance(23 * 3600);  // Tuesday 08:01
    // The full 7200 seconds show that the start came at 08:00, not at the 08:01 the clock has
    // reached.
    QCOMPARE(f.takeLog(), QStringList{"start Mornings 7200s"});
    QVERIFY(engine.suppressedSlots().isEmpty());  // Monday's mark is gone
  }

  void suppressingOutsideTheSlotChangesNothing() {
    Fixture f;
    const auto rule = f.addRule("Mornings", {2}, 480, 600);
    auto& engine = f.make();
    engine.start();
    QCOMPARE(engine.runningRuleID(), std::optional<QUuid>(rule.id));
    // The slot ended at 10:00, so there is no current slot at noon to mark, and the running
    // session keeps its rule.
    engine.suppressCurrentSlot(rule.id, utcAt(2026, 3, 2, 12, 0));
    QVERIFY(engine.suppressedSlots().isEmpty());
    QCOMPARE(engine.runningRuleID(), std::optional<QUuid>(rule.id));
  }

  void manualSessionIsLeftAloneAndItsSlotSkipped() {
    Fixture f;
    const auto rule = f.addRule("Mornings", {2}, 540, 600);
    NotificationRecorder status(f.platform.center, {Notifications::focusScheduleRunStatusDidChange});
    auto& engine = f.make();
    engine.start();
    f.sessions.startManual();
    // Covers the evaluations at 09:00:00 and 09:00:15; both see the manual session, yet one
    // notification is expected.
    f.clock().advance(3600 + 15);
    QCOMPARE(f.takeLog(), QStringList());
    QVERIFY(engine.isSlotSkippedForManualSession(rule.id, f.clock().now()));
    QCOMPARE(status.received.size(), 1);
    f.clock().advance(60);
    QCOMPARE(status.received.size(), 1);  // once per slot
    f.sessions.endSession(Reason::userStopped);
    // Throws away the logged end of the manual session, so the next comparison sees only what the
    // schedule engine does.
    f.takeLog();
    // About 09:11, with the slot open until 10:00 and nothing running: only the skip mark holds
    // the start back.
    f.clock().advance(600);
    QCOMPARE(f.takeLog(), QStringList());  // not started after the manual session either
    QCOMPARE(f.sessions.state, State::idle);
  }

  void disablingOrDeletingTheRunningRuleEndsItsSession_data() {
    QTest::addColumn<bool>("deletes");
    QTest::newRow("disabled") << false;
    QTest::newRow("deleted") << true;
  }
  void disablingOrDeletingTheRunningRuleEndsItsSession() {
    QFETCH(bool, deletes);
    Fixture f;
    const auto rule = f.addRule("Mornings", {2}, 480, 600);
    auto& engine = f.make();
    engine.start();
    const QDateTime now = f.clock().now();
    if (deletes) f.store->deleteRules(rule.presetID);
    else f.setEnabled(rule, false);
    f.clock().runPending();  // the rules-change trigger
    QCOMPARE(f.takeLog(), (QStringList{"start Mornings 7200s", "end scheduleTransition"}));
    QVERIFY(!engine.runningRuleID());
    // A deleted rule leaves no mark behind; a disabled one marks its slot used.
    QCOMPARE(engine.consumedSlots().contains(f.slot(rule, now)), !deletes);
    if (!deletes) {
      // The slot is still open, but disabling the rule used it up, so switching it back on must
      // not start a second session today.
      f.setEnabled(rule, true);
      f.clock().runPending();
      QCOMPARE(f.takeLog(), QStringList());
    }
  }

  void anotherRulesSlotReplacesTheRunningSession() {
    Fixture f;
    const auto a = f.addRule("A", {2}, 480, 720);
    const auto b = f.addRule("B", {2}, 540, 600, false);
    auto& engine = f.make();
    engine.start();
    f.clock().advance(3600);  // 09:00
    // Both changes are saved before the pending work runs, so the engine meets them in one
    // evaluation as a change from A to B. Run in between, A's session would simply end and no
    // replacement would be tested.
    f.setEnabled(a, false);
    f.setEnabled(b, true);
    f.clock().runPending();
    // The preflight comes before the end of A, so a replacement that cannot start does not cost
    // the user the running session. B gets 3600 seconds, from 09:00 to 10:00.
    QCOMPARE(f.takeLog(), (QStringList{"start A 14400s", "preflight B", "end scheduleTransition", "start B 3600s"}));
    QVERIFY(engine.consumedSlots().contains(f.slot(a, f.clock().now())));
    QCOMPARE(engine.runningRuleID(), std::optional<QUuid>(b.id));
  }

  void failedReplacementIsRetriedAfterAMinute() {
    Fixture f;
    const auto a = f.addRule("A", {2}, 480, 720);
    const auto b = f.addRule("B", {2}, 540, 600, false);
    NotificationRecorder status(f.platform.center, {Notifications::focusScheduleRunStatusDidChange});
    auto& engine = f.make();
    engine.start();
    f.clock().advance(3600);
    // Only the preflight fails here, so no start of B is even attempted.
    f.sessions.preflight = Failure::accessibilityPermission;
    f.setEnabled(a, false);
    f.setEnabled(b, true);
    f.clock().runPending();
    const auto record = PresetScheduleManager::AutomaticStartFailure{b.id, Failure::accessibilityPermission,
                                                                     f.clock().now()};
    QCOMPARE(engine.lastAutomaticStartFailure(), std::optional(record));
    QCOMPARE(status.received.size(), 1);
    f.takeLog();
    f.clock().advance(45);  // three evaluations inside the minute: nothing is tried
    QCOMPARE(f.takeLog(), QStringList());
    // A's session goes on although its rule is disabled, because its replacement could not start.
    QCOMPARE(f.sessions.origin, std::optional<Origin>(Origin::schedule(a.id)));
    f.clock().advance(15);  // the record is a minute old
    QCOMPARE(f.takeLog(), QStringList{"preflight B"});
    QCOMPARE(engine.lastAutomaticStartFailure()->attemptedAt, f.clock().now());
    // The reason is the same as before, but the new attempt time makes it a new record, so it is
    // announced again.
    QCOMPARE(status.received.size(), 2);
    f.sessions.preflight.reset();
    f.clock().advance(60);
    // Two minutes have passed since 09:00, so 3600 - 120 = 3480 seconds of B's slot are left.
    QCOMPARE(f.takeLog(), (QStringList{"preflight B", "end scheduleTransition", "start B 3480s"}));
    QVERIFY(!engine.lastAutomaticStartFailure());
    // The third notification reports that the failure record is gone.
    QCOMPARE(status.received.size(), 3);
  }

  // A failure is recent from its own moment up to, but not including, 60 seconds later. A time
  // before the failure is not recent; otherwise a clock set back by an hour would hold off the
  // retry for more than an hour.
  void recentReplacementFailure_data() {
    QTest::addColumn<int>("secondsLater");
    QTest::addColumn<bool>("recent");
    QTest::newRow("same moment") << 0 << true;
    QTest::newRow("59 s") << 59 << true;
    QTest::newRow("60 s") << 60 << false;
    QTest::newRow("earlier clock") << -1 << false;
  }
  void recentReplacementFailure() {
    QFETCH(int, secondsLater);
    QFETCH(bool, recent);
    const QUuid rule = QUuid::createUuid();
    const QDateTime at = utcAt(2026, 3, 2, 9, 0);
    const PresetScheduleManager::AutomaticStartFailure record{rule, Failure::websiteBlockingSetup, at};
    QCOMPARE(PresetScheduleManager::recentReplacementFailure(record, rule, at.addSecs(secondsLater)).has_value(), recent);
    // The wait belongs to one rule: a failure of this rule must not delay another one.
    QVERIFY(!PresetScheduleManager::recentReplacementFailure(record, QUuid::createUuid(), at));
    QVERIFY(!PresetScheduleManager::recentReplacementFailure(std::nullopt, rule, at));
  }

  // Unlike a replacement, a start with no session running is not held back for a minute: there is
  // nothing to lose, so each evaluation tries again.
  void failingStartIsRecordedAtEveryEvaluationAndClearedWhenTheSlotEnds() {
    Fixture f;
    const auto rule = f.addRule("Mornings", {2}, 480, 510);
    NotificationRecorder status(f.platform.center, {Notifications::focusScheduleRunStatusDidChange});
    f.sessions.startFailure = Failure::didNotStart;
    auto& engine = f.make();
    engine.start();
    // The fake gave no reason for this failure, so the engine filled in didNotStart.
    QCOMPARE(engine.lastAutomaticStartFailure()->failure, Failure::didNotStart);
    f.sessions.startFailure = Failure::websiteBlockingOff;
    f.clock().advance(30);
    // Three attempts, at 08:00:00, 08:00:15 and 08:00:30, each with the time left until 08:30.
    QCOMPARE(f.takeLog(), (QStringList{"start Mornings 1800s", "start Mornings 1785s", "start Mornings 1770s"}));
    QCOMPARE(engine.lastAutomaticStartFailure(),
             std::optional(PresetScheduleManager::AutomaticStartFailure{rule.id, Failure::websiteBlockingOff, f.clock().now()}));
    QCOMPARE(status.received.size(), 3);
    f.clock().advance(1800);  // the slot is over
    QVERIFY(!engine.lastAutomaticStartFailure());
    QVERIFY(!engine.runningRuleID());
  }

  void missingPresetOrUnreadablePresetsStartNothing() {
    Fixture f;
    const auto rule = f.addRule("Mornings", {2}, 480, 600);
    // The list still holds the preset, so the flag alone has to prevent the start.
    f.presets.unrecoverable = true;
    auto& engine = f.make();
    engine.start();
    QCOMPARE(f.takeLog(), QStringList());
    QCOMPARE(f.store->rules().size(), 1);  // not judged against an unreadable list
    f.presets.unrecoverable = false;
    // Now the list is readable and really empty, so the rule without a preset may be removed at
    // the next evaluation.
    f.presets.list.clear();
    f.clock().advance(15);
    QCOMPARE(f.takeLog(), QStringList());
    QVERIFY(f.store->rules().isEmpty());  // the orphan went with its preset
    Q_UNUSED(rule);
  }

  // A session that runs past midnight (the machine slept through its end) uses
  // up its own day's slot, not the next day's.
  void sessionOutlivingItsDayConsumesItsOwnSlot() {
    Fixture f;
    const auto rule = f.addRule("Evenings", {6, 7}, 1320, 1440);  // Friday and Saturday
    // Friday 23:00, an hour into the slot from 22:00 to midnight, which leaves 3600 seconds.
    f.clock().setNow(utcAt(2026, 3, 6, 23, 0));
    auto& engine = f.make();
    engine.start();
    QCOMPARE(f.takeLog(), QStringList{"start Evenings 3600s"});
    f.clock().sleep(9 * 3600);  // Saturday 08:00
    f.wakeCenter.post(WorkspaceNotifications::didWake);
    f.clock().runPending();
    QCOMPARE(f.takeLog(), QStringList{"end completed"});
    // Had the mark been made with the day of the wake-up, Saturday's slot would read as used and
    // the start at 22:00 would not happen.
    QVERIFY(!engine.isSlotSuppressed(rule.id, utcAt(2026, 3, 7, 22, 0)));
    f.clock().advance(14 * 3600);  // Saturday 22:00
    QCOMPARE(f.takeLog(), QStringList{"start Evenings 7200s"});
  }

  void marksArePrunedOnceADay() {
    Fixture f;
    const auto rule = f.addRule("Mornings", {2, 3}, 480, 510);
    auto& engine = f.make();
    engine.start();
    // Now 08:30, the end of the slot: the session completes and its slot is marked consumed.
    f.clock().advance(1800);
    // The whole map is compared, so kinds of marks without entries must not be stored as empty
    // lists.
    QCOMPARE(f.storedMarks(), (Marks{{"consumed", {f.slot(rule, utcAt(2026, 3, 2, 8, 0))}}}));
    // Nothing to drop: nothing written.
    f.platform.defaults->remove(kMarksKey);
    f.clock().advance(600);
    QVERIFY(!f.platform.defaults->contains(kMarksKey));
    f.clock().advance(16 * 3600);  // past midnight
    // The key was removed above, so its return proves that pruning wrote. The decoded map alone
    // would look empty either way.
    QCOMPARE(f.platform.defaults->object(kMarksKey).isValid(), true);
    QCOMPARE(f.storedMarks(), Marks());
    QVERIFY(engine.consumedSlots().isEmpty());
  }

  void marksSurviveARelaunchWithinTheDay() {
    Fixture f;
    const auto rule = f.addRule("Mornings", {2}, 480, 600);
    const QString today = f.slot(rule, f.clock().now());
    // Only "consumed" stored, and yesterday's mark among them.
    RecoverableDefaultsPersistence<Marks>::save(Marks{{"consumed", {today, "2026-3-1|X|0"}}}, *f.platform.defaults,
                                                kMarksKey, true);
    auto& engine = f.make();
    QCOMPARE(engine.consumedSlots(), QSet<QString>{today});
    QVERIFY(engine.suppressedSlots().isEmpty() && engine.skippedForManualSessionSlots().isEmpty());
    // Building the engine already prunes yesterday's mark and saves the result; start() has not
    // been called yet.
    QCOMPARE(f.storedMarks(), (Marks{{"consumed", {today}}}));
    engine.start();
    // It is 08:00 and the slot is open, but its mark from before the relaunch still counts.
    QCOMPARE(f.takeLog(), QStringList());
  }

  void unreadableMarksKeepWorkingInMemory() {
    Fixture f;
    const auto rule = f.addRule("Mornings", {2}, 480, 600);
    f.platform.defaults->set(kMarksKey, QByteArray("not json"));
    // Capturing has to begin before make(), because the first of the two sentences is logged while
    // the engine is being built.
    SystemLog::Capture log;
    auto& engine = f.make();
    QVERIFY(!engine.slotMarksAllowWrites());
    engine.start();
    f.sessions.userStop(engine, f.clock().now());
    QVERIFY(engine.isSlotSuppressed(rule.id, f.clock().now()));
    QCOMPARE(log.lines(), (QStringList{PresetScheduleManager::kSlotMarksUnrecoverableSentence,
                                       PresetScheduleManager::kSlotMarksSaveFailedSentence}));
    // The slot is still open, so the mark held in memory is all that prevents another start.
    f.clock().advance(15);
    QCOMPARE(f.takeLog(), (QStringList{"start Mornings 7200s", "end userStopped"}));
  }

  // A slot identifier includes the rule's start minute, so without a stored rule there is no slot
  // to mark or look up. Unknown and empty rule IDs are ignored.
  void markOperationsNeedAStoredRule() {
    Fixture f;
    auto& engine = f.make();
    const QDateTime now = f.clock().now();
    const QUuid unknown = QUuid::createUuid();
    engine.markSlotConsumed(unknown, now);
    engine.markSlotSkippedForManualSession(std::nullopt, now);
    QVERIFY(engine.consumedSlots().isEmpty() && engine.skippedForManualSessionSlots().isEmpty());
    QVERIFY(!engine.isSlotSuppressed(unknown, now));
    QVERIFY(!engine.isSlotSkippedForManualSession(std::nullopt, now));
  }

  void markingASlotTwiceWritesAndNotifiesOnce() {
    Fixture f;
    const auto rule = f.addRule("Mornings", {2}, 480, 600);
    NotificationRecorder status(f.platform.center, {Notifications::focusScheduleRunStatusDidChange});
    auto& engine = f.make();
    const QDateTime now = f.clock().now();
    engine.markSlotConsumed(rule.id, now);
    engine.markSlotSkippedForManualSession(rule.id, now);
    QCOMPARE(f.storedMarks(), (Marks{{"consumed", {f.slot(rule, now)}}, {"skippedForManualSession", {f.slot(rule, now)}}}));
    // Two marks were set, yet only one notification is expected.
    QCOMPARE(status.received.size(), 1);
    // With the key gone, any further write would bring it back.
    f.platform.defaults->remove(kMarksKey);
    // A minute later is the same day and rule, hence the same slot identifier, so nothing changes.
    engine.markSlotConsumed(rule.id, now.addSecs(60));
    engine.markSlotSkippedForManualSession(rule.id, now.addSecs(60));
    QVERIFY(!f.platform.defaults->contains(kMarksKey));
    QCOMPARE(status.received.size(), 1);
    QVERIFY(engine.isSlotSuppressed(rule.id, now));  // a used slot reads as stopped
  }

  void engineGoneBeforeItsQueuedEvaluation() {
    Fixture f;
    f.addRule("Mornings", {2}, 540, 600);
    f.make().start();
    f.platform.center.post(Notifications::focusScheduleRulesDidChange);  // queued
    // Destroyed with an evaluation still queued and without a call to stop(). The queued work must
    // not reach the engine any more.
    f.engine.reset();
    // Runs what was queued and passes 09:00, when the slot would have opened.
    f.clock().advance(3600);
    QCOMPARE(f.takeLog(), QStringList());
  }
};

QTEST_GUILESS_MAIN(ScheduleManagerTest)
#include "tst_schedulemanager.moc"
