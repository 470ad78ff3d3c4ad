import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Kelvo.Kit

// A round minus or plus button of the duration chooser.
T.AbstractButton {
    id: control
    function accessiblePressAction() { KelvoAccessibility.press(control) }

    property string symbolName
    property string label
    readonly property bool active: enabled && (hovered || pressed)

    implicitWidth: 28
    implicitHeight: 28
    hoverEnabled: true
    // Tab reaches both; a click leaves the keys where they were.
    focusPolicy: Qt.TabFocus
    opacity: enabled ? 1 : 0.4
    Behavior on opacity {
        enabled: !KelvoMotion.reduceMotion
        NumberAnimation { duration: KelvoMotion.valueMs; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeInOutCurve }
    }
    scale: pressed && !KelvoMotion.reduceMotion ? 0.94 : 1
    Behavior on scale {
        enabled: !KelvoMotion.reduceMotion
        NumberAnimation { duration: KelvoMotion.controlMs; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve }
    }

    KelvoFocusRing { objectName: "stepperFocusRing"; shown: control.visualFocus; cornerRadius: control.width / 2 + 3 }

    Accessible.role: Accessible.Button
    Accessible.name: label
    ToolTip.visible: hovered
    ToolTip.delay: 800
    ToolTip.text: label

    background: Rectangle {
        radius: width / 2
        color: control.active ? KelvoUI.productSelected : KelvoUI.productShell
        border.width: 1
        border.color: KelvoUI.productLightBorder
        Behavior on color {
            enabled: !KelvoMotion.reduceMotion
            ColorAnimation { duration: KelvoMotion.controlMs; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve }
        }
    }
    contentItem: Item {
        KelvoLineIcon {
            anchors.centerIn: parent
            symbolName: control.symbolName
            size: 12
            weight: KelvoIconWeight.Bold
            color: control.active ? KelvoUI.productStrong : KelvoUI.productDefault
        }
    }
}
