import QtQuick
import QtWebEngine
import Kelvo.Onboarding

// The intro video: the service's embedded player in a web view of its own
// off-the-record profile. KelvoOnboardingYouTubePlayerCoordinator decides
// where its frames may go and which page messages count; this item only
// passes requests and page events through. The page is made once, with the
// id and start it was created with.
Item {
    id: root
    objectName: "youTubePlayerView"
    property string videoID
    property int startSeconds: -1
    property url serviceOrigin: "https://www.youtube.com"
    signal ended()
    readonly property alias coordinator: coordinator

    KelvoOnboardingYouTubePlayerCoordinator {
        id: coordinator
        videoID: root.videoID
        startSeconds: root.startSeconds
        serviceOrigin: root.serviceOrigin
        profile: playerProfile
        onEnded: root.ended()
        onPageTextWanted: web.runJavaScript("document.body ? document.body.innerText : ''",
                                            function(text) { coordinator.pageTextRead(text) })
        onWatchPageRequested: function(url) { web.url = url }
    }

    WebEngineProfile {
        id: playerProfile
        offTheRecord: true
    }

    WebEngineView {
        id: web
        objectName: "youTubeWebEngine"
        anchors.fill: parent
        profile: playerProfile
        backgroundColor: "black"
        settings.playbackRequiresUserGesture: false
        settings.showScrollBars: false
        settings.errorPageEnabled: false
        onNavigationRequested: function(request) { coordinator.handleNavigation(request) }
        onNewWindowRequested: function(request) { coordinator.handleNewWindow(request) }
        onJavaScriptConsoleMessage: function(level, message) { coordinator.handleConsoleMessage(message) }
        onLoadingChanged: function(info) {
            if (info.status === WebEngineView.LoadSucceededStatus) coordinator.pageFinishedLoading()
        }
        Component.onCompleted: {
            const html = coordinator.playerHTML()
            if (html.length === 0) return
            // The relay: at document creation, main frame only, in a world page scripts cannot reach.
            const relay = WebEngine.script()
            relay.name = "kelvoYouTubeRelay"
            relay.sourceCode = coordinator.relayScriptSource
            relay.injectionPoint = WebEngineScript.DocumentCreation
            relay.worldId = WebEngineScript.ApplicationWorld
            relay.runsOnSubFrames = false
            web.userScripts.insert(relay)
            coordinator.ownPageLoadStarted()
            web.loadHtml(html, coordinator.baseURL())
        }
    }

    Component.onDestruction: {
        web.stop()
    }
}
