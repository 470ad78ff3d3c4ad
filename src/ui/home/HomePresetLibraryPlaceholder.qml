import QtQuick
import QtQuick.Controls
import Kelvo.Kit

// Stands in for the saved-preset library until it lands: the top content over
// a plain grid of the visible presets, with the library's callbacks.
Flickable {
    id: library

    property var presets: []
    property bool centersTopContent: false
    property bool sessionRunning: false
    default property alias topContent: top.data

    signal selectPreset(string id)
    signal createPreset()
    signal deleteConfirmationChange(bool shown)

    contentWidth: width
    contentHeight: column.implicitHeight + 48
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    Column {
        id: column
        x: 24
        y: 24
        width: library.width - 48
        spacing: 24

        Item {
            id: topHolder
            width: parent.width
            readonly property real minimum: library.centersTopContent || library.sessionRunning ? library.height - 48 : 0
            height: Math.max(minimum, top.childrenRect.height)
            Item {
                id: top
                width: parent.width
                height: childrenRect.height
                y: Math.max(0, (topHolder.height - height) / 2)
            }
        }

        Column {
            objectName: "presetGrid"
            width: parent.width
            spacing: 12
            visible: !library.sessionRunning && library.presets.length > 0

            Text {
                text: "Saved presets"
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: KelvoUI.productStrong
            }
            Flow {
                width: parent.width
                spacing: 12
                Repeater {
                    model: library.presets
                    delegate: Rectangle {
                        required property var modelData
                        objectName: "presetCard"
                        width: 200
                        height: 64
                        radius: 12
                        color: modelData.isSelected ? KelvoUI.productSelected : KelvoUI.productPanel
                        border.width: 1
                        border.color: KelvoUI.productLightBorder
                        Row {
                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 10
                            KelvoLineIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                symbolName: modelData.symbolName
                                size: 18
                                color: KelvoUI.productStrong
                            }
                            Column {
                                anchors.verticalCenter: parent.verticalCenter
                                Text {
                                    width: 150
                                    text: modelData.name
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.pixelSize: 14
                                    font.weight: Font.DemiBold
                                    color: KelvoUI.productStrong
                                }
                                Text {
                                    width: 150
                                    text: modelData.summary
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.pixelSize: 12
                                    color: KelvoUI.productDefault
                                }
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: library.selectPreset(modelData.id)
                        }
                    }
                }
                Rectangle {
                    objectName: "savedPresetCreate"
                    width: 200
                    height: 64
                    radius: 12
                    color: "transparent"
                    border.width: 1
                    border.color: KelvoUI.productLightBorder
                    Text {
                        anchors.centerIn: parent
                        text: "New preset"
                        font.pixelSize: 14
                        color: KelvoUI.productDefault
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: library.createPreset()
                    }
                }
            }
        }
    }
}
