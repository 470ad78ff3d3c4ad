import QtQuick
import QtQuick.Controls
import Kelvo.Kit

// An alert or confirmation of the home screen, over the window. `buttons`:
// [{title, destructive, cancel}] in order, the first the default; Escape and a
// click outside answer like the cancel button (or just close).
Popup {
    id: alert

    property string title
    property string message
    property var buttons: [{ title: "OK" }]
    property bool shown: false
    signal answered(int index)
    signal dismissed()

    modal: true
    dim: true
    anchors.centerIn: Overlay.overlay
    width: 380
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    visible: shown
    onClosed: if (shown) alert.dismissed()
    onOpened: row.forceActiveFocus()

    background: Rectangle {
        radius: 12
        color: "white"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.1)
    }

    contentItem: Column {
        spacing: 10
        Text {
            objectName: "alertTitle"
            width: parent.width
            text: alert.title
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: KelvoUI.productStrong
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "alertMessage"
            width: parent.width
            visible: text.length > 0
            text: alert.message
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: KelvoUI.productDefault
            wrapMode: Text.Wrap
        }
        Row {
            id: row
            anchors.right: parent.right
            spacing: 8
            layoutDirection: Qt.RightToLeft
            focus: true
            Keys.onReturnPressed: alert.answered(0)
            Keys.onEnterPressed: alert.answered(0)
            Repeater {
                model: alert.buttons
                delegate: Loader {
                    required property var modelData
                    required property int index
                    sourceComponent: index === 0 && !modelData.destructive ? primary : secondary
                    Component {
                        id: primary
                        KelvoPrimaryButton {
                            objectName: "alertButton" + index
                            text: modelData.title
                            onClicked: alert.answered(index)
                        }
                    }
                    Component {
                        id: secondary
                        KelvoSecondaryButton {
                            objectName: "alertButton" + index
                            text: modelData.title
                            contentItem: Text {
                                text: modelData.title
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                font.weight: modelData.destructive ? Font.DemiBold : Font.Medium
                                color: modelData.destructive ? "#D93025" : KelvoUI.productDefault
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                            onClicked: alert.answered(index)
                        }
                    }
                }
            }
        }
    }
}
