import QtQuick
import QtQuick.Controls
import Kelvo.Kit

// Stands in for the website dialog until it lands: the entry text is the
// owner's, and add hands over the domains typed (separated by spaces or commas).
Rectangle {
    id: dialog

    property string title: "Add website"
    property string placeholder: "e.g. youtube.com"
    property var existingDomains: []
    property string draft
    property bool keyboardNavigationIsActive: false
    signal draftEdited(string text)
    signal cancel()
    signal add(var domains)
    signal restoreFocus()

    width: 420
    // The dialog takes the keyboard when it opens.
    Component.onCompleted: entry.forceActiveFocus()
    height: column.implicitHeight + 40
    radius: 16
    color: "white"

    Column {
        id: column
        x: 20
        y: 20
        width: parent.width - 40
        spacing: 12
        Text {
            text: dialog.title
            textFormat: Text.PlainText
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: KelvoUI.productStrong
        }
        TextField {
            id: entry
            objectName: "websiteEntry"
            width: parent.width
            placeholderText: dialog.placeholder
            text: dialog.draft
            focus: true
            onTextEdited: dialog.draftEdited(text)
            onAccepted: addButton.clicked()
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            KelvoSecondaryButton {
                text: "Cancel"
                onClicked: { dialog.cancel(); dialog.restoreFocus() }
            }
            KelvoPrimaryButton {
                id: addButton
                text: "Add"
                onClicked: {
                    const domains = dialog.draft.split(/[\s,]+/).filter(d => d.length > 0)
                    dialog.add(domains)
                }
            }
        }
    }
}
