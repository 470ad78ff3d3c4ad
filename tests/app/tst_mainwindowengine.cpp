// The main window made in an engine that outlives it, as the keyboard walk
// opens it afresh for every state: each window starts as one with an engine of
// its own does, whatever the last was left in, and nothing of a closed window
// stays behind.
#include <QAccessible>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "support/AnimationClock.h"
#include "support/WindowWait.h"
#include "KeyboardWalk.h"
#include "MainWindowWorld.h"

class TestMainWindowEngine : public QObject {
  Q_OBJECT

  MainWindowWorld world_;
  std::unique_ptr<QQmlEngine> shared_;

  QQuickWindow* window() { return world_.main->window(); }
  void settle() {
    AnimationClock clock;
    for (int round = 0; round < 3; ++round) {
      world_.clock->runPending();
      clock.advance(1200);
      QCoreApplication::processEvents();
    }
  }
  bool open(QQmlEngine* qml) {
    world_.open(qml);
    window()->requestActivate();
    if (!WindowWait::active(window())) return false;
    settle();
    return true;
  }
  // What a screen reader finds, and where the keys are.
  QString look() {
    QStringList lines;
    KeyboardWalk::dumpTree(QAccessible::queryAccessibleInterface(window()), lines);
    lines << QStringLiteral("keys on ") + KeyboardWalk::pathOf(window()->activeFocusItem());
    return lines.join(QLatin1Char('\n'));
  }

 private slots:
  void initTestCase() {
    world_.setUp();
    shared_ = std::make_unique<QQmlEngine>();
  }
  void cleanupTestCase() {
    world_.tearDown();
    shared_.reset();
  }

  void opensAsWithAnEngineOfItsOwn_data() {
    QTest::addColumn<QString>("left");
    QTest::newRow("as opened") << "";
    QTest::newRow("on Settings") << "settings";
    QTest::newRow("on Schedule, the keys moved on") << "schedule";
  }
  void opensAsWithAnEngineOfItsOwn() {
    QFETCH(QString, left);
    QVERIFY(open(nullptr));
    const QString own = look();
    world_.close();

    QVERIFY(open(shared_.get()));
    if (left == QLatin1String("settings")) world_.main->navigationModel().showSettings(KelvoSettingsRoute::sound);
    if (left == QLatin1String("schedule")) world_.main->navigationModel().showSchedule();
    for (int i = 0; i < (left.isEmpty() ? 0 : 3); ++i) QTest::keyClick(window(), Qt::Key_Tab);
    settle();
    QList<QPointer<QObject>> made;
    for (QObject* o : window()->contentItem()->findChildren<QObject*>()) made << o;
    QVERIFY(made.size() > 100);
    world_.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(std::none_of(made.cbegin(), made.cend(), [](const QPointer<QObject>& o) { return !o.isNull(); }));

    QVERIFY(open(shared_.get()));
    QCOMPARE(look(), own);
    world_.close();
  }
};

QTEST_MAIN(TestMainWindowEngine)
#include "tst_mainwindowengine.moc"
