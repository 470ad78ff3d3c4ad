import QtQuick
import Kelvo.Kit

// No application time in the range yet.
Item {
    id: empty

    property string title
    property string subtitle

    height: Math.max(tile.height, texts.implicitHeight) + 4

    AppIconTile {
        id: tile
        y: 2
    }
    Column {
        id: texts
        x: tile.width + 12
        y: 2
        width: empty.width - x
        spacing: 4
        KelvoText {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            textFormat: Text.PlainText
            text: empty.title
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: KelvoUI.productStrong
        }
        KelvoText {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            textFormat: Text.PlainText
            text: empty.subtitle
            width: parent.width
            wrapMode: Text.Wrap
            font.pixelSize: 13
            font.weight: Font.Medium
            color: KelvoUI.productSubtle
        }
    }
}
