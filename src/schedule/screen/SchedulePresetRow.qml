import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kelvo.Kit
import Kelvo.Schedule

// One preset's schedule: name and run status with the switch, the day chips
// and the time range, then why it cannot run and the reason of a refused edit.
Item {
    KelvoSystemFont { id: fonts }
    id: row

    required property SchedulePresetRowModel model
    // The switch was turned from the keys or a click: the page says what it changed.
    signal activeSwitched()
    readonly property color accent: KelvoUI.logoBlue
    readonly property color systemOrange: "#FF9500"
    readonly property color systemRed: "#FF3B30"
    readonly property color statusColor: {
        switch (model.status) {
        case SchedulePresetRowModel.NeedsAttention: return systemOrange
        case SchedulePresetRowModel.Inactive:
            return Qt.rgba(KelvoUI.productSubtle.r, KelvoUI.productSubtle.g, KelvoUI.productSubtle.b, 0.55)
        case SchedulePresetRowModel.Scheduled: return accent
        case SchedulePresetRowModel.Running: return KelvoUI.gr600
        default: return KelvoUI.productSubtle
        }
    }
    // Side by side when the day chips and a 320-point range fit next to each other.
    readonly property bool controlsSideBySide: content.width >= days.implicitWidth + 36 + 320

    implicitHeight: Math.max(136, content.implicitHeight + 36)

    ColumnLayout {
        id: content
        x: 20
        y: 18
        width: row.width - 40
        spacing: 18

        RowLayout {
            Layout.fillWidth: true
            spacing: 14

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                KelvoText {
                    objectName: "presetName"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    text: row.model.name
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    color: KelvoUI.productStrong
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Row {
                    spacing: 6
                    Rectangle {
                        objectName: "statusDot"
                        width: 6
                        height: 6
                        radius: 3
                        anchors.verticalCenter: parent.verticalCenter
                        color: row.statusColor
                    }
                    KelvoText {
                        objectName: "statusLabel"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: row.model.statusLabel
                        textFormat: Text.PlainText
                        font.pointSize: fonts.pointSize(12.5)
                        font.weight: Font.Medium
                        color: KelvoUI.productSubtle
                    }
                }
            }

            Item { Layout.minimumWidth: 12; Layout.fillWidth: true }

            ScheduleSwitch {
                objectName: "activeSwitch"
                checked: row.model.isActive
                accent: row.accent
                // Says whose schedule it turns on, as the switch shows no name of its own.
                Accessible.name: qsTr("%1 schedule active").arg(row.model.name)
                onToggled: {
                    row.model.setActive(checked)
                    // Show the stored state again: a refused change flips back.
                    checked = Qt.binding(() => row.model.isActive)
                    row.activeSwitched()
                }
            }
        }

        GridLayout {
            id: controls
            Layout.fillWidth: true
            columns: row.controlsSideBySide ? 2 : 1
            columnSpacing: 36
            rowSpacing: 18

            Row {
                id: days
                objectName: "days"
                Layout.alignment: Qt.AlignTop | Qt.AlignLeft
                spacing: 6
                KelvoText {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    width: 34
                    height: 29
                    verticalAlignment: Text.AlignVCenter
                    text: qsTr("Days")
                    font.pointSize: fonts.pointSize(12.5)
                    font.weight: Font.DemiBold
                    color: KelvoUI.productSubtle
                }
                // By count, so a change of the days keeps the chips (and the
                // keys on the one that has them) and only redraws them.
                Repeater {
                    model: row.model.days.length
                    delegate: T.Button {
                        id: chip
                        objectName: "dayChip"
                        function accessiblePressAction() { KelvoAccessibility.press(chip) }
                        function accessibleToggleAction() { KelvoAccessibility.press(chip) }
                        required property int index
                        readonly property var day: row.model.days[index]
                        readonly property bool selected: day.selected
                        width: 29
                        height: 29
                        // A check box to a screen reader, checked as the model
                        // says (its state is spoken as it changes); a press (or
                        // a screen reader's) toggles the day, and the model,
                        // not the press, decides what shows.
                        checkable: true
                        checked: selected
                        Accessible.name: day.name
                        onClicked: {
                            row.model.toggleWeekday(day.weekday)
                            checked = Qt.binding(() => chip.selected)
                        }
                        // Return toggles the day as Space and a click do.
                        Keys.onReturnPressed: chip.clicked()
                        Keys.onEnterPressed: chip.clicked()
                        contentItem: KelvoText {
                            decorative: true
                            text: chip.day.label
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font.pointSize: fonts.pointSize(11.5)
                            font.weight: Font.DemiBold
                            color: chip.selected ? "white" : KelvoUI.productDefault
                        }
                        background: Rectangle {
                            radius: 6
                            color: chip.selected ? row.accent : KelvoUI.productShell
                            border.width: 1
                            border.color: chip.selected ? "transparent" : KelvoUI.productLightBorder
                            // The keyboard's ring, on the chip that has the keys.
                            Rectangle {
                                objectName: "dayFocusRing"
                                anchors.fill: parent
                                anchors.margins: -3
                                radius: 8
                                color: "transparent"
                                border.width: 2
                                border.color: row.accent
                                visible: chip.visualFocus
                            }
                        }
                    }
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 320
                Layout.preferredHeight: 50
                ScheduleTimeRangeSlider {
                    objectName: "timeRange"
                    width: parent.width
                    anchors.verticalCenter: parent.verticalCenter
                    model: row.model.timeRange
                }
            }
        }

        RowLayout {
            id: failureLine
            objectName: "failureLine"
            visible: row.model.hasFailure
            Layout.fillWidth: true
            spacing: 10
            KelvoText {
                id: failureText
                objectName: "failureText"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                // The button says the reason with its own name; without one, the
                // reason is a Tab stop of its own, so the keys still reach it.
                activeFocusOnTab: !fixButton.visible
                Accessible.focusable: activeFocusOnTab
                KelvoFocusRing { shown: failureText.activeFocus }
                // As wide as its words, wrapping only when the button would not
                // fit beside it. The words are measured apart: a wrapped text's
                // own implicit width follows the width the layout gives it, and
                // read back it polishes the layout again.
                Layout.fillWidth: true
                Layout.maximumWidth: Math.ceil(reasonWords.advanceWidth) + 1
                TextMetrics {
                    id: reasonWords
                    font: failureText.font
                    text: failureText.text
                }
                Layout.alignment: Qt.AlignBaseline
                text: row.model.failureExplanation
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pointSize: fonts.pointSize(12.5)
                font.weight: Font.Medium
                color: row.systemOrange
            }
            T.Button {
                id: fixButton
                function accessiblePressAction() { KelvoAccessibility.press(fixButton) }
                objectName: "fixButton"
                // A failure with nothing to open here has no button, only its sentence.
                visible: text.length > 0
                Layout.alignment: Qt.AlignBaseline
                text: row.model.failureButtonTitle
                Accessible.description: row.model.failureExplanation + " " + qsTr("Fixes why the scheduled session cannot start.")
                padding: 0
                implicitWidth: implicitContentWidth
                implicitHeight: implicitContentHeight
                hoverEnabled: true
                onClicked: row.model.fix()
                Keys.onReturnPressed: fixButton.clicked()
                Keys.onEnterPressed: fixButton.clicked()
                contentItem: KelvoText {
                    decorative: true
                    text: fixButton.text
                    textFormat: Text.PlainText
                    font.pointSize: fonts.pointSize(12.5)
                    font.weight: Font.DemiBold
                    font.underline: fixButton.hovered
                    color: row.accent
                }
                background: Item {
                    // The keyboard's ring, as on the day chips.
                    Rectangle {
                        objectName: "fixFocusRing"
                        anchors.fill: parent
                        anchors.margins: -3
                        radius: 4
                        color: "transparent"
                        border.width: 2
                        border.color: row.accent
                        visible: fixButton.visualFocus
                    }
                }
            }
            Item { Layout.fillWidth: true }
        }

        KelvoText {
            objectName: "conflictMessage"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            visible: row.model.conflictMessage.length > 0
            Layout.fillWidth: true
            text: row.model.conflictMessage
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pointSize: fonts.pointSize(12.5)
            font.weight: Font.Medium
            color: row.systemRed
        }
    }
}
