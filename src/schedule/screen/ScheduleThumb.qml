import QtQuick
import Kelvo.Kit

// One handle of the time range: an 18-point white knob in a 32-point hit
// area, with its own focus ring; arrow keys step it.
Item {
    id: thumb

    property int thumbIndex: 0
    property real centreX: 0
    property bool isActive: false
    property bool animatesMoves: false
    property bool refused: false
    property color accent: KelvoUI.logoBlue
    property string valueText: ""
    // A screen reader speaks the handle as a spin button named by its label
    // whose text is the time shown (this Qt gives a slider's value as a
    // number only, and the number is what a screen reader would say); its
    // value is the minute of the day (KelvoValueTextElement.h).
    property string label: ""
    readonly property string accessibleValueText: valueText
    // The minute the model shows; `value` follows it, and a value written from
    // outside (a screen reader's) is asked of the model with `moveRequested`.
    property int shownValue: 0
    property int value: shownValue
    signal moveRequested(int minute)
    onValueChanged: {
        if (value === shownValue) return
        const minute = value
        value = Qt.binding(() => thumb.shownValue)
        thumb.moveRequested(minute)
    }
    readonly property int minimumValue: 0
    readonly property int maximumValue: 1440
    readonly property int from: minimumValue
    readonly property int to: maximumValue
    readonly property int stepSize: 30
    signal step(bool increment)

    width: 32
    height: 32
    x: centreX - 16
    y: 14 - 16
    activeFocusOnTab: true
    Accessible.role: Accessible.SpinBox
    Accessible.name: label
    Accessible.description: qsTr("Adjusts in 30-minute increments")
    onValueTextChanged: Qt.callLater(thumb.valueHeard)
    function valueHeard() { KelvoAccessibility.valueChanged(thumb) }
    function accessibleIncreaseAction() { thumb.step(true) }
    function accessibleDecreaseAction() { thumb.step(false) }

    Behavior on x {
        enabled: thumb.animatesMoves
        // A settling spring on release; the way back after a refusal is a touch slower.
        NumberAnimation { duration: thumb.refused ? 260 : 200; easing.type: Easing.OutCubic }
    }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Right || event.key === Qt.Key_Up) {
            thumb.step(true)
            event.accepted = true
        } else if (event.key === Qt.Key_Left || event.key === Qt.Key_Down) {
            thumb.step(false)
            event.accepted = true
        }
    }

    Item {
        id: knob
        anchors.centerIn: parent
        width: 18
        height: 18
        scale: thumb.isActive ? 1.15 : 1
        Behavior on scale {
            enabled: !KelvoMotion.reduceMotion
            NumberAnimation { duration: 260; easing.type: Easing.OutBack }
        }

        // A soft shadow: black at 0.18, blurred by 2.5, a point lower.
        KelvoDropShadow {
            objectName: "thumbShadow"
            anchors.fill: parent
            cornerRadius: width / 2
            radius: 2.5
            verticalOffset: 1
            color: Qt.rgba(0, 0, 0, 0.18)
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "white"
            border.width: thumb.activeFocus ? 2 : 0.5
            border.color: thumb.activeFocus ? thumb.accent : Qt.rgba(0, 0, 0, 0.1)
        }
    }
}
