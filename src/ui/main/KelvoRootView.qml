import QtQuick
import QtQuick.Window
import Kelvo.Kit
import Kelvo.Main

// The whole content of the main window: the sidebar and the content card that
// slides between Home, Schedule and Analytics, the settings card and the
// sign-in card over their dim layers, the start-failure alert and the tour.
// The window's shell hands in the navigation model (and, once they exist as
// objects for QML, the session engine and the running-apps manager).
Item {
    id: root

    property KelvoAppNavigationModel navigationModel: ownNavigation
    property QtObject sessionManager: null
    property QtObject runningAppsManager: null
    readonly property KelvoRootViewModel viewModel: rules

    KelvoAppNavigationModel { id: ownNavigation }
    KelvoRootViewModel {
        id: rules
        navigationModel: root.navigationModel
        sessionManager: root.sessionManager
    }
    KelvoTabs { id: tabs }

    // The spring of the shell's changes (response 0.28 s, damping 1).
    readonly property int shellMs: 336
    readonly property int settingsMs: KelvoMotion.spring(0.24)

    function screenFor(tab) {
        switch (tab) {
        case tabs.focus: return KelvoMainScreens.home
        case tabs.schedule: return KelvoMainScreens.schedule
        case tabs.analytics: return KelvoMainScreens.analytics
        }
        return ""
    }

    Component.onCompleted: rules.presentPendingStartError()

    // A session's start the window did not ask for (the status menu, a
    // schedule, a shortcut) and every end, said wherever the user is in the
    // window: inside the card on top (the settings card, a dialog), where it
    // stays in reach. Not while the window is closed: reopening it says where
    // the keys are.
    // A start a moment later: the window coming forward with it floods a
    // screen reader, which then drops every "showing" but the focused element's.
    KelvoAnnouncer { id: sessionSaid; objectName: "sessionStartSaid" }
    Timer {
        id: startSaying
        objectName: "sessionStartSaying"
        property string text
        interval: 500
        onTriggered: root.saySession(text)
    }
    function saySession(text) {
        const window = root.Window.window
        if (!window || !window.visible || window.visibility === Window.Minimized) return
        KelvoAccessibility.placeInReach(sessionSaid, root)
        sessionSaid.say(text)
    }
    Connections {
        target: rules
        function onSessionSaid(text, isStart) {
            startSaying.stop()
            if (isStart) {
                startSaying.text = text
                startSaying.restart()
            } else {
                // A turn later: a card that goes with the session (its
                // pop-over, a sheet in it) is gone, and the words are not said from inside it.
                Qt.callLater(root.saySession, text)
            }
        }
    }

    // A scheduled session that did not start is said the same way: at once,
    // as nothing comes forward with it.
    KelvoScreenSlot {
        objectName: "scheduleRefusals"
        width: 0
        height: 0
        source: KelvoMainScreens.scheduleRefusals
        inputs: ({ say: function(text) { root.saySession(text) } })
    }

    // F6 (and Shift+F6) moves the keys between the sidebar and the content
    // card, as between a desktop program's panes; each keeps its own Tab.
    Shortcut {
        sequences: ["F6", "Shift+F6"]
        onActivated: root.switchPane()
    }
    // The control of the page that had the keys when they went to the sidebar.
    property Item contentKeys: null

    function isInside(item, ancestor) {
        for (let up = item; up; up = up.parent)
            if (up === ancestor) return true
        return false
    }
    function switchPane() {
        // Not while a card covers both (a dialog of the page included).
        if (!rules.canMoveBetweenPanes(sidebar)) return
        const page = contentCard.currentPage
        if (!sidebar.hasKeys) {
            const focused = root.Window.activeFocusItem
            root.contentKeys = page && focused && isInside(focused, page) ? focused : null
            sidebar.takeKeys(rules.sidebarEntryStop())
            return
        }
        if (!page) return
        const back = root.contentKeys
        root.contentKeys = null
        if (back && back.visible && back.enabled && isInside(back, page)) {
            back.forceActiveFocus(Qt.TabFocusReason)
            return
        }
        keysToPage(page)
    }
    // The page's own order where it has one, else its first Tab stop; without
    // a page given, the page shown.
    function keysToPage(page) {
        if (page === undefined) page = contentCard.currentPage
        if (!page) return
        if (page.page && typeof page.page.takeKeyboard === "function" && page.page.takeKeyboard()) return
        const first = page.nextItemInFocusChain(true)
        if (first && isInside(first, page)) first.forceActiveFocus(Qt.TabFocusReason)
        else page.forceActiveFocus(Qt.TabFocusReason)
    }
    // Once the sign-in card has gone and the shell under it is back in reach:
    // the control that had the keys; else, with the settings card shown (the
    // program follows a closed card with Account settings), the card's own
    // control; else the page's.
    function keysAfterSignIn() {
        if (signInLayer.controller) return
        const focused = root.Window.activeFocusItem
        const back = signInLayer.keysBefore
        signInLayer.keysBefore = null
        const usable = (item) => item && item !== root && item.visible && item.enabled && !isInside(item, signInLayer)
        if (rules.isSettingsShown) {
            if (usable(back) && isInside(back, settingsLayer)) back.forceActiveFocus(Qt.OtherFocusReason)
            // The card's screen gives them to its dialog as it shows.
            else if (!(usable(focused) && isInside(focused, settingsLayer)) && settingsSlot.page)
                settingsSlot.page.forceActiveFocus(Qt.OtherFocusReason)
            return
        }
        if (usable(back) && isInside(back, root)) {
            back.forceActiveFocus(Qt.OtherFocusReason)
            if (back.activeFocus) return
        }
        if (usable(focused) && isInside(focused, root)) return
        keysToPage()
    }
    // A new page takes the keys unless the sidebar holds them: after a press on
    // a row (a screen reader's too) they would be nowhere, with the page they
    // were in on its way out.
    // Once the page has settled what it shows (Home its header's buttons).
    function pageShown(page) {
        Qt.callLater(function() {
            if (page !== contentCard.currentPage || sidebar.hasKeys || !rules.canMoveBetweenPanes(sidebar)) return
            const focused = root.Window.activeFocusItem
            if (focused && focused.visible && isInside(focused, page)) return
            root.contentKeys = null
            keysToPage(page)
        })
    }

    // The window back in front (What's New or an alert closed over it) with
    // the keys nowhere in it: they go where keysAfterSignIn puts them, which
    // a screen reader says, not to the bare window. Its first showing leaves
    // them where they are.
    property bool wasActive: false
    Connections {
        target: root.Window.window
        function onActiveChanged() {
            const window = root.Window.window
            if (!window || !window.active) return
            if (!root.wasActive) {
                root.wasActive = true
                return
            }
            Qt.callLater(function() {
                // Nowhere: none, or the window's own items round the view (a
                // pop-up's control, outside the view too, keeps them).
                const focused = root.Window.activeFocusItem
                if (window.active && (!focused || root.isInside(root, focused))) root.keysAfterSignIn()
            })
        }
    }

    // The window came forward by no press of the user's in it (a hide of the
    // program in front, the window manager after one, a schedule, the tray):
    // the keys typed for that program are held back until typing stops, and
    // rest meanwhile on a place of the page shown that acts on nothing, where
    // a screen reader says the page. A card, dialog or pop-over that is open
    // keeps them.
    KelvoArrivalKeys {
        id: arrival
        objectName: "arrivalKeys"
        onArrived: root.keysOnArrival()
    }
    function keysOnArrival() {
        const page = contentCard.currentPage
        if (!page || !rules.canMoveBetweenPanes(sidebar)) return
        const focused = root.Window.activeFocusItem
        // A pop-over's item lies outside the view, in the window's overlay.
        if (focused && !isInside(focused, root) && !isInside(root, focused)) return
        if (page.page && typeof page.page.parkKeys === "function" && page.page.parkKeys()) return
        page.parkKeys()
    }

    // Under the sign-in card the whole shell is out of reach: no clicks, no
    // keyboard, and nothing of it for assistive technologies.
    KelvoInertLayer {
        id: mainShell
        objectName: "mainShell"
        anchors.fill: parent
        inert: rules.isSignInShown

        KelvoLiquidWindowBackdrop { anchors.fill: parent }

        Rectangle {
            id: applicationLayout
            anchors.fill: parent
            color: KelvoReferenceSidebarPalette.background

            KelvoLiquidSidebar {
                id: sidebar
                objectName: "sidebar"
                width: 240
                height: parent.height
                selectedTab: root.navigationModel.tab
                select: function(tab) { rules.select(tab) }
                shareFeedback: function() { rules.shareFeedback() }
                offersStatusMenu: root.navigationModel.offersStatusMenu
                openStatusMenu: function(x, y) { root.navigationModel.openStatusMenu(Qt.point(x, y)) }
                stopAfter: function(stop, key, modifiers) {
                    return rules.sidebarStopAfter(stop, key, modifiers, sidebar.offersStatusMenu)
                }
            }

            Item {
                id: contentArea
                x: sidebar.width
                y: 8
                width: parent.width - sidebar.width - 8
                height: parent.height - 16

                // The shadow draws this shape under the card too: in the card's
                // colour, the card's blended edge shows no dark line where it
                // falls between device pixels (fractional scales, rounded corners).
                Rectangle {
                    id: shadowShape
                    anchors.fill: parent
                    radius: 24
                    color: KelvoReferenceSidebarPalette.content
                    visible: false
                }
                KelvoDropShadow {
                    anchors.fill: shadowShape
                    source: shadowShape
                    transparentBorder: true
                    verticalOffset: 5
                    radius: 20
                    samples: 41
                    color: KelvoReferenceSidebarPalette.contentShadow
                    // Drawn once: a live blur would be redrawn with every frame of the page inside.
                    cached: true
                }

                Rectangle {
                    id: contentCard
                    objectName: "contentCard"
                    anchors.fill: parent
                    radius: 24
                    color: KelvoReferenceSidebarPalette.content
                    // A plain clip: a masking layer would leave the card blank where
                    // the scene has no shaders (software rendering).
                    clip: true

                    // The card's inside, less its rounded corners, once more as two
                    // plain opaque fills: the renderer then skips the shadow and the
                    // card's antialiased (blended) fill under them. Without a GPU,
                    // where every frame draws every layer, that is a sixth of a frame.
                    Rectangle {
                        anchors.fill: parent
                        anchors.topMargin: contentCard.radius
                        anchors.bottomMargin: contentCard.radius
                        color: contentCard.color
                    }
                    Rectangle {
                        anchors.fill: parent
                        anchors.leftMargin: contentCard.radius
                        anchors.rightMargin: contentCard.radius
                        color: contentCard.color
                    }

                    property int shownTab: -1
                    property Item currentPage: null

                    function show(tab) {
                        if (tab === shownTab) return
                        const d = rules.tabTransitionDirection
                        const first = shownTab < 0
                        shownTab = tab
                        if (currentPage) currentPage.leave(-8 * d)
                        currentPage = pageComponent.createObject(contentCard, {
                            tab: tab, x: first ? 0 : 14 * d, opacity: first ? 1 : 0
                        })
                        currentPage.enter()
                        if (!first) root.pageShown(currentPage)
                    }
                    Component.onCompleted: show(rules.visibleContentTab)
                    Connections {
                        target: rules
                        function onVisibleContentTabChanged() { contentCard.show(rules.visibleContentTab) }
                    }

                    Component {
                        id: pageComponent
                        KelvoScreenSlot {
                            id: page
                            property int tab
                            objectName: "contentPage"
                            width: contentCard.width
                            height: contentCard.height
                            source: root.screenFor(tab)
                            inputs: ({
                                navigationModel: root.navigationModel,
                                rootViewModel: rules,
                                sessionManager: root.sessionManager
                            })
                            bindings: ({
                                keyboardNavigationIsActive: function() { return rules.keyboardNavigationIsActive },
                                refreshToken: function() { return rules.refreshToken }
                            })

                            // A page on its way out takes no key and holds none:
                            // nothing the user no longer sees acts on a key.
                            function enter() { entering.start() }
                            function leave(offset) {
                                enabled = false
                                entering.stop()
                                leaving.offset = offset
                                leaving.start()
                            }
                            // Where the keys rest as the window comes forward by no
                            // press of the user's: named after the page, it acts on no
                            // key, and Tab goes on into the page.
                            function parkKeys() { keysRest.forceActiveFocus(Qt.OtherFocusReason) }
                            Item {
                                id: keysRest
                                objectName: "keysRest"
                                anchors.fill: parent
                                z: -1
                                Accessible.role: Accessible.Pane
                                Accessible.name: ["Home", "Schedule", "Analytics"][page.tab] || ""
                                Accessible.focusable: true
                                Keys.onTabPressed: root.keysToPage(page)
                                Keys.onBacktabPressed: root.keysToPage(page)
                            }
                            ParallelAnimation {
                                id: entering
                                NumberAnimation { target: page; property: "x"; to: 0; duration: root.shellMs; easing.type: Easing.OutCubic }
                                NumberAnimation { target: page; property: "opacity"; to: 1; duration: root.shellMs; easing.type: Easing.OutCubic }
                            }
                            SequentialAnimation {
                                id: leaving
                                property real offset: 0
                                ParallelAnimation {
                                    NumberAnimation { target: page; property: "x"; to: leaving.offset; duration: root.shellMs; easing.type: Easing.OutCubic }
                                    NumberAnimation { target: page; property: "opacity"; to: 0; duration: root.shellMs; easing.type: Easing.OutCubic }
                                }
                                ScriptAction { script: page.destroy() }
                            }
                        }
                    }
                }

                Rectangle {
                    anchors.fill: parent
                    radius: 24
                    color: "transparent"
                    border.width: 1
                    border.color: KelvoReferenceSidebarPalette.contentBorder
                }
            }
        }

        KelvoWindowScrollbarSuppressor {
            width: 0
            height: 0
        }

        // The keys leave the settings card with it, for the page it covered:
        // once the card no longer holds the page out of the Tab chain.
        Connections {
            target: rules
            function onVisibleContentTabChanged() {
                if (rules.isSettingsShown) return
                Qt.callLater(function() {
                    if (rules.isSettingsShown) return
                    const focused = root.Window.activeFocusItem
                    if (!focused || focused === root || root.isInside(focused, settingsLayer)) root.keysToPage()
                })
            }
        }

        // The settings card over its dim layer.
        Item {
            id: settingsLayer
            objectName: "settingsLayer"
            anchors.fill: parent
            z: 8
            opacity: rules.isSettingsShown ? 1 : 0
            visible: opacity > 0
            // The shell behind the card is out of the Tab chain and of assistive technologies' reach.
            KelvoModal.active: rules.isSettingsShown
            Behavior on opacity { NumberAnimation { duration: root.settingsMs; easing.type: Easing.OutCubic } }

            Rectangle {
                id: settingsDim
                objectName: "settingsDim"
                anchors.fill: parent
                color: Qt.rgba(0, 0, 0, 0.34)
                // Takes the hover too: a row under the dim that lit up would
                // look clickable while its click only closes the card.
                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: rules.closeSettingsOverlay()
                }
            }

            Item {
                id: settingsCard
                objectName: "settingsCard"
                readonly property size cardSize: rules.settingsCardSize(Qt.size(settingsLayer.width, settingsLayer.height))
                width: cardSize.width
                height: cardSize.height
                anchors.centerIn: parent
                anchors.verticalCenterOffset: rules.isSettingsShown ? 0 : 6
                scale: rules.isSettingsShown ? 1 : 0.965
                Behavior on anchors.verticalCenterOffset { NumberAnimation { duration: root.settingsMs; easing.type: Easing.OutCubic } }
                Behavior on scale { NumberAnimation { duration: root.settingsMs; easing.type: Easing.OutCubic } }

                // Drawn under the card by its shadow: light, as the content card's.
                Rectangle {
                    id: settingsShadowShape
                    anchors.fill: parent
                    radius: 20
                    color: "white"
                    visible: false
                }
                KelvoDropShadow {
                    anchors.fill: settingsShadowShape
                    source: settingsShadowShape
                    transparentBorder: true
                    verticalOffset: 22
                    radius: 44
                    samples: 89
                    color: Qt.rgba(0, 0, 0, 0.2)
                    // Blurred once, not with every frame of the card's page.
                    cached: true
                }
                // The settings screen draws its own surface; until it is here, an empty card.
                Rectangle {
                    anchors.fill: parent
                    radius: 20
                    color: "white"
                    visible: !settingsSlot.page
                }
                KelvoScreenSlot {
                    id: settingsSlot
                    anchors.fill: parent
                    source: rules.isSettingsShown ? KelvoMainScreens.settings : ""
                    inputs: ({
                        navigationModel: root.navigationModel,
                        sessionManager: root.sessionManager,
                        isModal: true,
                        closeAction: function() { rules.closeSettingsOverlay() }
                    })
                }
                // Clicks on the card stay on the card.
                MouseArea {
                    anchors.fill: parent
                    z: -1
                }
            }
        }
    }

    // The first-run tour's event bridge and overlay; under the sign-in card,
    // out of reach as the shell is.
    KelvoInertLayer {
        id: tourLayer
        objectName: "tourCover"
        anchors.fill: parent
        z: 50
        inert: rules.isSignInShown
        KelvoScreenSlot {
            anchors.fill: parent
            source: KelvoMainScreens.tourEventBridge
            inputs: ({
                navigationModel: root.navigationModel,
                sessionManager: root.sessionManager,
                openAccountSettings: function() { rules.showAccountSettings() }
            })
            bindings: ({ tab: function() { return root.navigationModel.tab } })
        }
        KelvoScreenSlot {
            anchors.fill: parent
            source: KelvoMainScreens.tourOverlay
            inputs: ({ rootView: root })
        }
    }

    // The sign-in card, over everything.
    Item {
        id: signInLayer
        objectName: "signInLayer"
        anchors.fill: parent
        z: 100
        readonly property var controller: root.navigationModel.authenticationViewController
        readonly property int ms: KelvoMotion.reduceMotion ? root.navigationModel.reducedSignInAnimationMs
                                                         : root.navigationModel.tabAnimationMs
        // Reduced motion eases in and out; otherwise the tab switch's curve.
        readonly property var curve: KelvoMotion.reduceMotion ? KelvoMotion.easeInOutCurve
                                                              : root.navigationModel.tabAnimationCurve
        opacity: controller ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: signInLayer.ms; easing.type: Easing.Bezier; easing.bezierCurve: signInLayer.curve } }
        // The keys go back where they were when the card came (Escape, its
        // close button, a finished sign-in): else nothing would have them, and
        // the next key would do nothing and a screen reader say nothing.
        property Item keysBefore: null
        Connections {
            target: root.Window.window
            // Not while the card shows or fades out: the keys it drops are not a place.
            function onActiveFocusItemChanged() {
                if (signInLayer.controller || signInLayer.visible) return
                const focused = root.Window.activeFocusItem
                if (focused && focused !== root && focused.enabled && root.isInside(focused, root))
                    signInLayer.keysBefore = focused
            }
        }
        // Only once a card has gone: the binding is evaluated anew without one too.
        property bool hadCard: false
        onControllerChanged: {
            if (controller) {
                hadCard = true
            } else if (hadCard) {
                hadCard = false
                Qt.callLater(root.keysAfterSignIn)
            }
        }

        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 0.24)
            // Clicks only keep the window below from receiving them.
            MouseArea {
                anchors.fill: parent
                enabled: signInLayer.controller !== null
                hoverEnabled: true
            }
        }

        Item {
            id: signInCard
            objectName: "signInCard"
            readonly property size cardSize: rules.signInCardSize(Qt.size(signInLayer.width, signInLayer.height))
            width: cardSize.width
            height: cardSize.height
            anchors.centerIn: parent
            scale: signInLayer.controller || KelvoMotion.reduceMotion ? 1 : 0.985
            Behavior on scale { NumberAnimation { duration: signInLayer.ms; easing.type: Easing.Bezier; easing.bezierCurve: signInLayer.curve } }

            // Drawn under the card by its shadow: in the card's colour, as the content card's.
            Rectangle {
                id: signInShadowShape
                anchors.fill: parent
                radius: 20
                color: KelvoReferenceSidebarPalette.content
                visible: false
            }
            KelvoDropShadow {
                anchors.fill: signInShadowShape
                source: signInShadowShape
                transparentBorder: true
                verticalOffset: 10
                radius: 24
                samples: 49
                color: Qt.rgba(0, 0, 0, 0.18)
                cached: true
            }
            Rectangle {
                id: signInSurface
                anchors.fill: parent
                radius: 20
                color: KelvoReferenceSidebarPalette.content
                clip: true
                // A different controller makes a new card.
                Repeater {
                    model: signInLayer.controller ? [signInLayer.controller] : []
                    delegate: KelvoScreenSlot {
                        required property var modelData
                        width: signInSurface.width
                        height: signInSurface.height
                        source: modelData.view
                        inputs: ({ controller: modelData, navigationModel: root.navigationModel })
                    }
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 20
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(0, 0, 0, 0.08)
            }
        }
    }

    // "Can't start session": loaded by URL the first time a start fails, and
    // kept, so its buttons never outlive it.
    Loader {
        id: startErrorLoader
        property bool wanted: false
        active: wanted
        Connections {
            target: rules
            function onSessionStartErrorChanged() { if (rules.hasStartError) startErrorLoader.wanted = true }
        }
        Component.onCompleted: {
            setSource(Qt.resolvedUrl("KelvoStartErrorAlert.qml"), { objectName: "startErrorAlert", viewModel: rules })
            if (rules.hasStartError) wanted = true
        }
        Connections {
            target: startErrorLoader.item
            // As after the sign-in card: the settings card's control where it shows, else the page's.
            function onKeysLeftNowhere() { root.keysAfterSignIn() }
        }
    }
}
