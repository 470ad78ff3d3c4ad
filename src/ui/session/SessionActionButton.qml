import QtQuick
import QtQuick.Controls.Basic
import Kelvo.Kit

// One of the two large buttons under the clock: a dark ink button, or a white
// one with red text that turns solid red while hovered or pressed.
Button {
    id: control

    property bool destructive: false
    property Component glyph
    readonly property bool lit: hovered || pressed
    readonly property color foreground: destructive ? (lit ? "white" : KelvoUI.r600) : Qt.rgba(1, 1, 1, 0.96)

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    leftPadding: 24
    rightPadding: 24
    implicitWidth: Math.max(164, contentItem.implicitWidth + leftPadding + rightPadding)
    implicitHeight: 52
    scale: pressed && !KelvoMotion.reduceMotion ? 0.975 : 1
    Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
    Accessible.name: text

    contentItem: Row {
        spacing: 10
        Item {
            width: 13; height: 13
            anchors.verticalCenter: parent.verticalCenter
            Loader { anchors.centerIn: parent; sourceComponent: control.glyph; property color ink: control.foreground }
        }
        Text {
            text: control.text
            textFormat: Text.PlainText
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: control.foreground
            anchors.verticalCenter: parent.verticalCenter
            Behavior on color { ColorAnimation { duration: 180 } }
        }
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: 16
            visible: control.destructive
            color: "white"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, control.lit ? 0 : 0.075)
        }
        Rectangle {
            anchors.fill: parent
            radius: 16
            opacity: control.destructive ? (control.lit ? 1 : 0) : 1
            Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
            gradient: Gradient {
                GradientStop { position: 0; color: control.destructive ? "#E7355A" : "#49484D" }
                GradientStop { position: 1; color: control.destructive ? "#CF1A42" : "#333236" }
            }
        }
        Rectangle {  // the top highlight
            anchors.fill: parent
            radius: 16
            color: "transparent"
            border.width: 1.5
            border.color: Qt.rgba(1, 1, 1, control.destructive ? (control.lit ? 0.24 : 0) : 0.16)
        }
        Rectangle {  // the tint
            anchors.fill: parent
            radius: 16
            color: control.pressed ? Qt.rgba(0, 0, 0, 0.1)
                                   : (!control.destructive && control.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent")
        }
        Rectangle {  // keyboard focus ring
            anchors.fill: parent
            anchors.margins: -3
            radius: 19
            color: "transparent"
            border.width: 2
            border.color: KelvoUI.logoBlue
            visible: control.activeFocus && control.focusReason !== Qt.MouseFocusReason
        }
    }
}
