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

        // The outline runs 2 outside the cut-out; it never takes clicks.
        Shape {
            anchors.fill: parent
            opacity: tourModel.hasCutout ? 1 : 0
            Accessible.ignored: true
            ShapePath {
                fillColor: "transparent"
                strokeColor: Qt.rgba(1, 1, 1, 0.85)
                strokeWidth: 1
                PathSvg { path: overlay.roundedRect(overlay.holeX - 2, overlay.holeY - 2, overlay.holeW + 4, overlay.holeH + 4, 14) }
            }
        }

        TourCalloutCard {
            id: card
            objectName: "tourCard"
            visible: tourModel.hasCard
            readonly property rect frame: tourModel.cardFrame
            x: frame.x
            // Kept to the edge of its frame nearest the target.
            y: tourModel.cardAlignment === 0 ? frame.y
               : tourModel.cardAlignment === 1 ? frame.y + frame.height - height
               : frame.y + (frame.height - height) / 2
            height: implicitHeight
            Behavior on x { enabled: overlay.stepAnimates; NumberAnimation { duration: 350; easing.type: Easing.OutCubic } }
            Behavior on y { enabled: overlay.stepAnimates; NumberAnimation { duration: 350; easing.type: Easing.OutCubic } }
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
    }
}
