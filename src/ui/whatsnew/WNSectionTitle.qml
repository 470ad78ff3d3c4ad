import QtQuick
import Kelvo.Kit

// A small heading inside a picture's card.
KelvoText {
    // In a picture: its sample words are no part of the page.
    decorative: true
    KelvoSystemFont { id: fonts }
    property color headingColor: KelvoUI.productStrong
    textFormat: Text.PlainText
    font.pointSize: fonts.pointSize(13.5)
    font.weight: Font.DemiBold
    color: headingColor
}
