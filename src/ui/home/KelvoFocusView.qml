import QtQuick
import Kelvo.Kit
import Kelvo.Main
import Kelvo.Presets
import Kelvo.Session
import Kelvo.Home
import Kelvo.Tour

// The Home tab: the saved-preset library with, above it, the recovery banner
// and either the launcher, the empty state or the running session; the dialogs
// and alerts of the screen over it.
Item {
    id: home

    required property KelvoFocusViewModel model
    // The "Today" card's figures; none leaves the card out.
    property HomeTodaySummaryModel todayModel: null

    // The window's navigation, for the section it asks Home to show; none keeps the top.
    property KelvoAppNavigationModel navigationModel: null

    readonly property bool running: model.isSessionRunning
    readonly property PresetsTabModel list: model.presetList

    // The screen's keyboard layer: Tab and Shift-Tab walk the controls.
    SessionKeyboardNavigationMonitor {
        isActive: home.model.keyboardLayerIsActive
        handler: function(command) { return home.model.handleKeyboardCommand(command) }
    }

    // Back on the screen (an alert or a dialog closed, another tab left), the
    // control of the focus target takes the keyboard again.
    readonly property bool keyboardLayerIsActive: model.keyboardLayerIsActive
    onKeyboardLayerIsActiveChanged: if (keyboardLayerIsActive) Qt.callLater(home.model.refreshKeyboardFocus)

    // The list follows the screen's selection, keyboard focus and session, and
    // scrolls to the section the window asks for.
    Binding { target: home.list; property: "selectedPresetID"; value: home.model.selectedPresetID }
    Binding { target: home.list; property: "keyboardFocusTarget"; value: home.model.keyboardFocusKey }
    Binding { target: home.list; property: "centersTopContent"; value: home.model.centersTopContent }
    Binding { target: home.list; property: "sessionIsIdle"; value: !home.running }
    Binding {
        target: home.list
        when: home.navigationModel !== null
        property: "homeSection"
        value: home.navigationModel && home.navigationModel.homeSection === KelvoAppNavigationModel.presets
               ? "presets" : "top"
    }
    Binding {
        target: home.list
        when: home.navigationModel !== null
        property: "homeSectionRequestID"
        value: home.navigationModel ? String(home.navigationModel.homeSectionRequestID) : ""
    }
    Connections {
        target: home.list
        function onPresetSelected(id) { home.model.selectPresetByID(id) }
        function onCreatePresetRequested() { home.model.openPresetEditorForNew() }
        function onDeleteConfirmationChanged(shown) { home.model.presetDeletionConfirmationPresented = shown }
        function onFocusTargetRequested(key) { home.model.focusByKey(key) }
    }

    PresetsTabView {
        id: library
        objectName: "library"
        anchors.fill: parent
        list: home.list

        Column {
            id: homeContent
            objectName: "homeContent"
            width: parent.width
            spacing: 16

            // The two banners, made while they show: most launches show neither.
            Loader {
                objectName: "changesNotKeptBanner"
                width: parent.width
                active: home.model.changesAreNotKept
                visible: active
                sourceComponent: KelvoChangesNotKeptBanner {}
            }

            Loader {
                objectName: "recoveryBanner"
                width: parent.width
                active: home.model.showsRecoveryBanner
                visible: active
                sourceComponent: HomeStorageRecoveryBanner {
                    keyboardFocusKey: home.model.keyboardFocusKey
                    onResetSafely: home.model.requestStorageReset()
                    onFocusTargetRequested: key => home.model.focusByKey(key)
                }
            }

            Item {
                width: parent.width
                height: idle.visible ? idle.height : activeView.height

                Column {
                    id: idle
                    objectName: "idleContent"
                    width: parent.width
                    visible: opacity > 0
                    opacity: home.running ? 0 : 1
                    Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeInOutCurve } }

                    // The "Today" card with presets, the empty state without: each made while it shows.
                    Loader {
                        id: todaySummary
                        objectName: "todaySummary"
                        width: parent.width
                        active: home.todayModel !== null && home.model.hasVisiblePresets
                        visible: active
                        sourceComponent: HomeTodaySummary { model: home.todayModel }
                    }
                    Item {
                        width: 1
                        height: 24
                        visible: todaySummary.visible && sessionPanel.visible
                    }
                    // Enters and leaves scaling from 0.985 with a fade, with reduced
                    // motion too: opening and cancelling a new preset keep their
                    // springs. While it leaves it takes no room, so what replaces it
                    // is in place at once.
                    Item {
                        width: parent.width
                        height: emptyPresence.shown ? emptyPresets.height : 0
                        visible: emptyPresets.active
                        KelvoPresence {
                            id: emptyPresence
                            objectName: "emptyPresence"
                            shown: home.model.launcherSituation === "empty"
                            // Back with a new preset's cancelling, gone with its opening.
                            duration: KelvoMotion.spring(0.3, 0.825)
                            bezierCurve: KelvoMotion.springCurve(0.3, 0.825)
                            exitDuration: KelvoMotion.spring(0.18)
                            exitBezierCurve: []
                        }
                        Loader {
                            id: emptyPresets
                            objectName: "emptyPresets"
                            width: parent.width
                            active: emptyPresence.present
                            visible: active
                            opacity: emptyPresence.progress
                            scale: 0.985 + 0.015 * emptyPresence.progress
                            sourceComponent: HomeEmptyPresetsView {
                                enabled: emptyPresence.shown
                                keyboardFocusKey: home.model.keyboardFocusKey
                                onCreatePreset: home.model.openPresetEditorForNew()
                                onFocusTargetRequested: key => home.model.focusByKey(key)
                            }
                        }
                    }
                    // Made when it shows: the chip rows lay out as they are filled.
                    // Loaded by URL: a launch without presets compiles none of it.
                    Loader {
                        id: sessionPanel
                        objectName: "sessionPanel"
                        width: parent.width
                        active: home.model.launcherSituation === "launcher" || home.model.launcherSituation === "firstPreset"
                        visible: status === Loader.Ready
                        Component.onCompleted: setSource(Qt.resolvedUrl("HomeSessionPanel.qml"), { model: home.model })
                    }
                }

                Loader {
                    id: activeView
                    objectName: "activeView"
                    width: parent.width
                    height: Math.max(library.height - 48 - y, 560)
                    active: home.running
                    opacity: home.running ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeInOutCurve } }
                    // Loaded by URL: a launch without a session compiles none of it.
                    Component.onCompleted: setSource("qrc:/qt/qml/Kelvo/Session/ActiveSessionView.qml",
                                                     { model: Qt.binding(() => home.model.activeSession) })
                }
            }
        }
    }

    // A dialog of the screen, made when it opens. Closed by its own action
    // (Start Focus, Apply, Add) it leaves with a fade, with reduce motion too,
    // taking no input meanwhile, and is unmade after it.
    // (Cancelled, the overlay has already played its own exit.)
    component DialogLoader: Loader {
        id: dialogLoader
        property bool shown: false
        property bool leaving: false
        anchors.fill: parent
        active: shown || leaving
        enabled: shown
        onShownChanged: {
            if (shown) {
                // Still fading from its last opening: a fresh one takes its place.
                if (leaving) {
                    fade.stop()
                    leaving = false
                    active = false
                    active = Qt.binding(() => dialogLoader.shown || dialogLoader.leaving)
                }
                opacity = 1
            } else if (item) {
                leaving = true
                fade.restart()
            }
        }
        NumberAnimation {
            id: fade
            target: dialogLoader
            property: "opacity"
            from: 1
            to: 0
            duration: 140
            easing.type: Easing.Bezier
            easing.bezierCurve: KelvoMotion.easeOutCurve
            onFinished: dialogLoader.leaving = false
        }
    }

    // The dialogs, each loaded by URL when it opens: a launch that shows
    // none of them compiles none of them. "How long?" comes first.
    DialogLoader {
        objectName: "durationModal"
        shown: home.model.showDurationModal
        Component.onCompleted: setSource(Qt.resolvedUrl("HomeDurationModal.qml"), { model: home.model })
    }
    // The app chooser and the website dialog bring their own overlay.
    DialogLoader {
        objectName: "addAppsModal"
        shown: home.model.showAddApps
        Component.onCompleted: setSource(Qt.resolvedUrl("HomeAddAppsModal.qml"), { model: home.model })
    }
    DialogLoader {
        objectName: "addWebsiteModal"
        shown: home.model.showAddWebsite
        Component.onCompleted: setSource(Qt.resolvedUrl("HomeAddWebsiteModal.qml"), { model: home.model })
    }

    // Closed, an alert gives the keys back to the control that had them as it
    // opened (a screen reader says it); where that is gone, the screen's own
    // order takes them. A second alert over the first keeps the first's place.
    property Item keysBeforeAlert: null
    function alertOpens() {
        const focused = KelvoAccessibility.keysBeforeAlert(home)
        if (focused) home.keysBeforeAlert = focused
    }
    function alertClosed() { Qt.callLater(home.keysAfterAlert) }
    function keysAfterAlert() {
        if (home.model.showPresetLimitAlert || home.model.hasPresetSaveError || home.model.showStorageResetConfirmation)
            return
        const before = home.keysBeforeAlert
        home.keysBeforeAlert = null
        if (!KelvoAccessibility.giveKeysBack(home, before)) home.model.takeKeyboard()
    }

    // The alerts, each made while it is asked for: most launches show none.
    // An alert closes at once, with no exit to wait for.
    Loader {
        active: home.model.showPresetLimitAlert
        sourceComponent: HomeAlert {
            objectName: "presetLimitAlert"
            keysOwner: home
            title: "Preset Limit Reached"
            message: home.model.presetLimitMessage
            shown: home.model.showPresetLimitAlert
            onAnswered: home.model.showPresetLimitAlert = false
            onDismissed: home.model.showPresetLimitAlert = false
        }
    }

    Loader {
        active: home.model.hasPresetSaveError
        sourceComponent: HomeAlert {
            objectName: "presetSaveErrorAlert"
            keysOwner: home
            title: "Couldn't save preset"
            message: home.model.presetSaveErrorMessage
            shown: home.model.hasPresetSaveError
            onAnswered: home.model.dismissPresetSaveError()
            onDismissed: home.model.dismissPresetSaveError()
        }
    }

    Loader {
        active: home.model.showStorageResetConfirmation
        sourceComponent: HomeAlert {
            objectName: "storageResetConfirmation"
            keysOwner: home
            title: "Reset unreadable preset storage?"
            message: "Kelvo will preserve quarantined recovery data and create a new empty preset store."
            buttons: [{ title: "Reset Presets", destructive: true }, { title: "Cancel", cancel: true }]
            shown: home.model.showStorageResetConfirmation
            onAnswered: index => {
                if (index === 0) home.model.confirmStorageReset()
                else home.model.showStorageResetConfirmation = false
            }
            onDismissed: home.model.showStorageResetConfirmation = false
        }
    }
}
