// The kit's hover watch: hovered over its item and the item's children (a
// child that takes hover of its own too), not over what lies beside; the
// pointer's place in the item; the item's cursor; off, the item as it was.
#include "ui/kit/KelvoHover.h"
#include "ui/kit/KelvoQml.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include "support/WindowWait.h"

// Moves a simulated mouse over a small QML window and checks what the hover watch on a card
// reports, along with two ordinary MouseAreas, one inside the card and one beneath it.
// initTestCase() builds the scene once, and the tests share it, including the pointer's last place
// and the watch's state. They find objects by objectName and read their QML properties. The test
// that switches the watch off therefore switches it on again before it ends.
class TestKelvoHover : public QObject {
  Q_OBJECT

  QQmlEngine engine_;
  // Declared after engine_, so the scene is destroyed before the engine. It owns the window that
  // window_ points to.
  std::unique_ptr<QObject> root_;
  QQuickWindow* window_ = nullptr;

  // Searches all descendants of the root; a name absent from the scene gives null, so callers pass
  // only names declared in the QML below.
  QObject* find(const char* name) { return root_->findChild<QObject*>(QLatin1String(name)); }
  // Takes window coordinates.
  void moveTo(QPoint at) {
    QTest::mouseMove(window_, at);
    QCoreApplication::processEvents();
  }

 private slots:
  void initTestCase() {
    KelvoQml::prepareEngine(engine_);
    QQmlComponent component(&engine_);
    // The card covers x 100 to 300 and y 100 to 200, and its inner area 110 to 160 both ways. The
    // rectangle with z -1 lies under the card and reaches 50 beyond it on each side.
    component.setData(R"(
      import QtQuick
      import Kelvo.Kit
      Window {
        width: 400; height: 300; visible: true
        Rectangle {
          objectName: "besideBelow"; x: 50; y: 50; width: 300; height: 200; z: -1
          MouseArea { objectName: "beside"; anchors.fill: parent; hoverEnabled: true }
        }
        Rectangle {
          objectName: "card"; x: 100; y: 100; width: 200; height: 100
          KelvoHover { objectName: "hover"; cursorShape: Qt.PointingHandCursor }
          MouseArea { objectName: "inner"; x: 10; y: 10; width: 50; height: 50; hoverEnabled: true }
        }
      })",
                      QUrl());
    root_.reset(component.create());
    QVERIFY2(root_, qPrintable(component.errorString()));
    window_ = qobject_cast<QQuickWindow*>(root_.get());
    QVERIFY(WindowWait::exposed(window_));
  }

  void followsThePointer_data() {
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<bool>("innerHovered");
    QTest::addColumn<bool>("besideHovered");
    // The lower MouseArea covers this point too, but the card lies above it and must keep the
    // hover to itself.
    QTest::newRow("over the item") << QPoint(250, 150) << true << false << false;
    QTest::newRow("over a child with hover of its own") << QPoint(130, 130) << true << true << false;
    QTest::newRow("beside it, over another item") << QPoint(70, 70) << false << false << true;
    QTest::newRow("outside both") << QPoint(10, 10) << false << false << false;
    // Comes after rows that left the card, so the watch must also turn on a second time.
    QTest::newRow("back over the item") << QPoint(260, 180) << true << false << false;
  }
  void followsThePointer() {
    QFETCH(QPoint, at);
    QFETCH(bool, hovered);
    QFETCH(bool, innerHovered);
    QFETCH(bool, besideHovered);
    moveTo(at);
    // Polled, as hover may arrive after the move returns; the two MouseAreas are read once it
    // matches.
    QTRY_COMPARE(find("hover")->property("hovered").toBool(), hovered);
    QCOMPARE(find("inner")->property("containsMouse").toBool(), innerHovered);
    QCOMPARE(find("beside")->property("containsMouse").toBool(), besideHovered);
    // The card's corner is at (100, 100), so a pointer at (250, 150) must be reported as (150,
    // 50).
    if (hovered) {
      // In the item's own coordinates.
      QCOMPARE(find("hover")->property("position").toPointF(), QPointF(at - QPoint(100, 100)));
    }
  }

  void theItemShowsTheCursor() {
    auto* card = qobject_cast<QQuickItem*>(find("card"));
    // The cursor is set on the card, the watch's parent, and not on the watch alone.
    QCOMPARE(card->cursor().shape(), Qt::PointingHandCursor);
  }

  // Off: not hovered, and the item no longer takes hover events or shows the
  // cursor, as before the watch; on again, as before.
  void offLeavesTheItemAsItWas() {
    auto* card = qobject_cast<QQuickItem*>(find("card"));
    QObject* hover = find("hover");
    moveTo(QPoint(250, 150));
    // Hover must be on first, so that switching off has something to clear.
    QTRY_VERIFY(hover->property("hovered").toBool());
    QVERIFY(card->acceptHoverEvents());
    hover->setProperty("enabled", false);
    // Checked without waiting: setting the property must clear the hover at once, with no mouse
    // move in between.
    QVERIFY(!hover->property("hovered").toBool());
    QVERIFY(!card->acceptHoverEvents());
    QCOMPARE(card->cursor().shape(), Qt::ArrowCursor);
    // A move within the card while the watch is off must not bring the hover back.
    moveTo(QPoint(260, 160));
    QVERIFY(!hover->property("hovered").toBool());
    hover->setProperty("enabled", true);
    QVERIFY(card->acceptHoverEvents());
    QCOMPARE(card->cursor().shape(), Qt::PointingHandCursor);
    // A different point from the last, so the pointer really moves and the watch has a new event
    // to answer.
    moveTo(QPoint(250, 150));
    QTRY_VERIFY(hover->property("hovered").toBool());
  }
};

QTEST_MAIN(TestKelvoHover)
#include "tst_kelvohover.moc"
