import QtQuick
import Kelvo.Kit
import Kelvo.Stats

// The application's icon on a tile; the line icon "app" without one.
Rectangle {
    id: tile

    property var icon
    property bool hasIcon: false

    width: 34
    height: 34
    radius: 7
    color: KelvoUI.productSelected

    AppIconImage {
        anchors.centerIn: parent
        width: 22
        height: 22
        visible: tile.hasIcon
        icon: tile.hasIcon ? tile.icon : undefined
    }
    KelvoLineIcon {
        anchors.centerIn: parent
        visible: !tile.hasIcon
        symbolName: "app"
        size: 15
        color: KelvoUI.productDefault
    }
}
