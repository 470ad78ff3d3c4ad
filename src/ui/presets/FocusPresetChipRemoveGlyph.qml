import QtQuick
import Kelvo.Kit

// The remove button's circle and cross; `phase` is "idle", "hovered" or "pressed".
Item {
    id: glyphItem
    property string phase: "idle"
    readonly property color glyph: phase === "idle" ? KelvoUI.productSubtle : KelvoUI.productStrong

    implicitWidth: 18
    implicitHeight: 18
    // The press comes and goes with a short ease-out; with reduced motion the
    // cross keeps its size and only the fill changes.
    scale: phase === "pressed" && !KelvoMotion.reduceMotion ? 0.92 : 1
    Behavior on scale {
        NumberAnimation { objectName: "pressAnimation"; duration: 80; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve }
    }

    // The circle's shade: a change of the press eases over 0.08 s, one of
    // the hover alone over 0.12 s. Set here, so the length is chosen before
    // the change starts.
    function shadeOf(p) { return Qt.rgba(0, 0, 0, p === "pressed" ? 0.13 : p === "hovered" ? 0.07 : 0) }
    property string lastPhase: "idle"
    onPhaseChanged: {
        const pressChanged = (phase === "pressed") !== (lastPhase === "pressed")
        lastPhase = phase
        shade.stop()
        shade.duration = pressChanged ? 80 : KelvoMotion.controlMs
        shade.from = circle.color
        shade.to = shadeOf(phase)
        shade.start()
    }
    Rectangle {
        id: circle
        anchors.fill: parent
        radius: width / 2
        Component.onCompleted: color = glyphItem.shadeOf(glyphItem.phase)
        ColorAnimation {
            id: shade
            target: circle
            property: "color"
            easing.type: Easing.Bezier
            easing.bezierCurve: KelvoMotion.easeOutCurve
        }
    }
    KelvoLineIcon {
        anchors.centerIn: parent
        symbolName: "xmark"
        size: 7.5
        weight: KelvoIconWeight.Bold
        color: glyphItem.glyph
    }
}
