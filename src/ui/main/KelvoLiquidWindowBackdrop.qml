import QtQuick
import Kelvo.Main

// The window's bottom layer: the sidebar grey, outlined.
Item {
    Rectangle {
        anchors.fill: parent
        color: KelvoReferenceSidebarPalette.background
    }
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.09)
    }
}
