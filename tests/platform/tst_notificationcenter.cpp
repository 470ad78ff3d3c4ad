/*
 * Checks how notifications are delivered and how long an observer stays registered. A post runs
 * the observers of that name before it returns, and an observer lasts only as long as its token.
 * The later cases reset tokens from inside a callback and let one outlive its center. Each case
 * builds its own center, so nothing is shared between them.
 */
#include "platform/NotificationCenter.h"

#include <QTest>

class TestNotificationCenter : public QObject {
  Q_OBJECT
 private slots:
  void postIsSynchronousAndByName() {
    NotificationCenter center;
    QList<QVariant> seen;
    auto token = center.addObserver(Notifications::sessionsDidChange, [&](const Notification& n) { seen << n.object; });
    center.post(Notifications::timerDidTick);
    center.post(Notifications::sessionsDidChange, 7);
    QCOMPARE(seen, (QList<QVariant>{7}));
  }

  void tokenRemovesObserver() {
    NotificationCenter center;
    int count = 0;
    {
      auto token = center.addObserver("x", [&](const Notification&) { ++count; });
      center.post("x");
    }
    center.post("x");
    QCOMPARE(count, 1);
  }

  void observerRemovedDuringPostIsNotCalled() {
    NotificationCenter center;
    int second = 0;
    ObserverToken secondToken;
    // Relies on observers running in the order they were added: the second is still registered
    // when the post begins and is dropped before its turn.
    auto first = center.addObserver("x", [&](const Notification&) { secondToken.reset(); });
    secondToken = center.addObserver("x", [&](const Notification&) { ++second; });
    center.post("x");
    QCOMPARE(second, 0);
  }

  void observerMayRemoveItselfAndTokenMayOutliveCenter() {
    ObserverToken survivor;
    {
      NotificationCenter center;
      ObserverToken self;
      int calls = 0;
      // The callback captures self by reference, because the token is assigned only once
      // addObserver has returned.
      self = center.addObserver("x", [&](const Notification&) {
        ++calls;
        self.reset();
      });
      center.post("x");
      center.post("x");
      QCOMPARE(calls, 1);
      survivor = center.addObserver("y", [](const Notification&) {});
    }
    survivor.reset();  // the center is gone: nothing to unregister, no crash
  }
};

QTEST_APPLESS_MAIN(TestNotificationCenter)
#include "tst_notificationcenter.moc"
