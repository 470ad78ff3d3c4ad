import QtQuick
import Kelvo.Kit
import Kelvo.Stats

// The application's icon on a tile; the line icon "app" without one.
Rectangle {
    id: tile

    property KelvoAnalyticsViewModel viewModel: null
    property string bundleID

    width: 34
    height: 34
    radius: 7
    color: KelvoUI.productSelected

    AppIconImage {
        id: image
        anchors.centerIn: parent
        width: 22
        height: 22
        viewModel: tile.viewModel
        bundleID: tile.bundleID
    }
    KelvoLineIcon {
        anchors.centerIn: parent
        visible: !image.hasIcon
        symbolName: "app"
        size: 15
        color: KelvoUI.productDefault
    }
}
