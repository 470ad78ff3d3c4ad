import QtQuick
import QtQuick.Window
import Kelvo.Onboarding

// The cloud mascot in the largest centred square of this item, drawn 24 %
// larger than that square. Its eyes follow the pointer while it is over the
// window or has just moved, glance about on their own otherwise, blink and
// shiver. Every frame is worked out afresh from the wall clock; nothing is
// computed while the mascot is not on screen.
Item {
    id: logo
    // The pointer in the coordinates of `space`; ignored while pointerMovedAt is 0.
    property point pointerLocation
    property bool isPointerActive: false
    // Milliseconds since 1970 of the pointer's last movement; 0 before any.
    property double pointerMovedAt: 0
    // The item whose coordinates the pointer is given in.
    property Item space: parent

    Accessible.ignored: true

    readonly property rect stackRect: KelvoOnboardingArt.stackRect(width, height)
    readonly property real designScale: stackRect.width / 1168
    readonly property bool animating: frames.running

    Item {
        id: stack
        x: logo.stackRect.x
        y: logo.stackRect.y
        width: logo.stackRect.width
        height: logo.stackRect.height

        KelvoOnboardingLogoCloud {
            anchors.fill: parent
        }
        KelvoOnboardingLogoEye {
            id: leftEye
            objectName: "leftEye"
            property real cx: 518
            property real cy: 639
            property real angle: -6
            side: stack.width
            rx: 74
            ry: 103
            x: cx * logo.designScale - width / 2
            y: cy * logo.designScale - height / 2
            transform: [
                Scale { origin.x: leftEye.width / 2; origin.y: leftEye.height / 2; xScale: KelvoOnboardingArt.eyeStretch(leftEye.angle) },
                Rotation { origin.x: leftEye.width / 2; origin.y: leftEye.height / 2; angle: leftEye.angle }
            ]
        }
        KelvoOnboardingLogoEye {
            id: rightEye
            objectName: "rightEye"
            property real cx: 739
            property real cy: 624
            property real angle: -7
            side: stack.width
            rx: 68
            ry: 96
            x: cx * logo.designScale - width / 2
            y: cy * logo.designScale - height / 2
            transform: [
                Scale { origin.x: rightEye.width / 2; origin.y: rightEye.height / 2; xScale: KelvoOnboardingArt.eyeStretch(rightEye.angle) },
                Rotation { origin.x: rightEye.width / 2; origin.y: rightEye.height / 2; angle: rightEye.angle }
            ]
        }
    }

    function advance() {
        const frame = logo.space ? logo.mapToItem(logo.space, 0, 0, logo.width, logo.height)
                                 : Qt.rect(0, 0, logo.width, logo.height)
        const pose = KelvoOnboardingArt.logoPose(frame, Date.now(), logo.pointerLocation,
                                                 logo.isPointerActive, logo.pointerMovedAt)
        leftEye.cx = pose.leftX
        leftEye.cy = pose.leftY
        leftEye.ry = pose.leftRy
        leftEye.angle = pose.leftRotation
        rightEye.cx = pose.rightX
        rightEye.cy = pose.rightY
        rightEye.ry = pose.rightRy
        rightEye.angle = pose.rightRotation
    }

    FrameAnimation {
        id: frames
        running: logo.visible && logo.width > 0 && logo.height > 0 && logo.Window.window !== null
                 && logo.Window.visibility !== Window.Minimized && logo.Window.visibility !== Window.Hidden
        // Drawn on the CPU (the software scene graph), every frame of the
        // turning, rescaled eyes costs: there the mascot moves 30 times a second.
        readonly property bool software: logo.GraphicsInfo.api === GraphicsInfo.Software
        property real sinceAdvance: 0
        onTriggered: {
            if (software) {
                sinceAdvance += frameTime
                if (sinceAdvance < 1 / 30 - 0.004) return
                sinceAdvance = 0
            }
            logo.advance()
        }
    }
    Component.onCompleted: advance()
}
