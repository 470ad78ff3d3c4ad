import QtQuick
import Kelvo.Tour
import Kelvo.Kit

// The tour over the main window's content: its model, the announcement of
// each step, and the spotlight's place; the dimmed layer and the callout card
// are TourSpotlightLayer's.
Item {
    id: overlay
    objectName: "tourOverlay"

    property Item rootView
    readonly property alias model: tourModel

    anchors.fill: parent
    // While the dimmed layer shows, the window behind is out of the Tab chain and
    // of assistive technologies' reach (the announcer stays): the card's own
    // buttons, or the menu-bar step's panel, and Return and Escape lead on.
    KelvoModal.active: layerLoader.item !== null && layerLoader.item.visible

    TourOverlayModel {
        id: tourModel
        overlay: overlay
    }

    readonly property bool reduceMotion: KelvoMotion.reduceMotion
    readonly property bool stepAnimates: tourModel.animated && !reduceMotion

    // The cut-out, animated from step to step under the step's spring
    // (response 0.35 s, lightly damped); following a target is instant.
    readonly property int stepMs: KelvoMotion.spring(0.35)
    property real holeX: tourModel.hole.x
    property real holeY: tourModel.hole.y
    property real holeW: tourModel.hole.width
    property real holeH: tourModel.hole.height
    Behavior on holeX { enabled: overlay.stepAnimates; NumberAnimation { duration: overlay.stepMs; easing.type: Easing.OutBack; easing.overshoot: 0.5 } }
    Behavior on holeY { enabled: overlay.stepAnimates; NumberAnimation { duration: overlay.stepMs; easing.type: Easing.OutBack; easing.overshoot: 0.5 } }
    Behavior on holeW { enabled: overlay.stepAnimates; NumberAnimation { duration: overlay.stepMs; easing.type: Easing.OutBack; easing.overshoot: 0.5 } }
    Behavior on holeH { enabled: overlay.stepAnimates; NumberAnimation { duration: overlay.stepMs; easing.type: Easing.OutBack; easing.overshoot: 0.5 } }

    // Each new step's title and message for assistive technologies: the
    // screen reader's focus moves here (without the keyboard focus), over the
    // card when there is one. The menu-bar step is heard from here too.
    Item {
        id: announcer
        objectName: "tourAnnouncer"
        x: tourModel.hasCard ? tourModel.cardFrame.x : 0
        y: tourModel.hasCard ? tourModel.cardFrame.y : 0
        width: tourModel.hasCard ? tourModel.cardFrame.width : 1
        height: tourModel.hasCard ? tourModel.cardFrame.height : 1
        Accessible.role: Accessible.AlertMessage
        Accessible.name: tourModel.announcedText
        Accessible.description: tourModel.announcedText === "" ? "" : tourModel.message + " " + buttonsSaid
        // The card's buttons close what is said of a step: a Back that came
        // with it, or Done in Next's place, is heard with the step, not only
        // by Tab.
        readonly property string buttonsSaid: (tourModel.canGoBack ? "Back, " : "") + (tourModel.isLast ? "Done" : "Next") + "."
    }
    Connections {
        target: tourModel
        function onAnnouncement() {
            KelvoAccessibility.announce(announcer)
            // Shown while another window has the keys (the tray step's own,
            // pressed on): as this window comes forward the card takes the
            // keys, and the step is said once more.
            const window = overlay.Window.window
            overlay.announceOnActive = !!window && !window.active
        }
    }
    property bool announceOnActive: false
    // The step said again, where a focus move cut it short.
    function sayStep() { if (tourModel.announcedText !== "") KelvoAccessibility.announce(announcer) }
    Connections {
        target: overlay.Window.window
        function onActiveChanged() {
            const window = overlay.Window.window
            if (!window || !window.active || !overlay.announceOnActive) return
            overlay.announceOnActive = false
            if (layerLoader.item) layerLoader.item.keysToCard()
            Qt.callLater(function() { if (tourModel.announcedText !== "") KelvoAccessibility.announce(announcer) })
        }
    }

    // The dimmed layer, the spotlight and the cards are made when a tour first
    // shows a step: most runs never show one, and a launch need not build them.
    property bool layerNeeded: false
    Connections {
        target: tourModel
        function onDisplayChanged() {
            if (tourModel.hasDisplay) overlay.layerNeeded = true
            else overlay.keysBack()
        }
    }
    // The keys leave the tour's card with it (Escape, the close button, the
    // last step) for the screen it covered: a card fading out keeps none.
    function keysBack() {
        const focused = overlay.Window.activeFocusItem
        let inside = false
        for (let up = focused; up && !inside; up = up.parent) inside = up === overlay
        // Ended from the tray step's card, with this window in the back: its
        // card still holds the keys it would get back as it comes forward.
        if (!inside && layerLoader.item) inside = layerLoader.item.cardHoldsKeys()
        if (inside && overlay.rootView && typeof overlay.rootView.keysToPage === "function") overlay.rootView.keysToPage()
    }
    Loader {
        id: layerLoader
        anchors.fill: parent
        active: overlay.layerNeeded
        Component.onCompleted: setSource(Qt.resolvedUrl("TourSpotlightLayer.qml"), { overlay: overlay, tourModel: tourModel })
    }
}
