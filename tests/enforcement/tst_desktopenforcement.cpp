// The real focus and launch enforcers on a real desktop: Xvfb, openbox and X
// clients with known desktop ids. A blocked client that comes forward is
// iconified and the allowed one is brought back; the end of the session
// shows what was hidden again. Skipped, with the reason, when Xvfb or
// openbox is missing; scripts/deps.sh installs both.
#include "support/BlockingDesktop.h"
#include "support/DesktopEnforcers.h"

#include <QTest>

namespace {
constexpr int kTimeoutMs = X11TestDesktop::kTimeoutMs;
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
      QSKIP(qPrintable(QStringLiteral("the desktop test needs Xvfb and openbox: ") + missing));
    d_ = std::make_unique<BlockingDesktop>(QStringLiteral(KELVO_X11CLIENT));
#endif
    QString why;
    QVERIFY2(d_->start(&why), qPrintable(why));

    policy_.explicitlyBlockedOrdinaryBundleIDs = {BlockingDesktop::blockedID};
    policy_.kelvoBundleID = QStringLiteral("com.kelvo.app");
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

    // The user brings the blocked client back and forward; it was in front
    // (the desktop said so) before the enforcers moved it away.
    ActivationCounter activations(d_->workspace->notificationCenter(), blocked);
    for (int round = 1; round <= 2; ++round) {
      QVERIFY(d_->user->unhide(blocked));
      QVERIFY(d_->user->activate(blocked));
      QTRY_COMPARE_WITH_TIMEOUT(activations.count(), round, kTimeoutMs);
      QTRY_VERIFY_WITH_TIMEOUT(d_->isHidden(blocked) && d_->front() == allowed, kTimeoutMs);
      QVERIFY(!d_->isHidden(allowed));
    }
    QVERIFY(!feedback_.isEmpty());

    // The end of the session shows what was hidden.
    enforcers_->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!d_->isHidden(blocked), kTimeoutMs);
    QVERIFY(!d_->isHidden(allowed));
  }

  void cleanupTestCase() {
    enforcers_.reset();
    d_.reset();
  }
};

QTEST_GUILESS_MAIN(TestDesktopEnforcement)
#include "tst_desktopenforcement.moc"
