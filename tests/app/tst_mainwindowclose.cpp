// Closing the main window: with a tray icon it only hides; without one it
// quits while idle and hides during a session. The window's Quit shortcut
// quits through the quit rules. The real main window, offscreen.
#include "app/KelvoApp.h"
#include "app/MainWindowCloseRule.h"

#include <QQuickWindow>
#include <QtTest>

class TestMainWindowClose : public QObject {
  Q_OBJECT

 private slots:
  void closing_data() {
    QTest::addColumn<bool>("tray");
    QTest::addColumn<bool>("session");
    QTest::addColumn<bool>("quits");
    QTest::newRow("tray, idle") << true << false << false;
    QTest::newRow("tray, in a session") << true << true << false;
    QTest::newRow("no tray, idle") << false << false << true;
    QTest::newRow("no tray, in a session") << false << true << false;
  }
  void closing() {
    QFETCH(bool, tray);
    QFETCH(bool, session);
    QFETCH(bool, quits);
    QCOMPARE(MainWindowCloseRule::outcome(tray, session) == MainWindowCloseRule::Outcome::quit, quits);

    AppDelegate delegate;
    int quitCalls = 0;
    delegate.isTrayAvailable = [tray] { return tray; };
    delegate.isSessionRunning = [session] { return session; };
    delegate.quit = [&quitCalls] { ++quitCalls; };
    delegate.showMainWindow();
    QVERIFY(delegate.mainWindow());
    QTRY_VERIFY(delegate.isMainWindowShown());

    QVERIFY(delegate.mainWindow()->close());
    QVERIFY(!delegate.isMainWindowShown());
    QCoreApplication::processEvents();
    QCOMPARE(quitCalls, quits ? 1 : 0);

    // Shown again (a second launch), it is the same window.
    QQuickWindow* window = delegate.mainWindow();
    delegate.showMainWindow();
    QCOMPARE(delegate.mainWindow(), window);
    QTRY_VERIFY(delegate.isMainWindowShown());
  }

  void quitShortcutQuits() {
    AppDelegate delegate;
    int quitCalls = 0;
    delegate.quit = [&quitCalls] { ++quitCalls; };
    delegate.showMainWindow();
    QQuickWindow* window = delegate.mainWindow();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(quitCalls, 1);
  }
};

QTEST_MAIN(TestMainWindowClose)
#include "tst_mainwindowclose.moc"
