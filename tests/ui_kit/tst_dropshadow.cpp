// The drawn shadow: its nine pieces, stretched into place, give the picture
// drawn whole, and the item draws them on the software scene graph.
#include "ui/kit/KelvoDropShadow.h"
#include "ui/kit/KelvoQml.h"

#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include "support/WindowWait.h"

namespace {

// The largest difference of any channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x)
      largest = std::max({largest, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                          std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
  }
  return largest;
}

}  // namespace

class TestDropShadow : public QObject {
  Q_OBJECT
 private slots:
  void piecesGiveTheWholePicture_data() {
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<double>("cornerRadius");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<double>("blur");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<double>("dpr");
    QTest::addColumn<int>("pieces");
    QTest::newRow("window card") << QSizeF(842, 724) << 24.0 << QPointF(0, 5) << 20.0 << QColor(Qt::black) << 1.0
                                 << 9;
    QTest::newRow("settings card, large offset") << QSizeF(640, 520) << 20.0 << QPointF(0, 22) << 44.0
                                                 << QColor(Qt::white) << 1.0 << 9;
    QTest::newRow("offset left and up") << QSizeF(300, 200) << 12.0 << QPointF(-7, -4) << 10.0 << QColor(Qt::white)
                                        << 1.0 << 9;
    QTest::newRow("no fill, no corner") << QSizeF(260, 180) << 0.0 << QPointF(0, 3) << 12.0
                                        << QColor(Qt::transparent) << 1.0 << 9;
    QTest::newRow("twice the pixels") << QSizeF(400, 300) << 20.0 << QPointF(0, 10) << 18.0 << QColor(Qt::white)
                                      << 2.0 << 9;
    QTest::newRow("fractional pixels") << QSizeF(401, 299) << 16.0 << QPointF(0, 10) << 18.0 << QColor(Qt::white)
                                       << 1.25 << 9;
    QTest::newRow("a pill: no straight stretch down") << QSizeF(220, 44) << 22.0 << QPointF(0, 4) << 12.0
                                                      << QColor(Qt::white) << 1.0 << 3;
    QTest::newRow("small: drawn whole") << QSizeF(30, 30) << 8.0 << QPointF(0, 2) << 6.0 << QColor(Qt::white) << 1.0
                                        << 1;
  }
  void piecesGiveTheWholePicture() {
    QFETCH(QSizeF, size);
    QFETCH(double, cornerRadius);
    QFETCH(QPointF, offset);
    QFETCH(double, blur);
    QFETCH(QColor, fill);
    QFETCH(double, dpr);
    QFETCH(int, pieces);
    const QColor shade(0, 0, 0, 120);
    const auto whole = KelvoDropShadow::paint(size, cornerRadius, fill, offset, blur, shade, dpr);
    const auto cut = KelvoDropShadow::paintPieces(size, cornerRadius, fill, offset, blur, shade, dpr);
    QCOMPARE(cut.pieces.size(), pieces);
    if (pieces == 9) QVERIFY(cut.image.sizeInBytes() * 4 < whole.image.sizeInBytes());

    // The pieces stretched into the whole picture's place cover it exactly.
    QRectF covered;
    for (const auto& piece : cut.pieces) covered |= piece.second;
    QCOMPARE(covered.topLeft(), whole.rect.topLeft());
    QVERIFY(qAbs(covered.width() - whole.rect.width()) < 1e-9);
    QVERIFY(qAbs(covered.height() - whole.rect.height()) < 1e-9);

    QImage drawn(whole.image.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
      QPainter painter(&drawn);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.scale(dpr, dpr);
      painter.translate(-whole.rect.topLeft());
      for (const auto& [source, target] : cut.pieces) painter.drawImage(target, cut.image, source);
    }
    QImage expected = whole.image;
    expected.setDevicePixelRatio(1);
    QVERIFY2(largestDifference(drawn, expected) <= 3,
             qPrintable(QStringLiteral("largest difference %1").arg(largestDifference(drawn, expected))));
  }

  // The item on the software scene graph: the card's shadow shows below it
  // and fades out within the blur's reach, once the card is shown.
  void theItemDrawsItsShadowOnTheSoftwareSceneGraph() {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQmlEngine engine;
    KelvoQml::prepareEngine(engine);
    QQmlComponent component(&engine);
    component.setData(R"(
      import QtQuick
      import Kelvo.Kit
      Window {
        width: 400; height: 300; color: "white"; visible: true
        Item {
          objectName: "card"
          visible: false
          x: 50; y: 50; width: 300; height: 200
          Rectangle { id: shape; anchors.fill: parent; radius: 20; color: "white"; visible: false }
          KelvoDropShadow {
            objectName: "shadow"
            anchors.fill: parent; source: shape; verticalOffset: 10; radius: 20; color: Qt.rgba(0, 0, 0, 0.5)
          }
        }
      })",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    QVERIFY(WindowWait::exposed(window));
    // Hidden, it draws nothing; shown, it draws at once.
    QCOMPARE(qGray(window->grabWindow().pixel(200, 262)), 255);
    window->findChild<QQuickItem*>(QStringLiteral("card"))->setVisible(true);
    const QImage grab = window->grabWindow();
    QVERIFY(!grab.isNull());
    const auto grey = [&](int x, int y) { return qGray(grab.pixel(x, y)); };
    QCOMPARE(grey(200, 150), 255);           // the card's own fill
    QVERIFY(grey(200, 262) < 235);           // below the card: shaded
    QVERIFY(grey(200, 262) < grey(200, 275)); // fading out downwards
    QVERIFY(grey(200, 262) < grey(20, 150) - 10);
    QCOMPARE(grey(5, 5), 255);               // out of reach
    // Along the bottom edge, away from the corners, the shade is even.
    QVERIFY(qAbs(grey(120, 262) - grey(280, 262)) <= 1);

    // Drawn again in another colour: in place, and nothing left elsewhere.
    window->findChild<QObject*>(QStringLiteral("shadow"))->setProperty("color", QColor(0, 0, 255, 128));
    const QImage again = window->grabWindow();
    QVERIFY(qBlue(again.pixel(200, 262)) > qRed(again.pixel(200, 262)) + 20);
    for (const QPoint corner : {QPoint(0, 0), QPoint(5, 5), QPoint(395, 5), QPoint(5, 295)})
      QCOMPARE(qGray(again.pixel(corner)), 255);

    // Too small to stretch, it is one piece; grown again, the pieces it gains
    // are drawn where the card is, not at the window's origin.
    auto* card = window->findChild<QQuickItem*>(QStringLiteral("card"));
    card->setSize(QSizeF(40, 40));
    window->grabWindow();
    card->setSize(QSizeF(300, 200));
    const QImage grown = window->grabWindow();
    QVERIFY(qBlue(grown.pixel(200, 262)) > qRed(grown.pixel(200, 262)) + 20);
    QVERIFY(qBlue(grown.pixel(120, 262)) > qRed(grown.pixel(120, 262)) + 20);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 400; ++x)
        if (grown.pixel(x, y) != qRgb(255, 255, 255)) QFAIL(qPrintable(QStringLiteral("drawn at %1,%2").arg(x).arg(y)));
  }
};

QTEST_MAIN(TestDropShadow)
#include "tst_dropshadow.moc"
