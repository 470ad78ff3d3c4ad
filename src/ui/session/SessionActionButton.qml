import QtQuick
import QtQuick.Controls.Basic
import Kelvo.Kit

// One of the two large buttons under the clock: a dark ink button, or a white
// one with red text that turns solid red while hovered or pressed.
Button {
    id: control
    function accessiblePressAction() { KelvoAccessibility.press(control) }

    property bool destructive: false
    property Component glyph
    readonly property bool lit: hovered || pressed
    // Both on the kit's ease-out, and kept with reduce motion (only the press shrink goes).
    readonly property int pressMs: KelvoMotion.controlMs
    readonly property int hoverMs: 180
    readonly property color foreground: destructive ? (lit ? "white" : KelvoUI.r600) : Qt.rgba(1, 1, 1, 0.96)
    // The words and the glyph change colour together with the hover fill.
    property color ink: foreground
    Behavior on ink { ColorAnimation { duration: control.hoverMs; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    // Return presses the button that has the keyboard, as Space does.
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()
    leftPadding: 24
    rightPadding: 24
    implicitWidth: Math.max(164, contentItem.implicitWidth + leftPadding + rightPadding)
    implicitHeight: 52
    scale: pressed && !KelvoMotion.reduceMotion ? 0.975 : 1
    Behavior on scale { NumberAnimation { duration: control.pressMs; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }
    Accessible.name: text
    // Pause becoming Resume is heard where the keys are.
    onTextChanged: Qt.callLater(() => KelvoAccessibility.sayAgain(control))

    // The glyph and title stay centred however wide the button is.
    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight
        Row {
            id: label
            objectName: "actionLabel"
            anchors.centerIn: parent
            spacing: 10
            Item {
                width: 13; height: 13
                anchors.verticalCenter: parent.verticalCenter
                Loader { anchors.centerIn: parent; sourceComponent: control.glyph; property color ink: control.ink }
            }
            KelvoText {
                decorative: true
                text: control.text
                textFormat: Text.PlainText
                font.pixelSize: 17
                font.weight: Font.DemiBold
                color: control.ink
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    background: Item {
        id: face
        // Two black shadows: a tight one under the edge and a soft one below.
        KelvoDropShadow {
            anchors.fill: parent
            anchors.topMargin: 1
            anchors.bottomMargin: -1
            cornerRadius: 16
            radius: 2
            color: Qt.rgba(0, 0, 0, control.destructive ? (control.lit ? 0.18 : 0.06) : 0.22)
            Behavior on color { ColorAnimation { duration: control.hoverMs; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }
        }
        KelvoDropShadow {
            anchors.fill: parent
            anchors.topMargin: 4
            anchors.bottomMargin: -4
            cornerRadius: 16
            radius: 16
            color: Qt.rgba(0, 0, 0, control.destructive ? (control.lit ? 0.09 : 0.03) : 0.11)
            Behavior on color { ColorAnimation { duration: control.hoverMs; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }
        }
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
            Behavior on opacity { NumberAnimation { duration: control.hoverMs; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }
            gradient: Gradient {
                GradientStop { position: 0; color: control.destructive ? "#E7355A" : "#49484D" }
                GradientStop { position: 1; color: control.destructive ? "#CF1A42" : "#333236" }
            }
        }
        // The top highlight: the outline in white, fading out 45 % of the way
        // down. Painted once for each size, so a frame of the running session
        // draws it as a plain picture, with or without shaders.
        KelvoFadingOutline {
            id: highlight
            objectName: "topHighlight"
            anchors.fill: parent
            radius: 16
            lineWidth: 1.5
            color: "white"
            fadeEnd: 0.45
            opacity: control.destructive ? (control.lit ? 0.24 : 0) : 0.16
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: control.hoverMs; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }
        }
        Rectangle {  // the tint
            anchors.fill: parent
            radius: 16
            color: control.pressed ? Qt.rgba(0, 0, 0, 0.1)
                                   : (!control.destructive && control.hovered ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(1, 1, 1, 0))
            Behavior on color { ColorAnimation { duration: control.pressMs; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }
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
