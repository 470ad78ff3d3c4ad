import QtQuick
import Kelvo.Kit

// One card of the stat row: an icon tile, the title, and the value with its detail.
KelvoCard {
    id: card

    property string title
    property string value
    property string detail
    property string icon
    // The card's width with nothing cut, for choosing the row's arrangement.
    readonly property real naturalWidth: 16 + 38 + 12 + Math.max(titleText.implicitWidth,
                                         valueText.implicitWidth + 8 + detailText.implicitWidth) + 16

    isHoverable: false
    background: KelvoUI.productPanelRaised
    border: KelvoUI.productLightBorder
    cornerRadius: 10
    padding: 16

    Row {
        width: parent.width
        spacing: 12

        Rectangle {
            width: 38
            height: 38
            radius: 8
            anchors.verticalCenter: parent.verticalCenter
            color: Qt.rgba(KelvoUI.logoBlue.r, KelvoUI.logoBlue.g, KelvoUI.logoBlue.b, 0.105)
            KelvoLineIcon {
                anchors.centerIn: parent
                symbolName: card.icon
                size: 16
                color: KelvoUI.logoBlue
            }
        }

        Column {
            spacing: 3
            width: parent.width - 38 - 12
            anchors.verticalCenter: parent.verticalCenter

            // Read with its value and detail, as one line: "Focus time, 2h 10m, 3 sessions".
            KelvoDrawnText {
                id: titleText
                textFormat: Text.PlainText
                text: card.title
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: KelvoUI.productDefault
            }
            Row {
                spacing: 8
                width: parent.width
                KelvoNumericText {
                    id: valueText
                    objectName: "statValue"
                    Accessible.name: [card.title, text, card.detail].filter(t => t.length > 0).join(", ")
                    text: card.value
                    duration: 0
                    font.pixelSize: 24
                    font.weight: Font.DemiBold
                    color: KelvoUI.productStrong
                }
                KelvoDrawnText {
                    id: detailText
                    objectName: "statDetail"
                    textFormat: Text.PlainText
                    text: card.detail
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: KelvoUI.productSubtle
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    width: Math.min(implicitWidth, parent.width - valueText.width - 8)
                    // On the value's first baseline.
                    y: valueText.baselineOffset - baselineOffset
                }
            }
        }
    }
}
