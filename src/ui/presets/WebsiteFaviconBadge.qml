import QtQuick
import Kelvo.Kit

// A square badge for a domain: its first letter on a tinted tile.
Rectangle {
    id: badge
    property string domain
    property real size: 16

    implicitWidth: size
    implicitHeight: size
    radius: size * 0.24
    color: KelvoUI.productSelected
    Accessible.ignored: true

    Text {
        anchors.centerIn: parent
        text: badge.domain.length > 0 ? badge.domain.charAt(0).toUpperCase() : ""
        textFormat: Text.PlainText
        font.pixelSize: Math.round(badge.size * 0.62)
        font.weight: Font.DemiBold
        color: KelvoUI.productDefault
    }
}
