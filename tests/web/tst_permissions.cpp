// The browser permission state: refresh generations, the watchdog, the order
// of publications, grant memory and the snapshot website blocking decides with.
#include "support/PermissionsFakes.h"

#include <QTest>

namespace {

const QString kSafari = QStringLiteral("com.apple.Safari");
const QString kChrome = QStringLiteral("com.google.Chrome");
const QString kBrave = QStringLiteral("com.brave.Browser");
const QString kFirefox = QStringLiteral("org.mozilla.firefox");

// The lookup is dereferenced unchecked, so the ID has to be in the supported table. Firefox would
// not do here: the tests find it in the unsupported list.
AutomationBrowser row(const QString& bundleID) { return *PermissionsManager::supportedAutomationBrowser(bundleID); }

using Status = AutomationPermissionStatus;
using RefreshState = PermissionsManager::BrowserPermissionRefreshState;

// The fakes are the base class and the manager is the last member, so the manager is destroyed
// first, while the clock, the queue, the center and the log it reaches are still alive.
struct ManagerFixture : PermissionsFakes {
  NotificationCenter center;
  // Goes up each time the manager's check callback runs, which lets a test show that no check was
  // started at all.
  int checks = 0;
  // One log for three signals, in the order they were emitted. Tests compare the whole list, so an
  // extra, missing or swapped publication fails them.
  QStringList published;
  std::unique_ptr<PermissionsManager> manager;

  ManagerFixture() {
    PermissionsManager::Collaborators c = collaborators([this](const QString&, bool) { ++checks; });
    c.bringForward = [](bool, const QString&) {};
    c.center = &center;
    manager = std::make_unique<PermissionsManager>(c);
    auto* m = manager.get();
    // The slots run directly inside the emission, so each entry holds the value the manager
    // reports at that moment. The manager is also the context object, so the connections end with
    // it.
    QObject::connect(m, &PermissionsManager::browserPermissionSnapshotChanged, m,
                     [this] { published << QStringLiteral("snapshot"); });
    QObject::connect(m, &PermissionsManager::isBrowserPermissionSnapshotRefreshingChanged, m, [this] {
      published << (manager->isBrowserPermissionSnapshotRefreshing() ? QStringLiteral("refreshing")
                                                                     : QStringLiteral("not refreshing"));
    });
    QObject::connect(m, &PermissionsManager::browserPermissionRefreshStateChanged, m, [this] {
      // The enumerator's own name becomes the log entry, so expected lists can say "checking" or
      // "ready", and renaming an enumerator changes what they must contain.
      published << QString::fromLatin1(
          QMetaEnum::fromType<RefreshState>().valueToKey(int(manager->browserPermissionRefreshState())));
    });
  }

  // Runs the refresh to its end: the delayed start, then every check.
  void complete() {
    // The start has to fire first, because it is what puts the checks on the queue; running the
    // queue alone would find nothing to do.
    clock.runPending();
    queue->runAll();
  }
  // Looks only at the published snapshot, not at a running check. A browser without a row reads as
  // not installed, so a missing row cannot pass for a granted or denied one.
  Status publishedStatus(const QString& id) const {
    for (const auto& s : manager->browserPermissionSnapshot().supportedBrowsers)
      if (s.browser.bundleID == id) return s.status;
    return Status::notInstalled();
  }
};

}  // namespace

class TestPermissions : public QObject {
  Q_OBJECT

 private slots:
  void aRefreshPublishesInOrder() {
    ManagerFixture f;
    f.installations.install(kSafari);
    f.installations.install(kFirefox);
    QVERIFY(!f.manager->browserPermissionSnapshot().hasLoaded);
    QCOMPARE(f.manager->browserPermissionRefreshState(), RefreshState::idle);

    f.manager->requestBrowserPermissionSnapshotRefresh(0);
    // Both entries appear inside the request call, before the clock or the queue has moved, so a
    // screen can show progress at once.
    QCOMPARE(f.published, (QStringList{"refreshing", "checking"}));
    f.complete();
    // The snapshot is published before the flag goes off and before the state turns ready, so
    // whoever reacts to either of those already reads the new rows.
    QCOMPARE(f.published, (QStringList{"refreshing", "checking", "snapshot", "not refreshing", "ready"}));
    // Safari has no code set, which the fake answers as granted. Firefox is installed too but gets
    // no status row; it lands in the list of unsupported browsers.
    const BrowserPermissionSnapshotState expected{
        {{row(kSafari), Status::granted()}}, {PermissionsManager::unsupportedWebsiteBrowsers()[0]}, true};
    QCOMPARE(f.manager->browserPermissionSnapshot(), expected);

    // The watchdog of a finished refresh is gone.
    f.clock.advance(10);
    QCOMPARE(f.manager->browserPermissionRefreshState(), RefreshState::ready);
    // The count shows that the timer was really removed; the state alone would also stay ready if
    // a leftover watchdog fired and was ignored.
    QCOMPARE(f.clock.pendingTimerCount(), 0);
  }

  // A browser's extension connecting (or going) is checked at once: a start
  // right after it sees the browser as it is, not as the last refresh found it.
  void anExtensionConnectingIsCheckedAtOnce() {
    ManagerFixture f;
    f.installations.install(kChrome);
    // Starts from an undecided answer, so the granted status seen later can come only from a
    // second check.
    f.codes.insert(kChrome, AutomationStatusCode::userConsentRequired);
    f.manager->requestBrowserPermissionSnapshotRefresh(0);
    f.complete();
    QCOMPARE(f.publishedStatus(kChrome), Status::notDetermined());

    f.codes.insert(kChrome, AutomationStatusCode::granted);
    // The test makes no request of its own here. Posting the notification must start the refresh
    // that the next line drives to its end.
    f.center.post(Notifications::browserExtensionsDidChange);
    f.complete();
    QCOMPARE(f.publishedStatus(kChrome), Status::granted());
    // Chrome is the only browser installed, so the first row is its row. The snapshot handed to
    // sessions must follow the new check as well.
    QCOMPARE(f.manager->latestSessionBrowserPermissionSnapshot().supportedBrowsers.first().status, Status::granted());
  }

  void aNewerRequestSupersedesTheRunningOne() {
    ManagerFixture f;
    f.installations.install(kChrome);
    f.manager->requestBrowserPermissionSnapshotRefresh(0);
    // Fires only the delayed start: the first check is now queued but has not answered, which is
    // the moment a newer request can overtake it.
    f.clock.runPending();
    QCOMPARE(f.queue->pending(), 1);
    const QUuid first = f.manager->browserPermissionRefreshID();

    // Sets the two watchdogs apart. Counted from each request, the first would fire at 5 s and the
    // second at 6 s.
    f.clock.advance(1);
    f.codes[kChrome] = -1743;
    f.manager->requestBrowserPermissionSnapshotRefresh(0);
    // The ID names the generation, so a new request must change it even though the state stays at
    // checking.
    QVERIFY(f.manager->browserPermissionRefreshID() != first);
    f.clock.runPending();

    // The first generation's check answers (shared with the second's): only one publication.
    f.queue->runAll();
    QCOMPARE(f.published.count("snapshot"), 1);
    QCOMPARE(f.publishedStatus(kChrome), Status::denied());
    // "refreshing" and "checking" appear once although there were two requests: the second finds
    // both values already set and publishes nothing for them.
    QCOMPARE(f.published, (QStringList{"refreshing", "checking", "snapshot", "not refreshing", "ready"}));

    // The first watchdog was cancelled with its generation.
    f.clock.advance(10);
    QCOMPARE(f.manager->browserPermissionRefreshState(), RefreshState::ready);
  }

  void stillRefreshingUntilTheSecondEnds() {
    ManagerFixture f;
    f.installations.install(kChrome);
    f.manager->requestBrowserPermissionSnapshotRefresh(0);
    f.clock.runPending();
    // The delay is in nanoseconds while the fake clock counts seconds, so this start is due after
    // advance(1). Until then the second generation has no check of its own running.
    f.manager->requestBrowserPermissionSnapshotRefresh(1'000'000'000);
    f.queue->runAll();  // the first generation's answer
    // The first answer belongs to a superseded generation, so it may neither end the refresh nor
    // load a snapshot.
    QVERIFY(f.manager->isBrowserPermissionSnapshotRefreshing());
    QVERIFY(!f.manager->browserPermissionSnapshot().hasLoaded);
    f.clock.advance(1);
    f.queue->runAll();
    QVERIFY(!f.manager->isBrowserPermissionSnapshotRefreshing());
    QVERIFY(f.manager->browserPermissionSnapshot().hasLoaded);
  }

  void theWatchdogFiresBeforeALongDelay() {
    ManagerFixture f;
    f.installations.install(kChrome);
    // The watchdog counts from the request, not from the start of the probe. With a delay of 6 s
    // it fires at 5 s, before the probe is due.
    f.manager->requestBrowserPermissionSnapshotRefresh(6'000'000'000ULL);
    f.clock.advance(4.999);
    QCOMPARE(f.manager->browserPermissionRefreshState(), RefreshState::checking);
    f.clock.advance(0.001);
    QCOMPARE(f.manager->browserPermissionRefreshState(), RefreshState::failed);
    QVERIFY(!f.manager->isBrowserPermissionSnapshotRefreshing());
    // Moves the clock to 10 s, past the 6 s at which the probe was due. No check by then means the
    // failure cancelled the delayed start too.
    f.clock.advance(5);
    QCOMPARE(f.checks, 0);  // the probe never started
    QCOMPARE(f.queue->pending(), 0);
  }

  void theWatchdogCutsOffALateProbe() {
    ManagerFixture f;
    f.installations.install(kChrome);
    f.manager->requestBrowserPermissionSnapshotRefresh(0);
    f.complete();
    // Every status in this copy is granted. The later code -1743 would show as denied, so
    // comparing with the copy reveals whether a late answer got through.
    const auto loaded = f.manager->browserPermissionSnapshot();
    // Drops the entries of the first refresh, so the lists below describe the second one only.
    f.published.clear();

    // The probe starts after 4 s and its check hangs: the watchdog ends the refresh at 5 s.
    f.codes[kChrome] = -1743;
    f.manager->requestBrowserPermissionSnapshotRefresh(4'000'000'000ULL);
    f.clock.advance(4);
    // The check is queued at 4 s and deliberately not run, which stands for a hang.
    QCOMPARE(f.queue->pending(), 1);
    f.clock.advance(1);
    // There is no "snapshot" entry: a failed refresh publishes no rows and leaves the last loaded
    // ones in place.
    QCOMPARE(f.published, (QStringList{"refreshing", "checking", "not refreshing", "failed"}));
    QCOMPARE(f.manager->browserPermissionSnapshot(), loaded);

    // The probe's own answers come later and are dropped.
    f.clock.advance(1);
    f.queue->runAll();
    f.clock.advance(10);
    QCOMPARE(f.published, (QStringList{"refreshing", "checking", "not refreshing", "failed"}));
    QCOMPARE(f.manager->browserPermissionSnapshot(), loaded);
  }

  // The state after a cancellation depends on what there is to fall back on: idle with nothing
  // loaded, ready when an earlier snapshot still stands.
  void cancelling_data() {
    QTest::addColumn<bool>("loadedBefore");
    QTest::addColumn<RefreshState>("expected");
    QTest::newRow("nothing loaded yet") << false << RefreshState::idle;
    QTest::newRow("after a load") << true << RefreshState::ready;
  }
  void cancelling() {
    QFETCH(bool, loadedBefore);
    QFETCH(RefreshState, expected);
    ManagerFixture f;
    f.installations.install(kChrome);
    if (loadedBefore) {
      f.manager->requestBrowserPermissionSnapshotRefresh(0);
      f.complete();
    }
    // In the first row this is the initial, unloaded state, in the second a loaded one. Cancelling
    // must leave either as it was.
    const auto snapshot = f.manager->browserPermissionSnapshot();
    f.manager->requestBrowserPermissionSnapshotRefresh(0);
    f.clock.runPending();
    f.manager->cancelBrowserPermissionSnapshotRefresh();
    QCOMPARE(f.manager->browserPermissionRefreshState(), expected);
    QVERIFY(!f.manager->isBrowserPermissionSnapshotRefreshing());
    // The check is still queued when the code changes. If its answer were accepted after the
    // cancellation, the snapshot would turn to denied and the comparison below would fail.
    f.codes[kChrome] = -1743;
    f.queue->runAll();
    f.clock.advance(10);
    QCOMPARE(f.manager->browserPermissionSnapshot(), snapshot);
    QCOMPARE(f.manager->browserPermissionRefreshState(), expected);
  }

  // Screens and the session engine ask for a refresh from inside the manager's
  // publications; the refresh they start must run to its end.
  void anObserverMayStartTheNextRefresh_data() {
    // Each value is spelled exactly like an entry of the fixture's log, because the observer
    // compares it with the last one.
    QTest::addColumn<QString>("trigger");  // the publication the observer answers
    QTest::newRow("the snapshot") << "snapshot";
    QTest::newRow("refreshing turned off") << "not refreshing";
    QTest::newRow("ready") << "ready";
    QTest::newRow("the watchdog's failure") << "failed";
    QTest::newRow("a cancellation") << "idle";
  }
  void anObserverMayStartTheNextRefresh() {
    QFETCH(QString, trigger);
    ManagerFixture f;
    f.installations.install(kChrome);
    // Makes the observer act once. The refresh it starts can publish the same trigger again, and
    // answering that too would start one refresh after another.
    bool armed = true;
    auto observe = [&f, &armed, trigger] {
      // Works because the fixture connected its logging slots earlier and Qt calls slots in
      // connection order: the publication being answered is already the last entry.
      if (!armed || f.published.isEmpty() || f.published.last() != trigger) return;
      armed = false;
      f.manager->requestBrowserPermissionSnapshotRefresh(0);
      QVERIFY(f.manager->isBrowserPermissionSnapshotRefreshing());
    };
    auto* m = f.manager.get();
    QObject::connect(m, &PermissionsManager::browserPermissionSnapshotChanged, m, observe);
    QObject::connect(m, &PermissionsManager::isBrowserPermissionSnapshotRefreshingChanged, m, observe);
    QObject::connect(m, &PermissionsManager::browserPermissionRefreshStateChanged, m, observe);

    if (trigger == "idle") {
      // Nothing has loaded yet, so the cancellation publishes idle, the trigger of this row.
      f.manager->requestBrowserPermissionSnapshotRefresh(0);
      f.manager->cancelBrowserPermissionSnapshotRefresh();
    } else if (trigger == "failed") {
      // The start is due at 6 s, so the watchdog fires first and publishes the failure.
      f.manager->requestBrowserPermissionSnapshotRefresh(6'000'000'000ULL);
      f.clock.advance(PermissionsManager::kRefreshWatchdogSeconds);
    } else {
      f.manager->requestBrowserPermissionSnapshotRefresh(0);
      f.complete();
    }
    // Proves that the trigger was published and the observer ran, not just that some refresh is
    // under way.
    QVERIFY(!armed);
    // The manager was in the middle of its own publications when the new refresh began. With the
    // snapshot as trigger, the old refresh still had "not refreshing" and "ready" ahead of it, and
    // neither may overwrite the state of the new one.
    QVERIFY(f.manager->isBrowserPermissionSnapshotRefreshing());
    QCOMPARE(f.manager->browserPermissionRefreshState(), RefreshState::checking);

    // A changed code marks the second refresh: denied can come only from a check made after this
    // line.
    f.codes[kChrome] = -1743;
    f.complete();
    QVERIFY(!f.manager->isBrowserPermissionSnapshotRefreshing());
    QCOMPARE(f.manager->browserPermissionRefreshState(), RefreshState::ready);
    QCOMPARE(f.publishedStatus(kChrome), Status::denied());
    f.clock.advance(10);  // its watchdog went with it
    QCOMPARE(f.manager->browserPermissionRefreshState(), RefreshState::ready);
  }

  void grantMemory_data() {
    QTest::addColumn<std::optional<qint32>>("code");  // none: the check does not answer in time
    QTest::addColumn<QVariant>("remembered");          // the stored grant value, invalid for none
    QTest::addColumn<Status>("published");
    QTest::addColumn<bool>("rememberedAfter");
    QTest::addColumn<bool>("denialCountKept");

    const QVariant yes(true), none;
    // The only row that clears the denial count: a real grant is remembered and wipes it, while
    // every other outcome leaves it alone.
    QTest::newRow("granted") << std::optional<qint32>(0) << none << Status::granted() << true << false;
    QTest::newRow("undecided forgets") << std::optional<qint32>(-1744) << yes << Status::notDetermined() << false
                                       << true;
    QTest::newRow("refused forgets") << std::optional<qint32>(-1743) << yes << Status::denied() << false << true;
    // A browser that is not running cannot answer, so a remembered grant stands in for the answer.
    // Without one, the next row keeps the plain status.
    QTest::newRow("not running, remembered") << std::optional<qint32>(-600) << yes << Status::granted() << true
                                             << true;
    QTest::newRow("not running") << std::optional<qint32>(-600) << none << Status::notRunning() << false << true;
    QTest::newRow("no answer, remembered") << std::optional<qint32>() << yes << Status::granted() << true << true;
    QTest::newRow("no answer") << std::optional<qint32>() << none << Status::unknown(-1712) << false << true;
    // Memory does not hide an unrelated error: the status stays unknown with its code, yet the
    // grant is not forgotten either.
    QTest::newRow("other failure, remembered") << std::optional<qint32>(-1) << yes << Status::unknown(-1) << true
                                               << true;
    // The stored integer 1 would convert to true, but only a value of Boolean type counts as a
    // grant.
    QTest::newRow("a non-Boolean memory is no grant")
        << std::optional<qint32>(-600) << QVariant(qint64(1)) << Status::notRunning() << false << true;
  }
  void grantMemory() {
    QFETCH(std::optional<qint32>, code);
    QFETCH(QVariant, remembered);
    QFETCH(Status, published);
    QFETCH(bool, rememberedAfter);
    QFETCH(bool, denialCountKept);
    ManagerFixture f;
    f.installations.install(kBrave);
    const QString grantKey = BrowserPermissionMemory::grantedKey(kBrave);
    const QString denialKey = BrowserPermissionMemory::denialCountKey(kBrave);
    if (remembered.isValid()) f.defaults.set(grantKey, remembered);
    // Stored for every row, so that finding the key gone afterwards means this refresh removed it.
    f.defaults.set(denialKey, qint64(1));
    if (code) f.codes[kBrave] = *code;

    f.manager->requestBrowserPermissionSnapshotRefresh(0);
    f.clock.runPending();
    // With no code the check stays on the queue and its own timeout passes. The refresh still ends
    // as ready, with a status for the browser, unlike the watchdog's failure.
    if (code)
      f.queue->runAll();
    else
      f.clock.advance(PermissionsManager::kSnapshotCheckTimeout);
    QCOMPARE(f.manager->browserPermissionRefreshState(), RefreshState::ready);
    QCOMPARE(f.publishedStatus(kBrave), published);
    QCOMPARE(f.manager->wasAutomationPreviouslyGranted(kBrave), rememberedAfter);
    QCOMPARE(f.defaults.contains(denialKey), denialCountKept);
  }

  void snapshotForWebsiteBlocking() {
    ManagerFixture f;
    f.installations.install(kSafari);
    f.installations.install(kChrome);
    f.installations.install(kBrave, false);  // cannot be driven here
    f.installations.install(kFirefox);
    f.defaults.set(BrowserPermissionMemory::grantedKey(kChrome), true);
    // Brave is remembered as granted as well, but a copy that cannot be driven stays among the
    // unsupported browsers all the same.
    f.defaults.set(BrowserPermissionMemory::grantedKey(kBrave), true);

    // Before any probe: remembered browsers count as allowed, the others as not answered.
    const BrowserPermissionSnapshotState unchecked{
        {{row(kSafari), Status::unknown(-1712)}, {row(kChrome), Status::granted()}},
        {PermissionsManager::unsupportedWebsiteBrowsers()[0],
         {"Brave", kBrave, "Website blocking is not supported in Brave yet."}},
        false};
    QCOMPARE(f.manager->latestSessionBrowserPermissionSnapshot(), unchecked);
    // Reading the session snapshot answers from installation and memory alone and must not start a
    // check.
    QCOMPARE(f.checks, 0);

    f.codes[kChrome] = -1743;
    f.manager->requestBrowserPermissionSnapshotRefresh(0);
    f.complete();
    // Once a refresh has loaded, the published snapshot replaces the remembered guess: Chrome goes
    // from granted to denied.
    QCOMPARE(f.manager->latestSessionBrowserPermissionSnapshot(), f.manager->browserPermissionSnapshot());
    QCOMPARE(f.publishedStatus(kChrome), Status::denied());
  }

  void uncheckedSnapshotFromTheTables() {
    // Needs no manager: the two tables and two predicates decide everything, the first predicate
    // telling what is installed and the second what is remembered.
    const auto state = PermissionsManager::uncheckedSessionBrowserPermissionSnapshot(
        PermissionsManager::supportedAutomationBrowsers(), PermissionsManager::unsupportedWebsiteBrowsers(),
        [](const QString& id) { return id == kSafari || id == kChrome || id == kFirefox; },
        [](const QString& id) { return id == kChrome || id == kBrave; });
    // Brave is remembered but not installed, so it appears in neither list. Safari is installed
    // but not remembered and counts as not answered.
    const BrowserPermissionSnapshotState expected{
        {{row(kSafari), Status::unknown(-1712)}, {row(kChrome), Status::granted()}},
        {PermissionsManager::unsupportedWebsiteBrowsers()[0]},
        false};
    QCOMPARE(state, expected);
  }
};

// Runs the tests on a QCoreApplication without a GUI. The moc output is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPermissions)
#include "tst_permissions.moc"
