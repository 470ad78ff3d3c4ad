import QtQuick
import Kelvo.Kit

// The white card that frames a whole picture: content padded on every edge,
// a fixed width, two soft shadows and a hairline edge.
Item {
    id: card

    property real cardWidth: 380
    property real padding: 20
    default property alias content: container.data

    width: cardWidth
    implicitWidth: cardWidth
    implicitHeight: container.childrenRect.height + 2 * padding
    height: implicitHeight

    Rectangle {
        id: shape
        anchors.fill: parent
        radius: 18
        color: "black"
        visible: false
    }
    KelvoDropShadow {
        anchors.fill: parent
        source: shape
        transparentBorder: true
        verticalOffset: 8
        radius: 18
        samples: 37
        color: "black"
        // The effect draws its source too: the whole of it at the shadow's strength.
        opacity: 0.06
        // Blurred once: the picture inside animates without end.
        cached: true
    }
    KelvoDropShadow {
        anchors.fill: parent
        source: shape
        transparentBorder: true
        verticalOffset: 1
        radius: 2
        samples: 5
        color: "black"
        opacity: 0.03
        cached: true
    }
    Rectangle {
        anchors.fill: parent
        radius: 18
        color: "white"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.075)
    }
    Item {
        id: container
        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
        height: childrenRect.height
    }
}
