import QtQuick
import QtQuick.Templates as T
import Kelvo.Kit

// The schedule's on/off switch: a pill with a sliding knob, the accent colour when on.
T.Switch {
    id: control
    function accessiblePressAction() { KelvoAccessibility.press(control) }
    function accessibleToggleAction() { KelvoAccessibility.press(control) }
    Accessible.ignored: false  // an element from the start, as a screen reader meets it

    property color accent: KelvoUI.logoBlue

    implicitWidth: 36
    implicitHeight: 20
    padding: 0
    hoverEnabled: true

    indicator: Rectangle {
        width: control.width
        height: control.height
        radius: height / 2
        color: control.checked ? control.accent : Qt.rgba(0, 0, 0, 0.09)
        border.width: control.visualFocus ? 2 : 0
        border.color: Qt.lighter(control.accent, 1.4)
        // A fade: it stays with reduced motion, where the knob's slide does not.
        Behavior on color {
            ColorAnimation { duration: KelvoMotion.controlMs }
        }

        Rectangle {
            width: control.height - 4
            height: width
            radius: width / 2
            y: 2
            x: control.checked ? control.width - width - 2 : 2
            color: "white"
            border.width: 0.5
            border.color: Qt.rgba(0, 0, 0, 0.12)
            Behavior on x {
                enabled: !KelvoMotion.reduceMotion
                NumberAnimation { duration: KelvoMotion.controlMs; easing.type: Easing.OutCubic }
            }
        }
    }
    contentItem: Item {}
}
