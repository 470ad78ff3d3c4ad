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
    readonly property bool wide: width >= 3 * 150 + 2

    spacing: 12

    Text {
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
                model: today.model ? today.model.metrics : []
                delegate: Item {
                    required property var modelData
                    required property int index
                    width: today.wide ? (grid.width - 2) / 3 : grid.width
                    height: metric.implicitHeight
                    // The divider before every column but the first.
                    Rectangle {
                        visible: index > 0
                        color: KelvoUI.productLightBorder
                        x: today.wide ? -1 : 0
                        width: today.wide ? 1 : parent.width
                        height: today.wide ? 64 : 1
                        y: today.wide ? (parent.height - 64) / 2 : 0
                    }
                    Column {
                        id: metric
                        objectName: "todayMetric"
                        x: 18
                        width: parent.width - 36
                        topPadding: today.wide || index === 0 ? 0 : 8
                        bottomPadding: today.wide ? 0 : 8
                        spacing: 5
                        Row {
                            spacing: 7
                            KelvoLineIcon { anchors.verticalCenter: parent.verticalCenter; symbolName: modelData.icon; size: 12; color: KelvoUI.productSubtle }
                            Text {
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
                        Text {
                            objectName: "todayValue"
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            text: modelData.value
                            textFormat: Text.PlainText
                            font.pixelSize: 23
                            font.weight: Font.DemiBold
                            color: system.windowText
                            elide: Text.ElideRight
                            width: parent.width
                        }
                        Text {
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
