import QtQuick
import Kelvo.Onboarding
import Kelvo.Kit

// How far the onboarding has come: a faint track and a white fill.
Item {
    id: bar
    property real progress: 0
    implicitHeight: 4
    Accessible.role: Accessible.ProgressBar
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(1, 1, 1, 0.1)
    }
    Rectangle {
        width: parent.width * Math.max(0, Math.min(1, bar.progress))
        height: parent.height
        radius: height / 2
        color: KelvoOnboardingPalette.primaryText
        Behavior on width {
            enabled: !KelvoMotion.reduceMotion
            NumberAnimation { duration: 180; easing.type: Easing.InOutQuad }
        }
    }
}
