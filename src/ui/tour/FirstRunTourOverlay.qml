import QtQuick
import Kelvo.Tour
import QtQuick.Shapes
import Kelvo.Kit

// The dimmed layer with the spotlight and the callout card, over the main
// window's content. Clicks inside the cut-out reach the control underneath;
// a click on the dimmed area ends the tour.
Item {
    id: overlay
    objectName: "tourOverlay"

    property Item rootView
    readonly property alias model: tourModel

    anchors.fill: parent

    TourOverlayModel {
        id: tourModel
        overlay: overlay
    }

    readonly property bool reduceMotion: KelvoMotion.reduceMotion
    readonly property bool stepAnimates: tourModel.animated && !reduceMotion

    // The cut-out, animated from step to step; following a target is instant.
    property real holeX: tourModel.hole.x
    property real holeY: tourModel.hole.y
    property real holeW: tourModel.hole.width
    property real holeH: tourModel.hole.height
    Behavior on holeX { enabled: overlay.stepAnimates; SpringAnimation { spring: 4; damping: 0.5; epsilon: 0.25 } }
    Behavior on holeY { enabled: overlay.stepAnimates; SpringAnimation { spring: 4; damping: 0.5; epsilon: 0.25 } }
    Behavior on holeW { enabled: overlay.stepAnimates; SpringAnimation { spring: 4; damping: 0.5; epsilon: 0.25 } }
    Behavior on holeH { enabled: overlay.stepAnimates; SpringAnimation { spring: 4; damping: 0.5; epsilon: 0.25 } }

    function roundedRect(x, y, w, h, r) {
        if (w <= 0 || h <= 0) return ""
        r = Math.min(r, w / 2, h / 2)
        return "M" + (x + r) + " " + y + " H" + (x + w - r) + " A" + r + " " + r + " 0 0 1 " + (x + w) + " " + (y + r)
             + " V" + (y + h - r) + " A" + r + " " + r + " 0 0 1 " + (x + w - r) + " " + (y + h)
             + " H" + (x + r) + " A" + r + " " + r + " 0 0 1 " + x + " " + (y + h - r)
             + " V" + (y + r) + " A" + r + " " + r + " 0 0 1 " + (x + r) + " " + y + " Z"
    }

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
        Accessible.description: tourModel.announcedText === "" ? "" : tourModel.message
    }
    Connections {
        target: tourModel
        function onAnnouncement() { KelvoAccessibility.announce(announcer) }
    }

    Item {
        id: layer
        objectName: "tourLayer"
        anchors.fill: parent
        opacity: tourModel.hasDisplay && !tourModel.hiddenForModal ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { enabled: !overlay.reduceMotion; NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

        Shape {
            anchors.fill: parent
            Accessible.ignored: true
            ShapePath {
                fillColor: Qt.rgba(17 / 255, 17 / 255, 20 / 255, 0.48)
                strokeWidth: -1
                fillRule: ShapePath.OddEvenFill
                PathSvg {
                    path: "M0 0 H" + overlay.width + " V" + overlay.height + " H0 Z "
                          + overlay.roundedRect(overlay.holeX, overlay.holeY, overlay.holeW, overlay.holeH, 12)
                }
            }
        }

        MouseArea {
            objectName: "tourBackdrop"
            anchors.fill: parent
            onPressed: (mouse) => { mouse.accepted = !tourModel.isInHole(mouse.x, mouse.y) }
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
                    PathSvg { path: overlay.roundedRect(outlineBox.margin, outlineBox.margin, overlay.holeW + 4, overlay.holeH + 4, 14) }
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
            x: overlay.cardX()
            y: overlay.cardY()
            height: implicitHeight
            title: tourModel.title
            message: tourModel.message
            index: tourModel.index
            total: tourModel.total
            isLast: tourModel.isLast
            canGoBack: tourModel.canGoBack
            onNextClicked: tourModel.next()
            onBackClicked: tourModel.back()
            onCloseClicked: tourModel.skip()
        }

        ParallelAnimation {
            id: stepChange
            NumberAnimation { target: card; property: "opacity"; from: 0; to: 1; duration: 350; easing.type: Easing.OutCubic }
            NumberAnimation { target: card; property: "scale"; from: 0.96; to: 1; duration: 350; easing.type: Easing.OutCubic }
            NumberAnimation { target: leavingCard; property: "opacity"; to: 0; duration: 350; easing.type: Easing.OutCubic }
            NumberAnimation { target: leavingCard; property: "scale"; to: 0.96; duration: 350; easing.type: Easing.OutCubic }
        }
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
    Connections {
        target: tourModel
        function onDisplayChanged() {
            const next = {
                key: tourModel.stepKey, hasCard: tourModel.hasCard, title: tourModel.title,
                message: tourModel.message, index: tourModel.index, total: tourModel.total,
                isLast: tourModel.isLast, canGoBack: tourModel.canGoBack
            }
            const last = overlay.shownCard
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
            next.x = overlay.cardX()
            next.y = overlay.cardY()
            overlay.shownCard = next
        }
    }
}
