import QtQuick
import Kelvo.Kit
import Kelvo.Presets

// One app or website: its icon and its name, whole on one line.
Item {
    KelvoSystemFont { id: fonts }
    id: chip
    property string title
    default property alias icon: iconSlot.data

    implicitWidth: row.implicitWidth + 7 + 8
    implicitHeight: 28
    width: implicitWidth
    height: 28

    // The hairline shadow one point below.
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 1
        anchors.bottomMargin: -1
        radius: FocusPresetFormStyle.chipRadius
        color: Qt.rgba(0, 0, 0, 0.035)
    }
    Rectangle {
        anchors.fill: parent
        radius: FocusPresetFormStyle.chipRadius
        color: "white"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.08)
    }
    Row {
        id: row
        x: 7
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5
        Item {
            id: iconSlot
            width: 16
            height: 16
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.title
            textFormat: Text.PlainText
            font.pointSize: fonts.pointSize(13.5)
            font.weight: Font.Medium
            color: KelvoUI.productStrong
            maximumLineCount: 1
        }
    }
}
