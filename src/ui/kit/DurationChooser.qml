import QtQuick
import QtQuick.Controls
import Kelvo.Kit

// Picks a session length: a readout that turns into a minutes field when
// clicked, minus and plus in 5-minute steps, and six preset chips. The rules
// live in DurationChooserModel; bind `selectedSeconds` both ways.
Item {
    id: chooser

    property alias selectedSeconds: rules.selectedSeconds
    property alias isEditingMinutes: rules.isEditingMinutes
    property alias size: rules.size
    readonly property DurationChooserModel model: rules
    signal presetChosen()
    // The keys to the readout, the first control, which says the length.
    function takeKeys() { readout.forceActiveFocus(Qt.OtherFocusReason) }
    // Where the keys start: the chosen chip, or the readout when the length is
    // none of them.
    function chosenControl() {
        for (let i = 0; i < chipRepeater.count; ++i) {
            const chip = chipRepeater.itemAt(i)
            if (chip && chip.isOn) return chip
        }
        return readout
    }

    implicitWidth: 268
    implicitHeight: column.implicitHeight

    DurationChooserModel {
        id: rules
        onPresetChosen: chooser.presetChosen()
        onMinutesFieldFocusedChanged: if (minutesFieldFocused) field.forceActiveFocus()
    }
    // The first length shows at once; later changes roll in.
    property bool rollsChanges: false
    Component.onCompleted: {
        rules.appear()
        Qt.callLater(() => chooser.rollsChanges = true)
    }

    Shortcut {
        sequence: "Down"
        enabled: chooser.visible && chooser.enabled && !rules.isEditingMinutes && rules.canStepDown
        onActivated: chooser.stepSaid(-1)
    }
    Shortcut {
        sequence: "Up"
        enabled: chooser.visible && chooser.enabled && !rules.isEditingMinutes && rules.canStepUp
        onActivated: chooser.stepSaid(1)
    }

    // A length the steppers or the arrows give is said where the keys stay
    // (on a stepper or a chip); the readout says it itself, in its name.
    KelvoAnnouncer { id: lengthSaid; objectName: "durationStepSaid" }
    function stepSaid(step) {
        rules.step(step)
        if (!readout.activeFocus) lengthSaid.say(rules.readout)
    }

    Column {
        id: column
        width: parent.width
        spacing: rules.spacing

        Item {
            width: parent.width
            height: rules.readoutHeight

            // Its digits at one width, so a length that changes keeps its place.
            KelvoNumericText {
                id: readout
                objectName: "durationReadout"
                visible: !rules.isEditingMinutes
                anchors.verticalCenter: parent.verticalCenter
                text: rules.readout
                duration: 0
                font.pixelSize: rules.readoutFontSize
                font.weight: Font.DemiBold
                font.letterSpacing: -0.5
                color: KelvoUI.productStrong

                // A new length rolls in from below, as counting up, reduce motion
                // or not.
                onTextChanged: {
                    if (chooser.rollsChanges && visible) rollIn.restart()
                    // Its name says the length: with the keys on it, the new one is said.
                    if (activeFocus) Qt.callLater(() => KelvoAccessibility.sayAgain(readout))
                }
                transform: Translate { id: roll }
                ParallelAnimation {
                    id: rollIn
                    NumberAnimation { target: roll; property: "y"; from: 6; to: 0; duration: KelvoMotion.valueMs; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeInOutCurve }
                    NumberAnimation { target: readout; property: "opacity"; from: 0.35; to: 1; duration: KelvoMotion.valueMs; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeInOutCurve }
                }

                Accessible.role: Accessible.Button
                // No value text for such an item in this Qt: the length is said in its name.
                Accessible.name: "Duration, " + rules.readout
                Accessible.description: "Type a number of minutes"
                Accessible.onIncreaseAction: rules.step(1)
                Accessible.onDecreaseAction: rules.step(-1)
                function accessiblePressAction() { rules.beginEditing() }

                // A Tab stop: Space opens the minutes field, as a click does
                // (Return stays the popover's or the dialog's own).
                activeFocusOnTab: true
                Keys.onSpacePressed: (event) => {
                    if (event.isAutoRepeat) return
                    rules.beginEditing()
                }
                KelvoFocusRing {
                    objectName: "readoutFocusRing"
                    anchors.margins: -4
                    shown: readout.activeFocus
                    cornerRadius: 8
                }

                MouseArea {
                    id: readoutArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: rules.beginEditing()
                    ToolTip.visible: containsMouse
                    ToolTip.delay: 800
                    ToolTip.text: "Click to type minutes"
                }
            }

            Rectangle {
                id: editor
                visible: rules.isEditingMinutes
                // Moved to the leading side so the digits stay where the readout's were.
                x: -8
                anchors.verticalCenter: parent.verticalCenter
                width: editorRow.implicitWidth + 16
                height: parent.height
                radius: 8
                color: KelvoUI.productSelected

                Row {
                    id: editorRow
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6

                    KelvoTextInput {
                        id: field
                        width: rules.fieldWidth
                        text: rules.minutesText
                        font.pixelSize: rules.readoutFontSize
                        font.weight: Font.DemiBold
                        color: KelvoUI.productStrong
                        selectByMouse: true
                        inputMethodHints: Qt.ImhDigitsOnly
                        onTextEdited: rules.minutesText = text
                        onActiveFocusChanged: if (!activeFocus && rules.minutesFieldFocused) rules.minutesFieldFocused = false
                        // The keys go back to the readout the field stood in for.
                        function finish() {
                            rules.endEditing()
                            readout.forceActiveFocus(Qt.TabFocusReason)
                        }
                        Keys.onReturnPressed: finish()
                        Keys.onEnterPressed: finish()
                        Accessible.name: "Duration in minutes"

                        KelvoText {
                            // The field's placeholder.
                            decorative: true
                            visible: field.text.length === 0
                            text: "90"
                            textFormat: Text.PlainText
                            font: field.font
                            color: KelvoUI.productSubtle
                        }
                    }
                    KelvoText {
                        // The field says minutes in its name.
                        decorative: true
                        anchors.baseline: field.baseline
                        text: "min"
                        textFormat: Text.PlainText
                        font.pixelSize: rules.suffixFontSize
                        font.weight: Font.Medium
                        color: KelvoUI.productDefault
                    }
                }
            }

            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                DurationStepperButton {
                    id: minus
                    objectName: "durationStepDown"
                    symbolName: "minus"
                    label: "5 minutes less"
                    enabled: rules.canStepDown
                    onClicked: chooser.stepSaid(-1)
                    // Stepped to its end with the keys on it: they go to the other one.
                    onEnabledChanged: if (!enabled) {
                        if (focusWasHere && plus.enabled) plus.forceActiveFocus(Qt.TabFocusReason)
                        focusWasHere = false
                    }
                    property bool focusWasHere: false
                    onActiveFocusChanged: if (enabled) focusWasHere = activeFocus
                }
                DurationStepperButton {
                    id: plus
                    objectName: "durationStepUp"
                    symbolName: "plus"
                    label: "5 minutes more"
                    enabled: rules.canStepUp
                    onClicked: chooser.stepSaid(1)
                    onEnabledChanged: if (!enabled) {
                        if (focusWasHere && minus.enabled) minus.forceActiveFocus(Qt.TabFocusReason)
                        focusWasHere = false
                    }
                    property bool focusWasHere: false
                    onActiveFocusChanged: if (enabled) focusWasHere = activeFocus
                }
            }
        }

        Grid {
            id: chips
            width: parent.width
            columns: 3
            columnSpacing: 8
            rowSpacing: 8
            readonly property real cellWidth: Math.max(72, (width - 2 * columnSpacing) / 3)

            // By position: the chips stay as the choice moves, so each can
            // show its own change.
            Repeater {
                id: chipRepeater
                model: rules.chips.length
                DurationChip {
                    required property int index
                    readonly property var chip: rules.chips[index]
                    objectName: "durationChip" + chip.minutes
                    width: chips.cellWidth
                    text: chip.title
                    isOn: chip.isOn
                    onClicked: rules.choosePreset(chip.minutes)
                }
            }
        }
    }
}
