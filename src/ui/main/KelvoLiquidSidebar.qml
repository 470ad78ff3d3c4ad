import QtQuick
import Kelvo.Main
import Kelvo.Kit

// The main window's left column: the tabs, the product line and the two utility rows.
Rectangle {
    id: sidebar

    property int selectedTab: 0
    property var select: function(tab) {}
    property var shareFeedback: function() {}
    // Without a tray the product line opens the status menu (global x, y).
    property bool offersStatusMenu: false
    property var openStatusMenu: function(x, y) {}

    color: KelvoReferenceSidebarPalette.background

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
            objectName: "sidebarHome"
            width: parent.width
            title: "Home"
            systemImage: "house-simple"
            isSelected: sidebar.selectedTab === tabs.focus
            action: function() { sidebar.select(tabs.focus) }
        }
        KelvoLiquidSidebarItem {
            objectName: "sidebarSchedule"
            width: parent.width
            title: "Schedule"
            systemImage: "calendar-blank"
            tourTarget: "scheduleTab"
            isSelected: sidebar.selectedTab === tabs.schedule
            action: function() { sidebar.select(tabs.schedule) }
        }
        KelvoLiquidSidebarItem {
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
                Text {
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
            // Without a tray the line opens the status menu, below itself.
            MouseArea {
                objectName: "brandLineMenuArea"
                anchors.fill: parent
                enabled: sidebar.offersStatusMenu
                visible: enabled
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    const at = brandLine.mapToGlobal(13, brandLine.height)
                    sidebar.openStatusMenu(at.x, at.y)
                }
            }
        }
        KelvoLiquidSidebarItem {
            objectName: "sidebarShareFeedback"
            width: parent.width
            title: "Share feedback"
            systemImage: "chat-circle-text"
            action: function() { sidebar.shareFeedback() }
        }
        KelvoLiquidSidebarItem {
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
