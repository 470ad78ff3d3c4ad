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

    // The tour's keys in the card's own window: Return and Right for Next,
    // Left for Back, Escape to close; Tab walks the buttons.
    function takeKeys() { card.focusNext() }
    Keys.onPressed: (event) => {
        if (!panel.actions || event.isAutoRepeat
                || (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))) return
        switch (event.key) {
        case Qt.Key_Return: case Qt.Key_Enter: case Qt.Key_Right: panel.actions.next(); break
        case Qt.Key_Left: if (panel.canGoBack) panel.actions.back(); break
        case Qt.Key_Escape: panel.actions.close(); break
        default: return
        }
        event.accepted = true
    }

    TourCalloutCard {
        id: card
        objectName: "tourPanelCard"
        x: 28
        height: implicitHeight
        // The main window's announcement of the step is lost as this panel
        // takes the keys: the title is read with the card instead.
        titleIsHeading: false
        onNextClicked: if (panel.actions) panel.actions.next()
        onBackClicked: if (panel.actions) panel.actions.back()
        onCloseClicked: if (panel.actions) panel.actions.close()
    }
}
