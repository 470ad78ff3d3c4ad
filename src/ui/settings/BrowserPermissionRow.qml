import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvo.Kit
import Kelvo.Main

// One browser's Automation row: tile, name, the state's line and its control.
Item {
    KelvoSystemFont { id: fonts }
    id: row
    property var entry: ({})
    signal action()
    signal openExtensionsPage()

    width: parent ? parent.width : 400
    implicitHeight: Math.max(44, content.implicitHeight) + 26

    RowLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        BrowserGlyph {
            size: 30
            monogram: row.entry.monogram || "?"
            iconSource: row.entry.iconSource || ""
        }
        ColumnLayout {
            spacing: 3
            Layout.fillWidth: true
            KelvoText {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: row.entry.name || ""
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: KelvoUI.productStrong
            }
            KelvoText {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: row.entry.message || ""
                textFormat: Text.PlainText
                font.pointSize: fonts.pointSize(13.5)
                font.weight: Font.Medium
                color: KelvoUI.productDefault
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            // The folder the user picks in the browser: selectable, with Copy.
            RowLayout {
                objectName: "extensionFolder"
                visible: (row.entry.extensionFolder || "") !== ""
                Layout.fillWidth: true
                spacing: 8
                TextEdit {
                    id: folderField
                    objectName: "extensionFolderField"
                    Layout.fillWidth: true
                    text: row.entry.extensionFolder || ""
                    readOnly: true
                    selectByMouse: true
                    selectByKeyboard: true
                    wrapMode: TextEdit.WrapAnywhere
                    textFormat: TextEdit.PlainText
                    font.family: "monospace"
                    font.pointSize: fonts.pointSize(12)
                    color: KelvoUI.productStrong
                    Accessible.name: "Extension folder"
                }
                KelvoGlassButton {
                    id: copyButton
                    objectName: "copyExtensionFolder"
                    property bool copied: false
                    text: copied ? "Copied" : "Copy"
                    // "Copy" alone does not say whose; "Copied" is heard once pressed.
                    Accessible.name: (copied ? "Copied the folder of " : "Copy the folder of ")
                                     + (row.entry.name || "") + "'s extension"
                    // Said again where the keys are, with its new name.
                    onCopiedChanged: Qt.callLater(() => KelvoAccessibility.sayAgain(copyButton))
                    onClicked: {
                        folderField.selectAll()
                        folderField.copy()
                        folderField.deselect()
                        copied = true
                    }
                }
            }
            // The browser cannot be sent to its extensions page: the address goes to the clipboard.
            KelvoGlassButton {
                objectName: "openExtensionsPage"
                visible: !!row.entry.showsExtensionsPageLink
                text: "Copy extensions page address"
                Accessible.name: "Copy the extensions page address of " + (row.entry.name || "")
                onClicked: row.openExtensionsPage()
            }
            KelvoText {
                id: extensionsPageNote
                objectName: "extensionsPageNote"
                visible: text !== ""
                text: row.entry.extensionsPageNote || ""
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                // What to do with the copied address, told as it appears (once its name
                // and visibility have followed the text).
                function announce() { if (visible) KelvoAccessibility.announce(extensionsPageNote) }
                onTextChanged: Qt.callLater(extensionsPageNote.announce)
                font.pointSize: fonts.pointSize(12.5)
                font.weight: Font.Medium
                color: KelvoUI.productStrong
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }
        Item {
            Layout.preferredWidth: Math.max(144, trailing.implicitWidth)
            Layout.preferredHeight: Math.max(trailing.implicitHeight, badge.visible ? badge.height : 0)
            Row {
                id: trailing
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                visible: !row.entry.showsAllowedBadge
                BusyIndicator {
                    visible: !!row.entry.showsSpinner
                    running: visible
                    width: 16
                    height: 16
                    anchors.verticalCenter: parent.verticalCenter
                }
                KelvoGlassButton {
                    id: rowButton
                    objectName: "browserRowButton"
                    // A state with nothing to press draws no button.
                    visible: text !== ""
                    text: row.entry.buttonTitle || ""
                    // "Chromium: Allow": the word alone does not say whose.
                    Accessible.name: (row.entry.name || "") + ": " + text
                    // "Pause session" or "Try again" says what it does only with the line beside it.
                    Accessible.description: row.entry.message || ""
                    // A press that moves the row on (the session paused) leaves the keys here:
                    // the button is said again, with the row's new line.
                    onTextChanged: if (activeFocus) Qt.callLater(() => KelvoAccessibility.sayAgain(rowButton))
                    enabled: !!row.entry.buttonEnabled
                    onClicked: row.action()
                }
            }
            StatusBadge {
                id: badge
                visible: !!row.entry.showsAllowedBadge
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: "Allowed"
                subject: row.entry.name || ""
                status: 0
            }
        }
    }

    Rectangle {
        visible: !!row.entry.showsDivider
        height: 1
        color: KelvoUI.productLightBorder
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
    }
}
