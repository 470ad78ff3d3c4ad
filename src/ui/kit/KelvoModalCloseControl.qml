import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Kelvo.Kit

// The round close control in a modal card's corner; Escape presses it too.
T.AbstractButton {
    id: control
    function accessiblePressAction() { KelvoAccessibility.press(control) }

    implicitWidth: 22
    implicitHeight: 22
    hoverEnabled: true
    readonly property bool active: hovered || pressed

    Accessible.role: Accessible.Button
    Accessible.name: "Close"
    ToolTip.visible: hovered
    ToolTip.delay: 800
    ToolTip.text: "Close"

    Shortcut {
        sequences: [StandardKey.Cancel]
        enabled: control.enabled && control.visible
        onActivated: control.clicked()
    }

    scale: pressed && !KelvoMotion.reduceMotion ? 0.94 : 1
    Behavior on scale {
        enabled: !KelvoMotion.reduceMotion
        NumberAnimation { duration: KelvoMotion.controlMs; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve }
    }

    background: Rectangle {
        radius: width / 2
        color: control.active ? KelvoUI.productSelected : KelvoUI.productShell
        border.width: 0.5
        border.color: KelvoUI.productLightBorder
        Behavior on color {
            enabled: !KelvoMotion.reduceMotion
            ColorAnimation { duration: KelvoMotion.controlMs; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve }
        }
    }

    contentItem: Item {
        KelvoLineIcon {
            anchors.centerIn: parent
            symbolName: "xmark"
            size: 10
            weight: KelvoIconWeight.Bold
            color: control.active ? KelvoUI.productStrong : KelvoUI.productDefault
        }
    }
}
