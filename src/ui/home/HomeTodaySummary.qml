import QtQuick
import Kelvo.Kit
import Kelvo.Home

// "Today": focused time against the daily goal, completed sessions and the
// streaks, side by side where they fit, else stacked.
Column {
    KelvoSystemFont { id: fonts }
    // The values are in the desktop's own text colour.
    SystemPalette { id: system; colorGroup: SystemPalette.Active }
    id: today

    property HomeTodaySummaryModel model
    // Side by side when the three columns fit at their natural widths (each
    // with its 18 either side) with the two dividers, else stacked.
    property real wideWidth: 0
    function measure() {
        let total = 2
        for (let i = 0; i < metrics.count; ++i) {
            const slot = metrics.itemAt(i)
            total += slot ? slot.naturalWidth : 0
        }
        wideWidth = total
    }
    readonly property bool wide: metrics.count > 0 && width >= wideWidth

    spacing: 12

    KelvoText {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        text: "Today"
        font.pixelSize: 20
        font.weight: Font.DemiBold
        color: KelvoUI.productStrong
    }

    Rectangle {
        objectName: "todayCard"
        width: today.width
        height: grid.implicitHeight + 32
        radius: 20
        color: "white"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.075)

        KelvoShadow {
            objectName: "todayShadow"
            z: -1
            anchors.fill: parent
            cornerRadius: parent.radius
            blurRadius: 12
            offsetY: 3
            strength: 0.035
        }

        Grid {
            id: grid
            y: 16
            width: parent.width
            columns: today.wide ? 3 : 1
            verticalItemAlignment: Grid.AlignVCenter

            Repeater {
                id: metrics
                onItemAdded: today.measure()
                onItemRemoved: today.measure()
                model: today.model ? today.model.metrics : []
                // A column at least 64 high, its content centred in it, 18 in
                // from each side; every one but the first comes after its
                // divider: 1 wide and 64 high beside it, or 1 high above it.
                delegate: Item {
                    id: slot
                    required property var modelData
                    required property int index
                    readonly property real divider: index > 0 ? 1 : 0
                    readonly property real columnHeight: Math.max(64, metric.implicitHeight)
                    readonly property real naturalWidth:
                        18 + Math.max(titleRow.implicitWidth, valueText.implicitWidth, detailText.implicitWidth) + 18
                    onNaturalWidthChanged: today.measure()
                    width: today.wide ? (grid.width - 2) / 3 + divider : grid.width
                    height: today.wide ? columnHeight : divider + columnHeight
                    Rectangle {
                        objectName: "todayDivider"
                        visible: index > 0
                        color: KelvoUI.productLightBorder
                        width: today.wide ? 1 : parent.width
                        height: today.wide ? 64 : 1
                        y: today.wide ? (parent.height - 64) / 2 : 0
                    }
                    Column {
                        id: metric
                        objectName: "todayMetric"
                        x: (today.wide ? slot.divider : 0) + 18
                        y: (today.wide ? 0 : slot.divider) + (slot.columnHeight - implicitHeight) / 2
                        width: parent.width - x - 18
                        spacing: 5
                        Row {
                            id: titleRow
                            spacing: 7
                            KelvoLineIcon { anchors.verticalCenter: parent.verticalCenter; symbolName: modelData.icon; size: 12; color: KelvoUI.productSubtle }
                            KelvoText {
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.title
                                textFormat: Text.PlainText
                                font.pointSize: fonts.pointSize(13.5)
                                font.weight: Font.DemiBold
                                color: KelvoUI.productDefault
                            }
                        }
                        // Digits at one width, as the figures change through the day.
                        KelvoNumericText {
                            id: valueText
                            objectName: "todayValue"
                            text: modelData.value
                            duration: 0
                            font.pixelSize: 23
                            font.weight: Font.DemiBold
                            color: system.windowText
                            width: parent.width
                            clip: implicitWidth > width
                        }
                        KelvoText {
                            id: detailText
                            objectName: "todayDetail"
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            text: modelData.detail
                            textFormat: Text.PlainText
                            font.pointSize: fonts.pointSize(13.5)
                            font.weight: Font.Medium
                            color: KelvoUI.productDefault
                            elide: Text.ElideRight
                            width: parent.width
                        }
                    }
                }
            }
        }
    }
}
