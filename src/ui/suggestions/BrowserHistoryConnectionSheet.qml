import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvo.Kit
import Kelvo.Suggestions

// The sheet in which the user connects browser profiles to the website
// suggestions. Every rule, text that depends on state and the keyboard order
// live in `sheet` (BrowserHistoryConnectionSheetModel); this file lays out.
Rectangle {
    KelvoSystemFont { id: fonts }
    id: root

    required property BrowserHistoryConnectionSheetModel sheet

    readonly property color primaryText: palette.windowText
    readonly property color secondaryText: Qt.rgba(primaryText.r, primaryText.g, primaryText.b, 0.55)
    readonly property color cacheText: "#D96B00"

    width: sheet.sheetWidth
    height: sheet.sheetHeight
    color: palette.window
    focus: true
    // Named by its heading (which is left out, or it would be read twice),
    // said as the keys come into it.
    Accessible.role: Accessible.Dialog
    Accessible.name: "Browser history"

    SystemPalette { id: palette; colorGroup: SystemPalette.Active }

    // A user's pick would break a plain binding; these keep the pickers on the view-model's choice.
    Binding { target: browserPicker; property: "currentIndex"; value: root.sheet.selectedBrowserIndex }
    Binding { target: profilePicker; property: "currentIndex"; value: root.sheet.selectedProfileIndex }

    // This Qt takes the program down when a combo box whose list was shown
    // with accessibility on is destroyed with its list's entries (as the
    // sheet goes): the holder calls this first, and they go while the sheet
    // is whole.
    function releaseLists() {
        for (const picker of [browserPicker, profilePicker]) {
            picker.popup.close()
            picker.model = null
        }
    }

    Component.onCompleted: sheet.appeared()
    Component.onDestruction: sheet.disappeared()

    // The sheet's own keys come first; what it leaves goes on to the controls.
    // A button takes Space itself; plain Return or Enter, which no button here
    // takes, comes back up to the sheet and presses the focused one.
    Keys.priority: Keys.BeforeItem
    Keys.onPressed: event => {
        event.accepted = sheet.handleKey(event.key, event.modifiers)
        if (event.accepted || (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                || (event.modifiers & ~Qt.KeypadModifier))
            return
        const button = focusedButton()
        if (!button) return
        button.clicked()
        event.accepted = true
    }
    function focusedButton() {
        const key = sheet.focusedControl
        if (key === "browser" || key === "profile") return null  // the pickers open on Space
        const target = controlFor(key)
        return target && target.activeFocus && target.enabled ? target : null
    }

    // Keyboard focus follows the view-model's focused control, and the other way round.
    Connections {
        target: sheet
        function onFocusedControlChanged() { root.focusControl(sheet.focusedControl) }
        function onStatusRepeated() { KelvoAccessibility.showAgain(statusLine) }
    }
    function focusControl(key) {
        const target = controlFor(key)
        if (!target) return
        if (!target.activeFocus) target.forceActiveFocus(Qt.TabFocusReason)
        scrollIntoView(target)
    }
    function scrollIntoView(target) {
        const top = target.mapToItem(content, 0, 0).y + content.y
        const bottom = top + target.height
        if (top < scroller.contentY) scroller.contentY = Math.max(0, top - 8)
        else if (bottom > scroller.contentY + scroller.height)
            scroller.contentY = Math.min(scroller.contentHeight - scroller.height, bottom - scroller.height + 8)
    }
    function controlFor(key) {
        switch (key) {
        case "done": return doneButton
        case "browser": return browserPicker
        case "findProfiles": return findButton
        case "chooseFolder": return chooseButton
        case "profile": return profilePicker
        case "connect": return connectButton
        }
        for (let i = 0; i < connectedRows.count; ++i) {
            const row = connectedRows.itemAt(i)
            if (row && row.controlKey === key) return row.disconnectButton
        }
        return null
    }
    // The row goes with its button: the keys it had go on to the control that
    // takes its place in the order, not to the window behind.
    function disconnect(profileID, key, label) {
        disconnectedSaid.say(label + " disconnected")
        const order = sheet.focusOrder()
        const at = sheet.focusedControl === key ? order.indexOf(key) : -1
        sheet.disconnectProfile(profileID)
        if (at < 0) return
        const after = sheet.focusOrder()
        sheet.focusedControl = after[Math.min(at, after.length - 1)]
    }
    // The keys are on nothing, or on what holds the sheet, not on a control of it.
    function keysFellOut() {
        const focused = root.Window.activeFocusItem
        if (!focused) return true
        for (let up = root.parent; up; up = up.parent)
            if (up === focused) return true
        return false
    }
    function noteFocus(control, key) {
        if (control.activeFocus) sheet.focusedControl = key
    }

    // A disconnect shows only as its row going: said where the keys go on.
    KelvoAnnouncer { id: disconnectedSaid; objectName: "disconnectedAnnouncer" }

    // The sheet keeps its fixed size; when many connected profiles make the
    // content taller than that, it scrolls rather than cutting controls off.
    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, content.implicitHeight + 44)
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: scroller.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

        ColumnLayout {
            id: content
            x: 22
            y: 22
            width: scroller.width - 44
            height: scroller.contentHeight - 44
            spacing: 16

            // Header
            RowLayout {
                Layout.fillWidth: true
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    KelvoText {
                        text: "Browser history"
                        decorative: true
                        font.pixelSize: 20
                        font.weight: Font.DemiBold
                        color: root.primaryText
                    }
                    KelvoText {
                        Layout.fillWidth: true
                        text: "Connect a browser profile to add visited domains to website suggestions."
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        wrapMode: Text.WordWrap
                        font.pointSize: fonts.pointSize(12.5)
                        color: root.secondaryText
                    }
                }
                Button {
                    id: doneButton
                    function accessiblePressAction() { KelvoAccessibility.press(doneButton) }
                    Accessible.ignored: false  // an element from the start, as a screen reader meets it
                    objectName: "doneButton"
                    text: "Done"
                    Layout.alignment: Qt.AlignTop
                    onClicked: sheet.done()
                    onActiveFocusChanged: root.noteFocus(this, "done")
                }
            }

            KelvoText {
                Layout.fillWidth: true
                text: "Kelvo reads a selected profile only after you connect it. Suggestions keep domains and visit times; full URLs and titles are discarded."
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                wrapMode: Text.WordWrap
                font.pixelSize: 12
                color: root.secondaryText
            }

            ColumnLayout {
                Layout.fillWidth: true
                visible: sheet.hasConnectedProfiles
                spacing: 8
                KelvoText {
                    text: "CONNECTED PROFILES"
                    Accessible.role: Accessible.Heading
                    Accessible.name: "Connected profiles"
                    font.pointSize: fonts.pointSize(10.5)
                    font.bold: true
                    font.letterSpacing: 0.5
                    color: root.secondaryText
                }
                // The rows stand in a plain column, not in the layout itself: a
                // disconnect makes the rows anew, and this Qt's layout keeps a
                // row it lost until its next polish, then reads it after it was
                // deleted when the sheet's height changes first.
                Column {
                    Layout.fillWidth: true
                    spacing: 8
                    Repeater {
                        id: connectedRows
                        model: sheet.connectedProfiles
                        // The store's every change of the list (a profile connected, a
                        // status line) makes the rows anew: the keys a Disconnect had
                        // fall out of the sheet, and its row, made again, takes them back.
                        onItemAdded: (index, added) => {
                            if (added.controlKey === sheet.focusedControl && root.keysFellOut())
                                added.disconnectButton.forceActiveFocus(Qt.TabFocusReason)
                        }
                        delegate: Item {
                            id: row
                            required property var modelData
                            readonly property string controlKey: "disconnect:" + modelData.id
                            property alias disconnectButton: disconnectButton
                            width: parent ? parent.width : 0
                            implicitHeight: rowLine.implicitHeight + 10
                            RowLayout {
                                id: rowLine
                                y: 5
                                width: row.width
                                spacing: 8
                                ColumnLayout {
                                    spacing: 2
                                    Layout.fillWidth: true
                                    KelvoText {
                                        Layout.fillWidth: true
                                        text: row.modelData.label
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: text
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        font.pointSize: fonts.pointSize(12.5)
                                        font.weight: Font.Medium
                                        color: root.primaryText
                                    }
                                    KelvoText {
                                        Layout.fillWidth: true
                                        visible: row.modelData.hasStatus
                                        text: row.modelData.status
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: text
                                        textFormat: Text.PlainText
                                        wrapMode: Text.WordWrap
                                        font.pixelSize: 11
                                        color: row.modelData.isUsingCache ? root.cacheText : root.secondaryText
                                    }
                                }
                                Button {
                                    id: disconnectButton
                                    function accessiblePressAction() { KelvoAccessibility.press(disconnectButton) }
                                    objectName: "disconnectButton"
                                    text: "Disconnect"
                                    // Each row's button says whose it is.
                                    Accessible.name: "Disconnect " + row.modelData.label
                                    flat: true
                                    font.pointSize: fonts.pointSize(11.5)
                                    font.weight: Font.Medium
                                    Accessible.description: "Remove this profile and its cached website suggestions"
                                    onClicked: root.disconnect(row.modelData.id, row.controlKey, row.modelData.label)
                                    onActiveFocusChanged: root.noteFocus(this, row.controlKey)
                                }
                            }
                        }
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    height: 1
                    color: Qt.rgba(root.primaryText.r, root.primaryText.g, root.primaryText.b, 0.12)
                }
            }

            RowLayout {
                spacing: 8
                Label { text: "Browser"; color: root.primaryText }
                KelvoSpokenComboBox {
                    id: browserPicker
                    objectName: "browserPicker"
                    Layout.preferredWidth: 200
                    model: sheet.browserNames
                    onActivated: index => { sheet.selectedBrowserIndex = index }
                    onActiveFocusChanged: root.noteFocus(this, "browser")
                    Accessible.name: "Browser"
                    listName: "Browser"
                }
            }

            RowLayout {
                spacing: 10
                Button {
                    id: findButton
                    function accessiblePressAction() { KelvoAccessibility.press(findButton) }
                    Accessible.ignored: false  // an element from the start, as a screen reader meets it
                    objectName: "findButton"
                    text: "Find profiles"
                    enabled: sheet.canFindProfiles
                    onClicked: sheet.findStandardProfiles()
                    onActiveFocusChanged: root.noteFocus(this, "findProfiles")
                }
                Button {
                    id: chooseButton
                    function accessiblePressAction() { KelvoAccessibility.press(chooseButton) }
                    Accessible.ignored: false  // an element from the start, as a screen reader meets it
                    objectName: "chooseButton"
                    text: "Choose profile folder\u2026"
                    enabled: sheet.canChooseFolder
                    onClicked: sheet.chooseProfileFolder()
                    onActiveFocusChanged: root.noteFocus(this, "chooseFolder")
                }
                BusyIndicator {
                    objectName: "progress"
                    visible: sheet.showsProgress
                    running: visible
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                visible: sheet.hasDiscoveredProfiles
                spacing: 8
                RowLayout {
                    spacing: 8
                    Label { text: "Profile"; color: root.primaryText }
                    KelvoSpokenComboBox {
                        id: profilePicker
                        objectName: "profilePicker"
                        Layout.preferredWidth: 260
                        model: sheet.profileNames
                        onActivated: index => { sheet.selectedProfileIndex = index }
                        // Profile names come from folder names: never markup.
                        delegate: ItemDelegate {
                            required property string modelData
                            required property int index
                            width: profilePicker.width
                            highlighted: profilePicker.highlightedIndex === index
                            contentItem: KelvoText {
                                decorative: true
                                text: modelData
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                verticalAlignment: Text.AlignVCenter
                                color: root.primaryText
                            }
                        }
                        onActiveFocusChanged: root.noteFocus(this, "profile")
                        Accessible.name: "Profile"
                        listName: "Profile"
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Button {
                        id: connectButton
                        function accessiblePressAction() { KelvoAccessibility.press(connectButton) }
                        Accessible.ignored: false  // an element from the start, as a screen reader meets it
                        objectName: "connectButton"
                        text: "Connect selected profile"
                        enabled: sheet.canConnect
                        onClicked: sheet.connectSelectedProfile()
                        onActiveFocusChanged: root.noteFocus(this, "connect")
                    }
                    KelvoNoticeText {
                        objectName: "selectedProfileStatus"
                        Layout.fillWidth: true
                        visible: text.length > 0
                        text: sheet.selectedProfileStatus
                        wrapMode: Text.WordWrap
                        font.pointSize: fonts.pointSize(11.5)
                        color: root.secondaryText
                    }
                }
            }

            // What a search or a connect came to, said as it shows, and again
            // when a second connect comes to the same words.
            KelvoNoticeText {
                id: statusLine
                objectName: "statusLine"
                Layout.fillWidth: true
                visible: sheet.hasStatusMessage
                text: sheet.statusMessage
                wrapMode: Text.WordWrap
                font.pixelSize: 12
                color: root.secondaryText
                Accessible.name: sheet.statusAccessibleName
            }

            Item { Layout.fillHeight: true; Layout.minimumHeight: 0 }
        }
    }
}
