import QtQuick
import Kelvo.Kit

// The text of an empty field.
Item {
    id: placeholder
    property string text

    implicitWidth: label.implicitWidth + 12
    implicitHeight: 28
    opacity: 0
    Component.onCompleted: opacity = 1
    Behavior on opacity { NumberAnimation { duration: KelvoMotion.controlMs } }

    Text {
        id: label
        x: 6
        anchors.verticalCenter: parent.verticalCenter
        text: placeholder.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: 13
        font.weight: Font.Medium
        color: KelvoUI.productSubtle
    }
}
