// The program's windows load and draw offscreen: the onboarding window's
// welcome step and the main window with its root view.
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include "app/MainWindowController.h"
#include "app/OnboardingFlowWindow.h"
#include "platform/fake/ManualClock.h"
#include "ShellFixture.h"
#include "ui/main/KelvoReferenceSidebarPalette.h"

namespace {
bool hasContent(const QImage& image) {
  const QRgb background = image.pixel(0, 0);
  for (int y = 0; y < image.height(); y += 3)
    for (int x = 0; x < image.width(); x += 3)
      if (image.pixel(x, y) != background) return true;
  return false;
}
}  // namespace

class TestAppSmoke : public QObject {
  Q_OBJECT
 private slots:
  void onboardingWindowDrawsAndFinishes() {
    ManualClock clock;
    OnboardingFlowWindow window(QStringLiteral("Kelvo"), KelvoOnboardingAccount{}, clock);
    int finished = 0;
    window.screen().onFinished = [&finished] { ++finished; };
    window.showCentered();
    auto* quick = qobject_cast<QQuickView*>(window.window());
    QVERIFY(quick);
    QTRY_VERIFY(quick->isExposed());
    QCOMPARE(quick->size(), QSize(1176, 744));
    QCOMPARE(quick->minimumSize(), QSize(1080, 672));
    QCOMPARE(quick->title(), QStringLiteral("Welcome to Kelvo"));
    QVERIFY(quick->flags() & Qt::FramelessWindowHint);
    QVERIFY(quick->rootObject()->findChild<QQuickItem*>(QStringLiteral("welcomeStep")));
    const QImage image = quick->grabWindow();
    QVERIFY(!image.isNull());
    QVERIFY(hasContent(image));
    // Without an account to set up, the flow goes through its later steps to the end, once.
    auto& flow = static_cast<OnboardingFlowWindow&>(window).flowScreen().flow();
    flow.letsGo();
    QCOMPARE(flow.step(), KelvoOnboardingFlowStep::permissions);
    flow.continueFromPermissions();
    flow.continueFromPreferences();
    flow.finishOnboardingSequence();
    flow.finishOnboardingSequence();
    QCOMPARE(finished, 1);
  }

  void mainWindowShows() {
    ShellFixture f;
    f.completeOnboarding();
    auto delegate = f.makeDelegate();
    delegate->showMainWindow();
    QQuickWindow* window = delegate->mainWindowController()->window();
    QTRY_VERIFY(window->isExposed());
    const QImage image = window->grabWindow();
    QVERIFY(!image.isNull());
    // The root view fills the window: its sidebar's ground at the top left.
    QCOMPARE(image.pixelColor(10, 10), KelvoReferenceSidebarPalette::background());
    QVERIFY(delegate->mainWindowController()->contentContainer());
    QCOMPARE(delegate->mainWindowController()->contentContainer()->size(), QSizeF(window->size()));
  }
};

QTEST_MAIN(TestAppSmoke)
#include "tst_appsmoke.moc"
