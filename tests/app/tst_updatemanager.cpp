#include "app/UpdateManager.h"
#include "platform/Clock.h"
#include "platform/fake/ManualClock.h"

#include <QtTest>

class TestUpdateManager : public QObject {
  Q_OBJECT
 private slots:
  void relaunchSignalLastsUnderAMinute() {
    ManualClock clock;
    UpdateManager updates(clock);
    QVERIFY(!updates.isRelaunchingForUpdate());
    updates.onWillRelaunch();
    QVERIFY(updates.isRelaunchingForUpdate());
    clock.advance(59.9);
    QVERIFY(updates.isRelaunchingForUpdate());
    clock.advance(0.1);
    QVERIFY(!updates.isRelaunchingForUpdate());
    updates.onWillRelaunch();
    updates.onAbort();
    QVERIFY(!updates.isRelaunchingForUpdate());
  }

  void signalAgesOnTheWallClock() {
    ManualClock clock;
    UpdateManager updates(clock);
    updates.onWillRelaunch();
    clock.sleep(120);  // the machine slept: the signal is old now
    QVERIFY(!updates.isRelaunchingForUpdate());
    updates.onWillRelaunch();
    clock.setNow(clock.now().addSecs(-5));  // set back: the signal lies in the future
    QVERIFY(!updates.isRelaunchingForUpdate());
  }
};

QTEST_APPLESS_MAIN(TestUpdateManager)
#include "tst_updatemanager.moc"
