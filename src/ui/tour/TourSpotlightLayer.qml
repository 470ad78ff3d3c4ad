import QtQuick
import QtQuick.Shapes
import Kelvo.Kit

// The tour's dimmed layer with the cut-out, its outline, and the callout cards,
// over the main window's content; made by the overlay when a tour first shows
// a step. Clicks inside the cut-out reach the control underneath; a click on
// the dimmed area ends the tour.
Item {
    id: layer
    required property Item overlay
    required property var tourModel
    objectName: "tourLayer"
    anchors.fill: parent
    // Made as the first step shows: it starts hidden, so that the step fades in.
    opacity: 0
    visible: opacity > 0
    Behavior on opacity { enabled: !overlay.reduceMotion; NumberAnimation { duration: 200; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }

    Shape {
        anchors.fill: parent
        Accessible.ignored: true
        ShapePath {
            fillColor: Qt.rgba(17 / 255, 17 / 255, 20 / 255, 0.48)
            strokeWidth: -1
            fillRule: ShapePath.OddEvenFill
            PathSvg {
                path: "M0 0 H" + overlay.width + " V" + overlay.height + " H0 Z "
                      + layer.roundedRect(overlay.holeX, overlay.holeY, overlay.holeW, overlay.holeH, 12)
            }
        }
    }

    MouseArea {
        objectName: "tourBackdrop"
        anchors.fill: parent
        onPressed: (mouse) => {
            // A click in the cut-out hands the keys to the control it reaches.
            layer.cardKeepsKeys = false
            mouse.accepted = !tourModel.isInHole(mouse.x, mouse.y)
        }
        onClicked: tourModel.skip()
    }

    // The outline runs 2 outside the cut-out; it never takes clicks. It
    // is drawn in a box of its own around the hole, so its shadow is
    // blurred once for each size of the hole, not for each move of it.
    // The shadow draws the outline too; a scene without shaders gets the
    // outline alone.
    // (Unknown until the window's scene graph starts; the shadow's effect
    // is made only once it is known to draw, and only while the tour shows.)
    readonly property bool shadersDrawn: GraphicsInfo.api !== GraphicsInfo.Software
                                         && GraphicsInfo.api !== GraphicsInfo.Unknown
    Item {
        id: outlineBox
        objectName: "tourOutlineShape"
        readonly property real margin: 40
        x: overlay.holeX - 2 - margin
        y: overlay.holeY - 2 - margin
        width: Math.max(0, overlay.holeW) + 4 + 2 * margin
        height: Math.max(0, overlay.holeH) + 4 + 2 * margin
        visible: !layer.shadersDrawn
        // (Through the shadow, the shadow's own opacity says it.)
        opacity: layer.shadersDrawn || tourModel.hasCutout ? 1 : 0
        Accessible.ignored: true
        Shape {
            anchors.fill: parent
            ShapePath {
                fillColor: "transparent"
                strokeColor: Qt.rgba(1, 1, 1, 0.85)
                strokeWidth: 1
                PathSvg { path: layer.roundedRect(outlineBox.margin, outlineBox.margin, overlay.holeW + 4, overlay.holeH + 4, 14) }
            }
        }
    }
    KelvoShadow {
        objectName: "tourOutline"
        x: outlineBox.x
        y: outlineBox.y
        width: outlineBox.width
        height: outlineBox.height
        visible: layer.shadersDrawn
        shape: layer.shadersDrawn && layer.visible ? outlineBox : null
        blurRadius: 14
        offsetY: 4
        strength: 0.28
        opacity: tourModel.hasCutout ? 1 : 0
        Accessible.ignored: true
    }

    // The card of the step that was shown, leaving while the new one enters.
    TourCalloutCard {
        id: leavingCard
        objectName: "tourLeavingCard"
        visible: opacity > 0
        opacity: 0
        enabled: false
        height: implicitHeight
        Accessible.ignored: true
    }

    TourCalloutCard {
        id: card
        objectName: "tourCard"
        visible: tourModel.hasCard
        x: layer.cardX()
        y: layer.cardY()
        height: implicitHeight
        title: tourModel.title
        message: tourModel.message
        index: tourModel.index
        total: tourModel.total
        isLast: tourModel.isLast
        canGoBack: tourModel.canGoBack
        // Its title is read with the card as the keys come into it (from
        // another window too), not only from the step's announcement.
        titleIsHeading: false
        // The keys follow the card to its next step, wherever they were when
        // it was pressed (a screen reader's press leaves them in a field).
        onNextClicked: { layer.keysFollowCard = true; tourModel.next() }
        onBackClicked: { layer.keysFollowCard = true; tourModel.back() }
        onCloseClicked: tourModel.skip()
    }
    property bool keysFollowCard: false

    // A new step's card enters while the previous one leaves, under the
    // step's spring (response 0.35 s, lightly damped).
    ParallelAnimation {
        id: stepChange
        readonly property int duration: KelvoMotion.spring(0.35)
        NumberAnimation { target: card; property: "opacity"; from: 0; to: 1; duration: stepChange.duration; easing.type: Easing.OutBack; easing.overshoot: 0.5 }
        NumberAnimation { target: card; property: "scale"; from: 0.96; to: 1; duration: stepChange.duration; easing.type: Easing.OutBack; easing.overshoot: 0.5 }
        NumberAnimation { target: leavingCard; property: "opacity"; to: 0; duration: stepChange.duration; easing.type: Easing.OutBack; easing.overshoot: 0.5 }
        NumberAnimation { target: leavingCard; property: "scale"; to: 0.96; duration: stepChange.duration; easing.type: Easing.OutBack; easing.overshoot: 0.5 }
    }

    // The cut-out's and the outline's path: a rounded rectangle in SVG path words.
    function roundedRect(x, y, w, h, r) {
        if (w <= 0 || h <= 0) return ""
        r = Math.min(r, w / 2, h / 2)
        return "M" + (x + r) + " " + y + " H" + (x + w - r) + " A" + r + " " + r + " 0 0 1 " + (x + w) + " " + (y + r)
             + " V" + (y + h - r) + " A" + r + " " + r + " 0 0 1 " + (x + w - r) + " " + (y + h)
             + " H" + (x + r) + " A" + r + " " + r + " 0 0 1 " + x + " " + (y + h - r)
             + " V" + (y + r) + " A" + r + " " + r + " 0 0 1 " + (x + r) + " " + y + " Z"
    }

    function keysToCard() {
        if (tourModel.hasCard && card.visible && !layer.keysInCard()) layer.giveCardTheKeys()
    }
    function giveCardTheKeys() {
        layer.cardKeepsKeys = true
        card.focusNext()
        // A card that comes back with its step (after a wait for its
        // target) shows only as this turn's bindings settle: the keys follow
        // it on the next.
        Qt.callLater(layer.keysStayWithCard)
    }
    // A card that took the keys for its step keeps them from the page under
    // the dimmed layer, which may still hand them to a control of its own as
    // it settles (a new preset's name field, as the editor the first step
    // opened comes in): they come back, and the step is said again, which
    // that focus move cut short. Out of the page's reach, Return stays Next.
    property bool cardKeepsKeys: false
    // Back after a wait for its step's target, the layer fades in again:
    // until it shows, the page below is in reach and may have taken them.
    onVisibleChanged: if (visible && layer.cardKeepsKeys) Qt.callLater(layer.reclaimKeys)
    Connections {
        target: layer.Window.window
        function onActiveFocusItemChanged() {
            const window = layer.Window.window
            if (!layer.cardKeepsKeys || !window || !window.active || layer.keysInCard()) return
            const focused = window.activeFocusItem
            if (focused && focused !== window.contentItem && KelvoAccessibility.isCovered(focused))
                Qt.callLater(layer.reclaimKeys)
        }
    }
    function keysStayWithCard() { layer.takeKeysBack(false) }
    function reclaimKeys() { layer.takeKeysBack(true) }
    function takeKeysBack(sayStep) {
        const window = layer.Window.window
        if (!layer.cardKeepsKeys || !tourModel.hasCard || tourModel.hiddenForModal || !card.visible
                || !window || !window.active)
            return
        // On no control, or on one under the dimmed layer; never out of a dialog over it.
        const focused = window.activeFocusItem
        if (focused && focused !== window.contentItem && !KelvoAccessibility.isCovered(focused)) return
        card.focusNext()
        if (sayStep) Qt.callLater(layer.overlay.sayStep)
    }
    function cardHoldsKeys() { return card.holdsKeys() }
    function keysInCard() {
        for (let up = layer.Window.activeFocusItem; up; up = up.parent)
            if (up === card) return true
        return false
    }

    // The card's place: its frame's left edge, and the edge of the frame
    // nearest the target (or the middle), from the estimated height.
    function cardX() { return tourModel.cardFrame.x }
    function cardY() {
        const frame = tourModel.cardFrame
        const h = card.implicitHeight
        return tourModel.cardAlignment === 0 ? frame.y
             : tourModel.cardAlignment === 1 ? frame.y + frame.height - h
             : frame.y + (frame.height - h) / 2
    }

    // What the card showed last, so that a new step's card can enter while
    // the previous one leaves from where it was.
    property var shownCard: null
    Component.onCompleted: {
        opacity = Qt.binding(() => tourModel.hasDisplay && !tourModel.hiddenForModal ? 1 : 0)
        recordDisplay()
    }
    Connections {
        target: tourModel
        function onDisplayChanged() { layer.recordDisplay() }
    }
    function recordDisplay() {
        const next = {
            key: tourModel.stepKey, hasCard: tourModel.hasCard, title: tourModel.title,
            message: tourModel.message, index: tourModel.index, total: tourModel.total,
            isLast: tourModel.isLast, canGoBack: tourModel.canGoBack
        }
        const last = layer.shownCard
        if (last && last.key !== next.key && last.key.length > 0 && next.key.length > 0 && overlay.stepAnimates) {
            stepChange.stop()
            if (last.hasCard) {
                leavingCard.title = last.title
                leavingCard.message = last.message
                leavingCard.index = last.index
                leavingCard.total = last.total
                leavingCard.isLast = last.isLast
                leavingCard.canGoBack = last.canGoBack
                leavingCard.x = last.x
                leavingCard.y = last.y
                leavingCard.scale = 1
                leavingCard.opacity = 1
            }
            stepChange.start()
        } else if (last && last.key !== next.key) {
            // Unanimated: the new card at once, nothing leaving.
            stepChange.stop()
            card.opacity = 1
            card.scale = 1
            leavingCard.opacity = 0
        }
        next.x = layer.cardX()
        next.y = layer.cardY()
        layer.shownCard = next
        if (!tourModel.hasDisplay) {
            layer.keysFollowCard = false
            layer.cardKeepsKeys = false
        }
        // A new step's card also takes the keys left outside it, on a page
        // control now under the dimmed layer where a screen reader cannot
        // reach them; in a window in the back (the tray step's own window
        // pressed on), once it comes forward (keysToCard).
        const newStep = next.key.length > 0 && (!last || last.key !== next.key)
        const window = layer.Window.window
        if ((layer.keysFollowCard || (newStep && window && window.active && !layer.keysInCard())) && next.key.length > 0) {
            layer.keysFollowCard = false
            if (next.hasCard) layer.giveCardTheKeys()
        }
    }
}
