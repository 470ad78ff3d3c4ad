// The Automation consent probe: joined checks, per-caller timeouts on virtual
// time, code mapping, one browser and the silent snapshot.
#include "platform/BrowserScriptHost.h"
#include "web/AutomationConsentProbe.h"
#include "web/PermissionsManager.h"
#include "platform/fake/FakeBrowserInstallations.h"
#include "platform/fake/ManualClock.h"
#include "platform/linux/LiveBrowserScriptHost.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>

namespace {

// Safari and Chrome are rows of the supported table, so they can be passed to row(); Firefox
// stands for the unsupported table and must never cause a check.
const QString kSafari = QStringLiteral("com.apple.Safari");
const QString kChrome = QStringLiteral("com.google.Chrome");
const QString kFirefox = QStringLiteral("org.mozilla.firefox");

// The lookup is dereferenced directly, so the identifier must be one that the supported table
// holds.
AutomationBrowser row(const QString& bundleID) { return *PermissionsManager::supportedAutomationBrowser(bundleID); }

// Stays where it was built: the probe's check function captures this. The probe is declared after
// the clock, installations, queue and logs it uses, so it is destroyed before them.
struct ProbeFixture {
  ManualClock clock;
  FakeBrowserInstallations installations;
  std::shared_ptr<ManualConsentCheckQueue> queue = std::make_shared<ManualConsentCheckQueue>();
  QHash<QString, qint32> codes;  // answer per bundle identifier; 0 when absent
  QStringList determined;        // "bundleID prompt|silent", in call order
  std::unique_ptr<BrowserPermissionSnapshotProbe> probe;

  ProbeFixture() {
    // Stands in for the system call. It runs when the queue runs a check, not when a caller asks,
    // so a queued check leaves no trace in determined.
    probe = std::make_unique<BrowserPermissionSnapshotProbe>(
        [this](const QString& id, bool prompt) {
          determined.append(id + (prompt ? QStringLiteral(" prompt") : QStringLiteral(" silent")));
          // An identifier without a code yields 0, which maps to granted; tests that set no code
          // rely on that.
          return codes.value(id, 0);
        },
        installations, clock, queue);
  }

  // The snapshot's answer, kept here: it arrives after load() has returned.
  bool answered = false;
  // Empty both before an answer and after a cancelled load; only answered tells the two apart.
  std::optional<BrowserPermissionSnapshotState> loaded;
  // Clears the previous result first, so one fixture can load repeatedly without an old answer
  // passing for a new one.
  void load(std::optional<double> timeout = 2.0, Cancellation cancellation = {}) {
    answered = false;
    loaded.reset();
    probe->loadSnapshot(PermissionsManager::supportedAutomationBrowsers(),
                        PermissionsManager::unsupportedWebsiteBrowsers(), -1744, -600, timeout, cancellation,
                        [this](std::optional<BrowserPermissionSnapshotState> state) {
                          loaded = std::move(state);
                          answered = true;
                        });
  }
};

// Records every answer a caller receives.
struct Replies {
  // One entry per answer, so a second answer to the same caller shows up as a larger size; nullopt
  // records a timeout.
  QList<std::optional<qint32>> received;
  // The returned function points at this object, which must outlive any answer still due.
  std::function<void(std::optional<qint32>)> callback() {
    return [this](std::optional<qint32> code) { received.append(code); };
  }
};

}  // namespace

class TestConsentProbe : public QObject {
  Q_OBJECT

 private slots:
  void overlappingIdenticalChecksShareOneCall() {
    ProbeFixture f;
    f.codes[kChrome] = -1743;
    Replies first, second;
    f.probe->status(kChrome, false, std::nullopt, first.callback());
    // Joins the first check although the timeout differs: identifier and prompt flag decide what
    // is shared, not how long a caller waits.
    f.probe->status(kChrome, false, 2.0, second.callback());
    QCOMPARE(f.queue->pending(), 1);
    QCOMPARE(f.probe->checksInFlight(), 1);
    QVERIFY(first.received.isEmpty());  // never answered inside the call

    f.queue->runAll();
    QCOMPARE(f.determined, QStringList{kChrome + " silent"});
    QCOMPARE(first.received, (QList<std::optional<qint32>>{-1743}));
    QCOMPARE(second.received, (QList<std::optional<qint32>>{-1743}));
    QCOMPARE(f.probe->checksInFlight(), 0);

    // The answered timeout stays silent.
    f.clock.advance(5);
    // Five seconds is past the second caller's 2.0 limit; a timer left active would have appended
    // a nullopt here.
    QCOMPARE(second.received.size(), 1);

    // A later call asks again.
    Replies third;
    f.probe->status(kChrome, false, std::nullopt, third.callback());
    f.queue->runAll();
    // Joining covers only a check in flight. The finished code is not reused, so the later call
    // makes a second entry.
    QCOMPARE(f.determined.size(), 2);
    QCOMPARE(third.received.size(), 1);
  }

  // The prompt flag keeps the two apart; if they were joined, the prompting caller could end up
  // with a check that never asks the user.
  void silentAndPromptingChecksAreSeparate() {
    ProbeFixture f;
    Replies silent, prompting;
    f.probe->status(kSafari, false, std::nullopt, silent.callback());
    f.probe->status(kSafari, true, std::nullopt, prompting.callback());
    QCOMPARE(f.queue->pending(), 2);
    f.queue->runAll();
    QCOMPARE(f.determined, (QStringList{kSafari + " silent", kSafari + " prompt"}));
    QCOMPARE(silent.received.size(), 1);
    QCOMPARE(prompting.received.size(), 1);
  }

  void eachCallerHasItsOwnTimeout() {
    // The check takes longer than the first caller waits; a caller that joins
    // later without a timeout still gets its code.
    ProbeFixture f;
    f.codes[kChrome] = 0;
    Replies timed, patient;
    f.probe->status(kChrome, false, 2.0, timed.callback());
    f.clock.advance(1.999);
    QVERIFY(timed.received.isEmpty());
    // 1.999 + 0.001 reaches the 2.0 limit exactly: the timeout fires at the deadline, not after
    // it.
    f.clock.advance(0.001);
    QCOMPARE(timed.received, (QList<std::optional<qint32>>{std::nullopt}));

    // At 2.5 seconds the first caller has given up, yet its check is still queued and can be
    // joined.
    f.clock.advance(0.5);
    f.probe->status(kChrome, false, std::nullopt, patient.callback());
    QCOMPARE(f.queue->pending(), 1);  // joined the check still running

    f.queue->runAll();
    QCOMPARE(patient.received, (QList<std::optional<qint32>>{0}));
    QCOMPARE(timed.received.size(), 1);  // the late code is discarded for the timed-out caller
    QCOMPARE(f.determined.size(), 1);
  }

  // The consent-required and not-found codes come from the caller, while 0 and -1743 have fixed
  // meanings. The rows vary the caller's codes to show which comparison wins.
  void codesMapInOrder_data() {
    QTest::addColumn<qint32>("code");
    QTest::addColumn<qint32>("consentRequired");
    QTest::addColumn<qint32>("notFound");
    QTest::addColumn<QString>("expected");
    QTest::newRow("granted") << 0 << -1744 << -600 << "granted";
    QTest::newRow("refused") << -1743 << -1744 << -600 << "denied";
    QTest::newRow("undecided") << -1744 << -1744 << -600 << "notDetermined";
    QTest::newRow("not running") << -600 << -1744 << -600 << "notRunning";
    QTest::newRow("no target") << -1 << -1744 << -600 << "unknown(-1)";
    QTest::newRow("timed out") << -1712 << -1744 << -600 << "unknown(-1712)";
    QTest::newRow("unexpected") << -10004 << -1744 << -600 << "unknown(-10004)";
    // The code equals both the fixed refusal and the caller's consent-required value, so this row
    // fails if the refusal is tested second.
    QTest::newRow("refusal wins over undecided") << -1743 << -1743 << -600 << "denied";
    QTest::newRow("caller's not-running code") << -42 << -1744 << -42 << "notRunning";
    // With -42 as the caller's not-found code, -600 matches nothing and falls through to unknown,
    // which keeps the number.
    QTest::newRow("-600 not the caller's code") << -600 << -1744 << -42 << "unknown(-600)";
  }
  void codesMapInOrder() {
    QFETCH(qint32, code);
    QFETCH(qint32, consentRequired);
    QFETCH(qint32, notFound);
    QFETCH(QString, expected);
    QCOMPARE(mapAutomationStatusCode(code, consentRequired, notFound).toString(), expected);
  }

  void permissionStatusOfOneBrowser() {
    ProbeFixture f;
    std::optional<AutomationPermissionStatus> status;
    auto keep = [&status](AutomationPermissionStatus s) { status = s; };

    // Not installed: no check, answered on a later turn.
    f.probe->permissionStatus(row(kChrome), true, -1744, -600, std::nullopt, keep);
    QVERIFY(!status);
    // The answer waits on the clock rather than the queue, since no check was made that could
    // deliver it.
    f.clock.runPending();
    QCOMPARE(status, AutomationPermissionStatus::notInstalled());
    QCOMPARE(f.queue->pending(), 0);

    f.installations.install(kChrome);
    // Equal to the consent-required code passed below, hence notDetermined.
    f.codes[kChrome] = -1744;
    status.reset();
    f.probe->permissionStatus(row(kChrome), true, -1744, -600, std::nullopt, keep);
    f.queue->runAll();
    QCOMPARE(status, AutomationPermissionStatus::notDetermined());
    QCOMPARE(f.determined, QStringList{kChrome + " prompt"});
  }

  void aPromptThatNeverReturnsIsBounded() {
    ProbeFixture f;
    f.installations.install(kChrome);
    std::optional<AutomationPermissionStatus> status;
    f.probe->permissionStatus(row(kChrome), true, -1744, -600, PermissionsManager::kPromptingCheckTimeout,
                              [&status](AutomationPermissionStatus s) { status = s; });
    // Stops one second short of the limit, so the next step lands exactly on it.
    f.clock.advance(PermissionsManager::kPromptingCheckTimeout - 1);
    QVERIFY(!status);
    f.clock.advance(1);
    // A timeout has no code of its own, so permissionStatus reports it as unknown(-1712) where
    // status() would give nullopt.
    QCOMPARE(status, AutomationPermissionStatus::unknown(-1712));
    // The check itself is not interrupted; its late answer goes nowhere.
    f.queue->runAll();
    // The late check returns 0, as no code is set; had it got through, the status would now read
    // granted.
    QCOMPARE(status, AutomationPermissionStatus::unknown(-1712));
  }

  void snapshotChecksInstalledBrowsersSilently() {
    ProbeFixture f;
    f.installations.install(kChrome);
    f.installations.install(kSafari);
    f.installations.install(kFirefox);
    f.codes[kSafari] = -1743;
    bool answered = false;
    std::optional<BrowserPermissionSnapshotState> state;
    f.probe->loadSnapshot(PermissionsManager::supportedAutomationBrowsers(),
                          PermissionsManager::unsupportedWebsiteBrowsers(), -1744, -600, 2.0, {},
                          [&](std::optional<BrowserPermissionSnapshotState> s) {
                            state = s;
                            answered = true;
                          });
    // Two checks for three installed browsers: Firefox is only listed.
    QCOMPARE(f.queue->pending(), 2);  // both at once
    QVERIFY(f.queue->runNext());      // Safari answers; Chrome hangs
    // One code is not enough: the snapshot is answered once, when each check has a code or has
    // timed out.
    QVERIFY(!answered);
    // Ends only Chrome's wait. Safari's -1743 is kept as denied, and Chrome becomes
    // unknown(-1712).
    f.clock.advance(2.0);
    QVERIFY(answered);
    QVERIFY(state);
    QCOMPARE(state->supportedBrowsers,
             (QList<BrowserPermissionSnapshot>{{row(kSafari), AutomationPermissionStatus::denied()},
                                               {row(kChrome), AutomationPermissionStatus::unknown(-1712)}}));
    QCOMPARE(state->unsupportedBrowsers, QList<UnsupportedWebsiteBrowser>{PermissionsManager::unsupportedWebsiteBrowsers()[0]});
    QVERIFY(state->hasLoaded);
    // Chrome's check is still in the queue, so only Safari's reached the check function.
    QCOMPARE(f.determined, (QStringList{kSafari + " silent"}));
  }

  void snapshotWithNothingInstalledMakesNoCheck() {
    ProbeFixture f;
    f.installations.install(kFirefox);
    f.load();
    // Even with nothing to wait for, the answer does not arrive inside the call.
    QVERIFY(!f.answered);
    f.clock.runPending();
    QCOMPARE(f.queue->pending(), 0);
    QVERIFY(f.determined.isEmpty());
    QVERIFY(f.answered);
    // An empty supported list with hasLoaded true means a finished load that found none, not a
    // load still to come.
    const BrowserPermissionSnapshotState expected{{}, {PermissionsManager::unsupportedWebsiteBrowsers()[0]}, true};
    QCOMPARE(f.loaded, std::optional<BrowserPermissionSnapshotState>(expected));
  }

  void snapshotContents_data() {
    QTest::addColumn<bool>("automatable");
    QTest::newRow("drivable here") << true;
    QTest::newRow("needs an extension") << false;
  }
  void snapshotContents() {
    // A browser this platform cannot drive is listed as unsupported, never probed.
    QFETCH(bool, automatable);
    ProbeFixture f;
    f.installations.install(kFirefox);
    // The second argument says whether the browser can be driven here; Chrome is installed in both
    // rows.
    f.installations.install(kChrome, automatable);
    std::optional<BrowserPermissionSnapshotState> state;
    f.probe->loadSnapshot(PermissionsManager::supportedAutomationBrowsers(),
                          PermissionsManager::unsupportedWebsiteBrowsers(), -1744, -600, 2.0, {},
                          [&](std::optional<BrowserPermissionSnapshotState> s) { state = s; });
    // The drivable row is answered by its check and the other by a later clock turn, so both are
    // run.
    f.queue->runAll();
    f.clock.runPending();
    QVERIFY(state && state->hasLoaded);
    QList<UnsupportedWebsiteBrowser> unsupported{PermissionsManager::unsupportedWebsiteBrowsers()[0]};
    if (automatable) {
      QCOMPARE(state->supportedBrowsers,
               (QList<BrowserPermissionSnapshot>{{row(kChrome), AutomationPermissionStatus::granted()}}));
    } else {
      QVERIFY(state->supportedBrowsers.isEmpty());
      QVERIFY(f.determined.isEmpty());
      // Comes after the entry from the unsupported table; the order matters because whole lists
      // are compared.
      unsupported.append({"Chrome", kChrome, "Website blocking is not supported in Chrome yet."});
    }
    QCOMPARE(state->unsupportedBrowsers, unsupported);
  }

  void aBrowserInstalledDuringTheChecksHasNoAnswer() {
    ProbeFixture f;
    f.installations.install(kChrome);
    std::optional<BrowserPermissionSnapshotState> state;
    f.probe->loadSnapshot(PermissionsManager::supportedAutomationBrowsers(), {}, -1744, -600, 2.0, {},
                          [&](std::optional<BrowserPermissionSnapshotState> s) { state = s; });
    // Only Chrome's check was queued. Installed browsers are looked up again for the answer, so
    // Safari appears without a code and reads like a timeout, in table order ahead of Chrome.
    f.installations.install(kSafari);
    f.queue->runAll();
    QVERIFY(state);
    QCOMPARE(state->supportedBrowsers,
             (QList<BrowserPermissionSnapshot>{{row(kSafari), AutomationPermissionStatus::unknown(-1712)},
                                               {row(kChrome), AutomationPermissionStatus::granted()}}));
  }

  void cancellation() {
    ProbeFixture f;
    f.installations.install(kChrome);

    // Cancelled before: answered with nothing, no check.
    Cancellation early;
    early.cancel();
    f.load(2.0, early);
    f.clock.runPending();
    QVERIFY(f.answered);
    // Answered but empty is how a cancelled load looks to its caller.
    QVERIFY(!f.loaded);
    QCOMPARE(f.queue->pending(), 0);

    // Cancelled while the checks run: they finish, the codes are discarded.
    Cancellation during;
    bool answered = false;
    std::optional<BrowserPermissionSnapshotState> late;
    f.probe->loadSnapshot(PermissionsManager::supportedAutomationBrowsers(), {}, -1744, -600, 2.0, during,
                          [&](std::optional<BrowserPermissionSnapshotState> s) {
                            late = s;
                            answered = true;
                          });
    // Chrome's check is already queued, so cancelling changes the answer but not whether the check
    // runs.
    during.cancel();
    f.queue->runAll();
    QVERIFY(answered);
    QVERIFY(!late);
    // The single entry belongs to the second load; the first never reached the queue.
    QCOMPARE(f.determined.size(), 1);
  }

  void aProbeGoneBeforeTheAnswerDropsIt() {
    ProbeFixture f;
    Replies replies;
    f.probe->status(kChrome, false, 2.0, replies.callback());
    // The fixture still holds the queue, so the check can run after the probe is gone.
    f.probe.reset();
    f.queue->runAll();
    // Passes the 2.0 limit as well: neither the code nor the timeout may reach the caller.
    f.clock.advance(3);
    QVERIFY(replies.received.isEmpty());
  }

  void liveQueueRunsChecksTogetherOffTheMainThread() {
    // Each check waits for the other to have started: only a concurrent queue finishes both.
    ManualClock clock;
    FakeBrowserInstallations installations;
    QSemaphore started;
    // Atomic because the checks may increment it from several threads at once.
    std::atomic<int> onMainThread{0};
    QThread* main = QThread::currentThread();
    // No queue is passed, so the probe uses its default one.
    BrowserPermissionSnapshotProbe probe(
        [&](const QString&, bool) {
          if (QThread::currentThread() == main) ++onMainThread;
          started.release();
          // Each check adds one permit and needs two, then returns both so the other can pass. Run
          // one after the other, the first would wait ten seconds and yield -99.
          return started.tryAcquire(2, 10000) ? (started.release(2), qint32(0)) : qint32(-99);
        },
        installations, clock);
    QList<std::optional<qint32>> answers;
    QList<QThread*> answerThreads;
    for (const QString& id : {kSafari, kChrome})
      probe.status(id, false, std::nullopt, [&](std::optional<qint32> code) {
        answers.append(code);
        answerThreads.append(QThread::currentThread());
      });
    // Keeps the event loop running while waiting, which answers posted to this thread need. Twenty
    // seconds outlasts the ten-second wait above, so a serial queue fails on its codes.
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, 20000);
    QCOMPARE(answers, (QList<std::optional<qint32>>{0, 0}));
    // The lists have no lock, which holds only while answers arrive on the thread that reads them.
    QCOMPARE(answerThreads, (QList<QThread*>{main, main}));
    QCOMPARE(onMainThread.load(), 0);
  }

  void linuxHostAnswersNotRunning() {
    // No Apple Events host: neither refused nor allowed, so the browser reads as not reachable.
    LiveBrowserScriptHost host;
    const qint32 code = host.determinePermissionToAutomate(kChrome, true);
    // With these arguments only -600 maps to notRunning, so this pins the host's code even though
    // a prompt was requested.
    QCOMPARE(mapAutomationStatusCode(code, -1744, -600), AutomationPermissionStatus::notRunning());
  }
};

// Runs without a GUI but still creates a core application, whose event loop the live queue test
// needs.
QTEST_GUILESS_MAIN(TestConsentProbe)
#include "tst_consentprobe.moc"
