#include "app/KelvoApp.h"

#include <QApplication>
#include <QQuickWindow>
#include <QtTest>

class TestAppSmoke : public QObject {
  Q_OBJECT
 private slots:
  void mainWindowLoadsAndDraws() {
    AppDelegate delegate;
    delegate.showMainWindow();
    QVERIFY(delegate.mainWindow());
    QTRY_VERIFY(delegate.isMainWindowShown());
    QTRY_VERIFY(delegate.mainWindow()->isExposed());
    const QImage image = delegate.mainWindow()->grabWindow();
    QVERIFY(!image.isNull());
    // Something besides the background colour was drawn.
    const QRgb background = image.pixel(0, 0);
    bool drawn = false;
    for (int y = 0; y < image.height() && !drawn; y += 3)
      for (int x = 0; x < image.width() && !drawn; x += 3) drawn = image.pixel(x, y) != background;
    QVERIFY(drawn);
  }
};

QTEST_MAIN(TestAppSmoke)
#include "tst_appsmoke.moc"
