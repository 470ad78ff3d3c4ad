import QtQuick
import Kelvo.Kit

// The keyboard focus ring drawn around a control of a dialog.
Rectangle {
    property bool shown: false
    property real cornerRadius: 10
    anchors.fill: parent
    anchors.margins: -3
    radius: cornerRadius
    color: "transparent"
    visible: shown
    border.width: 2
    border.color: KelvoUI.logoBlue
}
