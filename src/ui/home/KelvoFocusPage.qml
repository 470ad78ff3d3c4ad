import QtQuick
import Kelvo.Home

// The Home tab as the main window's page, over the program's own stores and
// session engine. The window hands in its root view's rules and the engine.
Item {
    id: page

    property QtObject navigationModel: null
    property QtObject rootViewModel: null
    property QtObject sessionManager: null
    property bool keyboardNavigationIsActive: false

    KelvoFocusViewModel {
        id: home
        rootViewModel: page.rootViewModel
        sessionManager: page.sessionManager
        keyboardNavigationIsActive: page.keyboardNavigationIsActive
    }

    HomeTodaySummaryModel {
        id: today
        sessionState: home.isSessionRunning ? 1 : 0
    }

    KelvoFocusView {
        anchors.fill: parent
        model: home
        todayModel: today
        navigationModel: page.navigationModel
    }

    // F6 from the window's sidebar brings the keys back through the screen's own order.
    function takeKeyboard() { return home.takeKeyboard() }
    // The window came forward by no press of the user's: a session's clock
    // takes the keys; else they go to the window's place for the page, and no
    // control of Home's stays named to take them back.
    function parkKeys() {
        if (home.isSessionRunning) {
            home.activeSession.parkKeys()
            return true
        }
        if (page.rootViewModel) page.rootViewModel.keyboardFocusTarget = undefined
        return false
    }

    // The window sets its inputs once the page is made; the screen comes on after that.
    Component.onCompleted: Qt.callLater(home.appear)
    Component.onDestruction: home.disappear()
}
