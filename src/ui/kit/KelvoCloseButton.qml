import QtQuick
import QtQuick.Controls
import Kelvo.Kit

// The round close button: a circle highlight while hovered or pressed, a
// slight shrink while pressed. As the cancel action, Escape presses it too.
Item {
    id: button
    property string accessibilityLabel: "Close"
    // Off where the screen gives Escape rules of its own.
    property bool isCancelAction: false
    signal activated()

    width: 32
    height: 32
    // A Tab stop as any button: Space and Return close, as a click does,
    // also on a screen whose default button Return presses elsewhere.
    activeFocusOnTab: true
    Keys.onSpacePressed: activated()
    Keys.onReturnPressed: activated()
    Keys.onEnterPressed: activated()
    Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter }
    KelvoFocusRing { shown: button.activeFocus; cornerRadius: 19 }
    Accessible.role: Accessible.Button
    Accessible.name: accessibilityLabel
    function accessiblePressAction() { activated() }

    // Takes the press, so nothing under the card sees the click.
    MouseArea {
        id: tap
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.activated()
    }
    ToolTip.visible: tap.containsMouse
    ToolTip.delay: 800
    ToolTip.text: "Close"

    Shortcut {
        sequences: [StandardKey.Cancel]
        enabled: button.isCancelAction && button.enabled && button.visible
        onActivated: button.activated()
    }

    Item {
        objectName: "closeButtonFace"
        anchors.fill: parent
        scale: tap.pressed ? 0.94 : 1
        Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }
        Rectangle {
            objectName: "closeButtonHighlight"
            anchors.fill: parent
            radius: 16
            color: KelvoUI.productSelected
            opacity: tap.pressed || tap.containsMouse ? 0.72 : 0
            Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }
        }
        KelvoLineIcon {
            anchors.centerIn: parent
            symbolName: "xmark"
            size: 13
            color: KelvoUI.productStrong
            weight: KelvoIconWeight.Bold
        }
    }
}
