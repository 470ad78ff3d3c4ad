// A session's start and end said wherever the user is in the main window:
// a start the window did not ask for (a schedule, the status menu) on every
// page and over the settings card, every end (the keys' End Session and a
// timed end), and nothing for a window that is closed. What a screen reader
// would say is what the window raises, with the name its element has then
// (none where it is out of reach behind a card).
#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "app/shell/MainWindowController.h"
#include "platform/AccessibilityAnnouncement.h"
#include "support/AnimationClock.h"
#include "support/SessionFixture.h"
#include "support/WindowWait.h"
#include "ui/kit/KelvoModal.h"
#include "ui/main/KelvoRootViewModel.h"
#include "MainWindowWorld.h"

namespace {

using Tab = KelvoAppNavigationModel::Tab;

bool isInside(const QQuickItem* item, const QQuickItem* ancestor) {
  for (; item; item = item->parentItem())
    if (item == ancestor) return true;
  return false;
}

// Past every entrance and slide.
void settle() {
  AnimationClock clock;
  clock.advance(1200);
}

}  // namespace

class TestSessionSaid : public QObject {
  Q_OBJECT

  MainWindowWorld world_;
  // Each notification shown for a screen reader, with the name it has then.
  QStringList shown_;

  QQuickWindow* window() { return world_.main->window(); }
  KelvoAppNavigationModel& navigation() { return world_.main->navigationModel(); }
  QQuickItem* item(const QString& name) { return window()->contentItem()->findChild<QQuickItem*>(name); }
  FocusSessionManager& engine() { return *world_.engine->manager; }
  bool startedBySchedule() {
    return world_.engine->startQuick(1500, true, Origin::schedule(QUuid::createUuid()));
  }
  // The start is said a moment after it: until then, nothing.
  bool startSaidOrDropped() {
    QObject* saying = window()->contentItem()->findChild<QObject*>(QStringLiteral("sessionStartSaying"));
    return saying && QTest::qWaitFor([saying] { return !saying->property("running").toBool(); }, 3000);
  }
  void showPage(const QString& page) {
    if (page == QLatin1String("Schedule")) navigation().showSchedule();
    if (page == QLatin1String("Analytics")) navigation().showAnalytics();
    if (page == QLatin1String("Settings")) navigation().showSettings(KelvoSettingsRoute::shortcuts);
    settle();
    world_.clock->runPending();
  }

 private slots:
  void initTestCase() { world_.setUp(); }
  void cleanupTestCase() { world_.tearDown(); }
  void init() {
    shown_.clear();
    AccessibilityAnnouncement::setSink([this](QAccessibleEvent& event) {
      if (event.type() != QAccessible::ObjectShow) return;
      QAccessibleInterface* element = QAccessible::queryAccessibleInterface(event.object());
      shown_ << (element ? element->text(QAccessible::Name) : QString());
    });
    world_.open();
    window()->requestActivate();
    QVERIFY(WindowWait::active(window()));
    world_.clock->runPending();
    settle();
  }
  void cleanup() {
    if (engine().currentState() != FocusSessionManager::State::idle) engine().stopSession();
    world_.close();
    AccessibilityAnnouncement::setSink({});
  }

  // A schedule's start on each page, and over the settings card, inside
  // which it is said (behind it, it would be out of reach).
  void aStartFromElsewhereIsSaidOnEveryPage_data() {
    QTest::addColumn<QString>("page");
    QTest::newRow("Home") << "Home";
    QTest::newRow("Schedule") << "Schedule";
    QTest::newRow("Analytics") << "Analytics";
    QTest::newRow("the settings card") << "Settings";
  }
  void aStartFromElsewhereIsSaidOnEveryPage() {
    QFETCH(QString, page);
    showPage(page);
    QVERIFY(startedBySchedule());
    world_.clock->runPending();
    QTRY_VERIFY2(shown_.contains(QStringLiteral("Quick Focus. Active \u00B7 25:00 remaining")),
                 qPrintable(shown_.join(u'|')));
    QCOMPARE(shown_.count(QStringLiteral("Quick Focus. Active \u00B7 25:00 remaining")), 1);
    QQuickItem* said = item(QStringLiteral("sessionStartSaid"));
    QVERIFY(said);
    if (QQuickItem* card = KelvoModal::topRoot(window())) QVERIFY(isInside(said, card));
  }

  // The end, from the keys on Home's End Session, is said before the keys
  // land elsewhere; a timed end is said in the window too, with the desktop
  // notification's words (the notification is off unless turned on).
  void everyEndIsSaid_data() {
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("said");
    QTest::newRow("End Session from the keys") << "keys" << "Home" << "Focus session ended.";
    QTest::newRow("the time runs out, on Home") << "timed" << "Home" << "Focus Session Complete. You focused for 0m.";
    QTest::newRow("the time runs out, on Analytics") << "timed" << "Analytics"
                                                    << "Focus Session Complete. You focused for 0m.";
    QTest::newRow("the schedule ends it, over the settings card") << "schedule" << "Settings" << "Focus session ended.";
  }
  void everyEndIsSaid() {
    QFETCH(QString, end);
    QFETCH(QString, page);
    QFETCH(QString, said);
    QVERIFY(startedBySchedule());
    world_.clock->runPending();
    QVERIFY(startSaidOrDropped());
    showPage(page);
    shown_.clear();
    if (end == QLatin1String("keys")) {
      QQuickItem* endButton = item(QStringLiteral("endSession"));
      QTRY_VERIFY(endButton && endButton->isVisible());
      endButton->forceActiveFocus(Qt::TabFocusReason);
      QTRY_VERIFY(endButton->hasActiveFocus());
      QTest::keyClick(window(), Qt::Key_Space);
      world_.clock->runPending();
      QCOMPARE(engine().currentState(), FocusSessionManager::State::idle);
    } else if (end == QLatin1String("timed")) {
      engine().onSessionComplete();
    } else {
      engine().endSession(FocusSessionManager::SessionEndReason::scheduleTransition);
    }
    world_.clock->runPending();
    QTRY_VERIFY2(shown_.contains(said), qPrintable(shown_.join(u'|')));
    QCOMPARE(shown_.count(said), 1);
  }

  // With the window closed nothing is said: not the start, nor the end.
  void aClosedWindowSaysNothing() {
    window()->hide();
    QTRY_VERIFY(!window()->isVisible());
    QVERIFY(startedBySchedule());
    world_.clock->runPending();
    QVERIFY(startSaidOrDropped());
    engine().stopSession();
    world_.clock->runPending();
    QVERIFY(startSaidOrDropped());
    QVERIFY2(shown_.filter(QStringLiteral("Active")).isEmpty(), qPrintable(shown_.join(u'|')));
    QVERIFY2(!shown_.contains(QStringLiteral("Focus session ended.")), qPrintable(shown_.join(u'|')));
  }
};

QTEST_MAIN(TestSessionSaid)
#include "tst_sessionsaid.moc"
