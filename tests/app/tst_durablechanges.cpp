// Nothing the user did is lost to a crash. A program makes one change through
// the owner the program itself uses, over the live settings store in a
// temporary home, and is killed (SIGKILL) a second later: a new start finds the
// change. A focus session killed the same way keeps its focused time to within
// ten seconds.
#include "account/KelvoSupabaseService.h"
#include "hotkeys/HotkeyManager.h"
#include "sounds/NatureSound.h"
#include "sounds/NatureSoundManager.h"
#include "sounds/SoundManager.h"
#include "platform/Keychain.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeGlobalHotKeys.h"
#include "platform/fake/InMemoryKeychain.h"
#include "platform/fake/ManualClock.h"
#include "platform/linux/SqliteUserDefaults.h"
#include "session/ScheduleStore.h"
#include "session/FocusHistoryManager.h"
#include "session/SessionStore.h"
#include "stats/FocusGoals.h"
#include "support/LiveSessionEngine.h"
#include "support/RecordingSoundPlayer.h"
#include "ui/stats/KelvoAnalyticsViewModel.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>

namespace {
// These variables carry the child's role from startChild() to childMain(): the name of one change,
// or any non-empty value for a focus session, and the settings folder.
const char* kChildChange = "KELVO_TEST_DURABLE_CHANGE";
const char* kChildSession = "KELVO_TEST_DURABLE_SESSION";
const char* kChildFolder = "KELVO_TEST_DURABLE_FOLDER";

// The ids are fixed because the child that stores them and the parent that looks for them are
// separate processes.
const QUuid kPresetID(QStringLiteral("{5b0c5c6e-2d0a-4d53-9a41-3f0f7b1d2a10}"));
const QUuid kRuleID(QStringLiteral("{0e7bd5f5-5f51-4f0e-8c0b-6a3d1f9c7e21}"));
const QUuid kSessionID(QStringLiteral("{9d1c7b0a-1e2f-4a3b-8c4d-5e6f7a8b9c0d}"));

FocusSessionPreset deepWork() {
  FocusSessionPreset preset;
  preset.id = kPresetID;
  preset.name = QStringLiteral("Deep work");
  preset.blockedDomains = {QStringLiteral("example.com")};
  preset.icon = QStringLiteral("target");
  preset.createdAt = QDateTime::currentDateTimeUtc();
  return preset;
}

// Both processes work out the id from the catalogue, so it need not be passed between them.
// value() gives an empty string if there is no second entry.
QString otherSoundID() { return NatureSoundCatalog::ids().value(1); }

// What a new start reads back, through the same owners.
struct Reopened {
  // The clock is declared before the defaults, which take it in their constructor; members are
  // built in order of declaration.
  explicit Reopened(const QString& path) : defaults(path, clock) {}
  ManualClock clock;
  SqliteUserDefaults defaults;
  NotificationCenter center;
};

// One kind of user change: how the program makes it, and how a new start sees it.
struct Change {
  // The name is also the test row and the value handed to the child, so it must be unique in the
  // table.
  QString name;
  std::function<bool()> make;  // in the child, on the program's shared owners
  std::function<bool(Reopened&)> isKept;
};

// Each process builds this table for itself: the child looks up its entry and calls make, the
// parent calls isKept on the reopened store.
const QList<Change>& changes() {
  static const QList<Change> all{
      {QStringLiteral("preset"),
       [] { return SessionStore::shared().createSessionResult(deepWork()) == SessionStore::MutationResult::success; },
       [](Reopened& r) {
         // The session store takes the schedule store as an argument, so the schedules are built
         // first.
         ScheduleStore schedules(r.defaults, r.center, r.clock);
         SessionStore store(r.defaults, r.center, r.clock, schedules);
         const auto preset = store.getSession(kPresetID);
         return preset && preset->name == QStringLiteral("Deep work");
       }},
      {QStringLiteral("schedule"),
       [] {
         // The rule refers to this preset by id, so the preset is stored first.
         if (SessionStore::shared().createSessionResult(deepWork()) != SessionStore::MutationResult::success) return false;
         FocusScheduleRule rule;
         rule.id = kRuleID;
         rule.presetID = kPresetID;
         rule.weekdays = FocusScheduleRule::defaultWeekdays();
         // Times are minutes after midnight: 9 * 60 is 540, and the end, 11 * 60, is 660.
         rule.startMinuteOfDay = 9 * 60;
         rule.endMinuteOfDay = 11 * 60;
         rule.createdAt = QDateTime::currentDateTimeUtc();
         return ScheduleStore::shared().upsertRuleResult(rule).kind == ScheduleStore::MutationResult::Kind::success;
       },
       [](Reopened& r) {
         ScheduleStore schedules(r.defaults, r.center, r.clock);
         const auto rule = schedules.rule(kPresetID);
         return rule && rule->id == kRuleID && rule->startMinuteOfDay == 9 * 60;
       }},
      {QStringLiteral("setting"),
       [] {
         // The setter's result is not checked here; whether the change was kept shows only when
         // the parent reads it back.
         SoundManager::shared().setEnabled(false);
         return true;
       },
       [](Reopened& r) { return !SoundManager(r.defaults, std::make_unique<RecordingSoundPlayer>()).isEnabled(); }},
      {QStringLiteral("shortcut"),
       [] {
         HotkeyManager::shared().clearBinding(HotkeyManager::Action::startSession);
         return HotkeyManager::shared().binding(HotkeyManager::Action::startSession).isEmpty();
       },
       [](Reopened& r) {
         FakeGlobalHotKeys keys;
         HotkeyManager hotkeys(r.defaults, r.center, keys, {});
         // An empty binding proves something only if the default is not empty; otherwise a lost
         // change would look the same as a kept one.
         return hotkeys.binding(HotkeyManager::Action::startSession).isEmpty() &&
                !HotkeyManager::defaultBinding(HotkeyManager::Action::startSession).isEmpty();
       }},
      {QStringLiteral("goal"),
       [] {
         KelvoAnalyticsViewModel analytics;
         analytics.adjustDailyGoal(+2);
         return true;
       },
       [](Reopened& r) {
         FocusHistoryManager history(r.defaults, r.center, r.clock, Calendar::current());
         // The home is new, so the child's +2 starts from the default goal, and a lost change
         // would read back as the default alone.
         return history.dailyGoalHours() == FocusGoals::kDefaultDailyGoalHours + 2;
       }},
      {QStringLiteral("sound choice"),
       [] {
         NatureSoundManager::shared().selectSound(otherSoundID());
         return NatureSoundManager::shared().selectedSoundID() == otherSoundID();
       },
       [](Reopened& r) { return r.defaults.string(NatureSoundManager::kSelectedIDKey) == otherSoundID(); }},
      {QStringLiteral("account fact"),
       [] {
         KelvoAccountlessFirstRunMarker(UserDefaults::standard()).set();
         return true;
       },
       [](Reopened& r) { return KelvoAccountlessFirstRunMarker(r.defaults).isSet(); }},
      {QStringLiteral("completed session"),
       [] {
         FocusHistoryManager::CompletedSession session;
         session.id = kSessionID;
         session.endedAt = QDateTime::currentDateTimeUtc();
         // The start lies 1500 seconds before the end, in step with durationSeconds below.
         session.startedAt = session.endedAt.addSecs(-1500);
         session.durationSeconds = 1500;
         session.wasCompleted = true;
         FocusHistoryManager::shared().logCompletedSession(session);
         return true;
       },
       [](Reopened& r) {
         FocusHistoryManager history(r.defaults, r.center, r.clock, Calendar::current());
         // constFirst() needs a non-empty list, so emptiness is tested first.
         return !history.completedSessions().isEmpty() && history.completedSessions().constFirst().id == kSessionID;
       }},
  };
  return all;
}

// Standard output is a pipe in the child and so fully buffered; without the flush the line would
// stay in memory and the parent would wait until its timeout.
void say(const QByteArray& line) {
  std::printf("%s\n", line.constData());
  std::fflush(stdout);
}

// The child: the program's live store and owners, one change, then the event loop until killed.
int childMain(int argc, char** argv) {
  const QString change = qEnvironmentVariable(kChildChange);
  const QString session = qEnvironmentVariable(kChildSession);
  // A result of -1 tells main() that this is the test process. Codes 2, 3 and 4 end a child that
  // could not do its work, before it prints its ready line.
  if (change.isEmpty() && session.isEmpty()) return -1;
  QGuiApplication app(argc, argv);
  // The in-memory keychain is put in place before any shared owner is used, so this process does
  // not work on the desktop's own.
  Keychain::setShared(std::make_shared<InMemoryKeychain>());
  if (!session.isEmpty()) {
    // A focus session of the engine over the live stores; the focused
    // application is recorded every second, as the focus enforcer does.
    LiveSessionEngine engine(qEnvironmentVariable(kChildFolder));
    // The handler holds the engine by reference; both live in this scope, which lasts as long as
    // exec() runs. Each tick adds one second for the same application.
    const auto tick = engine.center.addObserver(Notifications::timerDidTick, [&engine](const Notification&) {
      engine.history.addAppFocusTime(QStringLiteral("org.example.Editor"), 1, engine.clock.now());
    });
    engine.manager->setBlockedApps({{QStringLiteral("discord"), QStringLiteral("Discord")}});
    // The session is planned for 3600 seconds, far beyond the longest row, so the kill lands while
    // it is still running.
    if (!engine.manager->startSession(3600, false, FocusSessionManager::SessionStartOrigin::manual())) return 2;
    say("started");
    return QGuiApplication::exec();
  }
  for (const Change& c : changes()) {
    if (c.name != change) continue;
    // The ready line follows only a change that succeeded, so the parent's second before the kill
    // starts after it. The event loop then lets deferred work run.
    if (!c.make()) return 3;
    say("changed");
    return QGuiApplication::exec();
  }
  return 4;
}

// Starts this executable as the child; true once it printed `ready`.
bool startChild(QProcess& child, const QTemporaryDir& home, const char* mode, const QString& value,
                const QByteArray& ready) {
  auto env = QProcessEnvironment::systemEnvironment();
  // Only one of the two mode variables is set here, and it decides which branch childMain() takes.
  env.insert(mode, value);
  // This is the kelvo folder under the XDG_CONFIG_HOME set below, and both tests reopen the
  // database from it.
  env.insert(kChildFolder, home.filePath(QStringLiteral("config/kelvo")));
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  child.setProcessEnvironment(env);
  // The child's error output goes straight to the test's own, which leaves the ready line alone on
  // the pipe read below.
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(), {});
  // A child that exits early, stays silent for 60 seconds or prints another line first counts as
  // not started.
  return child.waitForReadyRead(60000) && child.readLine().trimmed() == ready;
}

// Kills the child `afterMs` after now, without a chance to write anything.
void killAfter(QProcess& child, int afterMs) {
  // The child runs on during this wait, so the delay is the time it has to write.
  QTest::qWait(afterMs);
  ::kill(pid_t(child.processId()), SIGKILL);
  // Waiting for the end makes the exit status available and ensures the child is gone before its
  // database is reopened.
  child.waitForFinished(30000);
}
}  // namespace

class TestDurableChanges : public QObject {
  Q_OBJECT
 private slots:
  void aChangeSurvivesAKillASecondLater_data() {
    QTest::addColumn<QString>("change");
    for (const Change& c : changes()) QTest::newRow(qPrintable(c.name)) << c.name;
  }
  void aChangeSurvivesAKillASecondLater() {
    QFETCH(QString, change);
    QTemporaryDir home;
    QProcess child;
    QVERIFY(startChild(child, home, kChildChange, change, "changed"));
    killAfter(child, 1000);
    // A death by signal is reported as CrashExit, so this shows the child was still running when
    // killed and had not quit in an orderly way.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    Reopened reopened(home.filePath(QStringLiteral("config/kelvo/com.kelvo.app.sqlite3")));
    for (const Change& c : changes())
      if (c.name == change) QVERIFY(c.isKept(reopened));
  }

  // The per-second bookkeeping is written in batches, but a kill loses at most
  // ten seconds of it: before the first batch and after some.
  void focusedTimeSurvivesAKill_data() {
    QTest::addColumn<int>("seconds");
    QTest::newRow("3 s, before any batch") << 3;
    QTest::newRow("13 s, after a batch") << 13;
  }
  void focusedTimeSurvivesAKill() {
    QFETCH(int, seconds);
    QTemporaryDir home;
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("config/kelvo"))));
    QProcess child;
    QVERIFY(startChild(child, home, kChildSession, QStringLiteral("1"), "started"));
    // The timer starts once the ready line is read, a little after the session began, so the kept
    // time may slightly exceed it; the checks below allow one second for that.
    QElapsedTimer ran;
    ran.start();
    killAfter(child, seconds * 1000);
    // Whole seconds, rounded down: 13,400 ms counts as 13.
    const qint64 truth = ran.elapsed() / 1000;
    Reopened reopened(home.filePath(QStringLiteral("config/kelvo/com.kelvo.app.sqlite3")));
    FocusHistoryManager history(reopened.defaults, reopened.center, reopened.clock, Calendar::current());
    qint64 focused = 0;
    // Adding up every day keeps the total right when the run crosses midnight.
    for (qint64 s : history.dailySecondsByDate()) focused += s;
    // With a truth of 13, totals from 3 to 14 pass. With 3 the lower bound is -7, so nothing kept
    // at all is accepted before the first batch.
    QVERIFY2(focused <= truth + 1 && focused >= truth - 10,
             qPrintable(QStringLiteral("%1 s kept of %2 s").arg(focused).arg(truth)));
    const QString today = FocusHistoryManager::appFocusHistoryKey(history.dateKey(QDateTime::currentDateTime()));
    // An application without an entry counts as 0 seconds, which passes the short row but fails
    // the 13-second one.
    const qint64 editor = history.loadAppSeconds(today).value(QStringLiteral("org.example.Editor"), 0);
    QVERIFY2(editor <= truth + 1 && editor >= truth - 10,
             qPrintable(QStringLiteral("%1 s of application time kept of %2 s").arg(editor).arg(truth)));
  }
};

// The child's role is settled before any application object exists, because a process may have
// only one and the child makes a QGuiApplication of its own. Any result from 0 up is the child's
// exit code.
int main(int argc, char** argv) {
  if (const int rc = childMain(argc, argv); rc >= 0) return rc;
  QCoreApplication app(argc, argv);
  TestDurableChanges test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_durablechanges.moc"
