import QtQuick
import QtQuick.Controls
import Kelvo.Kit
import Kelvo.Main
import Kelvo.Presets

// The app chooser inside the modal overlay. The owner builds one for each
// opening with its own KelvoAddAppsModel, hears `applied` (and removes the
// dialog there) and `cancelled` (after the overlay's exit), and gets its
// keyboard focus back through `restoreFocus` once the dialog is gone.
KelvoModalOverlay {
    id: modal
    KelvoSystemFont { id: fonts }

    required property KelvoAddAppsModel picker
    property var restoreFocus: null

    signal applied(var apps, var excludedSystemAppBundleIDs)
    signal cancelled()

    onTapOutside: modal.cancelled()
    Component.onCompleted: {
        picker.appear()
        sayListChange()
    }
    Component.onDestruction: if (modal.restoreFocus) Qt.callLater(modal.restoreFocus)

    Connections {
        target: modal.picker
        function onApplied(apps, excluded) { modal.applied(apps, excluded) }
        function onDismissRequested() { modal.dismiss() }
        function onFocusedTargetChanged() { modal.syncFocus() }
        function onScrollToRowRequested(bundleID) { modal.scrollToRow(bundleID) }
        function onListChanged() { modal.sayListChange() }
    }

    // What a press or a search changes in place is said where the keys stay,
    // as one notification: the tab opened (this Qt sends no change of a tab's
    // selected state), the count of apps chosen under the list, and the
    // list's own message when nothing is left in it. The opening and the
    // catalogue's loading are not news.
    property string saidTab
    property string saidSummary
    property string saidEmpty
    property bool listKnown: false
    function sayListChange() {
        const tab = picker.selectedTab
        const summary = picker.selectionSummary
        const empty = picker.visibleApps.length === 0 && !picker.isLoading ? picker.emptyMessage : ""
        const words = []
        const shownTab = tabStrip.tabs.find(t => t.key === tab)
        if (tab !== saidTab && shownTab) words.push(shownTab.title + ", selected. " + picker.searchPlaceholder)
        if (summary !== saidSummary && summary.length > 0) words.push(summary)
        if (empty !== saidEmpty && empty.length > 0) words.push(empty)
        const aloud = listKnown
        saidTab = tab
        saidSummary = summary
        saidEmpty = empty
        listKnown = !picker.isLoading
        if (aloud && words.length > 0) listSaid.say(words.join(". "))
    }

    // The tabs and buttons take the keyboard themselves when they are the
    // target; a row is served by the card, so typing leaves the search field.
    function syncFocus() {
        if (picker.focusedTarget === "search") searchField.forceActiveFocus()
        else if (picker.focusedTarget.length > 0 && searchField.activeFocus) cardBody.forceActiveFocus()
    }
    function scrollToRow(bundleID) {
        const rows = picker.visibleApps
        for (let i = 0; i < rows.length; ++i) {
            if (rows[i].bundleID !== bundleID) continue
            const centre = 8 + i * 60 + 26
            const top = Math.max(0, Math.min(centre - list.height / 2, list.contentHeight - list.height))
            if (KelvoMotion.reduceMotion) list.contentY = top
            else { scrollAnimation.to = top; scrollAnimation.restart() }
            return
        }
    }

    Item {
        id: cardBody
        objectName: "appsDialogCard"
        width: 580
        height: column.implicitHeight + 44
        focus: true
        Accessible.role: Accessible.Dialog
        // A screen reader says "dialog" after the name, from the role.
        Accessible.name: "Choose apps"
        KelvoAnnouncer { id: listSaid; objectName: "appListSaid" }
        // Return and Space press the focused tab or button (what the keyboard layer left).
        Keys.onPressed: (event) => {
            const press = event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space
            if (press && event.modifiers === Qt.NoModifier) event.accepted = modal.picker.activateFocusedControl()
        }

        SessionKeyboardNavigationMonitor {
            isActive: modal.picker.keyboardNavigationIsActive
            handler: function(command) { return modal.picker.handleKeyboardCommand(command) }
        }

        // The card's soft shadow. Its shape, drawn under the card too, is in the
        // card's colour, so no dark line shows along the card's edge.
        Rectangle {
            id: appsCardShadowShape
            anchors.fill: parent
            radius: 22
            color: "white"
            visible: false
        }
        KelvoDropShadow {
            objectName: "appsDialogShadow"
            anchors.fill: appsCardShadowShape
            source: appsCardShadowShape
            transparentBorder: true
            verticalOffset: 24
            radius: 56
            color: Qt.rgba(0, 0, 0, 0.045 * 0.44)
            cached: true
        }
        // The window's background at 0.74 under the white, so what lies behind
        // the card does not show through it.
        KelvoNativeGlassBackground {
            anchors.fill: parent
            cornerRadius: 22
            tintColor: Qt.rgba(KelvoUI.productShell.r, KelvoUI.productShell.g, KelvoUI.productShell.b, 0.74)
        }
        Rectangle {
            anchors.fill: parent
            radius: 22
            color: Qt.rgba(1, 1, 1, 0.98)
            border.width: 1
            border.color: KelvoUI.productLightBorder
        }

        Column {
            id: column
            x: 22
            y: 22
            width: parent.width - 44
            spacing: 0

            Item {
                width: parent.width
                height: Math.max(title.implicitHeight, busy.height)
                KelvoText {
                    id: title
                    anchors.verticalCenter: parent.verticalCenter
                    text: modal.picker.selectionTitle
                    textFormat: Text.PlainText
                    font.pixelSize: 22
                    font.weight: Font.DemiBold
                    font.letterSpacing: -0.35
                    color: KelvoUI.productStrong
                }
                BusyIndicator {
                    id: busy
                    objectName: "catalogueBusy"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20; height: 20
                    running: modal.picker.isLoading
                    visible: running
                }
            }
            Item { width: 1; height: 16 }

            KelvoAppPickerTabs {
                id: tabStrip
                width: parent.width
                picker: modal.picker
            }
            Item { width: 1; height: 14 }

            Rectangle {
                width: parent.width
                height: searchField.implicitHeight + 24
                radius: 13
                color: KelvoUI.productPanel
                border.width: 1.25
                border.color: KelvoUI.productLightBorder
                KelvoFocusRing { objectName: "appSearchRing"; shown: searchField.activeFocus; cornerRadius: 15 }
                KelvoLineIcon {
                    id: magnifier
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    symbolName: "magnifyingglass"
                    size: 14
                }
                KelvoText {
                    textFormat: Text.PlainText
                    x: searchField.x
                    anchors.verticalCenter: parent.verticalCenter
                    visible: searchField.text.length === 0
                    text: modal.picker.searchPlaceholder
                    font: searchField.font
                    color: KelvoUI.productSubtle
                    Accessible.ignored: true
                }
                KelvoTextInput {
                    id: searchField
                    objectName: "appSearchField"
                    x: magnifier.x + magnifier.width + 10
                    width: parent.width - x - 14
                    anchors.verticalCenter: parent.verticalCenter
                    text: modal.picker.query
                    clip: true
                    font.pixelSize: 15
                    font.weight: Font.Medium
                    color: KelvoUI.productStrong
                    selectByMouse: true
                    Accessible.name: modal.picker.searchPlaceholder
                    onTextEdited: modal.picker.query = text
                    onActiveFocusChanged: if (activeFocus) modal.picker.focusedTarget = "search"
                }
            }
            Item { width: 1; height: 14 }

            Rectangle {
                width: parent.width
                height: 366
                radius: 16
                color: Qt.rgba(0, 0, 0, 0.025)
                border.width: 1.25
                border.color: KelvoUI.productLightBorder
                clip: true

                Flickable {
                    id: list
                    // Marked so the main window's scroll-bar suppressor leaves this one visible.
                    objectName: KelvoUI.visibleScrollbarIdentifier
                    anchors.fill: parent
                    anchors.margins: 1.25
                    contentHeight: rows.implicitHeight + 16
                    boundsBehavior: Flickable.StopAtBounds
                    // Always shown; with nothing to scroll it takes no clicks, as a
                    // desktop scroll bar without a knob.
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn; enabled: list.contentHeight > list.height }
                    // Each tab shows its list from the top. On a switch the old list
                    // leaves and the new one comes in, each with a slight scale at the
                    // top and a fade (a fade alone with reduce motion), with the tab's curve.
                    readonly property int tabMs: KelvoMotion.reduceMotion ? 140 : KelvoMotion.spring(0.32)
                    // The spring eases out as a cubic; reduce motion's fade is the plain ease-out.
                    readonly property int tabEasing: KelvoMotion.reduceMotion ? Easing.Bezier : Easing.OutCubic
                    property string shownTab
                    property var shownApps: []
                    Component.onCompleted: { shownTab = modal.picker.selectedTab; shownApps = modal.picker.visibleApps }
                    Connections {
                        target: modal.picker
                        function onListChanged() {
                            const tab = modal.picker.selectedTab
                            if (tab !== list.shownTab) {
                                leavingList.start(list.shownTab, list.shownApps, list.contentY)
                                list.shownTab = tab
                                scrollAnimation.stop()
                                list.contentY = 0
                                tabEntry.restart()
                            }
                            list.shownApps = modal.picker.visibleApps
                        }
                    }
                    ParallelAnimation {
                        id: tabEntry
                        NumberAnimation { target: rows; property: "opacity"; from: 0; to: 1; duration: list.tabMs; easing.type: list.tabEasing; easing.bezierCurve: KelvoMotion.reduceMotion ? KelvoMotion.easeOutCurve : [] }
                        NumberAnimation {
                            target: rows; property: "scale"; from: KelvoMotion.reduceMotion ? 1 : 0.992; to: 1
                            duration: list.tabMs; easing.type: list.tabEasing; easing.bezierCurve: KelvoMotion.reduceMotion ? KelvoMotion.easeOutCurve : []
                        }
                    }
                    NumberAnimation on contentY { id: scrollAnimation; running: false; duration: 120; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve }

                    Column {
                        id: rows
                        objectName: "appRows"
                        x: 8
                        y: 8
                        transformOrigin: Item.Top
                        width: list.width - 16
                        spacing: 8

                        Repeater {
                            model: modal.picker.selectedTab === "apps" ? modal.picker.visibleApps : []
                            KelvoAppPickerRow {
                                required property var modelData
                                objectName: "appRow"
                                width: rows.width
                                picker: modal.picker
                                app: modelData
                                onToggle: modal.picker.toggleOrdinaryApp(modelData.bundleID)
                            }
                        }
                        Repeater {
                            model: modal.picker.selectedTab === "systemApps" ? modal.picker.visibleApps : []
                            KelvoSystemAppPickerRow {
                                required property var modelData
                                objectName: "systemAppRow"
                                width: rows.width
                                picker: modal.picker
                                app: modelData
                                onSetAllowed: (allowed) => modal.picker.setSystemAppAllowed(modelData.bundleID, allowed)
                            }
                        }
                        KelvoText {
                            textFormat: Text.PlainText
                            objectName: "appListEmpty"
                            visible: modal.picker.visibleApps.length === 0
                            width: parent.width
                            leftPadding: 12; rightPadding: 12; topPadding: 12; bottomPadding: 12
                            text: modal.picker.emptyMessage
                            font.pixelSize: 13
                            font.weight: Font.Medium
                            color: KelvoUI.productDefault
                            wrapMode: Text.Wrap
                        }
                        Item {
                            objectName: "systemAppsHintLink"
                            visible: modal.picker.systemAppsHint.length > 0
                            width: parent.width
                            height: hintRow.implicitHeight + 20
                            Accessible.role: Accessible.Link
                            Accessible.name: modal.picker.systemAppsHint
                            Accessible.description: "Shows the System Apps tab"
                            function accessiblePressAction() { modal.picker.followSystemAppsHint() }
                            Row {
                                id: hintRow
                                x: 12
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 6
                                KelvoText {
                                    decorative: true
                                    text: modal.picker.systemAppsHint
                                    textFormat: Text.PlainText
                                    font.pixelSize: 13
                                    font.weight: Font.DemiBold
                                    color: KelvoUI.logoBlue
                                }
                                KelvoLineIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    symbolName: "chevron.right"
                                    size: 11
                                    color: KelvoUI.logoBlue
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: modal.picker.followSystemAppsHint()
                            }
                        }
                    }
                }

                // The old tab's list while it leaves: a copy of its rows, where
                // they were, that nothing reaches.
                Item {
                    id: leavingList
                    objectName: "leavingAppList"
                    anchors.fill: parent
                    anchors.margins: 1.25
                    clip: true
                    enabled: false
                    visible: tabExit.running
                    property string tab
                    property var apps: []
                    property real scrolled: 0
                    function start(oldTab, oldApps, oldContentY) {
                        tabExit.stop()
                        tab = oldTab
                        apps = oldApps
                        scrolled = oldContentY
                        tabExit.restart()
                    }
                    Column {
                        id: leavingRows
                        objectName: "leavingAppRows"
                        x: 8
                        y: 8 - leavingList.scrolled
                        transformOrigin: Item.Top
                        width: rows.width
                        spacing: 8
                        Repeater {
                            model: leavingList.tab === "apps" ? leavingList.apps : []
                            KelvoAppPickerRow {
                                required property var modelData
                                objectName: "leavingAppRow"
                                width: leavingRows.width
                                picker: modal.picker
                                app: modelData
                            }
                        }
                        Repeater {
                            model: leavingList.tab === "systemApps" ? leavingList.apps : []
                            KelvoSystemAppPickerRow {
                                required property var modelData
                                objectName: "leavingAppRow"
                                width: leavingRows.width
                                picker: modal.picker
                                app: modelData
                            }
                        }
                    }
                    ParallelAnimation {
                        id: tabExit
                        NumberAnimation { target: leavingRows; property: "opacity"; from: 1; to: 0; duration: list.tabMs; easing.type: list.tabEasing; easing.bezierCurve: KelvoMotion.reduceMotion ? KelvoMotion.easeOutCurve : [] }
                        NumberAnimation {
                            target: leavingRows; property: "scale"; from: 1; to: KelvoMotion.reduceMotion ? 1 : 0.992
                            duration: list.tabMs; easing.type: list.tabEasing; easing.bezierCurve: KelvoMotion.reduceMotion ? KelvoMotion.easeOutCurve : []
                        }
                        onFinished: leavingList.apps = []
                    }
                }
            }
            Item { width: 1; height: 16 }

            Item {
                width: parent.width
                height: applyButton.implicitHeight
                KelvoText {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: modal.picker.selectionSummary
                    font.pointSize: fonts.pointSize(12.5)
                    font.weight: Font.Medium
                    color: KelvoUI.productDefault
                }
                Row {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    KelvoSecondaryButton {
                        objectName: "appsCancelButton"
                        text: "Cancel"
                        focusPolicy: Qt.NoFocus
                        onClicked: modal.dismiss()
                        KelvoFocusRing {
                            shown: cancelFocus.ringShown
                            KelvoKeyboardFocus { id: cancelFocus; control: parent.parent; isTarget: modal.picker.focusedTarget === "cancel" }
                        }
                    }
                    KelvoPrimaryButton {
                        id: applyButton
                        objectName: "appsApplyButton"
                        text: "Apply"
                        focusPolicy: Qt.NoFocus
                        enabled: modal.picker.canApply
                        opacity: enabled ? 1 : 0.55
                        onClicked: modal.picker.apply()
                        KelvoFocusRing {
                            shown: applyFocus.ringShown
                            KelvoKeyboardFocus { id: applyFocus; control: applyButton; isTarget: modal.picker.focusedTarget === "apply" }
                        }
                    }
                }
            }
        }
    }
}
