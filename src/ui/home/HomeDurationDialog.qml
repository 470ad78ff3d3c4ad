import QtQuick
import Kelvo.Kit

// "How long?": the length of a session the status menu or a shortcut asked
// for, over the kit's duration chooser. Begin hands over whole seconds.
Rectangle {
    id: dialog

    property string subtitle
    property alias selectedSeconds: chooser.selectedSeconds
    signal cancel()
    signal begin(int seconds)

    width: 360
    height: column.implicitHeight + 48
    radius: 20
    color: "white"

    Column {
        id: column
        x: 24
        y: 24
        width: parent.width - 48
        spacing: 16
        Column {
            spacing: 4
            Text {
                text: "How long?"
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: KelvoUI.productStrong
            }
            Text {
                objectName: "durationSubtitle"
                width: column.width
                text: dialog.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 13
                color: KelvoUI.productDefault
            }
        }
        DurationChooser {
            id: chooser
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            KelvoSecondaryButton {
                objectName: "durationCancel"
                text: "Cancel"
                onClicked: dialog.cancel()
            }
            KelvoPrimaryButton {
                objectName: "durationBegin"
                text: "Begin"
                onClicked: dialog.begin(chooser.selectedSeconds)
            }
        }
    }
}
