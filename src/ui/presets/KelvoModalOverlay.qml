import QtQuick
import QtQuick.Controls
import Kelvo.Kit
import Kelvo.Presets

// The container of every dialog of the main window: dims what is behind,
// centres the dialog and plays its entry and exit. The owner hears of a
// dismissal once, through `tapOutside`, after the exit has run, and removes
// the overlay there. The hosted dialog draws its own card and closes itself
// with `dismiss()`.
FocusScope {
    id: overlay

    signal tapOutside()
    default property alias content: card.data
    // The control that takes the keys as the dialog comes on screen (else the
    // overlay itself): where a screen reader lands, the dialog round it read first.
    property Item initialFocusItem: null
    readonly property bool isPresented: model.presented

    function dismiss() { model.dismiss() }

    anchors.fill: parent
    focus: true
    // No element of its own: the hosted card is the dialog, and a focus scope
    // as an element would say it is focused along with the control inside.
    // What lies behind is out of the Tab chain and of assistive technologies' reach.
    KelvoModal.active: true

    KelvoModalOverlayModel {
        id: model
        reduceMotion: KelvoMotion.reduceMotion
        onDismissed: overlay.tapOutside()
    }

    Rectangle {
        id: backdrop
        objectName: "modalBackdrop"
        anchors.fill: parent
        color: "black"
        opacity: model.presented ? 0.2 : 0
        Behavior on opacity {
            NumberAnimation { duration: model.backdropMs; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve }
        }
        // It takes the hover too, so nothing behind the dim stays hovered.
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onClicked: overlay.dismiss()
        }
    }

    // Clicks on the dialog itself never reach the backdrop.
    MouseArea {
        x: card.x; y: card.y; width: card.width; height: card.height
        acceptedButtons: Qt.AllButtons
    }

    Item {
        id: card
        objectName: "modalCard"
        anchors.centerIn: parent
        width: childrenRect.width
        height: childrenRect.height
        opacity: model.presented ? 1 : 0
        scale: model.presented ? 1 : model.hiddenScale
        transform: Translate { id: sink; y: model.presented ? 0 : model.hiddenOffset
            Behavior on y { NumberAnimation { duration: model.presentationMs; easing.type: Easing.OutCubic } }
        }
        Behavior on opacity {
            NumberAnimation { duration: model.presentationMs; easing.type: model.reduceMotion ? Easing.Bezier : Easing.OutCubic; easing.bezierCurve: model.reduceMotion ? KelvoMotion.easeOutCurve : [] }
        }
        Behavior on scale { NumberAnimation { duration: model.presentationMs; easing.type: Easing.OutCubic } }
    }

    Keys.onEscapePressed: overlay.dismiss()
    // A dialog takes the keyboard when it comes on screen, so that Escape reaches it.
    // A tool tip shown for a control behind would stay above the dim: it goes.
    Component.onCompleted: {
        overlay.forceActiveFocus()
        if (overlay.initialFocusItem) Qt.callLater(() => overlay.initialFocusItem.forceActiveFocus(Qt.OtherFocusReason))
        if (overlay.ToolTip.toolTip) overlay.ToolTip.toolTip.close()
        model.appear()
    }
}
