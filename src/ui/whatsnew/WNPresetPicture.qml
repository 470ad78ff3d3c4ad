import QtQuick
import Kelvo.Kit
import Kelvo.WhatsNew

// One sample preset as the rebuilt preset screen shows it; a ring pulses twice
// around its Edit button when the slide becomes current (never with reduced
// motion).
WNCard {
    id: picture

    property alias isActive: highlight.isActive
    property alias reduceMotion: highlight.reduceMotion

    cardWidth: 396
    padding: 0

    WNPresetHighlight { id: highlight }

    Column {
        width: parent.width

        Item {
            id: header
            width: parent.width
            height: 40 + 2 * 15

            Rectangle {
                id: tile
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                height: 40
                radius: 10
                color: Qt.rgba(KelvoUI.logoBlue.r, KelvoUI.logoBlue.g, KelvoUI.logoBlue.b, 0.105)
                border.width: 1
                border.color: Qt.rgba(KelvoUI.logoBlue.r, KelvoUI.logoBlue.g, KelvoUI.logoBlue.b, 0.16)
                KelvoLineIcon { anchors.centerIn: parent; symbolName: "target"; size: 19; color: KelvoUI.logoBlue }
            }
            Column {
                anchors.left: tile.right
                anchors.leftMargin: 12
                anchors.right: edit.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                KelvoText {
                    // A picture: its sample words are no part of the page.
                    decorative: true
                    text: "Deep Work"
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                    color: KelvoUI.productStrong
                }
                KelvoText {
                    // A picture: its sample words are no part of the page.
                    decorative: true
                    objectName: "presetSummary"
                    text: WNSample.presetSummary
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: KelvoUI.productDefault
                }
            }
            Item {
                id: edit
                objectName: "editButton"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                width: editRow.implicitWidth + 28
                height: editRow.implicitHeight + 16

                Rectangle {
                    objectName: "editRing"
                    anchors.fill: parent
                    anchors.margins: -3
                    radius: 11
                    color: "transparent"
                    border.width: 3
                    border.color: Qt.rgba(KelvoUI.logoBlue.r, KelvoUI.logoBlue.g, KelvoUI.logoBlue.b, 0.35)
                    opacity: highlight.highlightsEdit ? 1 : 0
                    Behavior on opacity {
                        NumberAnimation {
                            duration: highlight.animationMs
                            easing.type: highlight.easingType
                            easing.bezierCurve: highlight.bezierCurve
                        }
                    }
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: KelvoUI.productShell
                    border.width: 1
                    border.color: KelvoUI.productLightBorder
                }
                Row {
                    id: editRow
                    anchors.centerIn: parent
                    spacing: 6
                    KelvoLineIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbolName: "pencil"; size: 12; color: KelvoUI.productDefault
                    }
                    KelvoText {
                        // A picture: its sample words are no part of the page.
                        decorative: true
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Edit"
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        color: KelvoUI.productDefault
                    }
                }
            }
        }

        Rectangle {
            x: 16
            width: parent.width - 32
            height: 1
            color: KelvoUI.productLightBorder
        }

        Column {
            x: 16
            width: parent.width - 32
            topPadding: 16
            bottomPadding: 16
            spacing: 14

            Column {
                width: parent.width
                spacing: 8
                WNSectionTitle { text: "Apps to block" }
                WNWell {
                    width: parent.width
                    Repeater {
                        model: WNSample.blockedApps
                        WNChip {
                            required property var modelData
                            title: modelData.name
                            WNAppIcon { bundleID: modelData.bundleID; size: 16 }
                        }
                    }
                }
            }
            Column {
                width: parent.width
                spacing: 8
                WNSectionTitle { text: "Websites to block" }
                WNWell {
                    width: parent.width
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
    }
}
