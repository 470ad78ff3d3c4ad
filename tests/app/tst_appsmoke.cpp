// The program's windows load and draw offscreen: the onboarding window's
// stand-in and the main window with its empty root.
#include <QQuickItem>
#include <QtTest>

#include "app/MainWindowController.h"
#include "app/OnboardingPlaceholder.h"
#include "ShellFixture.h"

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
    OnboardingPlaceholderWindow window(QStringLiteral("Kelvo"));
    int finished = 0;
    window.screen().onFinished = [&finished] { ++finished; };
    window.showCentered();
    auto* quick = qobject_cast<QQuickWindow*>(window.window());
    QVERIFY(quick);
    QTRY_VERIFY(quick->isExposed());
    QCOMPARE(quick->size(), QSize(1176, 744));
    QCOMPARE(quick->title(), QStringLiteral("Welcome to Kelvo"));
    QVERIFY(quick->flags() & Qt::FramelessWindowHint);
    const QImage image = quick->grabWindow();
    QVERIFY(!image.isNull());
    QVERIFY(hasContent(image));
    QMetaObject::invokeMethod(&window.screen(), "finish");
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
    QCOMPARE(image.pixelColor(10, 10), QColor(0xf2, 0xf4, 0xfa));
    QVERIFY(delegate->mainWindowController()->contentContainer());
    QCOMPARE(delegate->mainWindowController()->contentContainer()->size(), QSizeF(window->size()));
  }
};

QTEST_MAIN(TestAppSmoke)
#include "tst_appsmoke.moc"
