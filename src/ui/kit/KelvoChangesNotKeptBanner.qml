import QtQuick
import Kelvo.Kit

// Shown while the settings store cannot write: what the user changes lasts
// only until the program quits.
Rectangle {
    id: banner

    implicitHeight: row.implicitHeight + 28
    radius: 14
    color: KelvoUI.productPanelRaised
    Accessible.role: Accessible.AlertMessage
    Accessible.name: title.text + " " + body.text

    Row {
        id: row
        x: 14
        y: 14
        width: banner.width - 28
        spacing: 12

        KelvoLineIcon {
            symbolName: "exclamationmark.triangle"
            size: 16
            color: "#FF9500"
        }
        Column {
            spacing: 3
            width: row.width - 16 - row.spacing
            KelvoText {
                id: title
                objectName: "changesNotKeptTitle"
                width: parent.width
                text: "Changes aren't being saved"
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: KelvoUI.productStrong
                wrapMode: Text.Wrap
            }
            KelvoText {
                id: body
                width: parent.width
                text: "Kelvo can't write its settings file right now, so what you change is kept only until Kelvo quits."
                font.pixelSize: 13
                font.weight: Font.Medium
                color: KelvoUI.productDefault
                wrapMode: Text.Wrap
            }
        }
    }
}
