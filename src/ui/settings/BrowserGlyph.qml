import QtQuick
import Kelvo.Kit
import Kelvo.Main

// A browser's application icon, or its monogram on a rounded tile.
Item {
    KelvoSystemFont { id: fonts }
    id: glyph
    property string iconSource: ""
    property string monogram: "?"
    property real size: 30
    property color fill: KelvoUI.productShell
    property color border: KelvoUI.productLightBorder
    property color foreground: KelvoUI.productDefault

    width: size
    height: size
    Accessible.ignored: true

    Image {
        id: icon
        objectName: "browserGlyphIcon"
        anchors.fill: parent
        visible: glyph.iconSource.length > 0 && status === Image.Ready
        source: glyph.iconSource
        smooth: true
        mipmap: true
    }
    Rectangle {
        anchors.fill: parent
        visible: !icon.visible
        radius: glyph.size * 0.3
        color: glyph.fill
        border.width: 1
        border.color: glyph.border
        KelvoText {
            // A stand-in icon: the row names the browser.
            decorative: true
            anchors.centerIn: parent
            text: glyph.monogram
            textFormat: Text.PlainText
            font.pointSize: fonts.pointSize(glyph.size * 0.41)
            font.weight: Font.DemiBold
            color: glyph.foreground
        }
    }
}
