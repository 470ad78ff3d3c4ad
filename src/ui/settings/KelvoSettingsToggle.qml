import QtQuick
import QtQuick.Templates as T
import Kelvo.Kit

// The settings switch: a 34 by 20 capsule with a sliding knob. It reports the
// user's toggle through `toggled`; the owner decides what is shown.
T.AbstractButton {
    id: control
    function accessiblePressAction() { KelvoAccessibility.press(control) }
    function accessibleToggleAction() { KelvoAccessibility.press(control) }
    property bool isOn: false
    signal toggledByUser(bool value)

    implicitWidth: 34
    implicitHeight: 20
    // Checkable, so that Qt's own accessibility (which sets a control's role
    // and checked state as a screen reader turns it on) says switch and its
    // state; the owner's `isOn` stays what is shown, also after a click.
    checkable: true
    checked: isOn
    onClicked: {
        toggledByUser(!isOn)
        checked = Qt.binding(() => isOn)
    }

    // Tab shows where Space lands; a click takes the focus without a ring.
    KelvoFocusRing { shown: control.visualFocus; cornerRadius: height / 2 + 3 }

    readonly property int springMs: 216  // the switch keeps its spring with reduced motion too

    background: Rectangle {
        radius: height / 2
        color: control.isOn ? KelvoUI.logoBlue : KelvoUI.productShell
        border.width: 1
        border.color: control.isOn ? Qt.rgba(KelvoUI.logoBlue.r, KelvoUI.logoBlue.g, KelvoUI.logoBlue.b, 0.22)
                                   : KelvoUI.productLightBorder
        Behavior on color { ColorAnimation { duration: control.springMs; easing.type: Easing.OutCubic } }
    }
    contentItem: Item {
        // The knob's soft shadow: black at 0.12, blurred by 2, one point down.
        KelvoDropShadow {
            objectName: "knobShadow"
            x: knob.x
            y: knob.y
            width: knob.width
            height: knob.height
            cornerRadius: knob.radius
            radius: 2
            verticalOffset: 1
            color: Qt.rgba(0, 0, 0, 0.12)
        }
        Rectangle {
            id: knob
            width: 16
            height: 16
            radius: 8
            color: "white"
            y: 2
            x: (control.width - width) / 2 + (control.isOn ? 7 : -7)
            Behavior on x { NumberAnimation { duration: control.springMs; easing.type: Easing.OutCubic } }
        }
    }
}
