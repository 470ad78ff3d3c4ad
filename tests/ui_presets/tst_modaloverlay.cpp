// The modal overlay's timings on a manual clock: entry on the next turn, one
// owner callback per presentation after the exit delay, early requests ignored.
#include "platform/fake/ManualClock.h"
#include "ui/presets/KelvoModalOverlayModel.h"

#include <QSignalSpy>
#include <QTest>

class TestModalOverlay : public QObject {
  Q_OBJECT

 private slots:
  void presentsOnTheNextTurnAndIgnoresAnEarlyDismiss() {
    ManualClock clock;
    KelvoModalOverlayModel overlay(clock);
    QSignalSpy dismissed(&overlay, &KelvoModalOverlayModel::dismissed);
    overlay.appear();
    overlay.dismiss();  // same turn: nothing to dismiss yet
    QVERIFY(!overlay.isPresented());
    QVERIFY(!overlay.isLeaving());  // still to come, not going
    clock.runPending();
    QVERIFY(overlay.isPresented());
    clock.advance(1);
    QCOMPARE(dismissed.count(), 0);
  }

  void ownerHearsOnceAfterTheExitDelay_data() {
    QTest::addColumn<bool>("reduceMotion");
    QTest::addColumn<double>("delay");
    QTest::newRow("motion") << false << 0.18;
    QTest::newRow("reduce motion") << true << 0.12;
  }
  void ownerHearsOnceAfterTheExitDelay() {
    QFETCH(bool, reduceMotion);
    QFETCH(double, delay);
    ManualClock clock;
    KelvoModalOverlayModel overlay(clock);
    overlay.setReduceMotion(reduceMotion);
    QSignalSpy dismissed(&overlay, &KelvoModalOverlayModel::dismissed);
    overlay.appear();
    clock.runPending();

    QVERIFY(!overlay.isLeaving());
    overlay.dismiss();  // backdrop click
    QVERIFY(!overlay.isPresented());
    QVERIFY(overlay.isLeaving());
    clock.advance(0.05);
    overlay.dismiss();  // Escape
    clock.advance(0.05);
    overlay.dismiss();  // the dialog's Cancel
    clock.advance(delay - 0.1 - 0.001);
    QCOMPARE(dismissed.count(), 0);
    clock.advance(0.002);
    QCOMPARE(dismissed.count(), 1);
    clock.advance(5);
    QCOMPARE(dismissed.count(), 1);
    QVERIFY(!overlay.isPresented());  // a kept overlay stays transparent
    overlay.appear();
    clock.runPending();
    QVERIFY(!overlay.isPresented());
  }

  void lookFollowsReduceMotion() {
    ManualClock clock;
    KelvoModalOverlayModel overlay(clock);
    QCOMPARE(overlay.hiddenScale(), 0.975);
    QCOMPARE(overlay.hiddenOffset(), 8.0);
    QCOMPARE(overlay.presentationMs(), 288);
    overlay.setReduceMotion(true);
    QCOMPARE(overlay.hiddenScale(), 1.0);
    QCOMPARE(overlay.hiddenOffset(), 0.0);
    QCOMPARE(overlay.presentationMs(), 120);
    QCOMPARE(overlay.backdropMs(), 140);
  }

  void destroyedOverlayCallsNothing() {
    ManualClock clock;
    auto overlay = std::make_unique<KelvoModalOverlayModel>(clock);
    overlay->appear();
    overlay.reset();
    clock.runPending();  // the queued entry finds the overlay gone
    QCOMPARE(clock.pendingTimerCount(), 0);
  }
};

QTEST_MAIN(TestModalOverlay)
#include "tst_modaloverlay.moc"
