import QtQuick
import QtQuick.Window
import QtQuick.Controls
import Kelvo.Kit
import Kelvo.Main
import Kelvo.Settings

// The settings screen: a card with the sidebar of six pages and the page of
// the navigation model's settings route. The main window hands in its
// navigation model, whether the screen is modal and the close action.
FocusScope {
    id: root

    property KelvoAppNavigationModel navigationModel: null
    property QtObject sessionManager: null
    property bool isModal: false
    property var closeAction: null
    // Tests hand in their own; the program's is made on first use.
    property SettingsViewModel viewModel: null

    readonly property SettingsViewModel model: viewModel
    readonly property var rowsByRoute: ({})

    Component {
        id: liveModel
        SettingsViewModel {}
    }

    function ensureModel() {
        if (!viewModel) viewModel = liveModel.createObject(root)
        viewModel.navigationModel = Qt.binding(function() { return root.navigationModel })
        viewModel.isModal = Qt.binding(function() { return root.isModal })
        viewModel.hasCloseAction = Qt.binding(function() { return typeof root.closeAction === "function" })
    }
    Component.onCompleted: {
        ensureModel()
        forceActiveFocus()
        // The window's slot hands in its inputs right after the screen is made:
        // it counts as shown on the next turn, on its real route.
        Qt.callLater(function() { if (root.viewModel) root.viewModel.screenShown() })
    }
    Connections {
        target: root.viewModel
        function onCloseRequested() { if (typeof root.closeAction === "function") root.closeAction() }
        // Only while nothing inside holds the keyboard (a row clicked meanwhile keeps it).
        function onDialogFocusRequested() { if (root.Window.activeFocusItem === root) card.forceActiveFocus() }
        // A focused route takes the keyboard to its row; none takes it off the rows.
        function onFocusedNavRouteChanged() {
            const row = root.rowsByRoute[root.viewModel.focusedNavRoute]
            if (row) {
                if (!row.activeFocus) row.forceActiveFocus()
            } else if (root.focusedNavRow()) {
                card.forceActiveFocus()
            }
        }
    }

    // The sidebar row that holds the keyboard, if one does.
    function focusedNavRow() {
        for (const route in rowsByRoute)
            if (rowsByRoute[route].activeFocus) return rowsByRoute[route]
        return null
    }

    Keys.onEscapePressed: function(event) {
        // Escape ends a recording before it closes anything.
        if (root.viewModel && root.viewModel.shortcuts && root.viewModel.shortcuts.isRecording) {
            root.viewModel.shortcuts.cancelRecording()
            event.accepted = true
            return
        }
        event.accepted = root.viewModel ? root.viewModel.handleEscape() : false
    }

    Rectangle {
        id: card
        objectName: "settingsScreenCard"
        x: root.isModal ? 0 : 28
        y: root.isModal ? 0 : 24
        width: Math.min(960, root.width - x)
        height: root.height - y - (root.isModal ? 0 : 24)
        radius: 14
        color: KelvoUI.productPanel
        border.width: 1
        border.color: KelvoUI.productLightBorder
        clip: true
        activeFocusOnTab: false
        Accessible.role: Accessible.Dialog
        Accessible.name: root.viewModel ? root.viewModel.accessibilityLabel : "Settings"

        // Clicks on the card's empty space stay on the card.
        MouseArea { anchors.fill: parent }

        // The sidebar.
        Rectangle {
            id: sidebar
            objectName: "settingsSidebar"
            width: 220
            height: parent.height
            color: KelvoUI.productShell
            radius: 14
            // Square the sidebar's trailing corners.
            Rectangle {
                anchors.right: parent.right
                width: parent.radius
                height: parent.height
                color: parent.color
            }
            Rectangle {
                anchors.right: parent.right
                width: 1
                height: parent.height
                color: KelvoUI.productLightBorder
            }
            Column {
                x: 8
                width: parent.width - 16
                spacing: 0
                KelvoText {
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 24
                    bottomPadding: 16
                    // The card is named by it.
                    decorative: true
                    text: "Settings"
                    textFormat: Text.PlainText
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    color: KelvoUI.productStrong
                }
                Column {
                    width: parent.width
                    spacing: 3
                    Repeater {
                        model: root.viewModel ? root.viewModel.navItems : []
                        delegate: SettingsNavRow {
                            id: navRow
                            required property var modelData
                            objectName: "navRow_" + modelData.label
                            label: modelData.label
                            systemImage: modelData.systemImage
                            isSelected: root.viewModel.route === modelData.route
                            isFocused: root.viewModel.focusedNavRoute === modelData.route
                            // The keyboard on a row, however it came (Tab, a click,
                            // an arrow key), makes it the focused route; leaving the
                            // rows leaves none.
                            onActiveFocusChanged: {
                                if (activeFocus) root.viewModel.focusedNavRoute = modelData.route
                                else if (root.viewModel.focusedNavRoute === modelData.route && !root.focusedNavRow())
                                    root.viewModel.focusedNavRoute = -1
                            }
                            onActivated: {
                                root.viewModel.selectNavItem(modelData.route)
                                navRow.forceActiveFocus()
                            }
                            Component.onCompleted: root.rowsByRoute[modelData.route] = navRow
                            Keys.onPressed: function(event) {
                                let direction = -1
                                if (event.key === Qt.Key_Up) direction = SettingsViewModel.Up
                                else if (event.key === Qt.Key_Down) direction = SettingsViewModel.Down
                                else if (event.key === Qt.Key_Left) direction = SettingsViewModel.Left
                                else if (event.key === Qt.Key_Right) direction = SettingsViewModel.Right
                                if (direction < 0) return
                                event.accepted = true
                                // The new route takes the keyboard (onFocusedNavRouteChanged).
                                root.viewModel.moveNavSelection(modelData.route, direction)
                            }
                        }
                    }
                }
            }
        }

        // The page area.
        Flickable {
            id: pageArea
            objectName: "settingsPageArea"
            x: sidebar.width
            width: parent.width - sidebar.width
            height: parent.height
            contentWidth: width
            contentHeight: pageColumn.y + pageColumn.implicitHeight + 28
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            // The page follows the keyboard: a control Tab reaches above or
            // below what shows scrolls into view, ring and all.
            readonly property Item keyboardItem: Window.activeFocusItem
            onKeyboardItemChanged: reveal(keyboardItem)
            function reveal(item) {
                // A click's control is where the pointer is; only the keys move the page.
                if (!item || item.focusReason === Qt.MouseFocusReason) return
                let up = item
                while (up && up !== pageColumn) up = up.parent
                if (!up) return
                const margin = 12
                const r = item.mapToItem(contentItem, 0, 0, item.width, item.height)
                const bottom = Math.max(0, contentHeight - height)
                if (r.y - margin < contentY)
                    contentY = Math.max(0, r.y - margin)
                else if (r.y + r.height + margin > contentY + height)
                    contentY = Math.min(bottom, r.y + r.height + margin - height)
            }

            KelvoChangesNotKeptBanner {
                id: notKept
                objectName: "changesNotKeptBanner"
                x: 28
                y: 24
                width: pageColumn.width
                visible: !!root.viewModel && root.viewModel.changesAreNotKept
            }

            Loader {
                id: pageColumn
                x: 28
                y: notKept.visible ? notKept.y + notKept.height + 16 : 24
                width: Math.min(780, pageArea.width - 56)
                sourceComponent: {
                    if (!root.viewModel) return null
                    switch (root.viewModel.route) {
                    case 0: return generalPage
                    case 1: return root.viewModel.shortcuts ? shortcutsPage : emptyPage
                    case 2: return soundPage
                    case 3: return accessPage
                    case 4: return accountPage
                    case 5: return root.viewModel.support ? supportPage : emptyPage
                    }
                    return emptyPage
                }
                onLoaded: pageArea.contentY = 0
            }
        }

        KelvoCloseButton {
            objectName: "settingsCloseButton"
            visible: typeof root.closeAction === "function"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.topMargin: 16
            anchors.rightMargin: 16
            accessibilityLabel: "Close Settings"
            onActivated: root.viewModel.close()
        }

        // The recorder sheet of the Shortcuts page, over the whole card.
        Loader {
            objectName: "shortcutRecorderLoader"
            anchors.fill: parent
            active: !!root.viewModel && !!root.viewModel.shortcuts && root.viewModel.shortcuts.isRecording
            sourceComponent: ShortcutRecorderSheet { model: root.viewModel.shortcuts }
        }
    }

    Component { id: generalPage; SettingsGeneralPanel { width: pageColumn.width; model: root.viewModel } }
    Component { id: soundPage; SettingsSoundPanel { width: pageColumn.width; model: root.viewModel } }
    Component { id: accessPage; SettingsAccessPanel { width: pageColumn.width; model: root.viewModel } }
    Component { id: accountPage; SettingsAccountPanel { width: pageColumn.width; model: root.viewModel } }
    Component {
        id: shortcutsPage
        SettingsShortcutsPanel {
            width: pageColumn.width
            model: root.viewModel.shortcuts
            // Leaving the page ends a recording.
            Component.onDestruction: if (model) model.cancelRecording()
        }
    }
    Component {
        id: supportPage
        SettingsSupportPanel {
            width: pageColumn.width
            model: root.viewModel.support
            // The page's own row: inside the card, so a screen reader says
            // only the row, not the whole card again, before "Sending…".
            keysWhileSending: function() {
                const row = root.rowsByRoute[root.viewModel.route]
                if (row && row.visible) row.forceActiveFocus(Qt.TabFocusReason)
                else card.forceActiveFocus()
            }
        }
    }
    Component { id: emptyPage; SettingsEmptyPanel { width: pageColumn.width; title: root.viewModel.pageTitle } }
}
