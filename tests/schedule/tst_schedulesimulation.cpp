// Four weeks of a working person's schedule on the manual clock, through the
// real session engine: nightly sleeps across midnight, a lunch nap across a
// slot boundary, a Friday evening slept through its end, a manual session in
// the way of a slot, a user stop, and the spring clock change in the middle of
// a night slot. Every session must start and end where the rules say.
#include "platform/Workspace.h"
#include "schedule/PresetScheduleManager.h"
#include "session/ScheduleStore.h"
#include "support/SessionFixture.h"

#include <QTest>

namespace {
const QTimeZone berlin("Europe/Berlin");

// What the session engine asks of the schedules, answered by the real store and engine.
struct LiveScheduleSeam : FakeSchedules {
  using FakeSchedules::FakeSchedules;
  std::optional<QString> manualStartBlockReason(const std::optional<QUuid>& id, const QDateTime& at) override {
    return store->manualStartBlockReason(id, at);
  }
  // Searches the store's current list on each call, so the answer follows edits to the rules. An
  // id with no rule gives no deadline.
  std::optional<QDateTime> deadline(const QUuid& ruleID, const QDateTime& at) override {
    for (const auto& rule : store->rules())
      if (rule.id == ruleID) return rule.deadline(at, Calendar(berlin));
    return std::nullopt;
  }
  void suppressCurrentSlot(const QUuid& ruleID, const QDateTime& at) override { engine->suppressCurrentSlot(ruleID, at); }
  // Both pointers are filled in after f.make(), once the store and the engine exist. The overrides
  // use them without a null check, so no session may start before that.
  ScheduleStore* store = nullptr;
  PresetScheduleManager* engine = nullptr;
};

struct PresetList : SchedulePresetSource {
  QList<FocusSessionPreset> sessions() const override { return list; }
  bool hasUnrecoverablePersistenceError() const override { return false; }
  std::optional<FocusSessionPreset> getSession(const QUuid& id) const override {
    for (const auto& p : list)
      if (p.id == id) return p;
    return std::nullopt;
  }
  QList<FocusSessionPreset> list;
};

// One session as it ran, or as it should have.
struct Run {
  QString preset;
  bool scheduled = true;
  QDateTime start;
  QDateTime end;
  QString reason;
};

QString describe(const Run& r) {
  return QStringLiteral("%1%2 %3 -> %4 %5")
      .arg(r.preset, r.scheduled ? "" : " (manual)", r.start.toTimeZone(berlin).toString(Qt::ISODate),
           r.end.toTimeZone(berlin).toString(Qt::ISODate), r.reason);
}

QString reasonName(Reason r) {
  switch (r) {
    case Reason::completed: return "completed";
    case Reason::userStopped: return "userStopped";
    case Reason::scheduleTransition: return "scheduleTransition";
    case Reason::appQuit: return "appQuit";
  }
  return {};
}

// Turns a Berlin wall time into a moment in UTC. On 29 March 01:30 becomes 00:30 UTC and 03:30
// becomes 01:30 UTC, so that night's two-hour slot lasts only one real hour.
QDateTime local(QDate day, int h, int m) { return QDateTime(day, QTime(h, m), berlin).toUTC(); }
}  // namespace

class ScheduleSimulationTest : public QObject {
  Q_OBJECT

 private slots:
  void fourWeeks() {
    QVERIFY(berlin.isValid());
    // The manager is not built yet: the schedule seam and the starting time have to be in place
    // before f.make().
    Fixture f(std::nullopt, /*construct=*/false);
    auto seam = std::make_shared<LiveScheduleSeam>(f.log);
    f.schedules = seam;
    const QDate first(2026, 3, 16);  // a Monday; clocks go forward on Sunday 29 March
    const QDate last = first.addDays(28);
    f.clock.setNow(local(first, 7, 30));
    f.make();

    PresetList presets;
    // Registers each preset twice, by name with the fixture and as a whole in the list that the
    // engine, the store's name lookup and the observer below read.
    auto preset = [&](const QString& name) {
      FocusSessionPreset p = f.preset({"discord"}, {"Discord"});
      p.name = name;
      f.presets->names.insert(p.id, name);
      presets.list.append(p);
      return p;
    };
    const auto deep = preset("Deep work");
    const auto writing = preset("Writing");
    const auto admin = preset("Admin");
    const auto evening = preset("Evening");
    const auto night = preset("Night");
    const auto gym = preset("Gym");
    const auto inbox = preset("Inbox");  // started by hand, no rule

    // Marks the legacy migration as done, so the store holds only the rules added below.
    f.defaults.set(ScheduleStore::kMigrationKey, true);
    ScheduleStore store(f.defaults, f.center, f.clock, ScheduleStore::kDefaultStorageKey,
                        [&](const QUuid& id) -> std::optional<QString> {
                          if (auto p = presets.getSession(id)) return p->name;
                          return std::nullopt;
                        },
                        [] { return Calendar(berlin); });
    auto addRule = [&](const FocusSessionPreset& p, QList<qint64> days, qint64 start, qint64 end, bool enabled = true) {
      const FocusScheduleRule rule{QUuid::createUuid(), p.id, days, start, end, enabled, f.clock.now()};
      QCOMPARE(store.upsertRuleResult(rule), ScheduleStore::MutationResult::success());
    };
    // Rule weekdays count from Sunday as 1, so 2 to 6 is Monday to Friday, and times are minutes
    // after midnight: 540 to 630 is 09:00 to 10:30. Writing begins at minute 630, exactly where
    // Deep work ends.
    addRule(deep, {2, 3, 4, 5, 6}, 540, 630);
    addRule(writing, {2, 4, 6}, 630, 660);
    addRule(admin, {2, 3, 4, 5, 6}, 810, 840);
    addRule(evening, {6, 7}, 1380, 1440);
    addRule(night, {1}, 90, 210);
    // Disabled, so the Saturday 10:00 slot must leave no run behind; one that started would upset
    // the count at the end.
    addRule(gym, {7}, 600, 660, false);

    FocusSessionManagerScheduledEngine sessions([&]() -> FocusSessionManager& { return *f.manager; });
    PresetScheduleManager engine(PresetScheduleManager::Dependencies{
        f.defaults, PresetScheduleManager::kDefaultSlotMarksStorageKey, store, sessions, presets, f.clock, f.center,
        &f.workspaceCenter, [] { return Calendar(berlin); }});
    seam->store = &store;
    seam->engine = &engine;

    // What ran, from the session engine's own state changes.
    QList<Run> ran;
    // Remembers the last state so that only edges in and out of idle count. Leaving idle opens a
    // run and returning closes it; a change between two other states adds nothing. Back-to-back
    // slots therefore show up as two runs only if the manager passes through idle between them.
    auto previous = Manager::State::idle;
    auto token = f.center.addObserver(Notifications::sessionStateDidChange, [&](const Notification&) {
      const auto state = f.manager->currentState();
      if (previous == Manager::State::idle && state != Manager::State::idle) {
        const auto id = f.manager->activeSessionPresetID();
        const auto p = id ? presets.getSession(*id) : std::nullopt;
        ran.append({p ? p->name : QStringLiteral("?"), !f.manager->activeSessionOrigin()->isManual(), f.clock.now(), {}, {}});
      } else if (previous != Manager::State::idle && state == Manager::State::idle && !ran.isEmpty()) {
        ran.last().end = f.clock.now();
        // A missing end reason turns into appQuit, which no expected run carries, so it fails the
        // comparison instead of passing unnoticed.
        ran.last().reason = reasonName(f.manager->lastSessionEndReason().value_or(Reason::appQuit));
      }
      previous = state;
    });

    auto advanceTo = [&](const QDateTime& t) {
      const qint64 ms = f.clock.now().msecsTo(t);
      if (ms > 0) f.clock.advance(double(ms) / 1000.0);
    };
    // Passes the time as machine sleep, then posts the wake notification before running what is
    // pending. A slot that ends during the sleep is expected to close at the wake time, not at its
    // own end.
    auto sleepUntil = [&](const QDateTime& t) {
      f.clock.sleep(double(f.clock.now().msecsTo(t)) / 1000.0);
      f.workspaceCenter.post(WorkspaceNotifications::didWake);
      f.clock.runPending();
    };

    engine.start();
    QList<Run> expected;
    auto expect = [&](const QString& name, QDateTime start, QDateTime end, const QString& reason = "completed",
                      bool scheduled = true) { expected.append({name, scheduled, start, end, reason}); };

    // Each turn lists the day's expected runs, then moves the clock into the next morning. The
    // lists are compared only after the loop, so it does no harm that Sunday's Night run has
    // already happened during Saturday's turn. A week gives 16 runs, four weeks 64.
    for (QDate day = first; day < last; day = day.addDays(1)) {
      const int weekday = day.dayOfWeek();  // Monday 1 ... Sunday 7
      const QDate next = day.addDays(1);
      // The day's expectations, in order.
      if (weekday == 7) expect("Night", local(day, 1, 30), local(day, 3, 30));
      if (weekday <= 5) {
        if (weekday == 2) {
          // The manual hour covers the start of Deep work at 09:00. The slot still has an hour
          // left at 09:30, yet no Deep work is expected that day.
          expect("Inbox", local(day, 8, 30), local(day, 9, 30), "completed", false);
        } else if (weekday == 4) {
          // After the stop, 45 minutes of the slot remain, and it must not start again in them.
          expect("Deep work", local(day, 9, 0), local(day, 9, 45), "userStopped");
        } else if (weekday == 3) {
          expect("Deep work", local(day, 9, 0), local(day, 10, 40));  // slept through its end
          // Starts ten minutes late because of the nap but keeps its own end, so it runs for 20
          // minutes and not 30.
          expect("Writing", local(day, 10, 40), local(day, 11, 0));
        } else {
          expect("Deep work", local(day, 9, 0), local(day, 10, 30));
        }
        if (weekday == 1 || weekday == 5) expect("Writing", local(day, 10, 30), local(day, 11, 0));
        expect("Admin", local(day, 13, 30), local(day, 14, 0));
      }
      if (weekday == 5) expect("Evening", local(day, 23, 0), local(next, 8, 0));  // asleep at midnight
      if (weekday == 6) expect("Evening", local(day, 23, 0), local(next, 0, 0));

      // The day as the machine lives it.
      if (weekday == 2) {
        advanceTo(local(day, 8, 30));
        // Allowed because Inbox has no rule and 08:30 lies outside every slot. 3600 seconds take
        // it to 09:30.
        QVERIFY(f.manager->startSessionFromPreset(inbox, 3600, false, Origin::manual()));
      }
      if (weekday == 3) {
        advanceTo(local(day, 10, 20));
        sleepUntil(local(day, 10, 40));
      }
      if (weekday == 4) {
        advanceTo(local(day, 9, 45));
        f.manager->stopSession();
      }
      if (weekday == 5) {
        advanceTo(local(day, 23, 30));
        sleepUntil(local(next, 8, 0));
      } else if (weekday == 6) {
        // Stays awake past 03:30 so that the Night slot can start and finish on time, also on the
        // Sunday when the clocks change.
        advanceTo(local(next, 4, 0));
        sleepUntil(local(next, 9, 0));
      } else {
        advanceTo(local(next, 0, 30));
        sleepUntil(local(next, 7, 30));
      }
    }
    // The last run has to be closed, or it would have no end to compare.
    QCOMPARE(f.manager->currentState(), Manager::State::idle);

    QStringList want, got;
    for (const auto& r : expected) want << describe(r);
    for (const auto& r : ran) got << describe(r);
    // Equal sizes come first, since the loop reads both lists by the same index.
    QCOMPARE(ran.size(), expected.size());
    for (int i = 0; i < ran.size(); ++i) {
      const Run& r = ran.at(i);
      const Run& e = expected.at(i);
      const QString where = QStringLiteral("run %1: got %2, want %3").arg(i).arg(got.at(i), want.at(i));
      QVERIFY2(r.preset == e.preset && r.scheduled == e.scheduled && r.reason == e.reason, qPrintable(where));
      // Evaluations run every 15 seconds and the session clock ticks every second.
      QVERIFY2(e.start.secsTo(r.start) >= 0 && e.start.secsTo(r.start) <= 15, qPrintable(where));
      // secsTo is signed, so a run may be late but not a whole second early: for an end at
      // 10:30:00, 10:30:15 passes and 10:30:16 fails.
      QVERIFY2(e.end.secsTo(r.end) >= 0 && e.end.secsTo(r.end) <= 15, qPrintable(where));
    }
  }
};

QTEST_GUILESS_MAIN(ScheduleSimulationTest)
#include "tst_schedulesimulation.moc"
