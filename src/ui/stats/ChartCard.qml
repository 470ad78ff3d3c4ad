import QtQuick
import Kelvo.Kit

// Bars of focused time for the range, labels under them; no title.
KelvoCard {
    id: card

    property var buckets: []
    // What the buckets are of (the range): a new scope replaces every bar.
    property var scope
    property string accessibleName
    readonly property real naturalWidth: 16 + Math.max(labelsRow.implicitWidth, 0) + 16
    readonly property real slotWidth: bucketRows.count > 0
                                      ? (width - 32 - 5 * (bucketRows.count - 1)) / bucketRows.count : 0

    isHoverable: false
    cornerRadius: 12
    padding: 16
    Accessible.role: Accessible.Chart
    Accessible.name: accessibleName

    // A history change updates the bars in place: a hovered bar stays hovered.
    KelvoRowsModel {
        id: bucketRows
        objectName: "bucketRows"
        scope: card.scope
        rows: card.buckets
    }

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
                    model: bucketRows
                    delegate: BarView {
                        required property var row
                        spokenLabel: row.spokenLabel || ""
                        width: card.slotWidth
                        height: bars.height
                        heightFraction: row.heightFraction
                        isCurrent: row.isCurrent
                        tooltip: row.tooltip
                    }
                }
            }

            Row {
                id: labelsRow
                spacing: 5
                Repeater {
                    model: bucketRows
                    // The chart's name says the buckets.
                    delegate: KelvoDrawnText {
                        required property var row
                        textFormat: Text.PlainText
                        text: row.label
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
