import QtQuick
import Kelvo.Kit

// The text of an empty well, as tall as a chip.
KelvoText {
    height: 28
    leftPadding: 6
    rightPadding: 6
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText
    font.pixelSize: 13
    font.weight: Font.Medium
    color: KelvoUI.productSubtle
}
