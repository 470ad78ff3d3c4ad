// The real focus and launch enforcers on a real desktop: Xvfb, openbox and X
// clients with known desktop ids. A blocked client that comes forward is
// iconified and the allowed one is brought back; the end of the session
// shows what was hidden again. Skipped, with the reason, when Xvfb or
// openbox is missing; scripts/deps.sh installs both.
#include "platform/OwnIdentity.h"
#include "support/BlockingDesktop.h"
#include "support/BuiltPaths.h"
#include "support/DesktopEnforcers.h"
#include "support/MissingPart.h"

#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <vector>

namespace {
constexpr int kTimeoutMs = X11TestDesktop::kTimeoutMs;

// Runs the event loop until `done` holds, at a finer grain than QTRY's; false after `ms`.
template <typename F>
bool waitFor(F done, int ms = kTimeoutMs) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}
}  // namespace

class TestDesktopEnforcement : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<BlockingDesktop> d_;
  std::unique_ptr<DesktopEnforcers> enforcers_;
  FocusAppAccessPolicy policy_;
  QList<BlockFeedbackEvent> feedback_;

 private slots:
  void initTestCase() {
#ifndef KELVO_X11CLIENT
    QSKIP("the test client kelvo_x11client was not built");
#else
    if (const QString missing = X11TestDesktop::missingPrograms(); !missing.isEmpty())
      KELVO_MISSING(QStringLiteral("the desktop test needs Xvfb and openbox: ") + missing);
    d_ = std::make_unique<BlockingDesktop>(BuiltPaths::resolve(KELVO_X11CLIENT));
#endif
    // The program's own entry, as installed; its window class names it.
    QVERIFY(d_->desktop.writeEntry(OwnIdentity::desktopEntryID(),
                                   "Name=Kelvo\nStartupWMClass=" + QByteArray(OwnIdentity::kWindowClass) +
                                       "\nExec=/bin/false\n"));
    QString why;
    QVERIFY2(d_->start(&why), qPrintable(why));

    policy_.explicitlyBlockedOrdinaryBundleIDs = {BlockingDesktop::blockedID};
    policy_.kelvoBundleID = OwnIdentity::desktopEntryID();
    enforcers_ = std::make_unique<DesktopEnforcers>(d_->workspace, d_->accessibility, policy_,
                                                    [this](const BlockFeedbackEvent& e) { feedback_.append(e); });
  }

  // Each client is known by its desktop entry and listed on screen.
  void identityAndWindowList() {
    auto& ws = *d_->workspace;
    QCOMPARE(ws.runningApplication(d_->allowed)->bundleIdentifier, std::optional(BlockingDesktop::allowedID));
    QCOMPARE(ws.runningApplication(d_->blocked)->bundleIdentifier, std::optional(BlockingDesktop::blockedID));
    QCOMPARE(ws.runningApplication(d_->blocked)->localizedName, std::optional<QString>("Blocked Game"));
    const auto onScreen = OnScreenWindowList::bundleIDsFrontToBack();
    QVERIFY(onScreen);
    QVERIFY(onScreen->contains(BlockingDesktop::allowedID) && onScreen->contains(BlockingDesktop::blockedID));
  }

  void blockedClientIsHiddenAndTheAllowedOneComesBack() {
    const qint32 allowed = d_->allowed, blocked = d_->blocked;
    QVERIFY(d_->user->activate(allowed));
    QTRY_COMPARE_WITH_TIMEOUT(d_->front(), std::optional(allowed), kTimeoutMs);

    enforcers_->start(policy_);
    // Hidden at the start of the session.
    QTRY_VERIFY_WITH_TIMEOUT(d_->isHidden(blocked), kTimeoutMs);
    QVERIFY(!d_->isHidden(allowed));

    // The user brings the blocked client back and forward; the desktop saw it
    // come back before the enforcers moved it away.
    ComeBackCounter cameBack(d_->workspace->notificationCenter(), blocked);
    for (int round = 1; round <= 2; ++round) {
      QCoreApplication::processEvents();
      const int before = cameBack.count();
      QVERIFY(d_->user->unhide(blocked));
      QVERIFY(d_->user->activate(blocked));
      QTRY_VERIFY_WITH_TIMEOUT(cameBack.count() > before, kTimeoutMs);
      QTRY_VERIFY2_WITH_TIMEOUT(d_->isHidden(blocked) && d_->front() == allowed, d_->describe(blocked), kTimeoutMs);
      QVERIFY(!d_->isHidden(allowed));
    }
    QVERIFY(!feedback_.isEmpty());

    // The end of the session shows what was hidden.
    enforcers_->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!d_->isHidden(blocked), kTimeoutMs);
    QVERIFY(!d_->isHidden(allowed));
  }

  // The program is known by its process first, then by the id the desktop
  // gives its entry, never the reverse-DNS name: switching to it is not a
  // switch to another allowed app, and a blocked app sends the user back to
  // it. A window class that no entry names plays the program run without an
  // installed entry.
  void theProgramIsNeverTakenForAnotherApp_data() {
    QTest::addColumn<QString>("windowClass");
    QTest::addColumn<QString>("desktopID");  // empty: none
    QTest::newRow("installed entry") << QStringLiteral("kelvo,") + OwnIdentity::kWindowClass
                                     << OwnIdentity::desktopEntryID();
    QTest::newRow("no entry") << QStringLiteral("kelvo-build,KelvoBuild") << QString();
  }
  void theProgramIsNeverTakenForAnotherApp() {
    QFETCH(QString, windowClass);
    QFETCH(QString, desktopID);
    const qint32 allowed = d_->allowed, blocked = d_->blocked;
    const qint32 program = d_->desktop.startClient({"--class", windowClass, "--title", "Kelvo"});
    QVERIFY(program);
    // Known on both connections: the enforcers' and the user's.
    QTRY_VERIFY_WITH_TIMEOUT(d_->workspace->runningApplication(program).has_value(), kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(d_->user->runningApplication(program).has_value(), kTimeoutMs);
    QCOMPARE(d_->workspace->runningApplication(program)->bundleIdentifier.value_or(QString()), desktopID);

    QList<BlockFeedbackEvent> reports;
    int broughtForward = 0;
    DesktopEnforcers enforcers(d_->workspace, d_->accessibility, policy_,
                               [&reports](const BlockFeedbackEvent& e) { reports.append(e); },
                               {program, [this, program, &broughtForward] {
                                  ++broughtForward;
                                  d_->user->activate(program);
                                }});
    QVERIFY(d_->user->activate(allowed));
    QTRY_COMPARE_WITH_TIMEOUT(d_->front(), std::optional(allowed), kTimeoutMs);
    enforcers.start(policy_);
    QTRY_VERIFY_WITH_TIMEOUT(d_->isHidden(blocked), kTimeoutMs);

    ComeBackCounter blockedCameBack(d_->workspace->notificationCenter(), blocked);
    QVERIFY(d_->user->unhide(blocked));
    QVERIFY(d_->user->activate(blocked));
    QTRY_VERIFY_WITH_TIMEOUT(blockedCameBack.count() > 0, kTimeoutMs);
    QTRY_VERIFY2_WITH_TIMEOUT(d_->isHidden(blocked) && d_->front() == allowed, d_->describe(blocked), kTimeoutMs);

    // The user switches to the program.
    ActivationCounter programActivations(d_->workspace->notificationCenter(), program);
    QVERIFY(d_->user->activate(program));
    QTRY_VERIFY_WITH_TIMEOUT(programActivations.count() > 0, kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(d_->front(), std::optional(program), kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(enforcers.focus->lastAllowedFocusWasKelvo(), kTimeoutMs);
    QCOMPARE(enforcers.focus->lastActiveAllowedBundleID(), std::optional(BlockingDesktop::allowedID));

    // A blocked app sends the user back to the program, not to the editor.
    QCoreApplication::processEvents();
    const int cameBackBefore = blockedCameBack.count();
    QVERIFY(d_->user->unhide(blocked));
    QVERIFY(d_->user->activate(blocked));
    QTRY_VERIFY_WITH_TIMEOUT(blockedCameBack.count() > cameBackBefore, kTimeoutMs);
    QTRY_VERIFY2_WITH_TIMEOUT(d_->isHidden(blocked) && d_->front() == program, d_->describe(blocked), kTimeoutMs);
    QVERIFY(enforcers.focus->lastAllowedFocusWasKelvo());

    enforcers.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!d_->isHidden(blocked), kTimeoutMs);
    QVERIFY(!d_->isHidden(program));
    QProcess* client = d_->desktop.lastClient();
    client->kill();
    client->waitForFinished();
  }

  // A client of an older toolkit sets WM_CLASS but no _NET_WM_PID: the
  // server names its process, and it is hidden as it appears, within one
  // poll of the focus enforcer.
  void aClientWithoutProcessIdIsHiddenAsItAppears() {
    const qint32 allowed = d_->allowed;
    QVERIFY(d_->user->activate(allowed));
    QTRY_COMPARE_WITH_TIMEOUT(d_->front(), std::optional(allowed), kTimeoutMs);
    enforcers_->start(policy_);
    QTRY_VERIFY_WITH_TIMEOUT(d_->isHidden(d_->blocked), kTimeoutMs);

    constexpr int kLaunches = 20;
    std::vector<double> latencies;
    for (int launch = 0; launch < kLaunches; ++launch) {
      const qint32 pid = d_->desktop.startClient({"--class", "blocked,KelvoBlocked", "--title", "Old toolkit", "--no-pid"});
      QVERIFY(pid);
      QElapsedTimer shown;
      shown.start();
      QVERIFY2(waitFor([&] { return d_->isHidden(pid); }), qPrintable(QStringLiteral("launch %1").arg(launch)));
      latencies.push_back(double(shown.nsecsElapsed()) / 1e9);
      QCOMPARE(d_->workspace->runningApplication(pid)->bundleIdentifier, std::optional(BlockingDesktop::blockedID));
      QProcess* client = d_->desktop.lastClient();
      client->kill();
      client->waitForFinished();
      QVERIFY(waitFor([&] { return !d_->workspace->runningApplication(pid); }));
    }
    std::sort(latencies.begin(), latencies.end());
    const double p95 = latencies[size_t(0.95 * (kLaunches - 1) + 0.5)];
    QVERIFY2(p95 <= FocusEnforcer::pollInterval, qPrintable(QStringLiteral("p95 %1 s").arg(p95)));
    enforcers_->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!d_->isHidden(d_->blocked), kTimeoutMs);
  }

  void cleanupTestCase() {
    enforcers_.reset();
    d_.reset();
  }
};

QTEST_GUILESS_MAIN(TestDesktopEnforcement)
#include "tst_desktopenforcement.moc"
