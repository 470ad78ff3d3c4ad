// The tests' animation clock holds Qt Quick's animations and Qt's own where the
// test leaves them, moves them by exactly the time it is given, and runs them,
// with what their ends start, to their ends; an endless one is reported, not
// waited for.
#include "support/AnimationClock.h"

#include <QPropertyAnimation>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <memory>

namespace {

const char* kScene = R"(
import QtQuick
QtObject {
    id: owner
    property real lift: 0
    property real glow: 0
    property real spin: 0
    property NumberAnimation first: NumberAnimation {
        target: owner; property: "lift"; to: 100; duration: 400
        onFinished: owner.chained.start()
    }
    property NumberAnimation chained: NumberAnimation { target: owner; property: "glow"; to: 1; duration: 300 }
    property NumberAnimation endless: NumberAnimation {
        target: owner; property: "spin"; from: 0; to: 360; duration: 1000; loops: Animation.Infinite
    }
}
)";

}  // namespace

class TestAnimationClock : public QObject {
  Q_OBJECT

  QQmlEngine engine_;
  std::unique_ptr<QObject> scene_;

  QObject* scene() {
    if (!scene_) {
      QQmlComponent component(&engine_);
      component.setData(kScene, QUrl());
      scene_.reset(component.create());
      if (!scene_) qWarning() << component.errorString();
    }
    return scene_.get();
  }
  QObject* animation(const char* name) { return scene()->property(name).value<QObject*>(); }

 private slots:
  void cleanup() { scene_.reset(); }

  void holdsAndMovesAQuickAnimationByTheTimeGiven() {
    QVERIFY(scene());
    AnimationClock clock;
    QVERIFY(clock.isDriving());
    QMetaObject::invokeMethod(animation("first"), "start");
    QVERIFY(clock.isAnimating());
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QCOMPARE(scene()->property("lift").toDouble(), 0.0);  // held where it started
    clock.advance(100);
    QCOMPARE(scene()->property("lift").toDouble(), 25.0);
    clock.advance(200);
    QCOMPARE(scene()->property("lift").toDouble(), 75.0);
  }

  void finishRunsWhatAnEndStartsToItsEnd() {
    QVERIFY(scene());
    AnimationClock clock;
    QMetaObject::invokeMethod(animation("first"), "start");
    QVERIFY(clock.finish());
    QCOMPARE(scene()->property("lift").toDouble(), 100.0);
    QCOMPARE(scene()->property("glow").toDouble(), 1.0);  // started by the first one's end
    QVERIFY(!clock.isAnimating());
  }

  void movesQtsOwnAnimationsToo() {
    QObject target;
    target.setProperty("level", 0.0);
    QPropertyAnimation fade(&target, "level");
    fade.setEndValue(1.0);
    fade.setDuration(200);
    AnimationClock clock;
    fade.start();
    clock.advance(50);
    QCOMPARE(target.property("level").toDouble(), 0.25);
    QVERIFY(clock.finish());
    QCOMPARE(target.property("level").toDouble(), 1.0);
    QCOMPARE(fade.state(), QAbstractAnimation::Stopped);
  }

  // Without a clock held, settle() finishes what runs and hands time back.
  void settleWithoutAClock() {
    QVERIFY(scene());
    QMetaObject::invokeMethod(animation("first"), "start");
    QVERIFY(AnimationClock::settle());
    QCOMPARE(scene()->property("glow").toDouble(), 1.0);
    scene()->setProperty("glow", 0.0);
    QMetaObject::invokeMethod(animation("chained"), "start");
    QTRY_COMPARE(scene()->property("glow").toDouble(), 1.0);  // on the real clock again
  }

  void anEndlessAnimationIsReported() {
    QVERIFY(scene());
    QMetaObject::invokeMethod(animation("endless"), "start");
    QTest::ignoreMessage(QtWarningMsg, "AnimationClock: still animating after 500 ms of animation time");
    QVERIFY(!AnimationClock::settle(500));
    QMetaObject::invokeMethod(animation("endless"), "stop");
  }
};

QTEST_MAIN(TestAnimationClock)
#include "tst_animationclock.moc"
