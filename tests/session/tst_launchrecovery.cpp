// Resuming an interrupted session at launch from its sealed snapshot, and what
// quitting during a session leaves behind.
#include "support/SessionFixture.h"
#include "platform/fake/ManualClock.h"
#include "platform/linux/FileFallbackKeychain.h"
#include "support/SlowKeychain.h"

#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using State = Manager::State;

// Drives a session manager through launch, ticking and quitting on a manual clock, and checks what
// becomes of the session and of its sealed snapshot. launchWith() holds the usual path: seal a
// snapshot under the key in the fixture's keychain, store it, let time pass, build the manager,
// then call completeLaunchRecovery(). That order matters, because the manager must find the
// snapshot and the later time when it launches. Tests with a slow or layered keychain lay out the
// same steps by hand, and work put off to a later turn shows only after runPending().
QByteArray recoveryKey(Fixture& f) {
  FocusSessionRecoveryMACKeyStore store(f.keychain, f.clock);
  return *store.loadOrCreate().value;
}

// The fields agree with each other: by default 600 of 1800 seconds are gone, so 1200 remain and
// the start lies 600 seconds before writtenAt. Tests then change single fields to get a broken or
// unusual snapshot.
FocusSessionRecoverySnapshot snapshot(const QDateTime& writtenAt, const QString& state = "active", qint64 total = 1800,
                                      qint64 elapsed = 600) {
  FocusSessionRecoverySnapshot s;
  s.state = state;
  s.excludedSystemAppBundleIDs = QStringList{};
  s.totalDurationSeconds = total;
  s.elapsedTimeSeconds = elapsed;
  // Clamped for sessions without a limit, whose total is 0: with 5000 seconds elapsed the
  // difference would be -5000.
  s.remainingTimeSeconds = std::max<qint64>(0, total - elapsed);
  s.sessionStartTime = writtenAt.addSecs(-elapsed);
  s.pauseCountThisSession = 1;
  s.blockedDomains = {"youtube.com"};
  s.blockedAppBundleIDs = QStringList{"discord"};
  s.lastUpdatedAt = writtenAt;
  s.origin = FocusSessionRecoveryOrigin::manual();
  return s;
}

// Stores the snapshot as a previous run would have left it, then "launches".
void launchWith(Fixture& f, const FocusSessionRecoverySnapshot& s, double secondsLater) {
  // This also creates the key in the fixture's keychain, so the manager built below loads the same
  // one.
  const QByteArray key = recoveryKey(f);
  // Stamped with the time before the sleep, so at launch the envelope is secondsLater seconds old.
  f.recovery.write(*FocusSessionRecoveryEnvelopeCodec::seal(s, FocusSessionRecoveryEnvelopeCodec::millis(f.clock.now()), key));
  f.clock.sleep(secondsLater);  // the program was not running
  f.make();
  f.manager->completeLaunchRecovery(f.clock.now());
}

}  // namespace

// Each test builds its own Fixture, so no key, snapshot or log entry carries over from one test or
// data row to the next.
class LaunchRecoveryTest : public QObject {
  Q_OBJECT

 private slots:
  // A keychain that takes its time: the clock ticks on, the keychain is asked
  // once, and the session is sealed as it is when the key arrives.
  void slowKeychainNeitherStopsNorNestsTicks() {
    // With false the fixture builds no manager yet. The override has to be in place before make()
    // does, or the manager would not use the slow keychain.
    Fixture f(std::nullopt, false);
    SlowKeychain slow;
    f.keychainOverride = &slow;
    f.make();
    int depth = 0, deepest = 0;
    const auto token = f.center.addObserver(Notifications::timerDidTick, [&](const Notification&) {
      deepest = std::max(deepest, ++depth);
      --depth;
    });
    QVERIFY(f.startQuick(1800));
    const int ticksAtStart = f.ticks;
    for (int i = 0; i < 5; ++i) f.clock.advance(1);
    QCOMPARE(f.ticks - ticksAtStart, 5);
    QCOMPARE(f.manager->elapsedTimeSeconds(), 5);
    QCOMPARE(deepest, 1);
    // The start and five ticks all want a sealed snapshot, yet they share the one request that is
    // still unanswered.
    QCOMPARE(slow.asyncCalls, 1);
    // Without a key nothing is written, not even an unsealed snapshot.
    QVERIFY(!f.recovery.read());

    slow.releaseAll();  // not found, then created
    QVERIFY(f.recovery.read());
    // A second key store over the same keychain must load the key the manager created, or the
    // envelope would not open.
    FocusSessionRecoveryMACKeyStore reader(slow, f.clock);
    const auto opened = FocusSessionRecoveryEnvelopeCodec::open(
        *f.recovery.read(), FocusSessionRecoveryEnvelopeCodec::millis(f.clock.now()), *reader.loadOrCreate().value);
    QVERIFY(opened);
    // The key was asked for at 0 seconds and arrived at 5. Reading 5 here shows that the session
    // is sealed as it stands on arrival, not as it stood when the request went out.
    QCOMPARE(opened.value->elapsedTimeSeconds, 5);
    // From then on each tick seals at once.
    const QByteArray first = *f.recovery.read();
    f.clock.advance(1);
    QVERIFY(*f.recovery.read() != first);
    // The key is kept after the first answer, so the tick above sealed without a new keychain
    // request.
    QVERIFY(slow.pending.empty());
  }

  // Launch recovery waits for a slow key as a state: the stored snapshot stays
  // until the outcome is decided, then the resumed session's own replaces it.
  void launchRecoveryAwaitsASlowKey() {
    Fixture f(std::nullopt, false);
    SlowKeychain slow;
    const QByteArray key(32, 'k');
    // The key is put in beforehand, so the manager's lookup finds it and has no need to create
    // one.
    QCOMPARE(slow.add(FocusSessionRecoveryKeychainPolicy::kService, FocusSessionRecoveryKeychainPolicy::kAccount, key),
             KeychainStatus::success);
    const QByteArray sealed = *FocusSessionRecoveryEnvelopeCodec::seal(
        snapshot(f.clock.now()), FocusSessionRecoveryEnvelopeCodec::millis(f.clock.now()), key);
    f.recovery.write(sealed);
    f.clock.sleep(100);
    f.keychainOverride = &slow;
    f.make();
    f.manager->completeLaunchRecovery(f.clock.now());
    // The wait shows as idle plus a pending flag. Code that looks at the state alone cannot tell
    // it from a launch with nothing to resume.
    QCOMPARE(f.manager->currentState(), State::idle);
    QVERIFY(f.manager->isLaunchRecoveryPending());
    f.clock.advance(2);
    QCOMPARE(f.recovery.read(), std::optional<QByteArray>(sealed));

    slow.releaseAll();
    QCOMPARE(f.manager->currentState(), State::active);
    QVERIFY(!f.manager->isLaunchRecoveryPending());
    // The snapshot's 600 seconds, 100 asleep and 2 spent waiting for the key: downtime is counted
    // up to the moment of resuming, not up to the launch call.
    QCOMPARE(f.manager->elapsedTimeSeconds(), 702);
    QVERIFY(f.recovery.read());
    QVERIFY(*f.recovery.read() != sealed);
    // The new snapshot is sealed under the key that was already in the keychain.
    QVERIFY(FocusSessionRecoveryEnvelopeCodec::open(*f.recovery.read(), FocusSessionRecoveryEnvelopeCodec::millis(f.clock.now()), key));
  }

  // A session started by the user while the key is on its way wins.
  void sessionStartedWhileTheKeyIsAwaitedWins() {
    Fixture f(std::nullopt, false);
    SlowKeychain slow;
    const QByteArray key(32, 'k');
    slow.add(FocusSessionRecoveryKeychainPolicy::kService, FocusSessionRecoveryKeychainPolicy::kAccount, key);
    f.recovery.write(*FocusSessionRecoveryEnvelopeCodec::seal(
        snapshot(f.clock.now()), FocusSessionRecoveryEnvelopeCodec::millis(f.clock.now()), key));
    f.keychainOverride = &slow;
    f.make();
    f.manager->completeLaunchRecovery(f.clock.now());
    QVERIFY(f.startQuick(60));
    slow.releaseAll();
    QCOMPARE(f.manager->currentState(), State::active);
    // The stored snapshot had a total of 1800, so 60 proves that the late key did not bring the
    // old session back over the new one.
    QCOMPARE(f.manager->totalDurationSeconds(), 60);
    const auto opened = FocusSessionRecoveryEnvelopeCodec::open(
        *f.recovery.read(), FocusSessionRecoveryEnvelopeCodec::millis(f.clock.now()), key);
    QVERIFY(opened);
    // The stored bytes belong to the new session as well. Had the old snapshot stayed, the next
    // launch would resume the wrong session.
    QCOMPARE(opened.value->totalDurationSeconds, 60);
  }

  // Time away counts as session time for an active session, in whole seconds: 600 + 100.7 gives
  // 700 elapsed, which leaves 1100 of 1800.
  void activeSessionResumesWithTheDowntimeCounted() {
    Fixture f(std::nullopt, false);
    launchWith(f, snapshot(f.clock.now()), 100.7);
    QCOMPARE(f.manager->currentState(), State::active);
    QCOMPARE(f.manager->elapsedTimeSeconds(), 700);
    QCOMPARE(f.manager->remainingTimeSeconds(), 1100);
    QCOMPARE(f.manager->pauseCountThisSession(), 1);
    // The snapshot stores app IDs only, so the display name is looked up again on resuming.
    QCOMPARE(f.manager->blockedApps(), (QList<AppPair>{{"discord", "Discord"}}));
    QCOMPARE(f.web->updated, (QSet<QString>{"youtube.com"}));
    QVERIFY(!f.log.contains("focus.start"));
    f.clock.runPending();  // the enforcers start on a later turn
    QVERIFY(f.log.contains("focus.start"));
    QVERIFY(f.log.contains("launch.start"));
    // Not a new start: no start event, no cue, no preset marked used.
    QVERIFY(!f.log.contains("analytics:session_started"));
    QVERIFY(!f.log.contains("cue:sessionStart"));
    // Observers hear of the resumed session through one state change, not through an idle or
    // paused state on the way.
    QCOMPARE(f.log.count("post:" + Notifications::sessionStateDidChange), 1);
    // A fresh snapshot was stored, and it opens.
    QVERIFY(f.recovery.read());
    QVERIFY(FocusSessionRecoveryEnvelopeCodec::open(*f.recovery.read(), FocusSessionRecoveryEnvelopeCodec::millis(f.clock.now()), recoveryKey(f)));
    // The clock runs on from there.
    f.clock.advance(1);
    QCOMPARE(f.manager->elapsedTimeSeconds(), 701);
  }

  void nothingResumes_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("later");
    QTest::addColumn<QStringList>("apps");
    QTest::addColumn<QStringList>("domains");
    // 600 seconds plus 1200 away is exactly the total of 1800: reaching the limit already counts
    // as run out.
    QTest::newRow("time ran out while gone") << "active" << qint64(1800) << 1200.0 << QStringList{"discord"} << QStringList{};
    QTest::newRow("unknown state") << "running" << qint64(1800) << 1.0 << QStringList{"discord"} << QStringList{};
    // A blank app ID is no app, so with no domains either there is nothing to enforce.
    QTest::newRow("blocks nothing") << "active" << qint64(1800) << 1.0 << QStringList{" "} << QStringList{};
    // One second more than a day. The session is paused, so its 600 elapsed seconds do not grow,
    // and only the snapshot's age can rule it out.
    QTest::newRow("expired snapshot") << "paused" << qint64(1800) << 86401.0 << QStringList{"discord"} << QStringList{};
  }
  // Whatever the reason, the outcome is the same: idle, the snapshot removed so that the next
  // launch does not try it again, and no message or notification to the user.
  void nothingResumes() {
    QFETCH(QString, state);
    QFETCH(qint64, total);
    QFETCH(double, later);
    QFETCH(QStringList, apps);
    QFETCH(QStringList, domains);
    Fixture f(std::nullopt, false);
    auto s = snapshot(f.clock.now(), state, total);
    s.blockedAppBundleIDs = apps;
    s.blockedDomains = domains;
    launchWith(f, s, later);
    QCOMPARE(f.manager->currentState(), State::idle);
    QVERIFY(!f.recovery.read());
    QVERIFY(f.presented.isEmpty());
    QVERIFY(f.service.added.isEmpty());
  }

  // A paused session does not count the time away: after 20 hours it still has 600 elapsed and
  // 1200 remaining. Those 20 hours are also within the age at which a snapshot is still accepted.
  void pausedSessionResumesPausedWithItsElapsedTime() {
    Fixture f(std::nullopt, false);
    launchWith(f, snapshot(f.clock.now(), "paused"), 20 * 3600);
    QCOMPARE(f.manager->currentState(), State::paused);
    QCOMPARE(f.manager->elapsedTimeSeconds(), 600);
    QCOMPARE(f.manager->remainingTimeSeconds(), 1200);
    // The resumed pause is a real one: the clock moves on and the elapsed time does not.
    f.clock.advance(5);
    QCOMPARE(f.manager->elapsedTimeSeconds(), 600);
    QVERIFY(!f.log.contains("focus.start"));
    QVERIFY(f.presented.isEmpty());
  }

  // The stored remaining time here is 1800 + 50 = 1850. The manager shows 1800, so it works the
  // value out from the total and the corrected elapsed time instead of taking the stored one.
  void negativeCountsReadAsZeroAndDomainsOnce() {
    Fixture f(std::nullopt, false);
    auto s = snapshot(f.clock.now(), "paused", 1800, -50);
    s.pauseCountThisSession = -2;
    s.blockedDomains = {"youtube.com", "youtube.com", "Www.Reddit.com"};
    launchWith(f, s, 5);
    QCOMPARE(f.manager->currentState(), State::paused);
    QCOMPARE(f.manager->elapsedTimeSeconds(), 0);
    QCOMPARE(f.manager->remainingTimeSeconds(), 1800);
    QCOMPARE(f.manager->pauseCountThisSession(), 0);
    QCOMPARE(f.manager->getBlockedDomains(), (QStringList{"reddit.com", "youtube.com"}));
  }

  // The deferred start hears the blocker's status: a browser refusing
  // Automation is blocked for the resumed session.
  void resumedSessionBlocksABrowserRefusingAutomation() {
    Fixture f(std::nullopt, false);
    f.web->status = {SessionWebsiteProtection::Kind::unavailable, "Chromium", "Chromium refuses.",
                     QStringLiteral("org.chromium.Chromium")};
    launchWith(f, snapshot(f.clock.now()), 5);
    // Still empty here, since the website blocker is started on a later turn and its status is not
    // known before that.
    QVERIFY(f.manager->automationRefusedBrowserBundleIDs().isEmpty());
    f.clock.runPending();
    QCOMPARE(f.manager->automationRefusedBrowserBundleIDs(), QSet<QString>{"org.chromium.Chromium"});
    // The status names the browser as org.chromium.Chromium while the policy is asked about
    // chromium.desktop. Both IDs have to lead to the same app.
    QCOMPARE(f.focus->policy.disposition("chromium.desktop"), FocusAppAccessPolicy::Disposition::blockedOrdinaryApp);
  }

  // A total of 0 means no limit, so a remaining time of 0 must not be read as run out. Elapsed
  // time still grows by the time away: 5000 + 40000 = 45000.
  void sessionWithoutLimitAlwaysResumes() {
    Fixture f(std::nullopt, false);
    launchWith(f, snapshot(f.clock.now(), "active", 0, 5000), 40000);
    QCOMPARE(f.manager->currentState(), State::active);
    QCOMPARE(f.manager->remainingTimeSeconds(), 0);
    QCOMPARE(f.manager->elapsedTimeSeconds(), 45000);
  }

  // Three ways in which blocking cannot start. The blocker's own reason is shown if it gives one,
  // and a general sentence stands in where it refuses without a reason.
  void landsPausedWithAMessage_data() {
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<bool>("startResult");
    QTest::addColumn<QString>("readinessMessage");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no Accessibility") << false << true << QString() << Manager::kGrantAccessibilityMessage;
    QTest::newRow("blocker not ready") << true << true << "Chrome needs Automation access." << "Chrome needs Automation access.";
    QTest::newRow("blocker refused, no reason") << true << false << QString() << "Website blocking is not ready for this preset.";
  }
  // If blocking cannot start, the session is kept as paused instead of being dropped or run
  // without its blocks. The time away is still counted, 600 + 10 = 610, because the snapshot was
  // active.
  void landsPausedWithAMessage() {
    QFETCH(bool, trusted);
    QFETCH(bool, startResult);
    QFETCH(QString, readinessMessage);
    QFETCH(QString, expected);
    Fixture f(std::nullopt, false);
    f.permissions->trusted = trusted;
    f.web->startResult = startResult;
    if (!readinessMessage.isEmpty()) f.web->readiness = WebsiteStartReadiness::unavailable("Chrome", readinessMessage);
    launchWith(f, snapshot(f.clock.now()), 10);
    QCOMPARE(f.manager->currentState(), State::paused);
    QCOMPARE(f.manager->elapsedTimeSeconds(), 610);
    // Nothing is shown from inside the launch call. The notification and the message both follow
    // on a later turn.
    QVERIFY(f.presented.isEmpty());
    f.clock.runPending();
    QCOMPARE(f.service.added.size(), 1);
    QCOMPARE(f.service.added[0].title, QStringLiteral("Focus session paused"));
    QCOMPARE(f.service.added[0].body, expected);
    // The main window is asked for first, then the message is shown in it.
    const int open = int(f.log.indexOf("post:" + Notifications::appOpenMainWindowRequested));
    const int failed = int(f.log.lastIndexOf("post:" + Notifications::sessionStartDidFail));
    // indexOf gives -1 for a missing entry, so the first half proves the window request was
    // posted, and the second that the last failure post came after it.
    QVERIFY(open >= 0 && failed > open);
    QCOMPARE(f.presented, QStringList{expected});
    QVERIFY(!f.log.contains("focus.start"));
  }

  // The snapshot still lists youtube.com and names no app. The stored domain is enough for the
  // session to resume, but with the setting off the blocker is handed empty sets.
  void websiteBlockingOffResumesWithoutWebsites() {
    Fixture f(std::nullopt, false);
    f.defaults.set(SessionConfiguration::kWebsiteBlockingEnabledKey, false);
    auto s = snapshot(f.clock.now());
    s.blockedAppBundleIDs = QStringList{};
    launchWith(f, s, 5);
    QCOMPARE(f.manager->currentState(), State::active);
    QCOMPARE(f.web->started, QSet<QString>{});
    QCOMPARE(f.web->updated, QSet<QString>{});
  }

  // The snapshot's list of excluded system apps is empty, so the system app is recognised by its
  // ID among the blocked ones. It stays in the blocked list with its name, but the policy gives it
  // a disposition of its own. An app that cannot be looked up uses its ID as its name.
  void blockedSystemAppIsTurnedOffAndUnknownAppKeepsItsID() {
    Fixture f(std::nullopt, false);
    auto s = snapshot(f.clock.now());
    s.blockedAppBundleIDs = QStringList{"org.gnome.Nautilus", "com.unknown.App", "discord"};
    launchWith(f, s, 5);
    QCOMPARE(f.manager->excludedSystemAppBundleIDs(), QSet<QString>{"org.gnome.Nautilus"});
    QCOMPARE(f.manager->blockedApps(),
             (QList<AppPair>{{"com.unknown.App", "com.unknown.App"}, {"discord", "Discord"}, {"org.gnome.Nautilus", "Files"}}));
    const auto& policy = f.manager->appAccessPolicy();
    QCOMPARE(policy.disposition("org.gnome.Nautilus"), FocusAppAccessPolicy::Disposition::excludedSystemApp);
    QCOMPARE(policy.disposition("discord"), FocusAppAccessPolicy::Disposition::blockedOrdinaryApp);
  }

  // A rule's deadline takes the place of the stored total. It lies 910 seconds after the snapshot,
  // so 900 remain after 10 away, and the total becomes 610 + 900 = 1510 instead of 1800.
  void scheduleOriginKeepsItsDeadlineWhenTheRuleStillHoldsIt() {
    Fixture f(std::nullopt, false);
    const QUuid live = QUuid::createUuid(), gone = QUuid::createUuid();
    f.schedules->deadlines.insert(live, f.clock.now().addSecs(10 + 900));
    auto s = snapshot(f.clock.now());
    s.origin = FocusSessionRecoveryOrigin::schedule(live);
    launchWith(f, s, 10);
    QCOMPARE(f.manager->activeSessionOrigin()->scheduleRuleID, std::optional<QUuid>(live));
    QCOMPARE(f.manager->remainingTimeSeconds(), 900);
    QCOMPARE(f.manager->totalDurationSeconds(), 610 + 900);

    // A rule that no longer has a deadline leaves the session on its stored total: 1800 - 610 =
    // 1190. The rule's ID is kept as the origin all the same.
    Fixture g(std::nullopt, false);
    auto t = snapshot(g.clock.now());
    t.origin = FocusSessionRecoveryOrigin::schedule(gone);
    launchWith(g, t, 10);
    QCOMPARE(g.manager->activeSessionOrigin()->scheduleRuleID, std::optional<QUuid>(gone));
    QVERIFY(!g.manager->scheduledDeadline());
    QCOMPARE(g.manager->remainingTimeSeconds(), 1190);
  }

  // Recovery is pending as soon as the manager is built with a snapshot stored. The first
  // completeLaunchRecovery() settles it even if it resumes nothing, so the second call, made when
  // idle, starts no session.
  void launchStepRunsOnceAndYieldsToARunningSession() {
    Fixture f(std::nullopt, false);
    const QByteArray key = recoveryKey(f);
    f.recovery.write(*FocusSessionRecoveryEnvelopeCodec::seal(snapshot(f.clock.now()), FocusSessionRecoveryEnvelopeCodec::millis(f.clock.now()), key));
    f.make();
    QVERIFY(f.manager->isLaunchRecoveryPending());
    QVERIFY(f.startQuick(60));  // a session started before the launch step wins
    f.manager->completeLaunchRecovery(f.clock.now());
    QVERIFY(!f.manager->isLaunchRecoveryPending());
    QCOMPARE(f.manager->totalDurationSeconds(), 60);
    f.manager->stopSession();
    f.manager->completeLaunchRecovery(f.clock.now());
    QCOMPARE(f.manager->currentState(), State::idle);
  }

  void tamperedOrForeignSnapshotIsDroppedSilently_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("not an envelope") << QByteArray("{\"payload\":\"AAAA\"");
    QTest::newRow("truncated") << QByteArray("{\"authenticationCode\":\"abc");
    // Well formed but sealed under a key the keychain does not hold, so it fails on its
    // authentication code, not on parsing. The time comes from a new ManualClock because no
    // fixture exists while the rows are built.
    QTest::newRow("sealed under another key")
        << *FocusSessionRecoveryEnvelopeCodec::seal(snapshot(ManualClock().now()), FocusSessionRecoveryEnvelopeCodec::millis(ManualClock().now()), QByteArray(32, 'z'));
  }
  void tamperedOrForeignSnapshotIsDroppedSilently() {
    QFETCH(QByteArray, stored);
    Fixture f(std::nullopt, false);
    // Called for its side effect: with a usable key in the keychain, the snapshot itself is the
    // only reason left for dropping it.
    recoveryKey(f);
    f.recovery.write(stored);
    f.make();
    f.manager->completeLaunchRecovery(f.clock.now());
    QCOMPARE(f.manager->currentState(), State::idle);
    QVERIFY(!f.recovery.read());
    QVERIFY(f.presented.isEmpty());
  }

  // A locked keychain may open later, so a failed read decides nothing about the snapshot: this
  // launch stays idle and leaves the stored bytes as they are.
  void unavailableKeychainKeepsTheSnapshotForTheNextLaunch() {
    Fixture f(std::nullopt, false);
    const QByteArray key = recoveryKey(f);
    const QByteArray sealed = *FocusSessionRecoveryEnvelopeCodec::seal(snapshot(f.clock.now()), FocusSessionRecoveryEnvelopeCodec::millis(f.clock.now()), key);
    f.recovery.write(sealed);
    f.keychain.failCopy = KeychainStatus::interactionNotAllowed;  // collection still locked
    f.make();
    f.manager->completeLaunchRecovery(f.clock.now());
    QCOMPARE(f.manager->currentState(), State::idle);
    QCOMPARE(f.recovery.read(), std::optional<QByteArray>(sealed));
    f.manager->setBlockedApps({{"slack", "Slack"}});  // an idle save does not remove it
    QCOMPARE(f.recovery.read(), std::optional<QByteArray>(sealed));

    f.keychain.failCopy.reset();
    f.clock.sleep(30);
    f.make();  // the next launch
    f.manager->completeLaunchRecovery(f.clock.now());
    QCOMPARE(f.manager->currentState(), State::active);
    // The 30 seconds are counted from the snapshot's own time, and the launch that could not read
    // the key has not changed that: 600 + 30.
    QCOMPARE(f.manager->elapsedTimeSeconds(), 630);
  }

  // A key in the keyring and one in a file (made in a run where no keyring
  // ran): a snapshot sealed under either opens, and the keyring's key seals
  // on. One opened under the file's key is sealed again under the keyring's,
  // and the file goes. A file others could have planted (not the user's
  // alone) opens nothing.
  void snapshotSealedUnderEitherKeyResumes_data() {
    QTest::addColumn<bool>("underFileKey");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<bool>("otherOwner");
    QTest::addColumn<bool>("resumes");
    QTest::newRow("keyring's key") << false << 0600 << false << true;
    QTest::newRow("file's key") << true << 0600 << false << true;
    QTest::newRow("file's key, file readable by others") << true << 0644 << false << false;
    QTest::newRow("file's key, file writable by its group") << true << 0620 << false << false;
    QTest::newRow("file's key, another user's file") << true << 0600 << true << false;
  }
  void snapshotSealedUnderEitherKeyResumes() {
    QFETCH(bool, underFileKey);
    QFETCH(int, fileMode);
    QFETCH(bool, otherOwner);
    QFETCH(bool, resumes);
    // Only root may give a file away, so without root this row is skipped instead of failing at
    // chown.
    if (otherOwner && ::geteuid() != 0) QSKIP("giving a file to another user needs root");
    QTemporaryDir folder;
    Fixture f(std::nullopt, false);
    FileFallbackKeychain keychain(f.keychain, folder.path());
    f.keychainOverride = &keychain;
    // recoveryKey() goes to the inner keychain, not to the wrapper, so this key lands in the
    // keyring and the two keys differ.
    const QByteArray keyringKey = recoveryKey(f), fileKey(32, 'f');
    QFile file(keychain.filePath(FocusSessionRecoveryKeychainPolicy::kService, FocusSessionRecoveryKeychainPolicy::kAccount));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(fileKey);
    file.close();
    const QByteArray path = QFile::encodeName(file.fileName());
    // Set explicitly after writing, since the mode of a newly created file depends on the umask of
    // whoever runs the test.
    QCOMPARE(::chmod(path.constData(), mode_t(fileMode)), 0);
    if (otherOwner) QCOMPARE(::chown(path.constData(), 65534, 65534), 0);
    const QByteArray sealed = *FocusSessionRecoveryEnvelopeCodec::seal(
        snapshot(f.clock.now()), FocusSessionRecoveryEnvelopeCodec::millis(f.clock.now()),
        underFileKey ? fileKey : keyringKey);
    f.recovery.write(sealed);
    f.clock.sleep(30);
    f.make();
    f.manager->completeLaunchRecovery(f.clock.now());
    // The keyring's key can be read but does not fit, and the file's key is not accepted. This is
    // a final answer, so the snapshot is dropped, unlike with a locked keychain.
    if (!resumes) {
      QCOMPARE(f.manager->currentState(), State::idle);
      QVERIFY(!f.recovery.read());
      return;
    }
    QCOMPARE(f.manager->currentState(), State::active);
    QCOMPARE(f.manager->elapsedTimeSeconds(), 630);
    const auto stored = f.recovery.read();
    QVERIFY(stored);
    const auto now = FocusSessionRecoveryEnvelopeCodec::millis(f.clock.now());
    QVERIFY(FocusSessionRecoveryEnvelopeCodec::open(*stored, now, keyringKey));
    QVERIFY(!FocusSessionRecoveryEnvelopeCodec::open(*stored, now, fileKey));
    // The file goes only in the row where its key opened the snapshot. If the keyring's key did,
    // the file is left alone.
    QCOMPARE(file.exists(), !underFileKey);
  }

  // A run killed and launched again within the same instant: the resumed
  // session seals the very bytes that were stored, and they stay stored.
  void relaunchAtTheSameInstantKeepsTheSnapshot() {
    Fixture f(std::nullopt, false);
    f.make();
    QVERIFY(f.startQuick(1800));
    f.clock.advance(5);
    const std::optional<QByteArray> stored = f.recovery.read();
    QVERIFY(stored);
    // The first manager is replaced without handleApplicationWillTerminate(), so nothing tidies
    // up, as in a killed run.
    f.make();  // the next launch, with no time gone by
    f.manager->completeLaunchRecovery(f.clock.now());
    QCOMPARE(f.manager->currentState(), State::active);
    QCOMPARE(f.manager->elapsedTimeSeconds(), 5);
    // The same content, time and key seal to the same bytes, so a comparison of bytes cannot tell
    // the new snapshot from the one just used up. Removing the old one after the new one is
    // written would lose the session.
    QCOMPARE(f.recovery.read(), stored);
  }

  // A key that is there but unusable is not a passing state: the snapshot goes.
  void unusableKeyDropsTheSnapshot() {
    Fixture f(std::nullopt, false);
    const QByteArray sealed = *FocusSessionRecoveryEnvelopeCodec::seal(snapshot(f.clock.now()), FocusSessionRecoveryEnvelopeCodec::millis(f.clock.now()), recoveryKey(f));
    f.recovery.write(sealed);
    // The counterpart of interactionNotAllowed: this status will not pass by waiting, so keeping
    // the snapshot would only repeat the failure at each launch.
    f.keychain.failCopy = KeychainStatus::decode;
    f.make();
    f.manager->completeLaunchRecovery(f.clock.now());
    QCOMPARE(f.manager->currentState(), State::idle);
    QVERIFY(!f.recovery.read());
    QVERIFY(f.presented.isEmpty());
  }

  // The stored snapshot is renewed at the start, on ticks and on pausing, and removed on stopping.
  void snapshotFollowsTheSessionAndFailedWritesRemoveIt() {
    Fixture f;
    QVERIFY(f.startQuick(1500));
    QVERIFY(f.recovery.read());
    f.clock.advance(3);
    auto opened = FocusSessionRecoveryEnvelopeCodec::open(*f.recovery.read(), FocusSessionRecoveryEnvelopeCodec::millis(f.clock.now()), recoveryKey(f));
    QVERIFY(opened);
    QCOMPARE(opened.value->elapsedTimeSeconds, 3);
    QCOMPARE(opened.value->blockedAppBundleIDs, std::optional<QStringList>(QStringList{"discord"}));
    f.recovery.failWrites = true;
    f.clock.advance(1);
    // The write failed, and the snapshot of second 3 is removed too. An outdated one left behind
    // would resume the session in a state it has already left.
    QVERIFY(!f.recovery.read());
    f.recovery.failWrites = false;
    f.manager->pauseSession();
    // Pausing seals at once, with no tick needed, so the snapshot is back as soon as writes work
    // again.
    opened = FocusSessionRecoveryEnvelopeCodec::open(*f.recovery.read(), FocusSessionRecoveryEnvelopeCodec::millis(f.clock.now()), recoveryKey(f));
    QCOMPARE(opened.value->state, QStringLiteral("paused"));
    f.manager->stopSession();
    QVERIFY(!f.recovery.read());
  }

  // ---------------------------------------------------------------- quitting

  void updateRelaunchKeepsTheSessionInItsSnapshot() {
    // Before a relaunch for an update the session is not ended: its state stays paused and its
    // snapshot stays stored. Only the blockers are stopped, and the exact log shows that no end of
    // session is announced.
    Fixture f;
    QVERIFY(f.startQuick(1500));
    f.manager->pauseSession();
    f.log.clear();
    f.manager->handleApplicationWillTerminate(true);
    QCOMPARE(f.manager->currentState(), State::paused);
    QCOMPARE(f.log, (QStringList{"web.stop", "focus.stop", "launch.stop(quitting)"}));
    const auto opened = FocusSessionRecoveryEnvelopeCodec::open(*f.recovery.read(), FocusSessionRecoveryEnvelopeCodec::millis(f.clock.now()), recoveryKey(f));
    QCOMPARE(opened.value->state, QStringLiteral("paused"));
  }

  void otherQuitsEndTheSession_data() {
    QTest::addColumn<bool>("update");
    QTest::addColumn<bool>("writable");
    QTest::newRow("ordinary quit") << false << true;
    // Without a snapshot the next run could not resume, so the session ends here as in an ordinary
    // quit.
    QTest::newRow("update relaunch, snapshot cannot be written") << true << false;
  }
  void otherQuitsEndTheSession() {
    QFETCH(bool, update);
    QFETCH(bool, writable);
    Fixture f;
    QVERIFY(f.startQuick(1500));
    // Set after the start, which has already stored a snapshot. That older one must be gone at the
    // end as well.
    f.recovery.failWrites = !writable;
    f.manager->handleApplicationWillTerminate(update);
    QCOMPARE(f.manager->currentState(), State::idle);
    QCOMPARE(f.manager->lastSessionEndReason(), std::optional<Reason>(Reason::appQuit));
    QVERIFY(!f.recovery.read());
  }

  // With no session both kinds of quit do nothing, not even stop the blockers, as the empty log
  // shows.
  void quitWhileIdleChangesNothing() {
    Fixture f;
    f.log.clear();
    f.manager->handleApplicationWillTerminate(true);
    f.manager->handleApplicationWillTerminate(false);
    QVERIFY(f.log.isEmpty());
  }
};

QTEST_GUILESS_MAIN(LaunchRecoveryTest)
#include "tst_launchrecovery.moc"
