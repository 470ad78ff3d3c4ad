import QtQuick
import Kelvo.Onboarding
import Kelvo.Kit

// The intro's black stage: the title layer once it is ready, or the video
// frame on the video step, and "Skip intro".
// The title is the bundled web page. The native title stands in where the
// web engine is not running, when the page fails, or when the flow's
// fallback started the intro before the page was ready; it reports ready
// once it is shown.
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
    readonly property bool isVideoMode: flow ? flow.step === KelvoOnboardingFlowView.Video : false
    // Once chosen, the native title stays for this stage.
    property bool usesNativeTitle: !KelvoIntroWeb.available
    readonly property bool introStartedByFlow: flow ? flow.introPlaybackStarted : false
    onIntroStartedByFlowChanged: if (introStartedByFlow && !isIntroWebViewReady) usesNativeTitle = true
    Component.onCompleted: if (introStartedByFlow && !isIntroWebViewReady) usesNativeTitle = true

    // The title's words (the web page shows the same). The title is a
    // picture to a screen reader: they are said as the stage comes, after
    // the control that takes the keys.
    readonly property string wordmark: "Kelvo"
    readonly property string subtitle: "Stay focused on what matters"
    readonly property string heading: isVideoMode ? "" : wordmark + ". " + subtitle

    color: "black"
    clip: true

    function titleReady() {
        if (stage.isIntroWebViewReady) return
        stage.isIntroWebViewReady = true
        if (stage.flow) stage.flow.startIntroPlaybackFromReadyWebView()
    }

    // The title is a picture: nothing of it, the web page's own tree
    // included, is offered to assistive technologies.
    KelvoInertLayer {
        id: titleLayer
        objectName: "titleLayer"
        anchors.fill: parent
        inert: true

        Loader {
            id: webTitle
            objectName: "webTitleLayer"
            anchors.fill: parent
            active: !stage.isVideoMode && !stage.usesNativeTitle
            source: "KelvoOnboardingTitleIntroWebView.qml"
            opacity: stage.isIntroWebViewReady ? 1 : 0
            Connections {
                target: webTitle.item
                function onReady() { stage.titleReady() }
                function onFailed() { stage.usesNativeTitle = true }
            }
        }

        Loader {
            id: nativeTitle
            objectName: "nativeTitleLayer"
            anchors.fill: parent
            active: !stage.isVideoMode && stage.usesNativeTitle
            opacity: stage.isIntroWebViewReady ? 1 : 0
            onLoaded: Qt.callLater(stage.titleReady)
            // The title page's words, as the web page sets them: the wordmark
            // and the line beneath it, under the mascot.
            sourceComponent: Item {
                id: titlePage
                KelvoOnboardingMascotSkyPreview {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: titleWords.top
                    anchors.bottomMargin: parent.height * 0.02
                    width: Math.min(parent.width * 0.6, 720)
                    height: Math.min(parent.height * 0.42, 440)
                    pointerLocation: mapFromItem(stage, stage.pointerLocation.x, stage.pointerLocation.y)
                    isPointerActive: stage.isPointerActive
                    pointerMovedAt: stage.pointerMovedAt
                }
                Column {
                    id: titleWords
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: parent.height * 0.1
                    spacing: Math.max(12, Math.min(titlePage.width * 0.022, 28))
                    KelvoText {
                        objectName: "introWordmark"
                        // The tracking follows the size; both read it from here, as
                        // a font property bound to its own font is a binding loop.
                        readonly property real wordmarkSize: Math.max(64, Math.min(titlePage.width * 0.12, 160))
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: stage.wordmark
                        textFormat: Text.PlainText
                        font.pixelSize: wordmarkSize
                        font.weight: Font.Normal
                        font.letterSpacing: -0.052 * wordmarkSize
                        lineHeight: 0.92
                        color: Qt.rgba(1, 1, 1, 0.94)
                    }
                    KelvoText {
                        objectName: "introSubtitle"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: stage.subtitle
                        textFormat: Text.PlainText
                        font.pixelSize: Math.max(15, Math.min(titlePage.width * 0.0145, 21))
                        font.weight: Font.Medium
                        color: Qt.rgba(1, 1, 1, 0.42)
                    }
                }
            }
        }
    }

    Loader {
        id: videoLayer
        objectName: "videoLayer"
        anchors.fill: parent
        active: stage.isVideoMode
        sourceComponent: KelvoOnboardingIntroVideoLayer {
            onVideoEnded: if (stage.flow) stage.flow.finishOnboardingSequence()
        }
    }

    Rectangle {
        id: skipButton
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
        function skip() { if (stage.flow) stage.flow.finishOnboardingSequence() }
        Accessible.role: Accessible.Button
        Accessible.name: skipLabel.text
        function accessiblePressAction() { skipButton.skip() }
        // Reached with Tab; Space and Return press it.
        activeFocusOnTab: true
        Keys.onSpacePressed: skipButton.skip()
        Keys.onReturnPressed: skipButton.skip()
        Keys.onEnterPressed: skipButton.skip()
        Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter }
        Rectangle {
            objectName: "keyboardFocusRing"
            anchors.fill: parent
            anchors.margins: -3
            radius: skipButton.radius + 3
            color: "transparent"
            border.width: 2
            border.color: Qt.rgba(1, 1, 1, 0.7)
            visible: skipButton.activeFocus
        }
        KelvoText {
            decorative: true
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
            onClicked: skipButton.skip()
        }
    }
}
