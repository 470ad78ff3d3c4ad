import QtQuick
import Kelvo.Onboarding

// The intro's black stage: the title layer once it is ready, and "Skip intro".
// The title layer is drawn natively here; it reports ready once it is shown.
Rectangle {
    id: stage
    objectName: "introStep"
    property var flow
    property point pointerLocation
    property bool isPointerActive: false
    property double pointerMovedAt: 0
    property bool isIntroWebViewReady: false
    // Milliseconds since the epoch when the intro sound started, or -1.
    readonly property double audioPulseStartDate: flow ? flow.introAudioPulseStartedAt : -1

    color: "black"
    clip: true

    Item {
        id: titleLayer
        anchors.fill: parent
        opacity: stage.isIntroWebViewReady ? 1 : 0
        Accessible.ignored: true

        KelvoOnboardingMascotSkyPreview {
            anchors.centerIn: parent
            width: Math.min(parent.width * 0.6, 720)
            height: Math.min(parent.height * 0.6, 440)
            pointerLocation: mapFromItem(stage, stage.pointerLocation.x, stage.pointerLocation.y)
            isPointerActive: stage.isPointerActive
            pointerMovedAt: stage.pointerMovedAt
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: parent.height * 0.12
            text: "You're all set"
            font.pixelSize: 34
            color: KelvoOnboardingPalette.primaryText
        }
    }

    Component.onCompleted: Qt.callLater(function() {
        stage.isIntroWebViewReady = true
        if (stage.flow) stage.flow.startIntroPlaybackFromReadyWebView()
    })

    Rectangle {
        objectName: "skipIntroButton"
        anchors.right: parent.right
        anchors.rightMargin: 22
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        width: skipLabel.implicitWidth + 32
        height: 36
        radius: 18
        color: Qt.rgba(1, 1, 1, 0.10)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.08)
        Accessible.role: Accessible.Button
        Accessible.name: skipLabel.text
        Text {
            id: skipLabel
            anchors.centerIn: parent
            text: "Skip intro"
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Qt.rgba(1, 1, 1, 0.76)
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: if (stage.flow) stage.flow.finishOnboardingSequence()
        }
    }
}
