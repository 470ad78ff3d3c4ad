import QtQuick
import Kelvo.Kit

// The text of an empty field. It fades in and out with `shown`; while it
// fades out it takes no room in the field.
Item {
    id: placeholder
    property string text
    property bool shown: true
    readonly property bool leaving: !shown

    implicitWidth: label.implicitWidth + 12
    implicitHeight: 28
    visible: presence.present
    opacity: presence.progress
    KelvoPresence {
        id: presence
        shown: placeholder.shown
        // A fade, so reduce motion keeps it.
        duration: KelvoMotion.controlMs
    }

    KelvoText {
        id: label
        Accessible.role: Accessible.StaticText
        Accessible.name: text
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
