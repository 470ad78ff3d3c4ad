// The flow layout: where rows break, measured and placed alike.
#include "ui/kit/FlowLayoutItem.h"
#include "ui/kit/FlowRows.h"
#include "ui/kit/KelvoQml.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

// Row breaking is checked at two levels: as plain arithmetic, where a table of sizes, gaps and
// widths goes through FlowRows::layout, and on a live FlowLayoutItem built from QML. The item
// tests each make their own engine and object, change a width or a child, call relayout() and then
// read child positions and the implicit size. Several numbers are shared by both levels, so the
// item must agree with the table. The metatype lets a table column carry a width that may be
// absent.
Q_DECLARE_METATYPE(std::optional<double>)

class TestFlowLayout : public QObject {
  Q_OBJECT
 private slots:
  void rows_data() {
    QTest::addColumn<QList<QSizeF>>("sizes");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<double>("rowSpacing");
    QTest::addColumn<std::optional<double>>("width");
    QTest::addColumn<QList<QPointF>>("positions");
    QTest::addColumn<QSizeF>("size");
    const QList<QSizeF> three(3, QSizeF(40, 20));
    // With no items the given width is still reported, and no row or row gap adds height.
    QTest::newRow("nothing, width given") << QList<QSizeF>{} << 8.0 << 6.0 << std::optional<double>(120)
                                          << QList<QPointF>{} << QSizeF(120, 0);
    QTest::newRow("nothing, no width") << QList<QSizeF>{} << 8.0 << 6.0 << std::optional<double>()
                                       << QList<QPointF>{} << QSizeF(0, 0);
    // 40 + 8 + 40 + 8 + 40 = 136, so a row that ends exactly at the width doesn't break.
    QTest::newRow("three fit exactly in 136") << three << 8.0 << 6.0 << std::optional<double>(136)
                                              << QList<QPointF>{{0, 0}, {48, 0}, {96, 0}} << QSizeF(136, 20);
    // The third item would end at 136, past 130, so it starts a row at 20 + 6 = 26 and the height
    // is 26 + 20 = 46. The size keeps the given 130, not the 88 in use.
    QTest::newRow("third wraps at 130") << three << 8.0 << 6.0 << std::optional<double>(130)
                                        << QList<QPointF>{{0, 0}, {48, 0}, {0, 26}} << QSizeF(130, 46);
    // The widths alone sum to 128 and would fit in 130; with the two gaps they reach 144, so the
    // third must wrap.
    QTest::newRow("fits only without the spacing")
        << QList<QSizeF>{{40, 20}, {40, 20}, {48, 20}} << 8.0 << 6.0 << std::optional<double>(130)
        << QList<QPointF>{{0, 0}, {48, 0}, {0, 26}} << QSizeF(130, 46);
    QTest::newRow("no width: one row of the natural width")
        << three << 8.0 << 6.0 << std::optional<double>() << QList<QPointF>{{0, 0}, {48, 0}, {96, 0}}
        << QSizeF(136, 20);
    // An item too wide for any row gets one to itself and keeps its size. The next row starts at
    // 26 + 30 + 6 = 62, and the reported width stays 100.
    QTest::newRow("one item wider than the width")
        << QList<QSizeF>{{40, 20}, {200, 30}, {40, 20}} << 8.0 << 6.0 << std::optional<double>(100)
        << QList<QPointF>{{0, 0}, {0, 26}, {0, 62}} << QSizeF(100, 82);
    // The tallest item sets the row's height: the second row starts at 30 + 4 = 34, and its
    // tallest, 16, ends the layout at 50.
    QTest::newRow("rows of different heights, tops aligned")
        << QList<QSizeF>{{40, 10}, {40, 30}, {40, 16}, {40, 12}} << 10.0 << 4.0 << std::optional<double>(90)
        << QList<QPointF>{{0, 0}, {50, 0}, {0, 34}, {50, 34}} << QSizeF(90, 50);
    QTest::newRow("one column") << three << 8.0 << 0.0 << std::optional<double>(40)
                                << QList<QPointF>{{0, 0}, {0, 20}, {0, 40}} << QSizeF(40, 60);
  }
  void rows() {
    QFETCH(QList<QSizeF>, sizes);
    QFETCH(double, spacing);
    QFETCH(double, rowSpacing);
    QFETCH(std::optional<double>, width);
    const FlowRows rows = FlowRows::layout(sizes, spacing, rowSpacing, width);
    // QTEST compares with the named column of the current row, so the name must match the one
    // given in rows_data().
    QTEST(rows.positions, "positions");
    QTEST(rows.size, "size");
  }

  void itemPlacesItsChildrenAndFollowsItsWidth() {
    QQmlEngine engine;
    KelvoQml::prepareEngine(engine);
    QQmlComponent component(&engine);
    component.setData(R"(
      import QtQuick
      import Kelvo.Kit
      RiviraFlowLayout {
        width: 136
        spacing: 8
        rowSpacing: 6
        Item { implicitWidth: 40; implicitHeight: 20 }
        Item { implicitWidth: 40; implicitHeight: 20 }
        Item { implicitWidth: 40; implicitHeight: 20 }
      })",
                      QUrl());
    // Declared after the engine, so the object is destroyed before it.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto* flow = qobject_cast<FlowLayoutItem*>(object.get());
    QVERIFY(flow);
    flow->relayout();
    const auto children = flow->childItems();
    // A failed QCOMPARE leaves the test, so children[2] is read only when three children exist.
    QCOMPARE(children.size(), 3);
    QCOMPARE(children[2]->position(), QPointF(96, 0));
    QCOMPARE(flow->implicitHeight(), 20.0);
    QCOMPARE(flow->implicitWidth(), 136.0);

    flow->setWidth(130);
    flow->relayout();
    QCOMPARE(children[2]->position(), QPointF(0, 26));
    QCOMPARE(flow->implicitHeight(), 46.0);

    // A hidden child takes no place.
    children[1]->setVisible(false);
    flow->relayout();
    // 40 + 8 + 40 = 88 fits in 130, so the third child moves up into the second place and the
    // height falls back to one row.
    QCOMPARE(children[2]->position(), QPointF(48, 0));
    QCOMPARE(flow->implicitHeight(), 20.0);
  }

  // With a move length, the children that stay glide to their new places when
  // one goes; a leaving child keeps its place but takes no room; a change of
  // the flow's own width places at once.
  void staysGlideAndALeavingChildTakesNoRoom() {
    QQmlEngine engine;
    KelvoQml::prepareEngine(engine);
    QQmlComponent component(&engine);
    component.setData(R"(
      import QtQuick
      import Kelvo.Kit
      RiviraFlowLayout {
        width: 200
        spacing: 8
        rowSpacing: 6
        moveDuration: 150
        Item { property bool leaving: false; implicitWidth: 40; implicitHeight: 20 }
        Item { implicitWidth: 40; implicitHeight: 20 }
      })",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto* flow = qobject_cast<FlowLayoutItem*>(object.get());
    flow->relayout();
    const auto children = flow->childItems();
    QCOMPARE(children[1]->position(), QPointF(48, 0));
    // The first layout places the children at once, even with a move duration set.
    QVERIFY(!flow->isMoving());

    children[0]->setProperty("leaving", true);
    flow->relayout();
    QCOMPARE(children[0]->position(), QPointF(0, 0));
    QVERIFY(flow->isMoving());
    // Read before the event loop runs again, so the child still stands at its old place; the QTRY
    // checks below run the loop and let it glide.
    QCOMPARE(children[1]->position(), QPointF(48, 0));  // on its way, not there
    QTRY_COMPARE(children[1]->position(), QPointF(0, 0));
    QTRY_VERIFY(!flow->isMoving());
    // Only the staying child is measured: 40, without the leaving child's 40 or the gap of 8.
    QCOMPARE(flow->implicitWidth(), 40.0);

    children[0]->setProperty("leaving", false);
    flow->relayout();
    QTRY_COMPARE(children[1]->position(), QPointF(48, 0));
    // The glide has to end here, or the isMoving() check after the width change could see this
    // move instead.
    QTRY_VERIFY(!flow->isMoving());
    flow->setWidth(60);
    flow->relayout();
    QVERIFY(!flow->isMoving());
    // 40 + 8 + 40 = 88 is wider than 60, so the second child wraps to 20 + 6 = 26. It's read
    // without waiting, since a width change must not glide.
    QCOMPARE(children[1]->position(), QPointF(0, 26));
  }
};

// The class is declared in a source file, so the moc output is included below to supply its
// meta-object code.
QTEST_MAIN(TestFlowLayout)
#include "tst_flowlayout.moc"
