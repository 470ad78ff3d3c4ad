import QtQuick
import QtQuick.Controls
import Kelvo.Kit

// The tour's three buttons: "primary" (filled), "quiet" (text) and "close".
Item {
    KelvoSystemFont { id: fonts }
    id: button

    property string kind: "primary"
    property string text: ""
    property bool showsArrow: false
    property string accessibleName: text
    // Shown when the pointer rests on the button; empty shows none.
    property string help: ""
    signal clicked()

    readonly property bool hovered: mouse.containsMouse
    readonly property bool pressed: mouse.pressed
    readonly property bool isClose: kind === "close"

    implicitWidth: isClose ? 28 : label.implicitWidth + (kind === "primary" ? 24 : 20)
    implicitHeight: isClose ? 28 : label.implicitHeight + 12
    scale: kind === "primary" && pressed ? 0.97 : 1
    Behavior on scale { enabled: !button.pressed && !KelvoMotion.reduceMotion; NumberAnimation { duration: 150; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }

    ToolTip.visible: help.length > 0 && hovered
    ToolTip.delay: 800
    ToolTip.text: help

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    function accessiblePressAction() { button.clicked() }

    // Tab reaches it and Space or Return presses it; the arrows and Escape
    // stay the tour's own keys (Next, Back, Close) wherever the focus is.
    activeFocusOnTab: enabled && visible
    Keys.onSpacePressed: (event) => { if (!event.isAutoRepeat) button.clicked() }
    Keys.onReturnPressed: (event) => { if (!event.isAutoRepeat) button.clicked() }
    Keys.onEnterPressed: (event) => { if (!event.isAutoRepeat) button.clicked() }
    Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter }
    KelvoFocusRing {
        objectName: "keyboardFocusRing"
        shown: button.activeFocus
        cornerRadius: fill.radius + 3
    }

    // What the colours show: the pressed and hovered states as last applied.
    // A release eases back over 0.15 s (at once with reduce motion); a press
    // and a hover change show at once. `eases` is set before the state moves,
    // so every colour's Behavior sees which of the two it is.
    property bool shownPressed: false
    property bool shownHovered: false
    function showFill(easing) {
        fill.eases = easing && !KelvoMotion.reduceMotion
        shownPressed = pressed
        shownHovered = hovered
        fill.opacity = kind === "primary" ? (pressed ? 0.78 : (hovered ? 0.9 : 1)) : 1
    }
    onPressedChanged: showFill(!pressed)
    onHoveredChanged: showFill(false)
    onKindChanged: showFill(false)
    Component.onCompleted: showFill(false)

    Rectangle {
        id: fill
        objectName: "tourButtonFill"
        property bool eases: false
        anchors.fill: parent
        radius: button.isClose ? 6 : 8
        color: button.kind === "primary"
               ? KelvoUI.productStrong
               : (button.shownPressed ? KelvoUI.productSelected : (button.shownHovered ? KelvoUI.productShell : "transparent"))
        Behavior on opacity { enabled: fill.eases; NumberAnimation { duration: 150; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }
        Behavior on color { enabled: fill.eases; ColorAnimation { duration: 150; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }
    }

    Row {
        id: label
        anchors.centerIn: parent
        spacing: 5
        KelvoText {
            decorative: true
            visible: !button.isClose
            text: button.text
            textFormat: Text.PlainText
            font.pointSize: fonts.pointSize(12.5)
            font.weight: Font.Medium
            color: button.kind === "primary" ? "white"
                   : (button.shownHovered || button.shownPressed ? KelvoUI.productStrong : KelvoUI.productDefault)
            Behavior on color { enabled: fill.eases; ColorAnimation { duration: 150; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }
            anchors.verticalCenter: parent.verticalCenter
        }
        KelvoLineIcon {
            visible: button.showsArrow || button.isClose
            symbolName: button.isClose ? "xmark" : "arrow.right"
            size: button.isClose ? 11 : 10
            color: button.kind === "primary" ? "white"
                   : (button.shownHovered || button.shownPressed ? KelvoUI.productDefault : KelvoUI.productSubtle)
            Behavior on color { enabled: fill.eases; ColorAnimation { duration: 150; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
