// The kit's modal card and disabled controls, as a screen reader and the
// keyboard meet them: while a card (an item or a pop-up) is on top, what lies
// behind it is not listed, an element asked for it directly cannot be pressed,
// and Tab and Shift+Tab stay inside the card; once it goes, all is back. A
// disabled control is listed with its role and name, disabled and without an
// action, and works again once enabled.
#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "support/WindowWait.h"
#include "ui/kit/KelvoQml.h"

namespace {

void collect(QAccessibleInterface* node, QList<QAccessibleInterface*>& out, int depth = 0) {
  if (!node || !node->isValid() || depth > 100 || node->state().invisible) return;
  out << node;
  for (int i = 0; i < node->childCount(); ++i) collect(node->child(i), out, depth + 1);
}

}  // namespace

class TestKelvoModal : public QObject {
  Q_OBJECT

  QQmlEngine engine_;
  std::unique_ptr<QObject> root_;
  QQuickWindow* window_ = nullptr;

  QQuickItem* item(const char* name) { return root_->findChild<QQuickItem*>(QLatin1String(name)); }
  QObject* object(const char* name) { return root_->findChild<QObject*>(QLatin1String(name)); }
  int presses() { return root_->property("presses").toInt(); }

  // The names listed walking the window's accessibility tree (hidden elements are not met).
  QStringList listed() {
    QList<QAccessibleInterface*> nodes;
    collect(QAccessible::queryAccessibleInterface(window_), nodes);
    QStringList names;
    for (QAccessibleInterface* node : nodes)
      if (!node->text(QAccessible::Name).isEmpty()) names << node->text(QAccessible::Name);
    return names;
  }
  // A screen reader's press on an item, through the element it gets for it.
  void press(QQuickItem* target) {
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(target);
    QAccessibleActionInterface* actions = element ? element->actionInterface() : nullptr;
    if (actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction()))
      actions->doAction(QAccessibleActionInterface::pressAction());
  }
  // Shows one of the cards: "card" (an item) or "sheet" (a modal pop-up).
  void show(const QString& card, bool shown) {
    if (card == QLatin1String("card")) {
      root_->setProperty("cardShown", shown);
    } else {
      QMetaObject::invokeMethod(object("sheet"), shown ? "open" : "close");
      QTRY_COMPARE(object("sheet")->property("opened").toBool(), shown);
      if (!shown) QTRY_VERIFY(!object("sheet")->property("visible").toBool());
    }
  }

 private slots:
  void initTestCase() {
    QAccessible::setActive(true);
    KelvoQml::prepareEngine(engine_);
    QQmlComponent component(&engine_);
    component.setData(R"(
      import QtQuick
      import QtQuick.Controls
      import Kelvo.Kit
      Window {
        // Named as the program's buttons are.
        component Control: Button { Accessible.name: text; focusPolicy: Qt.StrongFocus }
        width: 600; height: 400; visible: true
        property int presses: 0
        property bool cardShown: false
        property bool applyEnabled: false
        Column {
          Control { objectName: "behindFirst"; text: "Behind first"; Accessible.onPressAction: presses++ }
          Control { objectName: "behindSecond"; text: "Behind second"; Accessible.onPressAction: presses++ }
          Control { objectName: "apply"; text: "Apply"; enabled: applyEnabled
                  Accessible.description: "Applies the choice"; Accessible.onPressAction: presses++ }
          CheckBox { objectName: "muted"; text: "Muted"; Accessible.name: text; checked: true; enabled: false }
        }
        Rectangle {
          objectName: "card"; anchors.fill: parent; color: "#80000000"
          visible: cardShown
          KelvoModal.active: cardShown
          Row {
            anchors.centerIn: parent
            Control { objectName: "cardFirst"; text: "Card first" }
            Control { objectName: "cardOff"; text: "Card off"; enabled: false }
            Control { objectName: "cardLast"; text: "Card last" }
          }
        }
        Control { objectName: "behindLast"; text: "Behind last"; x: 500 }
        Popup {
          objectName: "sheet"; modal: true; x: 100; y: 100
          closePolicy: Popup.NoAutoClose
          KelvoModal.active: visible
          contentItem: Row {
            Control { objectName: "sheetFirst"; text: "Sheet first" }
            Control { objectName: "sheetLast"; text: "Sheet last" }
          }
        }
      })",
                      QUrl());
    root_.reset(component.create());
    QVERIFY2(root_, qPrintable(component.errorString()));
    window_ = qobject_cast<QQuickWindow*>(root_.get());
    QVERIFY(WindowWait::exposed(window_));
    window_->requestActivate();
    QVERIFY(WindowWait::active(window_));
  }
  void cleanupTestCase() { root_.reset(); }

  void coversWhatLiesBehind_data() {
    QTest::addColumn<QString>("card");
    QTest::addColumn<QStringList>("inside");
    QTest::newRow("an item") << "card" << QStringList{"Card first", "Card last"};
    QTest::newRow("a pop-up") << "sheet" << QStringList{"Sheet first", "Sheet last"};
  }
  void coversWhatLiesBehind() {
    QFETCH(QString, card);
    QFETCH(QStringList, inside);
    const QStringList behind{"Behind first", "Behind second", "Behind last"};
    // Made before the card, as a screen reader that walked the window keeps them.
    QStringList before = listed();
    for (const QString& name : behind) QVERIFY2(before.contains(name), qPrintable(name));
    const QAccessible::Id kept = QAccessible::uniqueId(QAccessible::queryAccessibleInterface(item("behindFirst")));

    show(card, true);
    const QStringList shown = listed();
    for (const QString& name : inside) QVERIFY2(shown.contains(name), qPrintable(name));
    for (const QString& name : behind) QVERIFY2(!shown.contains(name), qPrintable(name + " is listed under the card"));
    QVERIFY2(!QAccessible::accessibleInterface(kept), "the element made before the card still stands");
    // Asked for directly: an element without a name or an action.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(item("behindFirst"));
    QVERIFY(element);
    QVERIFY(element->text(QAccessible::Name).isEmpty());
    QVERIFY(!element->actionInterface());
    press(item("behindFirst"));
    press(item("behindSecond"));
    QCOMPARE(presses(), 0);

    show(card, false);
    const QStringList after = listed();
    for (const QString& name : behind) QVERIFY2(after.contains(name), qPrintable(name));
    press(item("behindFirst"));
    QCOMPARE(presses(), 1);
    root_->setProperty("presses", 0);
  }

  void tabStaysInside_data() {
    QTest::addColumn<QString>("card");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("stops");
    QTest::newRow("an item, Tab") << "card" << int(Qt::Key_Tab) << QStringList{"cardFirst", "cardLast"};
    QTest::newRow("an item, Shift+Tab") << "card" << int(Qt::Key_Backtab) << QStringList{"cardLast", "cardFirst"};
    QTest::newRow("a pop-up, Tab") << "sheet" << int(Qt::Key_Tab) << QStringList{"sheetFirst", "sheetLast"};
    QTest::newRow("a pop-up, Shift+Tab") << "sheet" << int(Qt::Key_Backtab) << QStringList{"sheetLast", "sheetFirst"};
  }
  void tabStaysInside() {
    QFETCH(QString, card);
    QFETCH(int, key);
    QFETCH(QStringList, stops);
    item("behindSecond")->forceActiveFocus(Qt::TabFocusReason);
    show(card, true);
    // The focus left behind comes inside with the first key, then goes round the card's stops.
    QStringList met;
    for (int i = 0; i < 6; ++i) {
      QTest::keyClick(window_, Qt::Key(key));
      QQuickItem* focused = window_->activeFocusItem();
      met << (focused ? focused->objectName() : QStringLiteral("(none)"));
    }
    QCOMPARE(met, (stops + stops + stops));
    show(card, false);
    // Back in the window: Tab goes on outside the card.
    item("behindFirst")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window_, Qt::Key_Tab);
    QCOMPARE(window_->activeFocusItem(), item("behindSecond"));
  }

  void aPopupOverACardCoversTheCard() {
    show(QStringLiteral("card"), true);
    show(QStringLiteral("sheet"), true);
    QStringList names = listed();
    QVERIFY(names.contains("Sheet first"));
    QVERIFY2(!names.contains("Card first"), "the card under the pop-up is listed");
    show(QStringLiteral("sheet"), false);
    names = listed();
    QVERIFY(names.contains("Card first"));
    QVERIFY(!names.contains("Behind first"));
    show(QStringLiteral("card"), false);
    QVERIFY(listed().contains("Behind first"));
  }

  void disabledControl() {
    root_->setProperty("applyEnabled", false);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(item("apply"));
    QVERIFY(element);
    QCOMPARE(element->role(), QAccessible::Button);
    QCOMPARE(element->text(QAccessible::Name), QStringLiteral("Apply"));
    QCOMPARE(element->text(QAccessible::Description), QStringLiteral("Applies the choice"));
    QVERIFY(element->state().disabled);
    QVERIFY(!element->state().invisible);
    QCOMPARE(element->childCount(), 0);
    QVERIFY(!element->actionInterface());
    press(item("apply"));
    QCOMPARE(presses(), 0);
    // Listed as such in the tree.
    QList<QAccessibleInterface*> nodes;
    collect(QAccessible::queryAccessibleInterface(window_), nodes);
    const auto listedApply = std::find_if(nodes.cbegin(), nodes.cend(), [](QAccessibleInterface* node) {
      return node->text(QAccessible::Name) == QLatin1String("Apply");
    });
    QVERIFY(listedApply != nodes.cend());
    QVERIFY((*listedApply)->state().disabled);

    // It still says what else it is.
    QAccessibleInterface* muted = QAccessible::queryAccessibleInterface(item("muted"));
    QVERIFY(muted);
    QCOMPARE(muted->role(), QAccessible::CheckBox);
    QVERIFY(muted->state().disabled);
    QVERIFY(muted->state().checked);

    // Enabled again: Qt Quick's own element answers, and is pressed.
    root_->setProperty("applyEnabled", true);
    element = QAccessible::queryAccessibleInterface(item("apply"));
    QVERIFY(element);
    QVERIFY(!element->state().disabled);
    QCOMPARE(element->text(QAccessible::Name), QStringLiteral("Apply"));
    press(item("apply"));
    QCOMPARE(presses(), 1);

    // Disabled once more, after its element was made.
    root_->setProperty("applyEnabled", false);
    element = QAccessible::queryAccessibleInterface(item("apply"));
    QVERIFY(element->state().disabled);
    press(item("apply"));
    QCOMPARE(presses(), 1);
    root_->setProperty("presses", 0);
  }

  void aDisabledControlOnACardIsListedDisabled() {
    show(QStringLiteral("card"), true);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(item("cardOff"));
    QVERIFY(element);
    QCOMPARE(element->text(QAccessible::Name), QStringLiteral("Card off"));
    QVERIFY(element->state().disabled);
    // Tab passes it by.
    item("cardFirst")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window_, Qt::Key_Tab);
    QCOMPARE(window_->activeFocusItem(), item("cardLast"));
    show(QStringLiteral("card"), false);
  }
};

QTEST_MAIN(TestKelvoModal)
#include "tst_kelvomodal.moc"
