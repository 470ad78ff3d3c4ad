import QtQuick
import Kelvo.Kit

// The caption above a settings card.
Item {
    property alias text: label.text
    implicitWidth: label.implicitWidth + 4
    implicitHeight: label.implicitHeight + 8
    KelvoText {
        id: label
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        x: 2
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: KelvoUI.productSubtle
    }
}
