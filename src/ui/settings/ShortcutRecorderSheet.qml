import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import Kelvo.Kit
import Kelvo.Main
import Kelvo.Settings

// The sheet in which the new keys for one shortcut are pressed. The capture
// box holds the keyboard for as long as the sheet shows; the model judges
// each press and closes the sheet.
Item {
    id: sheet
    required property SettingsShortcutsModel model
    // The page under the sheet is out of the Tab chain and of assistive technologies' reach.
    KelvoModal.active: true
    KelvoSystemFont { id: fonts }

    // The dim layer keeps clicks from the page under the sheet; a click
    // anywhere on the sheet (the capture box too) gives the box the keys back.
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.18)
        MouseArea { anchors.fill: parent; onClicked: capture.forceActiveFocus() }
    }

    Rectangle {
        objectName: "shortcutRecorderSheet"
        anchors.centerIn: parent
        width: 410
        height: column.implicitHeight + 44
        radius: 12
        color: KelvoUI.productPanel
        border.width: 1
        border.color: KelvoUI.productLightBorder
        Accessible.role: Accessible.Dialog
        Accessible.name: sheet.model.recorderTitle

        ColumnLayout {
            id: column
            x: 22
            y: 22
            width: parent.width - 44
            spacing: 16
            // The dialog is named by it.
            KelvoText {
                Accessible.ignored: true
                text: sheet.model.recorderTitle
                textFormat: Text.PlainText
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: KelvoUI.productStrong
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            KelvoText {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: KelvoWording.adapt("Press a key together with Command, Control, or Option. Shift can be added to them. Press Escape to cancel.")
                textFormat: Text.PlainText
                font.pointSize: fonts.pointSize(13.5)
                font.weight: Font.Medium
                color: KelvoUI.productDefault
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 82
                radius: 10
                color: KelvoUI.productShell
                border.width: 1
                border.color: KelvoUI.productLightBorder
                KelvoFocusRing { objectName: "shortcutCaptureRing"; shown: capture.activeFocus; cornerRadius: 13 }
                Column {
                    anchors.centerIn: parent
                    spacing: 5
                    KelvoText {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Type the new shortcut"
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: KelvoUI.productStrong
                    }
                    KelvoText {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Current: " + sheet.model.recorderCurrentBinding
                        textFormat: Text.PlainText
                        font.pointSize: fonts.pointSize(12.5)
                        font.weight: Font.Medium
                        color: KelvoUI.productSubtle
                    }
                }
                // Takes every key press while the sheet shows; none reaches the page.
                Item {
                    id: capture
                    objectName: "shortcutCapture"
                    anchors.fill: parent
                    focus: true
                    Accessible.role: Accessible.EditableText
                    Accessible.name: sheet.model.recorderAccessibilityLabel
                    Keys.onPressed: function(event) {
                        event.accepted = true
                        if (event.isAutoRepeat) return
                        sheet.model.handleKeyPress(event.key, event.modifiers)
                    }
                    // Claims Tab too, which a card's Tab keeping would otherwise take.
                    Keys.onShortcutOverride: function(event) { event.accepted = true }
                }
            }
            KelvoNoticeText {
                id: validationLine
                objectName: "shortcutValidationMessage"
                visible: sheet.model.validationMessage.length > 0
                text: sheet.model.validationMessage
                textFormat: Text.PlainText
                font.pointSize: fonts.pointSize(12.5)
                font.weight: Font.Medium
                color: KelvoUI.r600
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                KelvoGlassButton {
                    text: "Cancel"
                    focusPolicy: Qt.NoFocus
                    onClicked: sheet.model.cancelRecording()
                }
            }
        }
    }

    // The capture box asks for the keyboard as soon as it shows and after every change.
    function takeKeyboard() { Qt.callLater(function() { if (sheet.visible) capture.forceActiveFocus() }) }
    Component.onCompleted: takeKeyboard()
    onVisibleChanged: takeKeyboard()
    // While it records every shortcut of the program is off: a recording left
    // behind ends, as Cancel does, when its window hides or loses the keys.
    Connections {
        target: sheet.Window.window
        function onActiveChanged() { if (!sheet.Window.window.active) sheet.model.cancelRecording() }
        function onVisibleChanged() { if (!sheet.Window.window.visible) sheet.model.cancelRecording() }
    }
    Connections {
        target: sheet.model
        function onRecordingChanged() { sheet.takeKeyboard() }
        // Each refused press is said, the second one with the same words too.
        function onValidationRepeated() { KelvoAccessibility.showAgain(validationLine) }
    }
}
