import QtQuick
import Kelvo.Tour

// Invisible: turns the main window's tab and the session state into tour events.
Item {
    id: bridge

    property var navigationModel
    property var sessionManager
    property var openAccountSettings
    property int tab: 0

    TourEventBridge {
        tab: bridge.tab
        // FocusSessionManager.State: idle is 0.
        sessionIdle: !bridge.sessionManager || bridge.sessionManager.currentState === 0
        onOpenAccountSettingsRequested: if (bridge.openAccountSettings) bridge.openAccountSettings()
    }
}
