import QtQuick
import Kelvo.Kit

// One application: icon, name, share with its bar, and focused time.
Item {
    id: row

    property var item: ({})
    property var viewModel: null
    property int rank: 0

    height: Math.max(34, middle.implicitHeight)

    // Read as one line: the application, its share and its time.
    Accessible.role: Accessible.StaticText
    Accessible.name: [row.item.displayName, row.item.shareText, row.item.durationText]
                     .filter(t => t && t.length > 0).join(", ")

    AppIconTile {
        id: tile
        anchors.verticalCenter: parent.verticalCenter
        viewModel: row.viewModel
        bundleID: row.item.id || ""
    }

    Column {
        id: middle
        x: tile.width + 12
        width: row.width - x - 12 - durationText.width
        anchors.verticalCenter: parent.verticalCenter
        spacing: 7

        Item {
            width: parent.width
            height: Math.max(name.implicitHeight, share.implicitHeight)
            KelvoDrawnText {
                id: name
                objectName: "appName"
                textFormat: Text.PlainText
                text: row.item.displayName || ""
                width: Math.min(implicitWidth, parent.width - share.implicitWidth - 8)
                anchors.verticalCenter: parent.verticalCenter
                font.pixelSize: 14
                font.weight: Font.Medium
                color: KelvoUI.productStrong
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            KelvoNumericText {
                id: share
                Accessible.ignored: true
                objectName: "appShare"
                text: row.item.shareText || ""
                duration: 0
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: KelvoUI.productSubtle
            }
        }

        Item {
            width: parent.width
            height: 5
            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: KelvoUI.productSelected
            }
            Rectangle {
                objectName: "shareBar"
                width: parent.width
                height: parent.height
                radius: height / 2
                color: Qt.rgba(KelvoUI.logoBlue.r, KelvoUI.logoBlue.g, KelvoUI.logoBlue.b, row.item.barOpacity || 0)
                transform: Scale { origin.x: 0; xScale: row.item.barScale || 0 }
            }
        }
    }

    KelvoNumericText {
        id: durationText
        Accessible.ignored: true
        objectName: "appDuration"
        text: row.item.durationText || ""
        duration: 0
        width: Math.max(48, implicitWidth)
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignRight
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: KelvoUI.productStrong
    }
}
