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

    // A faint shadow one point below, blurred by 1.
    KelvoDropShadow {
        objectName: "chipShadow"
        anchors.fill: face
        cornerRadius: face.radius
        radius: 1
        verticalOffset: 1
        color: Qt.rgba(0, 0, 0, 0.035)
    }
    Rectangle {
        id: face
        objectName: "chipFace"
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
        KelvoText {
            // A picture: its sample words are no part of the page.
            decorative: true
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
