import QtQuick
import Kelvo.Main
import Kelvo.Kit

// The main window's left column: the tabs, the product line and the two utility rows.
Rectangle {
    id: sidebar

    property int selectedTab: 0
    property var select: function(tab) {}
    property var shareFeedback: function() {}
    // The product line opens the status menu (global x, y), the tray's own.
    property bool offersStatusMenu: false
    property var openStatusMenu: function(x, y) {}

    // KelvoRootViewModel's sidebar stops, as QML reads them, in their order.
    readonly property int stopHome: 0
    readonly property int stopSchedule: 1
    readonly property int stopAnalytics: 2
    readonly property int stopStatusMenu: 3
    readonly property int stopShareFeedback: 4
    readonly property int stopSettings: 5
    // A key's move from a stop: the stop it lands on, or -1.
    property var stopAfter: function(stop, key, modifiers) { return -1 }
    // The stop that has the keys, -1 while they are elsewhere.
    readonly property int keyStop: homeRow.activeFocus ? sidebar.stopHome
                                 : scheduleRow.activeFocus ? sidebar.stopSchedule
                                 : analyticsRow.activeFocus ? sidebar.stopAnalytics
                                 : brandLine.activeFocus ? sidebar.stopStatusMenu
                                 : feedbackRow.activeFocus ? sidebar.stopShareFeedback
                                 : settingsRow.activeFocus ? sidebar.stopSettings : -1
    readonly property bool hasKeys: keyStop >= 0

    function stopItem(stop) {
        switch (stop) {
        case sidebar.stopHome: return homeRow
        case sidebar.stopSchedule: return scheduleRow
        case sidebar.stopAnalytics: return analyticsRow
        case sidebar.stopStatusMenu: return brandLine
        case sidebar.stopShareFeedback: return feedbackRow
        case sidebar.stopSettings: return settingsRow
        }
        return null
    }
    function takeKeys(stop) {
        const item = stopItem(stop)
        if (item && item.visible) item.forceActiveFocus(Qt.TabFocusReason)
    }

    color: KelvoReferenceSidebarPalette.background

    // The page a press from the keys brings is heard: the keys stay on the
    // row, and this Qt sends no change of a row's selected state, so nothing
    // else would say it. A page brought from within another (Home's View
    // Schedule) is named too: the keys land inside it, where only their
    // control is said. A notification is spoken as it shows, wherever the
    // keys are; it is out of the tree until it has said a page.
    Item {
        id: pageAnnouncer
        objectName: "sidebarPageAnnouncer"
        width: 1
        height: 1
        Accessible.role: Accessible.Notification
        Accessible.name: ""
        Accessible.ignored: Accessible.name === ""
    }
    onSelectedTabChanged: {
        const row = selectedTab === tabs.focus ? homeRow
                  : selectedTab === tabs.schedule ? scheduleRow
                  : selectedTab === tabs.analytics ? analyticsRow : null
        const keysInWindow = sidebar.Window.active && sidebar.Window.activeFocusItem !== null
        if (!row || !(sidebar.hasKeys || keysInWindow)) return
        pageAnnouncer.Accessible.name = row.title
        KelvoAccessibility.showAgain(pageAnnouncer)
    }

    // Arrows and Tab walk the stops while one has the keys; the stop presses itself.
    Keys.onPressed: (event) => {
        const next = sidebar.keyStop < 0 ? -1 : sidebar.stopAfter(sidebar.keyStop, event.key, event.modifiers)
        if (next < 0) return
        event.accepted = true
        sidebar.takeKeys(next)
    }

    KelvoSystemFont { id: fonts }
    KelvoTabs { id: tabs }

    Column {
        id: navigation
        objectName: "sidebarNavigation"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.topMargin: 64
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 4

        KelvoLiquidSidebarItem {
            id: homeRow
            objectName: "sidebarHome"
            width: parent.width
            title: "Home"
            systemImage: "house-simple"
            isSelected: sidebar.selectedTab === tabs.focus
            action: function() { sidebar.select(tabs.focus) }
        }
        KelvoLiquidSidebarItem {
            id: scheduleRow
            objectName: "sidebarSchedule"
            width: parent.width
            title: "Schedule"
            systemImage: "calendar-blank"
            tourTarget: "scheduleTab"
            isSelected: sidebar.selectedTab === tabs.schedule
            action: function() { sidebar.select(tabs.schedule) }
        }
        KelvoLiquidSidebarItem {
            id: analyticsRow
            objectName: "sidebarAnalytics"
            width: parent.width
            title: "Analytics"
            systemImage: "chart-bar"
            isSelected: sidebar.selectedTab === tabs.analytics
            action: function() { sidebar.select(tabs.analytics) }
        }
        KelvoLiquidSidebarItem {
            objectName: "sidebarAI"
            width: parent.width
            title: "AI time tracker"
            systemImage: "sparkle"
            isEnabled: false
            badgeText: "Soon"
        }
    }

    Column {
        id: bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottomMargin: 16
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 4

        Item {
            id: brandLine
            width: parent.width
            height: 48
            Accessible.role: sidebar.offersStatusMenu ? Accessible.ButtonMenu : Accessible.StaticText
            Accessible.name: "Kelvo"
            // This Qt's bridge reads a menu button as a plain button: what it
            // opens is said in its description.
            Accessible.description: sidebar.offersStatusMenu ? "Opens the status menu" : ""

            function openMenu() {
                if (!sidebar.offersStatusMenu || !brandLine.enabled) return
                const at = brandLine.mapToGlobal(13, brandLine.height)
                sidebar.openStatusMenu(at.x, at.y)
            }
            // A sidebar stop while it opens the menu: Space and Return open it.
            Keys.onSpacePressed: brandLine.openMenu()
            Keys.onReturnPressed: brandLine.openMenu()
            Keys.onEnterPressed: brandLine.openMenu()
            Keys.onShortcutOverride: (event) => {
                event.accepted = (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab)
                                 && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
            }
            KelvoFocusRing {
                anchors.margins: -2
                cornerRadius: 10
                shown: brandLine.activeFocus
            }

            Row {
                objectName: "brandLine"
                height: parent.height
                leftPadding: 13
                rightPadding: 13
                spacing: 7
                KelvoApplicationIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 30
                    height: 30
                    cornerRadius: 7
                }
                KelvoText {
                    decorative: true
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Kelvo"
                    color: KelvoReferenceSidebarPalette.text
                    font.pointSize: fonts.pointSize(20)
                    font.weight: Font.DemiBold
                }
                KelvoLineIcon {
                    objectName: "brandLineMenuIndicator"
                    visible: sidebar.offersStatusMenu
                    anchors.verticalCenter: parent.verticalCenter
                    symbolName: "chevron.down"
                    size: 12
                    frameWidth: 16
                    color: KelvoReferenceSidebarPalette.text
                }
            }
            // The line opens the status menu, below itself.
            MouseArea {
                objectName: "brandLineMenuArea"
                anchors.fill: parent
                enabled: sidebar.offersStatusMenu
                visible: enabled
                cursorShape: Qt.PointingHandCursor
                onClicked: brandLine.openMenu()
            }
        }
        KelvoLiquidSidebarItem {
            id: feedbackRow
            objectName: "sidebarShareFeedback"
            width: parent.width
            title: "Share feedback"
            isPage: false
            systemImage: "chat-circle-text"
            action: function() { sidebar.shareFeedback() }
        }
        KelvoLiquidSidebarItem {
            id: settingsRow
            objectName: "sidebarSettings"
            width: parent.width
            title: "Settings"
            systemImage: "gear"
            tourTarget: "settingsTab"
            isSelected: sidebar.selectedTab === tabs.settings
            action: function() { sidebar.select(tabs.settings) }
        }
    }
}
