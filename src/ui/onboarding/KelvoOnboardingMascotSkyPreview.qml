import QtQuick
import Kelvo.Onboarding
import Qt5Compat.GraphicalEffects

// The picture beside the two-column onboarding screens: a night sky whose
// glow follows the pointer. A quiet stand-in for the animated mascot.
Item {
    id: preview
    // The pointer in this item's coordinates, and whether it is over the screen.
    property point pointerLocation: Qt.point(width / 2, height / 3)
    property bool isPointerActive: false

    Rectangle {
        id: sky
        anchors.fill: parent
        radius: 28
        clip: true
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#14233a" }
            GradientStop { position: 0.65; color: "#0d1624" }
            GradientStop { position: 1.0; color: "#080b10" }
        }
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.06)

        RadialGradient {
            id: glow
            width: sky.width * 0.9
            height: width
            x: Math.max(-width / 2, Math.min(sky.width - width / 2, preview.pointerLocation.x - width / 2))
            y: Math.max(-height / 2, Math.min(sky.height - height / 2, preview.pointerLocation.y - height / 2))
            opacity: preview.isPointerActive ? 0.22 : 0.12
            gradient: Gradient {
                GradientStop { position: 0.0; color: "#5dbfea" }
                GradientStop { position: 0.5; color: "transparent" }
            }
            Behavior on x { NumberAnimation { duration: 400; easing.type: Easing.OutCubic } }
            Behavior on y { NumberAnimation { duration: 400; easing.type: Easing.OutCubic } }
            Behavior on opacity { NumberAnimation { duration: 300 } }
        }

        Repeater {
            model: [[0.18, 0.2, 2], [0.7, 0.14, 1.5], [0.42, 0.32, 1], [0.85, 0.4, 2], [0.3, 0.55, 1.5], [0.62, 0.62, 1]]
            delegate: Rectangle {
                required property var modelData
                x: sky.width * modelData[0]
                y: sky.height * modelData[1]
                width: modelData[2] * 2
                height: width
                radius: width / 2
                color: Qt.rgba(1, 1, 1, 0.7)
            }
        }

        // Clouds along the bottom.
        Repeater {
            model: [[0.04, 0.8, 0.45], [0.34, 0.84, 0.5], [0.6, 0.78, 0.36]]
            delegate: Rectangle {
                required property var modelData
                x: sky.width * modelData[0]
                y: sky.height * modelData[1]
                width: sky.width * modelData[2]
                height: width * 0.42
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.05)
            }
        }
    }
}
