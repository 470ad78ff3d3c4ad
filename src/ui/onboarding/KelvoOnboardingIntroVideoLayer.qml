import QtQuick
import Qt5Compat.GraphicalEffects
import Kelvo.Onboarding
import Kelvo.Kit

// The video step's layer: the intro video in a rounded, shadowed 16:9 frame
// that fades in while it rises 34 points and grows to full size; with reduced
// motion it is simply there.
Item {
    id: layer
    objectName: "introVideoLayer"
    signal videoEnded()
    property string videoID: KelvoIntroWeb.introVideoID
    property url serviceOrigin: "https://www.youtube.com"
    property bool videoReveal: false
    readonly property var videoSize: KelvoIntroWeb.videoSize(width, height)

    // 0 → 1 over the reveal; drives the fade, the rise and the growth together.
    property real revealProgress: 0
    opacity: revealProgress
    transform: [
        Translate { y: 34 * (1 - layer.revealProgress) },
        Scale {
            origin.x: layer.width / 2
            origin.y: layer.height / 2
            xScale: 0.985 + 0.015 * layer.revealProgress
            yScale: xScale
        }
    ]
    onVideoRevealChanged: {
        if (videoReveal && KelvoMotion.reduceMotion) {
            revealAnimation.stop()
            revealProgress = 1
        } else if (videoReveal) {
            revealAnimation.restart()
        } else {
            revealAnimation.stop()
            revealProgress = 0
        }
    }
    NumberAnimation {
        id: revealAnimation
        target: layer
        property: "revealProgress"
        to: 1
        duration: 780
        easing.type: Easing.Bezier
        easing.bezierCurve: KelvoMotion.easeOutCurve
    }
    Component.onCompleted: {
        layer.videoReveal = false
        Qt.callLater(function() { layer.videoReveal = true })
        if (KelvoIntroWeb.available)
            player.setSource(Qt.resolvedUrl("KelvoOnboardingYouTubePlayerView.qml"),
                             { videoID: layer.videoID, serviceOrigin: layer.serviceOrigin })
    }

    Rectangle {
        id: shadowShape
        anchors.centerIn: parent
        width: layer.videoSize.width
        height: layer.videoSize.height
        radius: 18
        color: "black"
        visible: false
    }
    KelvoDropShadow {
        anchors.fill: shadowShape
        source: shadowShape
        transparentBorder: true
        horizontalOffset: 0
        verticalOffset: 18
        radius: 28
        samples: 57
        color: Qt.rgba(0, 0, 0, 0.48)
    }

    Item {
        id: frame
        objectName: "introVideoFrame"
        anchors.centerIn: parent
        width: layer.videoSize.width
        height: layer.videoSize.height
        // A mask is a shader effect, which the software scene graph does not
        // draw: there the video keeps square corners rather than vanish.
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: OpacityMask {
            maskSource: Rectangle { width: frame.width; height: frame.height; radius: 18 }
        }
        Rectangle { anchors.fill: parent; color: "black" }
        Loader {
            id: player
            anchors.fill: parent
            onLoaded: item.ended.connect(layer.videoEnded)
        }
    }
    Rectangle {
        anchors.fill: frame
        radius: 18
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.10)
    }
}
