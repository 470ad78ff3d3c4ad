import QtQuick
import Kelvo.Kit

// Bars of focused time for the range, labels under them; no title.
KelvoCard {
    id: card

    property var buckets: []
    property string accessibleName
    readonly property real naturalWidth: 16 + Math.max(labelsRow.implicitWidth, 0) + 16
    readonly property real slotWidth: buckets.length > 0
                                      ? (width - 32 - 5 * (buckets.length - 1)) / buckets.length : 0

    isHoverable: false
    cornerRadius: 12
    padding: 16
    Accessible.role: Accessible.Chart
    Accessible.name: accessibleName

    Item {
        width: parent.width
        height: Math.max(128, stack.implicitHeight)

        Column {
            id: stack
            width: parent.width
            spacing: 10

            Row {
                id: bars
                objectName: "barRow"
                height: 104
                spacing: 5
                Repeater {
                    model: card.buckets
                    delegate: BarView {
                        required property var modelData
                        width: card.slotWidth
                        height: bars.height
                        heightFraction: modelData.heightFraction
                        isCurrent: modelData.isCurrent
                        tooltip: modelData.tooltip
                    }
                }
            }

            Row {
                id: labelsRow
                spacing: 5
                Repeater {
                    model: card.buckets
                    delegate: Text {
                        required property var modelData
                        textFormat: Text.PlainText
                        text: modelData.label
                        width: card.slotWidth
                        horizontalAlignment: Text.AlignHCenter
                        font.pixelSize: 11
                        color: KelvoUI.productSubtle
                        maximumLineCount: 1
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 7
                    }
                }
            }
        }
    }
}
