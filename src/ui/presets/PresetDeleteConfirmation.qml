import QtQuick
import Kelvo.Kit
import Kelvo.Presets

// The confirmation before a saved preset is deleted, over the page. Every
// answer is the list model's.
KelvoModalOverlay {
    id: confirmation

    required property PresetsTabModel list

    onTapOutside: confirmation.list.alertClosed()
    // The cancel button holds the keys from the start: the destructive one never does.
    initialFocusItem: cancelButton
    Rectangle {
        width: 360
        height: alertColumn.implicitHeight + 40
        radius: 16
        color: "white"
        border.width: 1
        border.color: KelvoUI.productLightBorder
        // A dialog named by the title that says the message, as a screen
        // reader reads it round the button that has the keys.
        Accessible.role: Accessible.Dialog
        Accessible.name: confirmation.list.deleteConfirmTitle
        Accessible.description: confirmation.list.deleteConfirmMessage
        Column {
            id: alertColumn
            x: 20; y: 20
            width: parent.width - 40
            spacing: 10
            KelvoText {
                // The dialog is named by it.
                decorative: true
                width: parent.width
                text: confirmation.list.deleteConfirmTitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: KelvoUI.productStrong
            }
            KelvoText {
                textFormat: Text.PlainText
                width: parent.width
                text: confirmation.list.deleteConfirmMessage
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: KelvoUI.productDefault
            }
            Row {
                anchors.right: parent.right
                spacing: 10
                KelvoSecondaryButton {
                    id: cancelButton
                    objectName: "deleteCancelButton"
                    text: "Cancel"
                    onClicked: confirmation.list.cancelDelete()
                    KelvoFocusRing { shown: cancelButton.activeFocus }
                }
                KelvoPrimaryButton {
                    id: deleteButton
                    objectName: "deleteConfirmButton"
                    text: "Delete"
                    onClicked: confirmation.list.confirmDeletePreset()
                    KelvoFocusRing { shown: deleteButton.activeFocus }
                    // A destructive action: red, not the accent.
                    background: Rectangle {
                        radius: 8
                        color: parent.hovered || parent.pressed ? Qt.darker(KelvoUI.r600, 1.1) : KelvoUI.r600
                    }
                }
            }
        }
    }
}
