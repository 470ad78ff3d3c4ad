// What waits for the main window's first frame: the launch's alerts and the
// status menu run once the frame is out, in the order asked, and never hang on
// a window that is not drawn.
#include "app/shell/FirstFrameGate.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QTest>
#include <memory>

class FirstFrameGateTest : public QObject {
  Q_OBJECT

 private slots:
  void tasksRunAfterTheFirstFrameInOrder() {
    QQuickWindow window;
    window.resize(200, 120);
    QStringList log;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&log] {
      if (!log.contains(QStringLiteral("frame"))) log << QStringLiteral("frame");
    });
    auto* gate = new FirstFrameGate(&window);
    gate->whenDrawn([&log] { log << QStringLiteral("consent"); });
    gate->whenDrawn([&log] { log << QStringLiteral("menu"); });
    window.show();
    QTRY_COMPARE(log, (QStringList{"frame", "consent", "menu"}));
    QVERIFY(gate->isOpen());
  }

  // Asked once the frame is out: on a later turn, not inside the caller.
  void askedAfterTheFrameRunsOnALaterTurn() {
    QQuickWindow window;
    window.resize(200, 120);
    auto* gate = new FirstFrameGate(&window);
    window.show();
    QTRY_VERIFY(gate->isOpen());
    bool ran = false;
    gate->whenDrawn([&ran] { ran = true; });
    QVERIFY(!ran);
    QTRY_VERIFY(ran);
  }

  // A window that is never drawn lets the work go after the bound.
  void aWindowNeverDrawnLetsGoAfterTheBound() {
    QQuickWindow window;
    auto* gate = new FirstFrameGate(&window, 20);
    bool ran = false;
    gate->whenDrawn([&ran] { ran = true; });
    QVERIFY(!gate->isOpen());
    QTRY_VERIFY(ran);
  }

  // A task that runs a loop of its own (a modal alert) sees the next one wait
  // its turn, and a window closed meanwhile takes the rest with it.
  void theGateEndsWithItsWindow() {
    auto window = std::make_unique<QQuickWindow>();
    window->resize(200, 120);
    QPointer<FirstFrameGate> gate = new FirstFrameGate(window.get());
    int ran = 0;
    gate->whenDrawn([&ran, &window] {
      ++ran;
      window.reset();
    });
    gate->whenDrawn([&ran] { ++ran; });
    window->show();
    QTRY_VERIFY(!gate);
    QCoreApplication::processEvents();
    QCOMPARE(ran, 1);
  }
};

QTEST_MAIN(FirstFrameGateTest)
#include "tst_firstframegate.moc"
