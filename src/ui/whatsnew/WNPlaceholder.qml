import QtQuick
import Kelvo.Kit

// The text of an empty well, as tall as a chip.
KelvoText {
    // In a picture: its sample words are no part of the page.
    decorative: true
    height: 28
    leftPadding: 6
    rightPadding: 6
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText
    font.pixelSize: 13
    font.weight: Font.Medium
    color: KelvoUI.productSubtle
}
