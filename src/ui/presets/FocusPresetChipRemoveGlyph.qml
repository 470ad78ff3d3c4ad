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
        NumberAnimation { objectName: "pressAnimation"; duration: 80; easing.type: Easing.OutCubic }
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(0, 0, 0, glyphItem.phase === "pressed" ? 0.13 : glyphItem.phase === "hovered" ? 0.07 : 0)
        Behavior on color { ColorAnimation { duration: glyphItem.phase === "pressed" ? 80 : KelvoMotion.controlMs } }
    }
    KelvoLineIcon {
        anchors.centerIn: parent
        symbolName: "xmark"
        size: 7.5
        weight: KelvoIconWeight.Bold
        color: glyphItem.glyph
    }
}
