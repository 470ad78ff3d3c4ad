import QtQuick
import QtWebEngine
import Kelvo.Onboarding

// The intro's animated title page: the bundled page in a web view of its own
// off-the-record profile, going nowhere else and opening no windows. It
// reports ready once, after its first finished load, on a later turn; a
// failed load or a lost page process reports failed instead.
Item {
    id: root
    objectName: "titleIntroWebView"
    signal ready()
    signal failed()
    property bool didReportReady: false
    property bool didReportFailure: false

    function fail() {
        if (root.didReportReady || root.didReportFailure) return
        root.didReportFailure = true
        Qt.callLater(root.failed)
    }

    WebEngineProfile {
        id: titleProfile
        offTheRecord: true
    }

    WebEngineView {
        id: web
        objectName: "titleWebEngine"
        anchors.fill: parent
        profile: titleProfile
        backgroundColor: "transparent"
        settings.javascriptEnabled: false
        settings.errorPageEnabled: false
        settings.showScrollBars: false
        url: KelvoIntroWeb.titlePageURL
        onNavigationRequested: function(request) {
            if (!KelvoIntroWeb.titlePageMayNavigate(request.url)) request.reject()
        }
        onLoadingChanged: function(info) {
            if (info.status === WebEngineView.LoadSucceededStatus) {
                if (root.didReportReady || root.didReportFailure) return
                root.didReportReady = true
                Qt.callLater(root.ready)
            } else if (info.status === WebEngineView.LoadFailedStatus) {
                root.fail()
            }
        }
        onRenderProcessTerminated: root.fail()
    }
}
