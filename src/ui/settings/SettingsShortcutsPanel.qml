import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvo.Kit
import Kelvo.Main
import Kelvo.Settings

// Shortcuts: the four global shortcuts with their keys and registration
// status, a status line and "Reset to Defaults". Rows read the manager afresh.
Column {
    id: page
    required property SettingsShortcutsModel model
    spacing: 0
    KelvoSystemFont { id: fonts }

    // The keys that opened the recorder, or a screen reader's press, get the
    // keys back when it closes: a screen reader then says the row's keys
    // there (and the status line its result), not the whole card.
    property Item keysBackTo: null
    Connections {
        target: page.model
        function onRecordingChanged() {
            if (page.model.isRecording || !page.keysBackTo) return
            const back = page.keysBackTo
            page.keysBackTo = null
            if (back.visible) back.forceActiveFocus(Qt.TabFocusReason)
        }
    }

    SettingsPanelHeader { title: "Shortcuts" }
    SettingsGroupCard {
        objectName: "shortcutsCard"
        Repeater {
            // The rows stay while their values change: one per action.
            model: page.model ? page.model.rows.length : 0
            delegate: Item {
                id: row
                required property int index
                readonly property var modelData: page.model.rows[index]
                objectName: "shortcutRow_" + modelData.index
                width: parent ? parent.width : 400
                implicitHeight: content.implicitHeight + 24
                height: implicitHeight

                RowLayout {
                    id: content
                    x: 16
                    width: parent.width - 32
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 28
                    ColumnLayout {
                        spacing: 4
                        Layout.fillWidth: true
                        KelvoText {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            text: row.modelData.title
                            textFormat: Text.PlainText
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                            color: KelvoUI.productStrong
                            Layout.fillWidth: true
                        }
                        KelvoText {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            visible: row.modelData.subtitle.length > 0
                            text: row.modelData.subtitle
                            textFormat: Text.PlainText
                            font.pointSize: fonts.pointSize(13.5)
                            font.weight: Font.Medium
                            color: KelvoUI.productDefault
                            wrapMode: Text.WordWrap
                            Layout.fillWidth: true
                        }
                        KelvoText {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            visible: row.modelData.errorMessage.length > 0
                            text: row.modelData.errorMessage
                            textFormat: Text.PlainText
                            font.pointSize: fonts.pointSize(12.5)
                            font.weight: Font.Medium
                            color: KelvoUI.r600
                            wrapMode: Text.WordWrap
                            Layout.fillWidth: true
                        }
                    }
                    // 226 wide, or as wide as a long combination's caps need:
                    // the texts beside it wrap in what is left.
                    Item {
                        objectName: "shortcutKeysColumn_" + row.modelData.index
                        Layout.preferredWidth: Math.max(226, keys.implicitWidth)
                        Layout.minimumWidth: Layout.preferredWidth
                        Layout.preferredHeight: 34
                        RowLayout {
                            id: keys
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            ShortcutBindingLabel {
                                id: bindingLabel
                                objectName: "shortcutLabel_" + row.modelData.index
                                keyCaps: row.modelData.keyCaps
                                accessibilityLabel: "Change " + row.modelData.title + " shortcut"
                                onActivated: {
                                    page.keysBackTo = bindingLabel.activeFocus || !bindingLabel.pressedByPointer
                                                      ? bindingLabel : null
                                    page.model.beginRecording(row.modelData.index)
                                }
                            }
                            Item {
                                id: disableButton
                                objectName: "shortcutDisable_" + row.modelData.index
                                visible: !row.modelData.isEmpty
                                Layout.preferredWidth: 28
                                Layout.preferredHeight: 28
                                Accessible.role: Accessible.Button
                                Accessible.name: "Disable " + row.modelData.title + " shortcut"
                                // The button goes with the shortcut: keys it held stay in
                                // the row, on the shortcut's keys.
                                function disable() {
                                    if (disableButton.activeFocus) bindingLabel.forceActiveFocus(Qt.TabFocusReason)
                                    page.model.disable(row.modelData.index)
                                }
                                function accessiblePressAction() { disable() }
                                activeFocusOnTab: true
                                Keys.onPressed: event => {
                                    const press = event.key === Qt.Key_Space || event.key === Qt.Key_Return
                                                  || event.key === Qt.Key_Enter
                                    if (press && event.modifiers === Qt.NoModifier) {
                                        disable()
                                        event.accepted = true
                                    }
                                }
                                Rectangle {
                                    anchors.fill: parent
                                    radius: 14
                                    color: KelvoUI.productShell
                                    opacity: disableTap.pressed ? 0.7 : 1
                                }
                                KelvoLineIcon {
                                    anchors.centerIn: parent
                                    symbolName: "xmark"
                                    size: 11
                                    color: KelvoUI.productDefault
                                    weight: KelvoIconWeight.Bold
                                }
                                MouseArea {
                                    id: disableTap
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    onClicked: page.model.disable(row.modelData.index)
                                }
                                ToolTip.visible: disableTap.containsMouse
                                ToolTip.delay: 800
                                ToolTip.text: "Disable shortcut"
                                KelvoFocusRing {
                                    objectName: "keyboardFocusRing"
                                    shown: disableButton.activeFocus
                                    cornerRadius: 17
                                }
                            }
                        }
                    }
                }
                Rectangle {
                    visible: row.modelData.showsDivider
                    height: 1
                    color: KelvoUI.productLightBorder
                    anchors.bottom: parent.bottom
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                }
            }
        }
    }
    // The footer: the status line and "Reset to Defaults".
    Item {
        width: parent.width
        height: footer.implicitHeight + 24
        RowLayout {
            id: footer
            x: 16
            y: 4
            width: parent.width - 32
            spacing: 16
            KelvoNoticeText {
                objectName: "shortcutStatusLine"
                visible: page.model.statusMessage.length > 0
                text: page.model.statusMessage
                textFormat: Text.PlainText
                font.pointSize: fonts.pointSize(12.5)
                font.weight: Font.Medium
                color: KelvoUI.productDefault
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            Item { Layout.fillWidth: page.model.statusMessage.length === 0; Layout.minimumWidth: 12 }
            KelvoGlassButton {
                objectName: "resetShortcutsButton"
                text: "Reset to Defaults"
                onClicked: page.model.resetToDefaults()
            }
        }
    }
}
