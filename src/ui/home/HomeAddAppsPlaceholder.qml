import QtQuick
import QtQuick.Controls
import Kelvo.Kit

// Stands in for the application chooser until it lands: one typed desktop-entry
// id at a time, with the chooser's callbacks (apply hands back the chosen apps
// and the complete set of turned-off system apps).
Rectangle {
    id: chooser

    property string selectionTitle: "Choose apps to block"
    property var existingBundleIDs: []
    property var excludedSystemAppBundleIDs: []
    property bool keyboardNavigationIsActive: false
    signal cancel()
    signal apply(var apps, var excludedSystemAppBundleIDs)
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
            text: chooser.selectionTitle
            textFormat: Text.PlainText
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: KelvoUI.productStrong
        }
        TextField {
            id: entry
            objectName: "appEntry"
            width: parent.width
            placeholderText: "Application id, e.g. org.gnome.Chess.desktop"
            focus: true
            onAccepted: add.clicked()
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            KelvoSecondaryButton {
                text: "Cancel"
                onClicked: { chooser.cancel(); chooser.restoreFocus() }
            }
            KelvoPrimaryButton {
                id: add
                text: "Add"
                onClicked: {
                    const id = entry.text.trim()
                    const apps = id.length > 0 ? [{ bundleID: id, appName: id.replace(/\.desktop$/, "") }] : []
                    chooser.apply(apps, chooser.excludedSystemAppBundleIDs)
                    chooser.restoreFocus()
                }
            }
        }
    }
}
