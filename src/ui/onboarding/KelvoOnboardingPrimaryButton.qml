import QtQuick
import Kelvo.Onboarding
import QtQuick.Controls
import QtQuick.Templates as T
import Kelvo.Kit

// The white pill of the dark onboarding screens: dark label while enabled,
// faint and flat while disabled, a slight press when enabled.
T.AbstractButton {
    id: control
    function accessiblePressAction() { KelvoAccessibility.press(control) }

    property string title
    property bool busy: false
    property real minimumLabelWidth: 0
    property real labelHeight: 48
    // Return presses it while it is the screen's default action.
    property bool isDefaultAction: false

    Accessible.role: Accessible.Button
    Accessible.name: title
    // A screen reader says which button Return presses.
    Accessible.defaultButton: isDefaultAction

    implicitWidth: Math.max(minimumLabelWidth, label.implicitWidth) + 44
    implicitHeight: labelHeight

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: control.isDefaultAction && control.enabled && control.visible
        onActivated: control.clicked()
    }
    // Focused, Return presses it, default or not.
    Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter }
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    scale: pressed && enabled ? 0.985 : 1
    Behavior on scale { enabled: !KelvoMotion.reduceMotion; NumberAnimation { duration: 140; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }

    // Tab shows where Space lands; a click takes the focus without a ring.
    Rectangle {
        objectName: "keyboardFocusRing"
        anchors.fill: parent
        anchors.margins: -3
        radius: 16 + 3
        color: "transparent"
        border.width: 2
        border.color: Qt.rgba(1, 1, 1, 0.7)
        visible: control.visualFocus
    }

    background: Item {
        Rectangle {
            id: pill
            anchors.fill: parent
            radius: 16
            color: Qt.rgba(1, 1, 1, control.enabled ? 0.92 : 0.14)
        }
        KelvoDropShadow {
            anchors.fill: pill
            source: pill
            z: -1
            visible: control.enabled
            transparentBorder: true
            verticalOffset: 8
            radius: 13
            samples: 27
            color: Qt.rgba(0, 0, 0, 0.24)
        }
    }

    contentItem: Item {
        Row {
            id: label
            anchors.centerIn: parent
            spacing: 10
            KelvoText {
                decorative: true
                anchors.verticalCenter: parent.verticalCenter
                text: control.title
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: control.enabled ? KelvoOnboardingPalette.buttonLabel : Qt.rgba(1, 1, 1, 0.5)
            }
            BusyIndicator {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.busy
                running: control.busy
                width: 14
                height: 14
                scale: 0.72
            }
        }
    }
}
