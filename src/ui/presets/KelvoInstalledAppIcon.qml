import QtQuick
import Kelvo.Kit
import Kelvo.Presets

// An application's icon tile: the catalogue's icon, or a grey tile with the
// "app" glyph when it has none; either cut to the tile's rounded rectangle.
Item {
    id: tile
    property KelvoAddAppsModel picker
    property string bundleID
    implicitWidth: 30
    implicitHeight: 30
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: 7
        visible: !image.hasIcon
        color: Qt.rgba(0, 0, 0, 0.08)
        KelvoLineIcon {
            anchors.centerIn: parent
            symbolName: "app"
            size: 13
            color: Qt.rgba(0, 0, 0, 0.38)
        }
    }
    KelvoInstalledAppIconImage {
        id: image
        anchors.fill: parent
        iconSource: tile.picker
        bundleID: tile.bundleID
        cornerRadius: 7
    }
}
