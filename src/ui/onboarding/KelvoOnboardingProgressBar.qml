import QtQuick
import Kelvo.Onboarding
import Kelvo.Kit

// How far the onboarding has come: a faint capsule track and a blue-to-white
// gradient fill. The steps around it say where the user is, so the bar itself
// is not read out.
Item {
    id: bar
    property real progress: 0
    readonly property real fraction: Math.max(0, Math.min(1, progress)) || 0
    implicitHeight: 9
    Accessible.ignored: true
    Rectangle {
        objectName: "progressTrack"
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(1, 1, 1, 0.16)
    }
    Rectangle {
        objectName: "progressFill"
        width: parent.width * bar.fraction
        height: parent.height
        radius: height / 2
        visible: width > 0
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(93 / 255, 191 / 255, 234 / 255, 1) }
            GradientStop { position: 0.5; color: Qt.rgba(185 / 255, 239 / 255, 255 / 255, 1) }
            GradientStop { position: 1; color: Qt.rgba(247 / 255, 252 / 255, 255 / 255, 1) }
        }
        // The fill follows the flow's step changes smoothly, with reduce
        // motion too: the full onboarding animates its steps either way.
        Behavior on width {
            NumberAnimation { duration: 180; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeInOutCurve }
        }
    }
}
