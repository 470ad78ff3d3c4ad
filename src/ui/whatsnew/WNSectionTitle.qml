import QtQuick
import Kelvo.Kit

// A small heading inside a picture's card.
Text {
    property color headingColor: KelvoUI.productStrong
    textFormat: Text.PlainText
    font.pixelSize: 14  // whole pixels only; the nearest to 13.5
    font.weight: Font.DemiBold
    color: headingColor
}
