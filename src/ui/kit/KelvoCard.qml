import QtQuick
import Kelvo.Kit

// A card: the content padded, on a raised fill with a hairline border. A
// hoverable card lifts one point and casts a faint shadow under the pointer.
Item {
    id: card

    property bool isHoverable: false
    property color background: KelvoUI.productPanelRaised
    property color border: KelvoUI.productLightBorder
    property real cornerRadius: 12
    property real padding: 16
    property real topPadding: padding
    property real bottomPadding: padding
    property real leftPadding: padding
    property real rightPadding: padding
    default property alias content: container.data
    readonly property bool isHovered: isHoverable && hover.hovered

    implicitWidth: container.implicitWidth + leftPadding + rightPadding
    implicitHeight: container.implicitHeight + topPadding + bottomPadding

    KelvoHover {
        id: hover
        enabled: card.isHoverable
    }

    Rectangle {
        id: shadowShape
        anchors.fill: surface
        radius: card.cornerRadius
        color: "black"
        visible: false
    }
    KelvoDropShadow {
        anchors.fill: surface
        source: shadowShape
        transparentBorder: true
        horizontalOffset: 0
        verticalOffset: 5
        radius: 8
        samples: 17
        color: "black"
        // Under the surface only its rim shows: black at 0.045, times 0.7 while lifted.
        opacity: card.isHovered ? 0.045 * 0.7 : 0
        // A view's own hover ease, kept with reduced motion (only button styles drop theirs).
        Behavior on opacity {
            NumberAnimation { duration: KelvoMotion.cardHoverMs; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve }
        }
    }

    Rectangle {
        id: surface
        width: card.width
        height: card.height
        y: card.isHovered ? -1 : 0
        Behavior on y {
            NumberAnimation { duration: KelvoMotion.cardHoverMs; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve }
        }
        radius: card.cornerRadius
        color: card.background
        border.width: 1
        border.color: card.border
        clip: true

        // The inner highlight just inside the border.
        Rectangle {
            anchors.fill: parent
            anchors.margins: 1
            radius: Math.max(0, card.cornerRadius - 1)
            color: "transparent"
            border.width: 0.7
            border.color: Qt.rgba(1, 1, 1, 0.7)
        }

        Item {
            id: container
            x: card.leftPadding
            y: card.topPadding
            width: surface.width - card.leftPadding - card.rightPadding
            height: surface.height - card.topPadding - card.bottomPadding
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }
}
