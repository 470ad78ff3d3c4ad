// The frameless onboarding window: on an X server with a window manager
// (openbox, started here on the display xvfb-run gives) a drag on its
// background moves it, through the pointer the X server sees; its close
// control closes it; and closed during the intro and shown again, the intro
// still ends by itself.
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QStandardPaths>
#include <QTest>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "app/onboarding/OnboardingFlowWindow.h"
#include "platform/fake/ManualClock.h"

namespace {
// The pointer of the X server itself, as a user's hand moves it.
class XPointer {
 public:
  XPointer() : connection_(xcb_connect(nullptr, nullptr)) {}
  ~XPointer() { xcb_disconnect(connection_); }
  bool ok() const { return !xcb_connection_has_error(connection_); }
  void moveTo(QPoint p) { fake(XCB_MOTION_NOTIFY, 0, p); }
  void press(QPoint p) { fake(XCB_BUTTON_PRESS, 1, p); }
  void release(QPoint p) { fake(XCB_BUTTON_RELEASE, 1, p); }

 private:
  void fake(uint8_t type, uint8_t detail, QPoint p) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME, root, int16_t(p.x()), int16_t(p.y()), 0);
    xcb_flush(connection_);
    // A round trip: the server has taken the event before the next step.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }
  xcb_connection_t* connection_;
};

QQuickItem* findItem(QQuickItem* from, const QString& name) {
  for (QQuickItem* child : from->childItems()) {
    if (child->objectName() == name && child->isVisible()) return child;
    if (QQuickItem* found = findItem(child, name)) return found;
  }
  return nullptr;
}
}  // namespace

class TestOnboardingWindow : public QObject {
  Q_OBJECT

  QProcess windowManager_;

 private slots:
  void cleanupTestCase() {
    windowManager_.kill();
    windowManager_.waitForFinished(5000);
  }

  void draggedByItsBackgroundAndClosed() {
    if (QGuiApplication::platformName() != u"xcb") QSKIP("moving a window needs an X server (the xvfb run)");
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty()) QSKIP("openbox is needed");
    windowManager_.setStandardOutputFile(QProcess::nullDevice());
    windowManager_.setStandardErrorFile(QProcess::nullDevice());
    windowManager_.start(openbox, {QStringLiteral("--sm-disable")});
    QVERIFY(windowManager_.waitForStarted());
    XPointer pointer;
    QVERIFY(pointer.ok());

    ManualClock clock;
    OnboardingFlowWindow window(QStringLiteral("Kelvo"), KelvoOnboardingAccount{}, clock);
    window.showCentered();
    auto* view = qobject_cast<QQuickView*>(window.window());
    QVERIFY(QTest::qWaitForWindowExposed(view, 30000));
    // Until the window manager has placed it (it reparents and moves the
    // window): the position holds still for a moment.
    QPoint before = view->position();
    for (int still = 0, rounds = 0; still < 5 && rounds < 100; ++rounds) {
      QTest::qWait(100);
      still = view->position() == before ? still + 1 : 0;
      before = view->position();
    }

    // A press on the background (left of the welcome's content) and a drag.
    QPoint at = view->mapToGlobal(QPoint(16, view->height() / 2));
    pointer.moveTo(at);
    pointer.press(at);
    for (int step = 1; step <= 10; ++step) {
      at += QPoint(12, 8);
      pointer.moveTo(at);
      QTest::qWait(20);
    }
    pointer.release(at);
    // Moved with the pointer (120 right, 80 down), not merely nudged.
    QTRY_VERIFY_WITH_TIMEOUT(view->position().x() > before.x() + 60, 15000);
    QVERIFY(view->position().y() > before.y() + 40);

    // Its close control closes it.
    QQuickItem* close = findItem(view->contentItem(), QStringLiteral("onboardingCloseButton"));
    QVERIFY(close);
    const QPoint closeAt = close->mapToScene(QPointF(close->width() / 2, close->height() / 2)).toPoint();
    QTest::mouseClick(view, Qt::LeftButton, {}, closeAt);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isVisible(), 15000);
  }

  // Closed from the desktop during the intro and opened again: the intro ends on its own.
  void reopenedDuringTheIntroStillEnds() {
    ManualClock clock;
    OnboardingFlowWindow window(QStringLiteral("Kelvo"), KelvoOnboardingAccount{}, clock);
    int finished = 0;
    window.screen().onFinished = [&finished] { ++finished; };
    window.showCentered();
    auto& flow = window.flowScreen().flow();
    flow.letsGo();
    flow.completePermissions();
    flow.completePreferences();
    QCOMPARE(flow.step(), KelvoOnboardingFlowStep::intro);
    clock.advance(1);
    window.window()->close();
    clock.advance(60);
    QCOMPARE(finished, 0);
    window.showCentered();
    QVERIFY(window.window()->isVisible());
    clock.advance(KelvoOnboardingFlowView::kIntroReadinessFallbackSeconds);
    clock.advance(KelvoOnboardingFlowView::kIntroDurationSeconds + 1);
    QCOMPARE(finished, 1);
  }
};

QTEST_MAIN(TestOnboardingWindow)
#include "tst_onboardingwindow.moc"
