import QtQuick
import Kelvo.Tour

// The panel's content: the card, 28 clear on each side and 36 below.
Item {
    id: panel

    property var actions
    property alias title: card.title
    property alias message: card.message
    property alias index: card.index
    property alias total: card.total
    property alias isLast: card.isLast
    property alias canGoBack: card.canGoBack

    implicitWidth: card.width + 56
    implicitHeight: card.implicitHeight + 36
    width: implicitWidth
    height: implicitHeight

    TourCalloutCard {
        id: card
        objectName: "tourPanelCard"
        x: 28
        height: implicitHeight
        onNextClicked: if (panel.actions) panel.actions.next()
        onBackClicked: if (panel.actions) panel.actions.back()
        onCloseClicked: if (panel.actions) panel.actions.close()
    }
}
