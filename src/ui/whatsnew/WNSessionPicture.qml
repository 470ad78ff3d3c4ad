import QtQuick
import Kelvo.Kit
import Kelvo.WhatsNew

// A websites-only session: the flip-disc clock counting down from 25:00
// while the slide is current (still with reduced motion), the scope bar with
// no apps and three sites, and the sites as chips.
WNCard {
    id: picture

    property alias isActive: countdown.isActive
    property alias reduceMotion: countdown.reduceMotion

    cardWidth: 440
    padding: 20

    WNSessionCountdown { id: countdown }

    component Segment: Row {
        id: segment
        property string title
        property int value: -1
        default property alias icons: iconSlot.data
        readonly property bool hasValue: value >= 0
        height: 32
        leftPadding: hasValue ? 9 : 12
        rightPadding: 12
        spacing: 7
        Row {
            id: iconSlot
            visible: segment.hasValue
            anchors.verticalCenter: parent.verticalCenter
        }
        KelvoText {
            // A picture: its sample words are no part of the page.
            decorative: true
            anchors.verticalCenter: parent.verticalCenter
            text: segment.title
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.Medium
            color: KelvoUI.productDefault
        }
        KelvoText {
            // A picture: its sample words are no part of the page.
            decorative: true
            objectName: "segmentValue"
            anchors.verticalCenter: parent.verticalCenter
            text: segment.hasValue ? String(segment.value) : "None"
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: segment.hasValue ? KelvoUI.productStrong : KelvoUI.productSubtle
        }
        KelvoLineIcon {
            anchors.verticalCenter: parent.verticalCenter
            symbolName: "chevron.down"; size: 9; color: KelvoUI.productSubtle
        }
    }

    Column {
        width: parent.width
        spacing: 18

        FlipDiscClockView {
            objectName: "sessionClock"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 196
            height: width / aspectRatio
            text: countdown.clockText
            isPaused: false
        }

        Rectangle {
            objectName: "scopeBar"
            anchors.horizontalCenter: parent.horizontalCenter
            width: bar.implicitWidth + 6
            height: bar.implicitHeight + 6
            radius: height / 2
            color: KelvoUI.productShell
            Row {
                id: bar
                x: 3
                y: 3
                Segment { objectName: "blockedAppsSegment"; title: "Blocked apps" }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 7
                    height: 18
                    color: "transparent"
                    Rectangle { x: 3; width: 1; height: 18; color: Qt.rgba(0, 0, 0, 0.075) }
                }
                Segment {
                    objectName: "blockedWebsitesSegment"
                    title: "Blocked websites"
                    value: WNSample.websites.length
                    Row {
                        spacing: -3
                        Repeater {
                            model: WNSample.websites
                            WNSiteBadge { required property string modelData; domain: modelData; size: 15 }
                        }
                    }
                }
            }
        }

        WNWell {
            objectName: "sessionSites"
            anchors.horizontalCenter: parent.horizontalCenter
            Repeater {
                model: WNSample.websites
                WNChip {
                    required property string modelData
                    title: modelData
                    WNSiteBadge { domain: modelData; size: 16 }
                }
            }
        }
    }
}
