import QtQuick
import QtQuick.Controls
import Kelvo.Kit
import Kelvo.Schedule

// The Schedule tab: the title with how many schedules are on, then one row
// per named preset in one rounded panel, or a way back to Home without presets.
Item {
    id: screen

    required property KelvoScheduleViewModel viewModel

    implicitWidth: 960
    implicitHeight: 720

    Component.onCompleted: viewModel.appear()

    // A schedule turned on or off changes its row's status and the count
    // under the title in place: both are said, where the keys stay on the switch.
    KelvoAnnouncer { id: switchSaid; objectName: "scheduleSwitchSaid" }
    function saySwitched(row) {
        Qt.callLater(() => switchSaid.say(row.statusLabel + ", " + screen.viewModel.scheduleStatus))
    }

    Flickable {
        id: scroll
        objectName: "scroll"
        readonly property real availableWidth: width
        readonly property real availableHeight: height
        anchors.fill: parent
        contentWidth: width
        contentHeight: page.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

        Item {
            id: page
            width: scroll.width
            height: Math.max(column.implicitHeight + 48, scroll.height)

            Column {
                id: column
                objectName: "content"
                y: 24
                width: Math.min(scroll.availableWidth - 56, 1200 - 56)
                x: (parent.width - width) / 2
                spacing: 22

                Column {
                    objectName: "header"
                    spacing: 5
                    KelvoText {
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                        text: qsTr("Schedule")
                        font.pixelSize: 32
                        font.weight: Font.DemiBold
                        color: KelvoUI.productStrong
                    }
                    KelvoText {
                        objectName: "scheduleStatus"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: screen.viewModel.scheduleStatus
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        color: KelvoUI.productSubtle
                    }
                }

                Item {
                    objectName: "missingPresetsState"
                    visible: !screen.viewModel.hasPresets
                    width: column.width
                    height: Math.max(scroll.availableHeight - 48 - y, empty.implicitHeight)
                    Column {
                        id: empty
                        anchors.centerIn: parent
                        spacing: 14
                        KelvoText {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: qsTr("Create a focus preset first")
                            font.pixelSize: 18
                            font.weight: Font.DemiBold
                            color: KelvoUI.productStrong
                        }
                        KelvoSecondaryButton {
                            id: goHome
                            objectName: "goHome"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: qsTr("Go to Home")
                            onClicked: screen.viewModel.goHome()
                            KelvoFocusRing { shown: goHome.activeFocus }
                        }
                    }
                }

                Rectangle {
                    objectName: "scheduleList"
                    visible: screen.viewModel.hasPresets
                    width: column.width
                    height: rows.implicitHeight
                    radius: 8
                    color: KelvoUI.productPanelRaised
                    border.width: 1
                    border.color: KelvoUI.productLightBorder
                    clip: true

                    Column {
                        id: rows
                        width: parent.width
                        Repeater {
                            model: screen.viewModel.rows
                            delegate: Column {
                                id: entry
                                required property var modelData
                                required property int index
                                width: rows.width
                                SchedulePresetRow {
                                    objectName: "row" + entry.index
                                    width: parent.width
                                    height: implicitHeight
                                    model: entry.modelData
                                    onActiveSwitched: screen.saySwitched(entry.modelData)
                                }
                                Item {
                                    visible: entry.index < screen.viewModel.rows.length - 1
                                    width: parent.width
                                    height: 1
                                    Rectangle {
                                        objectName: "separator"
                                        x: 18
                                        width: parent.width - 36
                                        height: 1
                                        color: KelvoUI.productLightBorder
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
