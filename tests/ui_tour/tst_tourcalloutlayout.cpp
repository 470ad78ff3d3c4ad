// Where the callout card and the menu-bar panel go.
#include <QTest>

#include "ui/tour/TourCalloutLayout.h"

using namespace TourCalloutLayout;
// Registers Side as a Qt meta-type, which addColumn and QFETCH need to store and return a Side.
Q_DECLARE_METATYPE(TourCalloutLayout::Side)

class TourCalloutLayoutTest : public QObject {
  Q_OBJECT
 private slots:
  // The card is 320 by 150. The expected origins imply a gap of 14 to the target and a margin of
  // 12 to the bounds: for "below", x is 200 - 160 = 40 and y is 148 + 14 = 162.
  void place_data() {
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<QRectF>("target");
    QTest::addColumn<Side>("side");
    QTest::addColumn<QPointF>("origin");
    const QRectF b(0, 0, 900, 600);
    QTest::newRow("below") << b << QRectF(92, 92, 216, 56) << Side::bottom << QPointF(40, 162);
    // Below, the card would end at 548 + 14 + 150 = 712, past the limit of 588. Above wins
    // although the right side has room too.
    QTest::newRow("above") << b << QRectF(92, 492, 216, 56) << Side::top << QPointF(40, 328);
    QTest::newRow("right of a tall column") << b << QRectF(8, 60, 200, 532) << Side::trailing << QPointF(222, 251);
    QTest::newRow("left of a tall column") << b << QRectF(700, 8, 192, 584) << Side::leading << QPointF(366, 225);
    // With no side left, the card is centred on the target and sits on the bottom margin: 600 - 12
    // - 150 = 438.
    QTest::newRow("no side has room") << b << QRectF(300, 8, 300, 584) << Side::none << QPointF(290, 438);
    QTest::newRow("held inside the right edge") << b << QRectF(700, 200, 60, 40) << Side::bottom << QPointF(568, 254);
    // 424 + 14 + 150 is exactly 588, the bottom limit, so an equal edge must still count as
    // fitting. The next row is 0.5 over and moves to the side.
    QTest::newRow("exactly fits below") << b << QRectF(0, 0, 100, 424) << Side::bottom << QPointF(12, 438);
    QTest::newRow("half a point too tall") << b << QRectF(0, 0, 100, 424.5) << Side::trailing << QPointF(114, 137.25);
    // The right limit is 330 - 12 - 320 = -2, left of the margin at 12. When the two limits cross,
    // the left one decides.
    QTest::newRow("narrow bounds: left margin wins")
        << QRectF(0, 0, 330, 600) << QRectF(40, 100, 100, 40) << Side::bottom << QPointF(12, 154);
    QTest::newRow("fallback too tall: top margin wins")
        << QRectF(0, 0, 900, 140) << QRectF(300, 8, 300, 124) << Side::none << QPointF(290, 12);
    QTest::newRow("bounds not at the origin")
        << QRectF(100, 50, 900, 600) << QRectF(192, 142, 216, 56) << Side::bottom << QPointF(140, 212);
  }
  void place() {
    QFETCH(QRectF, bounds);
    QFETCH(QRectF, target);
    QFETCH(Side, side);
    QFETCH(QPointF, origin);
    const QSizeF card(320, 150);
    const Placement p = TourCalloutLayout::place(target, card, bounds);
    QCOMPARE(p.side, side);
    QCOMPARE(p.frame.topLeft(), origin);
    QCOMPARE(p.frame.size(), card);
  }

  // The card is pinned by the edge that faces the target, so a card above it is aligned to its
  // bottom.
  void alignmentKeepsToTheTarget() {
    QCOMPARE(alignment(Side::top), CardAlignment::bottom);
    QCOMPARE(alignment(Side::bottom), CardAlignment::top);
    QCOMPARE(alignment(Side::leading), CardAlignment::center);
    QCOMPARE(alignment(Side::trailing), CardAlignment::center);
    QCOMPARE(alignment(Side::none), CardAlignment::bottom);
  }

  // Screen coordinates, y down; the panel is the card padded 28 each side and 36 below.
  void menuBarPanel_data() {
    QTest::addColumn<QRectF>("area");
    QTest::addColumn<QRectF>("icon");
    QTest::addColumn<QPointF>("origin");
    const QRectF top(0, 28, 1440, 872);  // a panel at the top edge
    QTest::newRow("centred under the icon") << top << QRectF(700, 2, 24, 24) << QPointF(712 - 188, 34);
    // The card's right edge ends 8 inside the area: 1440 - 8 - 376 + 28.
    QTest::newRow("far right") << top << QRectF(1400, 2, 24, 24) << QPointF(1084, 34);
    // The icon's middle 100 from the left edge: the card's left edge 8 inside.
    QTest::newRow("near the left edge") << QRectF(50, 28, 1390, 872) << QRectF(138, 2, 24, 24) << QPointF(30, 34);
    // A tray at the bottom edge: the panel opens above the icon.
    QTest::newRow("tray at the bottom")
        << QRectF(0, 0, 1440, 868) << QRectF(1300, 872, 24, 24) << QPointF(1084, 872 - 8 - 200);
    // The area is too small for either limit to hold, so the left one sets x to 680, and the panel
    // opens upwards to -206.
    QTest::newRow("no screen: the icon is the area")
        << QRectF(700, 2, 24, 24) << QRectF(700, 2, 24, 24) << QPointF(700 + 8 - 28, 2 - 8 - 200);
  }
  void menuBarPanel() {
    QFETCH(QRectF, area);
    QFETCH(QRectF, icon);
    QFETCH(QPointF, origin);
    QCOMPARE(menuBarPanelOrigin(icon, QSizeF(376, 200), area), origin);
  }
};

QTEST_GUILESS_MAIN(TourCalloutLayoutTest)
#include "tst_tourcalloutlayout.moc"
