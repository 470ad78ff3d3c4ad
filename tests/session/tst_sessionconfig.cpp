// Stored session configuration, daily totals and the midnight reset.
#include "session/BlockedAppsManager.h"
#include "session/FocusHistoryManager.h"
#include "session/SessionConfiguration.h"
#include "support/TestSupport.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/ManualClock.h"
#include "platform/fake/NotificationRecorder.h"

#include <QTest>

using AppPair = SessionConfiguration::AppPair;

namespace {

// Shared by berlin() and by the calendars handed to the code under test, so the dates written in
// the tests and the day boundaries the code works out belong to the same zone.
const QTimeZone kBerlin("Europe/Berlin");

// Takes Berlin wall-clock time and returns the same instant in UTC. In winter berlin(2026, 3, 2,
// 9) is 08:00 UTC; after the change to summer time, berlin(2026, 3, 30, 0) is 22:00 UTC on 29
// March.
QDateTime berlin(int y, int m, int d, int h, int min = 0, int s = 0, int ms = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min, s, ms), kBerlin).toUTC();
}

// Wires a real configuration, history and blocked list to an in-memory store and a clock that
// moves only when a test moves it. The default start is a Monday morning, well away from midnight
// and from the change to summer time.
struct Fixture {
  explicit Fixture(const QDateTime& start = berlin(2026, 3, 2, 9))
      : clock(start),
        history(defaults, center, clock, Calendar(kBerlin)),
        blockedList(defaults, center),
        config(defaults, blockedList, history, clock, [] { return Calendar(kBerlin); }) {
    config.onTotalsChanged = [this] { ++totalsChanges; };
  }
  // Members are built in this order whatever the initialiser list says, and destroyed in reverse.
  // The store, centre and clock must stay above the objects that are given them, and config must
  // stay last so that it goes first.
  InMemoryUserDefaults defaults;
  NotificationCenter center;
  ManualClock clock;
  FocusHistoryManager history;
  BlockedAppsManager blockedList;
  SessionConfiguration config;
  int totalsChanges = 0;

  // Today's total as if the user had focused earlier, without touching the history.
  void setStoredToday(qint64 seconds, const QDateTime& lastReset) {
    defaults.set(SessionConfiguration::kTotalFocusedSecondsTodayKey, seconds);
    defaults.set(SessionConfiguration::kLastResetDateKey, lastReset);
    // The values above only reach the store; load() brings them into config. The history still
    // knows nothing of these seconds, which lets a test tell the stored total from the recorded
    // one.
    config.load({});
  }
};

}  // namespace

// Holds no state of its own: every test builds the store, clock and configuration it needs, so
// tests can run alone or in any order. A slot ending in _data supplies the rows for the slot of
// the same name.
class SessionConfigTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this first and skips the other tests if it fails, so a machine without zone data
  // gives one clear message instead of many wrong dates.
  void initTestCase() { QVERIFY2(kBerlin.isValid(), "time zone data for Europe/Berlin is needed"); }

  void dedupeKeepsFirstTrimmedPairs() {
    // The first pair trims to com.a and, its name being blank, takes the id as its name. The
    // second has the same id and is dropped, although its name is the better one. Ids that are
    // blank after trimming are dropped as well.
    const QList<AppPair> in{{" com.a ", "  "}, {"com.a", "A"}, {"", "B"}, {"\n", "C"}, {"com.b", " B "}};
    const QList<AppPair> expected{{"com.a", "com.a"}, {"com.b", "B"}};
    QCOMPARE(SessionConfiguration::dedupeAppsPreservingOrder(in), expected);
  }

  void websiteBlockingSwitch_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("enabled");
    // An invalid QVariant stands for a key that was never written; the test then leaves the store
    // alone. Only this case gives the default of on.
    QTest::newRow("absent means on") << QVariant() << true;
    QTest::newRow("false") << QVariant(false) << false;
    QTest::newRow("true") << QVariant(true) << true;
    QTest::newRow("number 0") << QVariant(qint64(0)) << false;
    // A stored value of the wrong type does not fall back to the default: it reads as off.
    QTest::newRow("text") << QVariant(QStringLiteral("no")) << false;
  }
  void websiteBlockingSwitch() {
    QFETCH(QVariant, stored);
    QFETCH(bool, enabled);
    Fixture f;
    if (stored.isValid()) f.defaults.set(SessionConfiguration::kWebsiteBlockingEnabledKey, stored);
    QCOMPARE(f.config.isWebsiteBlockingEnabled(), enabled);
  }

  void storedDomainsAreNormalisedAndWrongTypesReadEmpty_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QSet<QString>>("domains");
    QTest::newRow("absent") << QVariant() << QSet<QString>{};
    QTest::newRow("not an array") << QVariant(QStringLiteral("example.com")) << QSet<QString>{};
    // One element that is not a string empties the whole result; a.com is not rescued from the
    // mixed array.
    QTest::newRow("array with a number") << QVariant(QVariantList{QStringLiteral("a.com"), 5}) << QSet<QString>{};
    QTest::newRow("normalised, invalid dropped")
        << QVariant(QStringList{"https://www.Example.com/path", "not a domain", "news.ycombinator.com"})
        << QSet<QString>{"example.com", "news.ycombinator.com"};
  }
  void storedDomainsAreNormalisedAndWrongTypesReadEmpty() {
    QFETCH(QVariant, stored);
    QFETCH(QSet<QString>, domains);
    Fixture f;
    if (stored.isValid()) f.defaults.set(SessionConfiguration::kBlockedDomainsKey, stored);
    QCOMPARE(f.config.loadBlockedDomains(), domains);
  }

  void storeBlockedDomainsWritesSorted() {
    Fixture f;
    // Given as b, a, c and stored as a, b, c, so the same set gives the same stored list whatever
    // order it comes in.
    f.config.storeBlockedDomains({"b.com", "a.com", "c.org"});
    QCOMPARE(f.defaults.stringArray(SessionConfiguration::kBlockedDomainsKey),
             std::optional<QStringList>(QStringList{"a.com", "b.com", "c.org"}));
  }

  void loadNamesAppsFromTheCatalogueElseById() {
    Fixture f;
    // Ids are trimmed and blank ones dropped, and the result comes back in order: discord, slack,
    // zed. The catalogue passed to load() has no zed, so that id serves as its own name.
    f.defaults.set(SessionConfiguration::kBlockedAppBundleIDsKey, QStringList{"zed", " slack ", "", "discord"});
    f.defaults.set(SessionConfiguration::kExcludedSystemAppBundleIDsKey, QStringList{" org.gnome.Nautilus", ""});
    f.defaults.set(SessionConfiguration::kTotalFocusedSecondsAllTimeKey, qint64(9000));
    f.defaults.set(SessionConfiguration::kTotalFocusedSecondsTodayKey, qint64(600));
    // Text where a date belongs reads as no reset date at all, and the totals beside it are still
    // loaded.
    f.defaults.set(SessionConfiguration::kLastResetDateKey, QStringLiteral("yesterday"));
    const auto stored = f.config.load({{"slack", "Slack"}, {"discord", "Discord"}});
    const QList<AppPair> expected{{"discord", "Discord"}, {"slack", "Slack"}, {"zed", "zed"}};
    QCOMPARE(stored.blockedApps, expected);
    QCOMPARE(stored.excludedSystemAppBundleIDs, QSet<QString>{"org.gnome.Nautilus"});
    QCOMPARE(f.config.totalFocusedSecondsAllTime(), 9000);
    QCOMPARE(f.config.totalFocusedSecondsToday(), 600);
    QVERIFY(!f.config.lastResetDate());
  }

  void saveWritesAppsSystemAppsAndTotals() {
    Fixture f;
    NotificationRecorder rec(f.center, {Notifications::blockedAppsDidChange});
    // Only ids are stored, sorted; the display names are not part of what is checked in the store.
    // Both lists go out in one save, yet observers hear of a single change.
    f.config.save({{"zed", "Zed"}, {"discord", "Discord"}}, {"b.sys", "a.sys"});
    QCOMPARE(f.defaults.stringArray(SessionConfiguration::kBlockedAppBundleIDsKey),
             std::optional<QStringList>(QStringList{"discord", "zed"}));
    QCOMPARE(f.defaults.stringArray(SessionConfiguration::kExcludedSystemAppBundleIDsKey),
             std::optional<QStringList>(QStringList{"a.sys", "b.sys"}));
    // The total is written even when it is zero, while a reset date that was never set leaves its
    // key absent rather than holding an empty value.
    QCOMPARE(f.defaults.integer(SessionConfiguration::kTotalFocusedSecondsTodayKey), std::optional<qint64>(0));
    QVERIFY(!f.defaults.contains(SessionConfiguration::kLastResetDateKey));
    QCOMPARE(rec.count(Notifications::blockedAppsDidChange), 1);
  }

  void firstLaunchSetsResetDateAndTakesHistory() {
    Fixture f;
    f.history.addFocusedTime(1200, f.clock.now());
    int saves = 0;
    f.config.saveConfiguration = [&] { ++saves; };
    // With no reset date yet, the day starts now: today's total is taken from the 1200 seconds
    // already in the history, not set to zero, and the save hook runs once.
    f.config.resetDailyStatsIfNeeded();
    QCOMPARE(f.config.lastResetDate(), std::optional<QDateTime>(f.clock.now()));
    QCOMPARE(f.config.totalFocusedSecondsToday(), 1200);
    QCOMPARE(saves, 1);
  }

  void sameDayOnlyRaisesTodayAndSavesNothing() {
    Fixture f;
    // Half past midnight in Berlin is 23:30 UTC on 1 March. Comparing UTC dates would see a new
    // day here and drop the 900 seconds.
    f.setStoredToday(900, berlin(2026, 3, 2, 0, 30));
    // Within one day the larger of stored total and history wins. First that is 900 against 300,
    // so 900 stays; after another 1000 the history holds 1300 and the total rises to it.
    f.history.addFocusedTime(300, f.clock.now());
    int saves = 0;
    f.config.saveConfiguration = [&] { ++saves; };
    f.config.resetDailyStatsIfNeeded();
    QCOMPARE(f.config.totalFocusedSecondsToday(), 900);  // never lowered
    f.history.addFocusedTime(1000, f.clock.now());
    f.config.resetDailyStatsIfNeeded();
    QCOMPARE(f.config.totalFocusedSecondsToday(), 1300);
    QCOMPARE(saves, 0);
    QCOMPARE(f.config.lastResetDate(), std::optional<QDateTime>(berlin(2026, 3, 2, 0, 30)));
  }

  void anotherDayStartsFromTodaysHistory_data() {
    QTest::addColumn<QDateTime>("lastReset");
    QTest::newRow("yesterday") << berlin(2026, 3, 1, 23, 59);
    // Any local day other than today starts a new count, not just an earlier one. Otherwise a
    // reset date in the future would hold the old total until that day came.
    QTest::newRow("a later day (clock turned back)") << berlin(2026, 3, 5, 10);
  }
  void anotherDayStartsFromTodaysHistory() {
    QFETCH(QDateTime, lastReset);
    Fixture f;
    // The 5000 seconds belong to the other day and are discarded; the 60 in today's history become
    // the new total. Both total and date must reach the store as well as memory.
    f.setStoredToday(5000, lastReset);
    f.history.addFocusedTime(60, f.clock.now());
    f.config.resetDailyStatsIfNeeded();
    QCOMPARE(f.config.totalFocusedSecondsToday(), 60);
    QCOMPARE(f.config.lastResetDate(), std::optional<QDateTime>(f.clock.now()));
    QCOMPARE(f.defaults.date(SessionConfiguration::kLastResetDateKey), std::optional<QDateTime>(f.clock.now()));
    QCOMPARE(f.defaults.integer(SessionConfiguration::kTotalFocusedSecondsTodayKey), std::optional<qint64>(60));
  }

  void addFocusedTimeCountsEverywhereAndStores() {
    Fixture f;
    // Zero and negative amounts are ignored entirely: they do not even start the first day, so no
    // reset date appears until the 5 seconds below.
    f.config.addFocusedTime(0);
    f.config.addFocusedTime(-3);
    QVERIFY(!f.config.lastResetDate());
    f.config.addFocusedTime(5);
    f.config.addFocusedTime(1);
    QCOMPARE(f.config.totalFocusedSecondsToday(), 6);
    QCOMPARE(f.config.totalFocusedSecondsAllTime(), 6);
    // The history is fed by config itself, under the local date. Callers must not add the same
    // seconds to both.
    QCOMPARE(f.history.dailySecondsByDate().value(QStringLiteral("2026-03-02")), 6);
    QCOMPARE(f.defaults.integer(SessionConfiguration::kTotalFocusedSecondsAllTimeKey), std::optional<qint64>(6));
    QVERIFY(f.defaults.date(SessionConfiguration::kLastResetDateKey));
  }

  // With a batching store the per-second totals are no change of their own: they
  // go out with the next batch, which each second asks for within the bound.
  void totalsGoOutWithTheBatch() {
    InMemoryUserDefaults defaults;
    defaults.batches = true;
    NotificationCenter center;
    ManualClock clock(berlin(2026, 3, 2, 9));
    FocusHistoryManager history(defaults, center, clock, Calendar(kBerlin));
    BlockedAppsManager blockedList(defaults, center);
    {
      SessionConfiguration config(defaults, blockedList, history, clock, [] { return Calendar(kBerlin); });
      config.addFocusedTime(1);
      config.addFocusedTime(1);
      // Only the first day's start was written at once, before any time was added.
      QCOMPARE(defaults.integer(SessionConfiguration::kTotalFocusedSecondsAllTimeKey), std::optional<qint64>(0));
      QVERIFY(defaults.requestedBatches.contains(FocusHistoryManager::kPendingTimeWriteSeconds));
      QVERIFY(defaults.synchronize());
      QCOMPARE(defaults.integer(SessionConfiguration::kTotalFocusedSecondsAllTimeKey), std::optional<qint64>(2));
      // Added after the flush and left waiting on purpose. The block ends config's life while the
      // store lives on, so the final check of 1 + 1 + 3 = 5 seconds depends on the destructor's
      // write.
      config.addFocusedTime(3);
    }
    // What is still waiting when the owner goes is written then.
    QCOMPARE(defaults.integer(SessionConfiguration::kTotalFocusedSecondsTodayKey), std::optional<qint64>(5));
  }

  // Berlin moves to summer time at 02:00 on 29 March 2026: that day has 23 hours.
  void midnightResetFollowsTheLocalDayAcrossDaylightSaving() {
    Fixture f(berlin(2026, 3, 28, 12));
    f.setStoredToday(700, berlin(2026, 3, 28, 8));
    f.config.scheduleDailyResetTimer();
    QVERIFY(f.config.isDailyResetArmed());

    // Stops one second short of midnight, to show that the reset comes neither early nor late.
    f.clock.advance(12 * 3600 - 1);
    QCOMPARE(f.config.totalFocusedSecondsToday(), 700);
    f.clock.advance(1);
    QCOMPARE(f.clock.now(), berlin(2026, 3, 29, 0));
    QCOMPARE(f.config.totalFocusedSecondsToday(), 0);
    QCOMPARE(f.config.lastResetDate(), std::optional<QDateTime>(berlin(2026, 3, 29, 0)));
    QVERIFY(f.config.isDailyResetArmed());

    f.config.addFocusedTime(30);
    // From 00:00 on 29 March, at UTC+1, to 00:00 on 30 March, at UTC+2, is 23 hours. A fixed wait
    // of 24 would fire at 01:00.
    f.clock.advance(23 * 3600 - 1);
    QCOMPARE(f.config.totalFocusedSecondsToday(), 30);
    f.clock.advance(1);
    QCOMPARE(f.clock.now(), berlin(2026, 3, 30, 0));
    QCOMPARE(f.config.totalFocusedSecondsToday(), 0);
    // Each firing arms one successor; a second pending timer would mean they pile up day by day.
    QCOMPARE(f.clock.pendingTimerCount(), 1);
  }

  void midnightLessThanASecondAwayWaitsOneSecond() {
    // Midnight is 400 ms off, but the wait is never under a second. After 0.5 s it is already
    // 00:00:00.100 and the old 40 still stands; the reset follows at 00:00:00.600.
    Fixture f(berlin(2026, 3, 2, 23, 59, 59, 600));
    f.setStoredToday(40, berlin(2026, 3, 2, 8));
    f.config.scheduleDailyResetTimer();
    f.clock.advance(0.5);
    QCOMPARE(f.config.totalFocusedSecondsToday(), 40);
    f.clock.advance(0.5);
    QCOMPARE(f.config.totalFocusedSecondsToday(), 0);
  }

  void lateFireAfterALongSleepResetsOnceAndArmsTheNextMidnight() {
    Fixture f(berlin(2026, 3, 2, 23));
    f.setStoredToday(40, berlin(2026, 3, 2, 8));
    f.config.scheduleDailyResetTimer();
    f.clock.sleep(50 * 3600);  // asleep past two midnights; the timer fires on wake
    int saves = 0;
    // Set only after the sleep, so the count covers the reset made on waking. One reset must do
    // for all the days slept through.
    f.config.saveConfiguration = [&] { ++saves; };
    f.clock.advance(3600);
    QCOMPARE(saves, 1);
    QCOMPARE(f.config.totalFocusedSecondsToday(), 0);
    QCOMPARE(f.clock.pendingTimerCount(), 1);
    // Now 5 March 02:00: the next reset comes at the coming midnight, 22 hours on.
    QCOMPARE(f.clock.now(), berlin(2026, 3, 5, 2));
    f.clock.advance(22 * 3600 - 1);
    QCOMPARE(saves, 1);
    f.clock.advance(1);
    QCOMPARE(saves, 2);
  }

  void destroyedOwnerLeavesNoTimer() {
    ManualClock clock(berlin(2026, 3, 2, 23));
    InMemoryUserDefaults defaults;
    NotificationCenter center;
    FocusHistoryManager history(defaults, center, clock, Calendar(kBerlin));
    BlockedAppsManager list(defaults, center);
    {
      SessionConfiguration config(defaults, list, history, clock, [] { return Calendar(kBerlin); });
      config.scheduleDailyResetTimer();
      QCOMPARE(clock.pendingTimerCount(), 1);
    }
    QCOMPARE(clock.pendingTimerCount(), 0);
    // Runs past the midnight the timer was set for. A callback left behind would now reach into
    // the destroyed config.
    clock.advance(2 * 86400);
  }
};

QTEST_GUILESS_MAIN(SessionConfigTest)
#include "tst_sessionconfig.moc"
