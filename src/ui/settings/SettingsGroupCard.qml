import QtQuick
import Kelvo.Kit

// A rounded card of stacked rows; keeps 20 of space below itself.
Item {
    id: card
    property bool adaptsToAppearance: false
    property bool dark: false
    readonly property bool darkLook: adaptsToAppearance && dark
    default property alias content: column.data

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight + 20
    width: parent ? parent.width : implicitWidth

    Rectangle {
        id: shape
        width: parent.width
        height: column.implicitHeight
        radius: 10
        color: card.darkLook ? Qt.rgba(37 / 255, 38 / 255, 41 / 255, 1) : KelvoUI.productPanelRaised
        border.width: 1
        border.color: card.darkLook ? Qt.rgba(1, 1, 1, 0.1) : KelvoUI.productLightBorder
        layer.enabled: false
    }
    KelvoDropShadow {
        anchors.fill: shape
        source: shape
        z: -1
        transparentBorder: true
        verticalOffset: 4
        radius: 8
        samples: 17
        color: Qt.rgba(0, 0, 0, 0.0036)
    }
    Column {
        id: column
        width: parent.width
        clip: true
    }
}
