// The session engine over fakes of the subsystems around it: start checks,
// staging, pause, resume, the ends, and the order of their effects.
#include "support/SessionFixture.h"

#include <QTest>

namespace {

// Drives a session engine through a fixture of doubles and checks what it does, mostly through one
// shared log to which subsystem calls, posted notifications, analytics events and sound cues add a
// string in the order they happen. Tests that need an engine build a fresh Fixture, set up its
// state, clear the log, act and compare the result, so nothing carries over between tests. Time
// passes only through the fixture's clock: advancing it runs the session's ticks, and running its
// pending work releases what was put off to a later turn. The cases of the start-check table are
// listed here because a switch in the test gives each its own setup.
enum class Row {
  notIdle,
  scheduleSlot,
  nothingSelected,
  onlySitesWithBlockingOff,
  noAccessibility,
  noBrowsers,
  onlyUnsupportedBrowsers,
  blockerNotReady,
  blockerRefusedWithoutReason,
  blockerRefusedWithReason,
  endedDuringFirstTick,
};

}  // namespace

// Qt Test stores table cells as QVariant, so a custom type must be declared as a metatype before
// addColumn and QFETCH can use it. The macro has to stand at global scope, outside the anonymous
// namespace.
Q_DECLARE_METATYPE(Row)

class FocusSessionManagerTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this slot to fill the table for startChecks, which then runs once for each row.
  // The last two columns are independent: the schedule slot row has a message but no failure,
  // while the blocker refusing without a reason has a failure but no message.
  void startChecks_data() {
    QTest::addColumn<Row>("row");
    QTest::addColumn<int>("failure");  // -1: none
    QTest::addColumn<QString>("message");  // empty: nothing presented
    // Only browsers made for Linux are named.
    const QString install = QStringLiteral("Install Chrome, Edge, Brave, Vivaldi, or Opera to block websites.");
    QTest::newRow("not idle") << Row::notIdle << -1 << QString();
    QTest::newRow("manual start in a schedule slot")
        << Row::scheduleSlot << -1
        << "Schedule is active for Reading. Manual focus is unavailable until this time slot ends.";
    QTest::newRow("nothing selected") << Row::nothingSelected << int(Failure::noAppsOrSitesSelected)
                                      << "Choose apps or websites to block first.";
    // The domain is valid here and only the switch is off, so the failure must name the switch and
    // not an empty selection.
    QTest::newRow("only websites, blocking off") << Row::onlySitesWithBlockingOff << int(Failure::websiteBlockingOff)
                                                 << "Website blocking is turned off on this computer.";
    QTest::newRow("no accessibility") << Row::noAccessibility << int(Failure::accessibilityPermission)
                                      << Manager::kGrantAccessibilityMessage;
    QTest::newRow("no browser installed") << Row::noBrowsers << int(Failure::websiteBlockingSetup) << install;
    QTest::newRow("only unsupported browsers") << Row::onlyUnsupportedBrowsers << int(Failure::websiteBlockingSetup)
                                               << "Website blocking needs a browser extension for Firefox, Zen.";
    QTest::newRow("blocker not ready") << Row::blockerNotReady << int(Failure::websiteBlockingSetup)
                                       << "Allow Kelvo to control Chrome.";
    QTest::newRow("blocker refused, no reason") << Row::blockerRefusedWithoutReason
                                                << int(Failure::websiteBlockingSetup) << QString();
    QTest::newRow("blocker refused, reason") << Row::blockerRefusedWithReason << int(Failure::websiteBlockingSetup)
                                             << "Allow Kelvo to control Chrome.";
    QTest::newRow("ended during its first tick") << Row::endedDuringFirstTick << int(Failure::didNotStart) << QString();
  }
  // Each row runs twice, once allowed to present errors and once not. Both runs must refuse the
  // start and record the same failure; only what the user is shown may differ.
  void startChecks() {
    QFETCH(Row, row);
    QFETCH(int, failure);
    QFETCH(QString, message);
    for (bool presentsErrors : {true, false}) {
      Fixture f;
      // One app and one domain make a selection that would start, so a row has to break just the
      // one condition it is about.
      f.manager->setBlockedApps({{"discord", "Discord"}});
      f.manager->saveBlockedDomains({"example.com"});
      // Declared outside the switch so that the observer added in the last case is still held when
      // the session starts further down.
      ObserverToken ender;
      switch (row) {
        // The start that succeeds here is only setup; the attempt under test is the second one,
        // which finds a session already running.
        case Row::notIdle: QVERIFY(f.manager->startSession(60, true, Origin::manual())); break;
        case Row::scheduleSlot:
          f.schedules->blockReason =
              "Schedule is active for Reading. Manual focus is unavailable until this time slot ends.";
          break;
        case Row::nothingSelected:
          f.manager->setBlockedApps({});
          // The text does not survive as a domain, so the selection ends up empty although
          // something was saved.
          f.manager->saveBlockedDomains({"not a domain"});
          break;
        case Row::onlySitesWithBlockingOff:
          f.manager->setBlockedApps({});
          f.defaults.set(SessionConfiguration::kWebsiteBlockingEnabledKey, false);
          break;
        case Row::noAccessibility: f.permissions->trusted = false; break;
        case Row::noBrowsers: f.permissions->automation.clear(); break;
        case Row::onlyUnsupportedBrowsers:
          f.permissions->automation.clear();
          f.permissions->unsupported = {"Firefox", "Zen"};
          break;
        case Row::blockerNotReady:
          f.web->readiness = WebsiteStartReadiness::unavailable("Chrome", "Allow Kelvo to control Chrome.");
          break;
        case Row::blockerRefusedWithoutReason: f.web->startResult = false; break;
        case Row::blockerRefusedWithReason: break;  // set up below
        case Row::endedDuringFirstTick:
          // The session is ended from inside the tick that the start itself posts, while
          // startSession is still on the stack. The start must notice afterwards that its session
          // is gone and return false instead of reporting success.
          ender = f.center.addObserver(Notifications::timerDidTick, [&](const Notification&) {
            f.manager->endSession(Reason::userStopped);
          });
          break;
      }
      // This row needs a different blocker, so the engine is built again around it and given the
      // same app and domain as the other rows.
      if (row == Row::blockerRefusedWithReason) {
        // Ready at the check, refused at the start, and the reason known afterwards.
        struct Flip : FakeWebsiteBlocker {
          using FakeWebsiteBlocker::FakeWebsiteBlocker;
          // Readiness changes only when blocking is asked to start. The earlier check therefore
          // passes, and the message can reach the user only if the engine asks for readiness again
          // after the refusal.
          bool startBlocking(const QSet<QString>&, bool) override {
            readiness = WebsiteStartReadiness::unavailable("Chrome", "Allow Kelvo to control Chrome.");
            return false;
          }
        };
        f.web = std::make_shared<Flip>(f.log);
        f.make();
        f.manager->setBlockedApps({{"discord", "Discord"}});
        f.manager->saveBlockedDomains({"example.com"});
      }
      // The setup may have presented or logged something, such as the whole first start in the not
      // idle row, so both records are emptied just before the attempt that counts.
      f.presented.clear();
      f.log.clear();
      const bool started = f.manager->startSession(60, presentsErrors, Origin::manual());
      QVERIFY(!started);
      // With -1 in the table the comparison expects false, so a busy engine or an occupied
      // schedule slot must refuse the start without recording a failure.
      QCOMPARE(f.manager->lastStartFailure().has_value(), failure >= 0);
      if (failure >= 0) QCOMPARE(int(*f.manager->lastStartFailure()), failure);
      if (presentsErrors && !message.isEmpty()) {
        QCOMPARE(f.presented, QStringList{message});
        // The router also keeps the message as pending, besides the fixture having seen it
        // presented.
        QCOMPARE(f.router.pendingStartErrorMessage, std::optional<QString>(message));
      } else {
        // This branch covers the quiet runs as well as the rows without a message; neither may
        // bring up the main window.
        QVERIFY2(f.presented.isEmpty(), qPrintable(f.presented.join(" | ")));
        QVERIFY(!f.log.contains("post:appOpenMainWindowRequested"));
      }
      // In the not idle row the first session goes on running, so the state is not idle there.
      if (row != Row::notIdle) QCOMPARE(f.manager->currentState(), Manager::State::idle);
      // A session ended by its first tick has already passed the checks, so the claim that no apps
      // were controlled and no start cue played is made only for the starts refused before that.
      if (row != Row::notIdle && row != Row::endedDuringFirstTick) {
        QVERIFY(!f.log.contains("focus.start"));
        QVERIFY(!f.log.contains("cue:sessionStart"));
      }
    }
  }

  // Every check fails at once; clearing them one by one shows the order in which they are asked.
  void startChecksRunInTheirOrder() {
    Fixture f;
    const QString slot = "Schedule is active for Reading. Manual focus is unavailable until this time slot ends.";
    f.schedules->blockReason = slot;
    f.permissions->trusted = false;
    f.web->readiness = WebsiteStartReadiness::unavailable("Chrome", "Allow Kelvo to control Chrome.");
    f.web->startResult = false;
    // Only the presented messages are emptied between attempts. The log keeps growing, which lets
    // one later check speak for all the attempts before it.
    const auto attempt = [&] {
      f.presented.clear();
      return f.manager->startSession(60, true, Origin::manual());
    };
    using Expected = std::optional<Failure>;
    // All the obstacles are in place, yet the slot answers first. It is also the one refusal here
    // that shows a message while leaving lastStartFailure empty.
    QVERIFY(!attempt());
    QCOMPARE(f.manager->lastStartFailure(), Expected());
    QCOMPARE(f.presented, QStringList{slot});
    f.schedules->blockReason.reset();
    QVERIFY(!attempt());
    QCOMPARE(f.manager->lastStartFailure(), Expected(Failure::noAppsOrSitesSelected));
    QCOMPARE(f.presented, QStringList{"Choose apps or websites to block first."});
    f.manager->setBlockedApps({{"discord", "Discord"}});
    f.manager->saveBlockedDomains({"example.com"});
    QVERIFY(!attempt());
    QCOMPARE(f.manager->lastStartFailure(), Expected(Failure::accessibilityPermission));
    QCOMPARE(f.presented, QStringList{Manager::kGrantAccessibilityMessage});
    f.permissions->trusted = true;
    QVERIFY(!attempt());
    QCOMPARE(f.manager->lastStartFailure(), Expected(Failure::websiteBlockingSetup));
    QCOMPARE(f.presented, QStringList{"Allow Kelvo to control Chrome."});
    QVERIFY(!f.log.contains("web.start"));  // nothing reached the blocker yet
    // The blocker now reports that it is ready but still refuses to start. The failure is the same
    // as before, but there is no reason to show, so nothing is presented.
    f.web->readiness = WebsiteStartReadiness::ready();
    QVERIFY(!attempt());
    QCOMPARE(f.manager->lastStartFailure(), Expected(Failure::websiteBlockingSetup));
    QCOMPARE(f.presented, QStringList());
    QVERIFY(f.log.contains("web.start"));
    f.web->startResult = true;
    QVERIFY(attempt());
    // A successful start must also clear the failure left by the attempt before it.
    QCOMPARE(f.manager->lastStartFailure(), Expected());
  }

  // The slot is set up to refuse a manual start. Checking that it was never asked, as well as that
  // the start succeeded, rules out an engine that asks and then ignores the answer.
  void scheduledStartSkipsTheSlotCheck() {
    Fixture f;
    f.schedules->blockReason = "Schedule is active for Reading. Manual focus is unavailable until this time slot ends.";
    QVERIFY(f.startQuick(60, true, Origin::schedule(QUuid::createUuid())));
    QVERIFY(!f.schedules->askedFor);
  }

  void successfulStartInOrder() {
    Fixture f;
    f.manager->saveBlockedDomains({"example.com", "www.news.org"});
    // 59 seconds is just short of a minute, which shows below that the reported minutes are cut
    // off and not rounded: 59 / 60 gives 0.
    QVERIFY(f.startQuick(59));
    // The website blocker comes first because it can refuse; at that point no state change has
    // been posted, no event sent and no cue played.
    const Log expected{"web.start", "post:sessionStateDidChange", "analytics:session_started", "focus.start",
                       "launch.start", "cue:sessionStart"};
    QCOMPARE(f.log, expected);
    QCOMPARE(f.web->started, (QSet<QString>{"example.com", "news.org"}));
    QCOMPARE(f.manager->currentState(), Manager::State::active);
    QCOMPARE(f.manager->totalDurationSeconds(), 59);
    QCOMPARE(f.manager->remainingTimeSeconds(), 59);
    QCOMPARE(f.manager->sessionStartTime(), std::optional<QDateTime>(f.clock.now()));
    // The first tick is part of the start and comes before the clock has moved at all.
    QCOMPARE(f.ticks, 1);
    const AnalyticsEvent& e = f.events.last();
    QCOMPARE(e.properties.value("duration_min"), AnalyticsValue(qint64(0)));
    QCOMPARE(e.properties.value("blocked_apps_count"), AnalyticsValue(qint64(1)));
    QCOMPARE(e.properties.value("blocked_sites_count"), AnalyticsValue(qint64(2)));
    QVERIFY(!e.properties.contains("preset_name"));  // never leaves the machine
    QCOMPARE(f.focus->policy.disposition("discord"), FocusAppAccessPolicy::Disposition::blockedOrdinaryApp);
  }

  // A duration below zero is treated as 0, which means no limit. Two hours later the session must
  // still be active, with its elapsed time counted up to 7200.
  void negativeDurationRunsWithoutLimit() {
    Fixture f;
    QVERIFY(f.startQuick(-30));
    QCOMPARE(f.manager->totalDurationSeconds(), 0);
    f.clock.advance(7200);
    QCOMPARE(f.manager->currentState(), Manager::State::active);
    QCOMPARE(f.manager->elapsedTimeSeconds(), 7200);
  }

  void presetStartStagesAndMarksUsed() {
    Fixture f;
    f.manager->setBlockedApps({{"slack", "Slack"}});
    // Three apps but only one display name: the name goes to the first app, and the others fall
    // back to their identifiers, as the staged list below shows.
    const auto p = f.preset({"discord", "zed", "org.gnome.Nautilus"}, {"Discord"}, {"https://Example.com"});
    f.log.clear();
    QVERIFY(f.manager->startSessionFromPreset(p, 600, true, Origin::manual()));
    // The outer optional tells whether the slot check was asked at all, the inner one which preset
    // it was asked about.
    QCOMPARE(f.schedules->askedFor, std::optional<std::optional<QUuid>>(p.id));
    // The preset's selection is put in place before the start proper, so these three posts come
    // ahead of anything the session itself logs.
    QCOMPARE(f.log.mid(0, 3), (Log{"post:systemAppAccessDidChange", "post:blockedDomainsDidChange",
                                   "post:blockedAppsDidChange"}));
    // The preset is marked as used last, once the start has succeeded; a failed start must leave
    // no such mark.
    QCOMPARE(f.log.last(), QStringLiteral("preset.markUsed"));
    const QList<AppPair> staged{{"discord", "Discord"}, {"zed", "zed"}, {"org.gnome.Nautilus", "org.gnome.Nautilus"}};
    QCOMPARE(f.manager->blockedApps(), staged);
    QCOMPARE(f.manager->activeSessionPresetID(), std::optional<QUuid>(p.id));
    QCOMPARE(f.manager->getBlockedDomains(), QStringList{"example.com"});
    // A blocked system app is steered away from, never hidden.
    QCOMPARE(f.manager->appAccessPolicy().disposition("org.gnome.Nautilus"),
             FocusAppAccessPolicy::Disposition::excludedSystemApp);
    // The stored configuration is still the idle one.
    QCOMPARE(f.defaults.stringArray(SessionConfiguration::kBlockedAppBundleIDsKey),
             std::optional<QStringList>(QStringList{"slack"}));
  }

  // Starting from a preset swaps in its selection first, so a failure has to swap the user's own
  // back. A direct start swaps nothing, and after its failure the list must stay exactly as it was
  // set.
  void failedPresetStartRestoresAndFailedDirectStartLeaves() {
    Fixture f;
    f.manager->setBlockedApps({{"slack", "Slack"}});
    f.permissions->trusted = false;
    const auto p = f.preset({"discord"});
    f.log.clear();
    QVERIFY(!f.manager->startSessionFromPreset(p, 600, false, Origin::manual()));
    QCOMPARE(f.manager->blockedApps(), (QList<AppPair>{{"slack", "Slack"}}));
    QVERIFY(!f.manager->activeSessionPresetID());
    QVERIFY(!f.manager->sessionBlockedApps());
    QCOMPARE(f.log.count("post:blockedAppsDidChange"), 2);  // staged, then restored
    QVERIFY(f.presets->used.isEmpty());

    // This list differs from the one restored above, so a direct start that wrongly restored an
    // older configuration would bring Slack back and fail the comparison.
    f.manager->setBlockedApps({{"zed", "Zed"}});
    QVERIFY(!f.manager->startSession(600, false, Origin::manual()));
    QCOMPARE(f.manager->blockedApps(), (QList<AppPair>{{"zed", "Zed"}}));
  }

  // These rows decide between two failures and acceptance, written as -1. An invalid domain counts
  // as no selection, while a valid one with the switch off counts as website blocking being off.
  void presetSelection_data() {
    QTest::addColumn<QStringList>("apps");
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<QStringList>("domains");
    QTest::addColumn<bool>("websites");
    QTest::addColumn<int>("failure");
    QTest::newRow("apps") << QStringList{"discord"} << QStringList{} << QStringList{} << true << -1;
    // Turned-off system apps are enough of a selection by themselves, even with website blocking
    // off.
    QTest::newRow("only system apps") << QStringList{} << QStringList{"org.gnome.Nautilus"} << QStringList{} << false
                                      << -1;
    QTest::newRow("only invalid domains") << QStringList{} << QStringList{} << QStringList{"not a domain"} << true
                                          << int(Failure::noAppsOrSitesSelected);
    QTest::newRow("domains, blocking on") << QStringList{} << QStringList{} << QStringList{"example.com"} << true
                                          << -1;
    QTest::newRow("domains, blocking off") << QStringList{} << QStringList{} << QStringList{"example.com"} << false
                                           << int(Failure::websiteBlockingOff);
    QTest::newRow("nothing") << QStringList{} << QStringList{} << QStringList{} << true
                             << int(Failure::noAppsOrSitesSelected);
  }
  // The judgement is a static function of the preset and the switch, so no fixture is needed.
  void presetSelection() {
    QFETCH(QStringList, apps);
    QFETCH(QStringList, system);
    QFETCH(QStringList, domains);
    QFETCH(bool, websites);
    QFETCH(int, failure);
    FocusSessionPreset p;
    p.blockedAppBundleIDs = apps;
    p.excludedSystemAppBundleIDs = system;
    p.blockedDomains = domains;
    const auto got = Manager::presetSelectionFailure(p, websites);
    QCOMPARE(got ? int(*got) : -1, failure);
  }

  // The slot check has to come before staging. A late check would still end with the right list,
  // but it would post blockedAppsDidChange for the swap and again for the restore, which this test
  // forbids.
  void manualPresetStartInItsSlotStagesNothing() {
    Fixture f;
    f.schedules->blockReason = "This preset is controlled by Schedule. Disable its schedule before starting it manually.";
    const auto p = f.preset({"discord"});
    QVERIFY(!f.manager->startSessionFromPreset(p, 600, true, Origin::manual()));
    QVERIFY(!f.manager->lastStartFailure());
    QVERIFY(!f.log.contains("post:blockedAppsDidChange"));
    QCOMPARE(f.presented, QStringList{*f.schedules->blockReason});
  }

  // The preflight answers whether a scheduled start would fail without trying it. It is asked
  // repeatedly under changing conditions, and at the end the log must be empty and no failure
  // recorded.
  void preflightChangesNothing() {
    Fixture f;
    const auto p = f.preset({}, {}, {"example.com"});
    f.web->readiness = WebsiteStartReadiness::unavailable("Chrome", "Allow Kelvo to control Chrome.");
    QCOMPARE(f.manager->scheduledStartPreflightFailure(p), std::optional<Failure>(Failure::websiteBlockingSetup));
    f.permissions->trusted = false;
    // Without control over other apps' windows only a preset that blocks apps is refused for it.
    QCOMPARE(f.manager->scheduledStartPreflightFailure(p), std::optional<Failure>(Failure::websiteBlockingSetup));
    const auto withApps = f.preset({"chat"}, {"Chat"}, {"example.com"});
    QCOMPARE(f.manager->scheduledStartPreflightFailure(withApps),
             std::optional<Failure>(Failure::accessibilityPermission));
    // The selection is judged first, with the website-blocking switch as it is now.
    f.defaults.set(SessionConfiguration::kWebsiteBlockingEnabledKey, false);
    // Accessibility is still missing and the browser still unavailable, so getting the switch as
    // the answer proves that the selection is judged before either of them.
    QCOMPARE(f.manager->scheduledStartPreflightFailure(p), std::optional<Failure>(Failure::websiteBlockingOff));
    QCOMPARE(f.manager->scheduledStartPreflightFailure(f.preset({}, {}, {"not a domain"})),
             std::optional<Failure>(Failure::noAppsOrSitesSelected));
    // With the key removed the default applies, and website blocking is on by default: the preset
    // holds nothing but a domain and is accepted below.
    f.defaults.remove(SessionConfiguration::kWebsiteBlockingEnabledKey);
    f.permissions->trusted = true;
    f.web->readiness = WebsiteStartReadiness::ready();
    QCOMPARE(f.manager->scheduledStartPreflightFailure(p), std::optional<Failure>());
    QVERIFY(f.log.isEmpty());
    QVERIFY(!f.manager->lastStartFailure());
  }

  void twoStagingsKeepTheFirstIdleConfiguration() {
    Fixture f;
    f.manager->setBlockedApps({{"slack", "Slack"}});
    f.permissions->trusted = false;
    // A failed start of a preset whose staging ran twice must still restore the real idle configuration.
    const auto a = f.preset({"discord"});
    QVERIFY(!f.manager->startSessionFromPreset(a, 60, false, Origin::manual()));
    // If the first failure had left the preset's apps in place, this second staging would take
    // them for the idle configuration and restore Discord instead of Slack.
    QVERIFY(!f.manager->startSessionFromPreset(a, 60, false, Origin::manual()));
    QCOMPARE(f.manager->blockedApps(), (QList<AppPair>{{"slack", "Slack"}}));
  }

  // The settings reach the disk at once when a session pauses or ends, not
  // with a later batch; a tick leaves them to the batch.
  void pauseAndEndWriteTheSettingsAtOnce() {
    Fixture f;
    QVERIFY(f.startQuick(1500));
    // How often the start itself writes is left open; what matters is the growth from here, which
    // is none for five seconds of ticks and one each for the pause and the stop.
    const int atStart = f.defaults.synchronizeCalls;
    f.clock.advance(5);
    QCOMPARE(f.defaults.synchronizeCalls, atStart);
    f.manager->pauseSession();
    QCOMPARE(f.defaults.synchronizeCalls, atStart + 1);
    f.manager->stopSession();
    QCOMPARE(f.defaults.synchronizeCalls, atStart + 2);
  }

  // Follows one session through 90 seconds of work, an hour of pause and 30 more seconds of work,
  // and pins the order of effects at each change of state.
  void pauseResumeStopInOrder() {
    Fixture f;
    QVERIFY(f.startQuick(1500));
    f.clock.advance(90);
    f.log.clear();
    f.manager->pauseSession();
    // The state change is posted last, so whoever listens to it finds apps, websites and launches
    // already dealt with.
    QCOMPARE(f.log, (Log{"focus.pause", "web.pause", "launch.stop", "analytics:session_paused", "cue:pause",
                         "post:sessionStateDidChange"}));
    QCOMPARE(f.manager->currentState(), Manager::State::paused);
    f.manager->pauseSession();  // a second pause counts nothing
    QCOMPARE(f.manager->pauseCountThisSession(), 1);
    f.log.clear();
    QVERIFY(!f.manager->startSession(60, true, Origin::manual()));  // not idle: refused silently
    QVERIFY(!f.manager->lastStartFailure());
    QVERIFY(f.log.isEmpty());
    QCOMPARE(f.manager->currentState(), Manager::State::paused);

    f.log.clear();
    f.clock.advance(3600);
    f.manager->resumeSession();
    // Websites resume first because that step can be refused, and a refusal must leave the session
    // paused with the apps not yet taken back under control.
    QCOMPARE(f.log, (Log{"web.resume", "focus.resume", "launch.start", "analytics:session_resumed", "cue:resume",
                         "post:sessionStateDidChange"}));
    f.manager->resumeSession();  // already active
    f.clock.advance(30);

    f.log.clear();
    f.manager->stopSession();
    // The event and the record are made before the subsystems stop. They need the session's times,
    // which are all back at 0 once the stop is done.
    QCOMPARE(f.log, (Log{"analytics:session_stopped_early", "post:focusHistoryDidChange", "web.stop", "focus.stop",
                         "launch.stop", "post:sessionStateDidChange", "cue:sessionEnd"}));
    const AnalyticsEvent& e = f.events.last();
    // 90 + 30 = 120 seconds give 2 minutes elapsed, and 1500 - 120 = 1380 seconds give 23
    // remaining. The hour of pause appears in neither.
    QCOMPARE(e.properties.value("elapsed_min"), AnalyticsValue(qint64(2)));
    QCOMPARE(e.properties.value("remaining_min"), AnalyticsValue(qint64(23)));
    const auto record = f.history.completedSessions().last();
    QCOMPARE(record.durationSeconds, 120);
    QCOMPARE(record.endReason, Reason::userStopped);
    QVERIFY(!record.wasCompleted);
    QVERIFY(!record.presetID);
    QVERIFY(!record.presetName);
    // The record keeps display names, not the identifiers the apps are blocked by.
    QCOMPARE(record.blockedApps, QStringList{"Discord"});
    QCOMPARE(f.manager->currentState(), Manager::State::idle);
    QCOMPARE(f.manager->remainingTimeSeconds(), 0);
    QCOMPARE(f.manager->elapsedTimeSeconds(), 0);
    QCOMPARE(f.manager->totalDurationSeconds(), 0);
    QCOMPARE(f.manager->lastSessionEndReason(), std::optional<Reason>(Reason::userStopped));
  }

  void pauseThenStopCountsOnlyTimeBeforeThePause() {
    Fixture f;
    QVERIFY(f.startQuick(600));
    f.clock.advance(125);
    f.manager->pauseSession();
    f.clock.advance(1000);
    f.manager->stopSession();
    QCOMPARE(f.history.completedSessions().last().durationSeconds, 125);
    // 600 - 125 = 475 seconds remain, which is 7 full minutes with the rest cut off. Counting the
    // pause would have used up the whole session.
    QCOMPARE(f.events.last().properties.value("remaining_min"), AnalyticsValue(qint64(7)));
  }

  // Lets a session started from a preset run out by itself, and checks that the record belongs to
  // the preset while the user's own selection comes back.
  void naturalEndOfAPresetSession() {
    Fixture f;
    f.defaults.set(NotificationManager::kSessionCompleteNotificationsEnabledKey, true);
    f.manager->setBlockedApps({{"slack", "Slack"}});
    const auto p = f.preset({"discord"}, {"Discord"}, {"example.com"});
    QVERIFY(f.manager->startSessionFromPreset(p, 90, true, Origin::manual()));
    f.frontmost->front.reset();  // no focused time, so the history posts only for the record
    f.log.clear();
    f.clock.advance(90);
    // The three posts after launch.stop come from restoring the idle configuration. They precede
    // the state change, so a listener to that change already sees the restored lists.
    QCOMPARE(f.log, (Log{"cue:sessionComplete", "analytics:session_completed", "post:focusHistoryDidChange",
                         "web.stop", "focus.stop", "launch.stop", "post:systemAppAccessDidChange",
                         "post:blockedDomainsDidChange", "post:blockedAppsDidChange", "post:sessionStateDidChange"}));
    const auto record = f.history.completedSessions().last();
    QCOMPARE(record.durationSeconds, 90);
    QVERIFY(record.wasCompleted);
    QCOMPARE(record.presetID, std::optional<QUuid>(p.id));
    QCOMPARE(record.presetName, std::optional<QString>("Deep work"));
    QCOMPARE(record.blockedDomains, QStringList{"example.com"});
    // 90 seconds are reported as 1 minute, in the event here and in the notification text below.
    QCOMPARE(f.events.last().properties.value("duration_actual_min"), AnalyticsValue(qint64(1)));
    QCOMPARE(f.manager->blockedApps(), (QList<AppPair>{{"slack", "Slack"}}));
    QVERIFY(!f.manager->activeSessionPresetID());
    // Pending work is run before counting, so that a notification held for a later turn is
    // included.
    f.clock.runPending();
    QCOMPARE(f.service.added.size(), 1);
    QCOMPARE(f.service.added[0].title, QStringLiteral("Focus Session Complete"));
    QCOMPARE(f.service.added[0].body, QStringLiteral("You focused for 1m"));
  }

  void completionAfterAPauseCountsItAndNotItsTime() {
    Fixture f;
    QVERIFY(f.startQuick(120));
    f.clock.advance(30);
    f.manager->pauseSession();
    f.clock.advance(600);
    f.manager->resumeSession();
    // 30 seconds before the pause and 89 after it make 119 of 120, so the session must still be
    // active; one more second ends it.
    f.clock.advance(89);
    QCOMPARE(f.manager->currentState(), Manager::State::active);
    f.clock.advance(1);
    QCOMPARE(f.manager->currentState(), Manager::State::idle);
    const AnalyticsEvent& e = f.events.last();
    QCOMPARE(e.name, QStringLiteral("session_completed"));
    QCOMPARE(e.properties.value("pauses_count"), AnalyticsValue(qint64(1)));
    QCOMPARE(e.properties.value("duration_actual_min"), AnalyticsValue(qint64(2)));
    const auto record = f.history.completedSessions().last();
    QCOMPARE(record.durationSeconds, 120);
    QCOMPARE(record.endedAt, f.clock.now());
    // The start time is a wall-clock time and does include the pause: 30 + 600 + 90 = 720 seconds
    // ago, although the recorded duration is 120.
    QCOMPARE(record.startedAt, f.clock.now().addSecs(-720));
    QCOMPARE(record.blockedDomains, QStringList());
  }

  // Sounds and notifications have separate switches, so turning sounds off must silence the start
  // and completion cues without holding back the notification.
  void noCuesWhenSoundsAreOffButTheNotificationStays() {
    Fixture f;
    f.defaults.set(SoundManager::kSoundEffectsEnabledKey, false);
    f.defaults.set(NotificationManager::kSessionCompleteNotificationsEnabledKey, true);
    QVERIFY(f.startQuick(5));
    f.clock.advance(5);
    f.clock.runPending();
    QVERIFY(f.log.filter("cue:").isEmpty());
    QCOMPARE(f.service.added.size(), 1);
  }

  // The launch stop is logged differently when the program quits, so each reason comes with the
  // entry it must produce.
  void scheduleAndQuitEndsPlayNoCue_data() {
    QTest::addColumn<Reason>("reason");
    QTest::addColumn<QString>("launchStop");
    QTest::newRow("schedule transition") << Reason::scheduleTransition << "launch.stop";
    QTest::newRow("quit") << Reason::appQuit << "launch.stop(quitting)";
  }
  void scheduleAndQuitEndsPlayNoCue() {
    QFETCH(Reason, reason);
    QFETCH(QString, launchStop);
    Fixture f;
    QVERIFY(f.startQuick(600, true, Origin::schedule(QUuid::createUuid())));
    f.log.clear();
    f.manager->endSession(reason);
    QVERIFY(f.log.contains(launchStop));
    QVERIFY(f.log.filter("cue:").isEmpty());
    // Only the user's own stop suppresses the rule's slot; a change of schedule or a quit must
    // leave the rule free.
    QVERIFY(f.schedules->suppressed.isEmpty());
    QCOMPARE(f.history.completedSessions().last().endReason, reason);
  }

  void userStopOfAScheduledSessionSuppressesItsSlot() {
    Fixture f;
    const QUuid rule = QUuid::createUuid();
    QVERIFY(f.startQuick(600, true, Origin::schedule(rule)));
    f.manager->stopSession();
    // Comparing the whole list also catches a rule that is suppressed twice by one stop.
    QCOMPARE(f.schedules->suppressed, QList<QUuid>{rule});
  }

  // The session has no length of its own, so the deadline supplies the 600 seconds. By the time of
  // the resume, 60 + 3600 seconds have passed and the slot is long over, so the session ends as
  // completed without resuming first.
  void resumingAfterTheSlotEndedCompletesAtOnce() {
    Fixture f;
    const QUuid rule = QUuid::createUuid();
    QVERIFY(f.startQuick(0, true, Origin::schedule(rule)));
    f.manager->updateScheduledDeadline(f.clock.now().addSecs(600));
    QCOMPARE(f.manager->remainingTimeSeconds(), 600);
    f.clock.advance(60);
    f.manager->pauseSession();
    f.clock.advance(3600);
    f.log.clear();
    f.manager->resumeSession();
    QCOMPARE(f.manager->currentState(), Manager::State::idle);
    QCOMPARE(f.manager->lastSessionEndReason(), std::optional<Reason>(Reason::completed));
    QVERIFY(f.log.contains("cue:sessionComplete"));
    QVERIFY(!f.log.contains("cue:resume"));
    QVERIFY(!f.log.contains("analytics:session_resumed"));
  }

  void resumeTakesTheSlotEndTheRuleHasNow() {
    Fixture f;
    const QUuid rule = QUuid::createUuid();
    QVERIFY(f.startQuick(600, true, Origin::schedule(rule)));
    f.manager->updateScheduledDeadline(f.clock.now().addSecs(600));
    f.clock.advance(100);
    f.manager->pauseSession();
    f.clock.advance(50);
    // The rule was edited during the pause: its slot now ends later.
    f.schedules->deadlines.insert(rule, f.clock.now().addSecs(1000));
    f.manager->resumeSession();
    // Resuming asks the rule for its current end and moves the session's deadline there.
    QCOMPARE(f.manager->scheduledDeadline(), std::optional<QDateTime>(f.clock.now().addSecs(1000)));
    QCOMPARE(f.manager->remainingTimeSeconds(), 1000);
    QCOMPARE(f.manager->elapsedTimeSeconds(), 100);
    // The total is rebuilt from time worked plus time left: 100 + 1000 = 1100. The 50 seconds of
    // pause are not part of it.
    QCOMPARE(f.manager->totalDurationSeconds(), 1100);
    // A rule whose slot is no longer active keeps the end the session had.
    f.manager->pauseSession();
    f.schedules->deadlines.clear();
    f.manager->resumeSession();
    QCOMPARE(f.manager->scheduledDeadline(), std::optional<QDateTime>(f.clock.now().addSecs(1000)));
    f.clock.advance(1000);
    QCOMPARE(f.manager->lastSessionEndReason(), std::optional<Reason>(Reason::completed));
  }

  // A manual session takes no deadline and is not ended by one, even when asked about the next
  // day. For a scheduled session the deadline itself counts as reached: one second earlier returns
  // false, the exact moment ends it.
  void deadlineCompletionOnlyForScheduledSessions() {
    Fixture f;
    QVERIFY(f.startQuick(600));
    f.manager->updateScheduledDeadline(f.clock.now());
    QVERIFY(!f.manager->scheduledDeadline());
    QVERIFY(!f.manager->completeScheduledSessionAtDeadlineIfNeeded(f.clock.now().addDays(1)));
    f.manager->stopSession();

    QVERIFY(f.startQuick(0, true, Origin::schedule(QUuid::createUuid())));
    const QDateTime end = f.clock.now().addSecs(300);
    f.manager->updateScheduledDeadline(end);
    QVERIFY(!f.manager->completeScheduledSessionAtDeadlineIfNeeded(end.addSecs(-1)));
    QVERIFY(f.manager->completeScheduledSessionAtDeadlineIfNeeded(end));
    QCOMPARE(f.manager->currentState(), Manager::State::idle);
  }

  // The last two rows have the same flags and differ only in the message, which decides whether
  // the blocker can give a reason for refusing.
  void refusedResumes_data() {
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<bool>("websitesResume");
    QTest::addColumn<QString>("message");
    QTest::newRow("accessibility") << false << true << Manager::kGrantAccessibilityMessage;
    QTest::newRow("website blocking unavailable") << true << false << "Allow Kelvo to control Chrome.";
    QTest::newRow("website blocking refused without a reason") << true << false << QString();
  }
  void refusedResumes() {
    QFETCH(bool, trusted);
    QFETCH(bool, websitesResume);
    QFETCH(QString, message);
    Fixture f;
    QVERIFY(f.startQuick(600));
    f.manager->pauseSession();
    // The obstacles are set up only after the pause, since they could otherwise get in the way of
    // the start.
    f.permissions->trusted = trusted;
    f.web->resumeResult = websitesResume;
    // The accessibility row also has a message, but its refusal does not come from the blocker, so
    // readiness is left alone there.
    if (!message.isEmpty() && !websitesResume)
      f.web->readiness = WebsiteStartReadiness::unavailable("Chrome", message);
    f.log.clear();
    f.manager->resumeSession();
    QCOMPARE(f.manager->currentState(), Manager::State::paused);
    QCOMPARE(f.presented, message.isEmpty() ? QStringList() : QStringList{message});
    // Told as a refused resume, not a refused start.
    QCOMPARE(f.router.pendingErrorRefusedResume, !message.isEmpty());
    if (message.isEmpty()) QVERIFY(!f.log.contains("post:appOpenMainWindowRequested"));
    QVERIFY(f.log.filter("cue:").isEmpty());
    // A refused resume must not leave the timer running, or time would go on counting in a paused
    // session.
    QVERIFY(!f.timer.isRunning());
  }

  void lostAccessibilityPausesOnceAndTellsTheUser() {
    Fixture f;
    QVERIFY(f.startQuick(600));
    f.manager->pauseForLostAccessibility();  // still trusted: nothing
    QCOMPARE(f.manager->currentState(), Manager::State::active);
    f.permissions->trusted = false;
    f.log.clear();
    f.manager->pauseForLostAccessibility();
    // The second call finds the session already paused and does nothing, so the pause count stays
    // at 1.
    f.manager->pauseForLostAccessibility();
    QCOMPARE(f.manager->pauseCountThisSession(), 1);
    QVERIFY(f.log.contains("post:appOpenMainWindowRequested"));
    QVERIFY(f.presented.isEmpty());  // routed on a later turn
    f.clock.runPending();
    QCOMPARE(f.presented, QStringList{Manager::kGrantAccessibilityMessage});
    // Delivered although session-complete notifications are off.
    QCOMPARE(f.service.added.size(), 1);
    QCOMPARE(f.service.added[0].title, QStringLiteral("Focus session paused"));
    QCOMPARE(f.service.added[0].body, QStringLiteral("The window manager stopped letting Kelvo hide and switch apps. "
                                                     "Resume once it allows it again."));
  }

  // Focused time counts while the app in front is one the session allows. A system app counts
  // unless it has been turned off, and the program's own window never earns time.
  void focusedTimeCountsOnlyWithAnAllowedAppInFront_data() {
    QTest::addColumn<QString>("front");
    QTest::addColumn<bool>("ownProcess");
    QTest::addColumn<qint64>("counted");
    QTest::newRow("allowed app") << "org.example.Editor" << false << qint64(10);
    QTest::newRow("blocked app") << "discord" << false << qint64(0);
    QTest::newRow("the program itself") << "com.kelvo.app.desktop" << true << qint64(0);
    QTest::newRow("transient system agent") << "polkit-gnome-authentication-agent-1" << false << qint64(10);
    QTest::newRow("turned-off system app") << "org.gnome.Nautilus" << false << qint64(0);
    QTest::newRow("installed system app") << "org.gnome.Calculator" << false << qint64(10);
  }
  void focusedTimeCountsOnlyWithAnAllowedAppInFront() {
    QFETCH(QString, front);
    QFETCH(bool, ownProcess);
    QFETCH(qint64, counted);
    Fixture f;
    f.catalog->system.insert("org.gnome.Calculator");
    // Set before the start because the engine ignores changes to this list while a session is
    // running.
    f.manager->setExcludedSystemAppBundleIDs({"org.gnome.Nautilus"});
    f.frontmost->front = SessionFrontmostApp::Front{front, ownProcess};
    // The quick start blocks Discord, which is what the blocked app row relies on.
    QVERIFY(f.startQuick(600));
    f.clock.advance(10);
    // Ten seconds give exactly 10 and not 11, so the tick made during the start adds no time.
    QCOMPARE(f.manager->totalFocusedSecondsToday(), counted);
    QCOMPARE(f.manager->totalFocusedSecondsAllTime(), counted);
    f.manager->pauseSession();
    f.clock.advance(100);
    QCOMPARE(f.manager->totalFocusedSecondsToday(), counted);
  }

  // With no session running, these calls must change nothing, post nothing and record nothing.
  // With one running, the app and system app setters must be ignored just as quietly.
  void operationsOutOfStateDoNothing() {
    Fixture f;
    f.manager->pauseSession();
    f.manager->resumeSession();
    f.manager->stopSession();
    f.manager->endSession(Reason::completed);
    f.manager->onSessionComplete();
    f.manager->pauseForLostAccessibility();
    QVERIFY(!f.manager->completeScheduledSessionAtDeadlineIfNeeded(f.clock.now()));
    QVERIFY(f.log.isEmpty());
    QVERIFY(f.history.completedSessions().isEmpty());

    QVERIFY(f.startQuick(600));
    f.log.clear();
    f.manager->setBlockedApps({{"zed", "Zed"}});
    f.manager->setExcludedSystemAppBundleIDs({"org.gnome.Nautilus"});
    QVERIFY(f.log.isEmpty());
    QCOMPARE(f.manager->blockedApps(), (QList<AppPair>{{"discord", "Discord"}}));
  }

  void domainsDuringASessionGoToTheSession() {
    Fixture f;
    // The address is reduced to example.com, without scheme, www, path or capitals, and the entry
    // that is not a domain is dropped.
    f.manager->saveBlockedDomains({"https://www.Example.com/x", "nope nope"});
    QCOMPARE(f.defaults.stringArray(SessionConfiguration::kBlockedDomainsKey),
             std::optional<QStringList>(QStringList{"example.com"}));
    QVERIFY(f.startQuick(600));
    f.defaults.set(SessionConfiguration::kWebsiteBlockingEnabledKey, false);
    // During a session the new list replaces the session's domains while the stored idle list
    // stays, so the user's own selection is still there afterwards.
    f.manager->saveBlockedDomains({"news.org"});
    QCOMPARE(f.web->updated, QSet<QString>());  // blocking is off: the blocker gets nothing
    QCOMPARE(f.manager->getBlockedDomains(), QStringList{"news.org"});
    QCOMPARE(f.defaults.stringArray(SessionConfiguration::kBlockedDomainsKey),
             std::optional<QStringList>(QStringList{"example.com"}));
    // The session's new list is what a restart would resume.
    const auto opened = FocusSessionRecoveryEnvelopeCodec::open(
        *f.recovery.read(), FocusSessionRecoveryEnvelopeCodec::millis(f.clock.now()),
        *FocusSessionRecoveryMACKeyStore(f.keychain, f.clock).loadOrCreate().value);
    QVERIFY(opened.value);
    QCOMPARE(opened.value->blockedDomains, QStringList{"news.org"});
  }

  void startupLoadsTheStoredConfiguration() {
    // The second argument puts off building the engine, so that settings and recovery data are in
    // place before it reads them.
    Fixture f(std::nullopt, false);
    f.defaults.set(SessionConfiguration::kBlockedAppBundleIDsKey, QStringList{"discord", "unknown.app"});
    // The bytes are no valid envelope, yet they are handed on as they are: start-up only picks
    // them up and leaves opening them for later.
    f.recovery.write(QByteArray("sealed"));
    f.make();
    QCOMPARE(f.manager->blockedApps(), (QList<AppPair>{{"discord", "Discord"}, {"unknown.app", "unknown.app"}}));
    QCOMPARE(f.manager->pendingSessionRecoveryEnvelope(), std::optional<QByteArray>("sealed"));
    QVERIFY(f.manager->lastResetDate());
    QVERIFY(f.manager->configuration().isDailyResetArmed());
    // Before the catalogue's first scan a blocked system app counts as an ordinary blocked one.
    QVERIFY(f.web->allowed);
    // The blocker asks the engine through this callback which apps are allowed, and a blocked app
    // must be refused even before a session starts.
    QVERIFY(!f.web->allowed("discord"));
    QVERIFY(f.web->allowed("org.example.Browser"));
    // The blocker outlives the engine here and still holds the callback, so the callback must cope
    // with the engine having been destroyed.
    f.manager.reset();
    QVERIFY(f.web->allowed("discord"));  // the engine is gone: nothing is held back
  }

  void sessionEffectsStandInForTheLiveCalls() {
    // The callbacks below capture this list by reference, so it is declared before the fixture and
    // outlives it.
    Log effects;
    Manager::SessionEffects e;
    e.pause = [&] { effects << "pause"; };
    e.resumeWebsites = [&] {
      effects << "resumeWebsites";
      return true;
    };
    e.resumeApps = [&] { effects << "resumeApps"; };
    e.stop = [&] { effects << "stop"; };
    e.playCue = [&](Cue c) { effects << "cue:" + cueName(c); };
    e.recordSession = [&](const Manager::CompletedSession& s) { effects << "record:" + QString::number(s.durationSeconds); };
    e.isAccessibilityGranted = [] { return true; };
    e.websiteBlockingFailure = [](const QSet<QString>&) { return std::optional<QString>(); };
    Fixture f(e);
    QVERIFY(!f.manager->lastResetDate());  // no start-up work
    f.manager->setBlockedApps({{"discord", "Discord"}});
    QVERIFY(f.manager->startSession(600, true, Origin::manual()));
    f.clock.advance(61);
    f.manager->pauseSession();
    f.manager->resumeSession();
    f.manager->stopSession();
    // The replaced effects keep the order of the real ones, except that a single stop stands for
    // all the subsystems and comes before the record of the 61 seconds.
    QCOMPARE(effects, (Log{"cue:sessionStart", "pause", "cue:pause", "resumeWebsites", "resumeApps", "cue:resume",
                           "stop", "record:61", "cue:sessionEnd"}));
    // With the effects replaced, pausing, resuming and stopping send no analytics; a started event
    // is the only kind allowed.
    QVERIFY(std::all_of(f.events.begin(), f.events.end(),
                        [](const AnalyticsEvent& ev) { return ev.name == "session_started"; }));
    // 61 seconds have passed in an active session, yet no focused time is counted when the effects
    // are replaced.
    QCOMPARE(f.manager->totalFocusedSecondsToday(), 0);
  }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(FocusSessionManagerTest)
#include "tst_focussessionmanager.moc"
