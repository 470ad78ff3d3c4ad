import QtQuick
import Kelvo.Kit

// The title every settings page shows first.
Item {
    property alias title: label.text
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight + 20
    KelvoText {
        id: label
        textFormat: Text.PlainText
        font.pixelSize: 24
        font.weight: Font.DemiBold
        color: KelvoUI.productStrong
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}
