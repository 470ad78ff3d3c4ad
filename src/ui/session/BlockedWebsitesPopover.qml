import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic
import Kelvo.Kit
import Kelvo.Main
import Kelvo.Presets
import Kelvo.Session
import Kelvo.Suggestions as Suggestions

// The "Blocked websites" segment's pop-over: the entry with its suggestions,
// the session's domains with their remove buttons and the red message line.
// Hung from the segment (its `parent`); every rule and text is the model's.
Popup {
    id: popover

    required property BlockedWebsitesPopoverModel model
    property QtObject connectionSheet: null

    readonly property real arrowSize: 8
    // Below the segment, or above it when the window has no room below; chosen as it opens.
    property bool opensAbove: false
    function place() {
        if (!parent || !parent.Window.window) return
        const bottom = parent.mapToItem(null, 0, parent.height).y
        const below = parent.Window.height - 8 - bottom - arrowSize - 4
        const above = parent.mapToItem(null, 0, 0).y - 8 - arrowSize - 4
        opensAbove = implicitHeight > below && above > below
    }
    onAboutToShow: {
        place()
        KelvoAccessibility.describePopup(popover, "Blocked websites")
    }
    // The entry and its suggestions are made as it opens, so it is placed again
    // as it grows, fading in or open; once above, it stays there while open
    // rather than jump about as it shrinks.
    onImplicitHeightChanged: if (visible && !opensAbove) place()

    visible: model.isPresented
    onClosed: model.isPresented = false
    closePolicy: Popup.CloseOnPressOutsideParent
    padding: 0
    x: parent ? (parent.width - width) / 2 : 0
    y: opensAbove ? -implicitHeight - arrowSize - 4 : (parent ? parent.height + arrowSize + 4 : 0)
    focus: true

    readonly property bool reduceMotion: KelvoMotion.reduceMotion
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: popover.reduceMotion ? 0 : 120 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: popover.reduceMotion ? 0 : 100 } }

    KelvoSystemFont { id: fonts }

    // The keyboard goes where the model's focus names: each stop takes it
    // itself (see FocusStop), so keys and the screen reader follow the ring.
    signal focusWanted()
    function applyFocus() { focusWanted() }
    Connections {
        target: popover.model
        function onStateChanged() {
            if (!popover.connectionSheet) popover.applyFocus()
            if (popover.model.showsBrowserHistorySheet && !popover.connectionSheet) {
                popover.connectionSheet = popover.model.makeConnectionSheet(popover)
                // Without a sheet to show the keyboard must not stay switched off.
                if (!popover.connectionSheet) popover.model.showsBrowserHistorySheet = false
            }
            else if (!popover.model.showsBrowserHistorySheet && popover.connectionSheet) {
                const closed = popover.connectionSheet
                if (sheetLoader.item) sheetLoader.item.releaseLists()
                popover.connectionSheet = null
                popover.model.releaseConnectionSheet(closed)
                // The sheet had the keyboard: it goes back to the control it came from.
                popover.applyFocus()
            }
        }
    }

    background: Item {
        Rectangle {
            id: arrow
            width: popover.arrowSize * 1.5; height: width
            rotation: 45
            x: (parent.width - width) / 2
            y: popover.opensAbove ? parent.height - height / 2 : -height / 2
            color: "white"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, 0.1)
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: "white"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, 0.1)
        }
        // Where the arrow meets the card the edge stays open.
        Rectangle {
            width: arrow.width; height: 2
            x: (parent.width - width) / 2
            y: popover.opensAbove ? parent.height - 2 : 0
            color: "white"
        }
    }

    // The dialog a screen reader meets (see describePopup): a plain item round
    // the focus scope, so it does not say it is focused with the control inside.
    contentItem: Item {
        implicitWidth: content.implicitWidth
        implicitHeight: content.implicitHeight
        FocusScope {
            anchors.fill: parent
            id: content
            objectName: "blockedWebsitesPopover"
            implicitWidth: 320
            implicitHeight: column.implicitHeight + 32

            // Return and Space press the focused button (what the keyboard layer left).
            Keys.onPressed: event => {
                const press = event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space
                if (press && event.modifiers === Qt.NoModifier) event.accepted = popover.model.activateFocusedControl()
            }

            // A website added is said where the keys stay, in the emptied field,
            // with what changed in place beside it the same turn (the finish
            // button's word, the list left empty): one notification, not two
            // that cut each other off.
            KelvoAnnouncer { id: addedSaid; objectName: "websiteAddedAnnouncer" }
            property var pendingSaid: []
            function sayInPlace(text, first) {
                if (!popover.opened || popover.connectionSheet) return
                pendingSaid = first ? [text].concat(pendingSaid) : pendingSaid.concat([text])
                Qt.callLater(content.sayPending)
            }
            function sayPending() {
                const said = pendingSaid
                pendingSaid = []
                if (said.length > 0) addedSaid.say(said.join(". "))
            }
            Connections {
                target: popover.model
                function onWebsiteAdded(domain) { content.sayInPlace(domain + " added", true) }
            }

            SessionKeyboardNavigationMonitor {
                isActive: popover.opened && popover.model.keyboardNavigationIsActive
                          && !popover.model.showsBrowserHistorySheet
                handler: function(command) {
                    const listed = popover.model.visibleSuggestions.length > 0
                    const used = popover.model.handleHistoryKeyboardCommand(command)
                    // The list going away moves no keys: where they are is said again.
                    if (listed && popover.model.visibleSuggestions.length === 0) Qt.callLater(content.sayKeys)
                    return used
                }
            }
            function sayKeys() { if (content.Window.activeFocusItem) KelvoAccessibility.sayAgain(content.Window.activeFocusItem) }

            Column {
                id: column
                x: 16
                y: 16
                width: 288
                spacing: 0

                // The entry or the add row; the one that goes fades out under the
                // one that comes, taking no room, no pointer and no keys.
                Item {
                    id: modeSlot
                    objectName: "websiteModeSlot"
                    width: parent.width
                    readonly property Item shownItem: popover.model.isEntering ? entrySlot.item : addRowSlot.item
                    height: shownItem ? shownItem.height : 0
                    clip: entrySlot.active && addRowSlot.active
                    ModeSlot { id: entrySlot; objectName: "entrySlot"; shown: popover.model.isEntering; sourceComponent: entryComponent }
                    ModeSlot { id: addRowSlot; objectName: "addRowSlot"; shown: !popover.model.isEntering; sourceComponent: addRowComponent }
                }

                KelvoText {
                    id: messageLine
                    objectName: "websiteMessage"
                    readonly property bool shown: popover.model.message.length > 0
                    // The last message stays written while the line fades out.
                    property string shownText
                    Component.onCompleted: shownText = popover.model.message
                    Connections {
                        target: popover.model
                        function onStateChanged() { if (messageLine.shown) messageLine.shownText = popover.model.message }
                    }
                    property real progress: shown ? 1 : 0
                    Behavior on progress { enabled: !popover.reduceMotion; FadeIn {} }
                    visible: progress > 0
                    opacity: progress
                    height: implicitHeight * progress
                    clip: progress < 1
                    width: parent.width
                    leftPadding: 8; rightPadding: 8; topPadding: 6
                    text: shownText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: KelvoUI.r600
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Website error: " + shownText
                }

                // The divider.
                Item {
                    width: parent.width; height: 17
                    Rectangle { y: 8; width: parent.width; height: 1; color: KelvoUI.productLightBorder }
                }

                KelvoText {
                    objectName: "websitesEmptyText"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    // Once the last row has faded out.
                    visible: domainRepeater.count === 0
                    // The last website removed from the keys: the line that takes its place is said.
                    onVisibleChanged: if (visible && popover.opened) content.sayInPlace(text)
                    width: parent.width
                    leftPadding: 8; rightPadding: 8; topPadding: 6; bottomPadding: 6
                    text: popover.model.emptyText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: KelvoUI.productSubtle
                }

                // Scrolls from nine rows on: eight and a half rows show.
                Flickable {
                    id: list
                    objectName: "blockedWebsitesList"
                    visible: domainRepeater.count > 0
                    width: parent.width
                    height: popover.model.blockedDomains.length >= 9 ? 272 : listRows.implicitHeight
                    contentHeight: listRows.implicitHeight
                    interactive: popover.model.blockedDomains.length >= 9
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    ScrollBar.vertical: ScrollBar { policy: list.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
                    Column {
                        id: listRows
                        width: list.width
                        // By domain: a row that stays keeps its delegate; a new one fades
                        // in and one whose domain went fades out before it is taken away.
                        Repeater {
                            id: domainRepeater
                            model: FocusPresetChipListModel {
                                id: domainRows
                                objectName: "blockedDomainRowsModel"
                                items: popover.model.blockedDomains
                            }
                            Row {
                                id: domainRow
                                required property string key
                                required property bool isLeaving
                                readonly property string modelData: key
                                readonly property int fadeMs: popover.reduceMotion ? 0 : 160
                                readonly property bool removeFocused:
                                    popover.model.focusedTarget === "removeBlocked:" + modelData
                                objectName: "blockedDomainRow"
                                width: listRows.width
                                height: 32
                                spacing: 4
                                enabled: !isLeaving
                                opacity: 0
                                Component.onCompleted: opacity = 1
                                Behavior on opacity {
                                    enabled: !domainRow.isLeaving
                                    NumberAnimation { duration: domainRow.fadeMs; easing.type: Easing.OutCubic }
                                }
                                // Taken away after the frame its exit ends in. One call per row: Qt.callLater
                                // runs a function once a turn, so rows sharing one would all but one stay.
                                function leave() { domainRows.finishLeaving(key) }
                                onIsLeavingChanged: {
                                    if (!isLeaving) { rowExit.stop(); opacity = 1 }
                                    else if (fadeMs === 0) Qt.callLater(domainRow.leave)
                                    else rowExit.restart()
                                }
                                NumberAnimation {
                                    id: rowExit
                                    target: domainRow
                                    property: "opacity"
                                    to: 0
                                    duration: domainRow.fadeMs
                                    easing.type: Easing.OutCubic
                                    onFinished: if (domainRow.isLeaving) Qt.callLater(domainRow.leave)
                                }
                                onRemoveFocusedChanged: if (removeFocused) list.contentY = Math.max(0, Math.min(y,
                                                            list.contentHeight - list.height))
                                Row {
                                    width: parent.width - 28 - 4
                                    height: 32
                                    leftPadding: 8; rightPadding: 8
                                    spacing: 10
                                    Item {
                                        width: 20; height: 20
                                        anchors.verticalCenter: parent.verticalCenter
                                        Suggestions.WebsiteFaviconBadge {
                                            anchors.centerIn: parent
                                            domain: domainRow.modelData
                                            size: 16
                                        }
                                    }
                                    KelvoText {
                                        objectName: "blockedDomainText"
                                        // Read as the row's website, beside its remove button.
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: text
                                        width: parent.width - 16 - 20 - 10
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: domainRow.modelData
                                        textFormat: Text.PlainText
                                        elide: Text.ElideMiddle
                                        maximumLineCount: 1
                                        font.pixelSize: 13
                                        font.weight: Font.Medium
                                        color: KelvoUI.productStrong
                                    }
                                }
                                Item {
                                    id: removeButton
                                    objectName: "removeBlockedDomain"
                                    width: 28; height: 28
                                    anchors.verticalCenter: parent.verticalCenter
                                    Accessible.role: Accessible.Button
                                    Accessible.name: "Remove " + domainRow.modelData + " from blocked websites"
                                    Accessible.focusable: true
                                    function accessiblePressAction() { popover.model.removeDomain(domainRow.modelData) }
                                    FocusStop { stop: removeButton; name: "removeBlocked:" + domainRow.modelData }
                                    KelvoFocusRing { shown: domainRow.removeFocused; cornerRadius: 8; anchors.margins: 1 }
                                    KelvoLineIcon {
                                        anchors.centerIn: parent
                                        symbolName: "xmark"; size: 11; color: KelvoUI.productDefault
                                    }
                                    MouseArea {
                                        id: removeArea
                                        anchors.fill: parent
                                        hoverEnabled: true
                                        onClicked: popover.model.removeDomain(domainRow.modelData)
                                    }
                                    ToolTip.visible: removeArea.containsMouse
                                    ToolTip.delay: 600
                                    ToolTip.text: "Remove " + domainRow.modelData + " from this session"
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // "History": shown in both modes.
    component HistoryButton: Rectangle {
        id: historyButton
        readonly property bool focused: popover.model.focusedTarget === "historySource"
        objectName: "historySourceButton"
        width: historyLabel.implicitWidth + 14
        height: 30
        radius: 8
        color: KelvoUI.productShell
        Accessible.role: Accessible.Button
        Accessible.name: "Browser history profiles"
        Accessible.description: "Choose which browser profiles can provide website suggestions"
        Accessible.focusable: true
        function accessiblePressAction() { popover.model.showBrowserHistorySheet() }
        FocusStop { stop: historyButton; name: "historySource" }
        KelvoFocusRing { shown: parent.focused; cornerRadius: 10 }
        Row {
            id: historyLabel
            anchors.centerIn: parent
            spacing: 5
            KelvoLineIcon { anchors.verticalCenter: parent.verticalCenter; symbolName: "globe"; size: 12; color: KelvoUI.productDefault }
            KelvoText {
                // The button is read by its own label.
                Accessible.ignored: true
                anchors.verticalCenter: parent.verticalCenter
                text: "History"
                font.pixelSize: 12
                font.weight: Font.Medium
                color: KelvoUI.productDefault
            }
        }
        MouseArea { anchors.fill: parent; onClicked: popover.model.showBrowserHistorySheet() }
    }

    // Puts the keyboard on `stop` while the model's focus names it: when the
    // model asks, and when the stop is made after it asked (suggestion rows
    // are made anew as the list changes). A stop on its way out is left alone.
    // Space and Return then reach the content's handler, which presses the stop.
    component FocusStop: Connections {
        required property Item stop
        required property string name
        target: popover
        function take() {
            if (popover.model.focusedTarget === name && !popover.connectionSheet && stop.enabled)
                stop.forceActiveFocus(Qt.TabFocusReason)
        }
        function onFocusWanted() { take() }
        Component.onCompleted: take()
    }

    // What the entry and the add row, and the message line, fade in and out with.
    component FadeIn: NumberAnimation { duration: 160; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve }

    // One of the two modes: made as it comes, kept while it fades out.
    component ModeSlot: Loader {
        id: slot
        property bool shown
        property real progress: shown ? 1 : 0
        Behavior on progress { enabled: !popover.reduceMotion; FadeIn {} }
        width: parent.width
        active: shown || progress > 0
        opacity: progress
        enabled: shown
        z: shown ? 1 : 0
    }

    Component {
        id: entryComponent
        Column {
            width: parent ? parent.width : 288
            spacing: 8

            Row {
                width: parent.width
                spacing: 8
                Rectangle {
                    objectName: "websiteField"
                    width: parent.width - addButton.width - finishButton.width - 16
                    height: 30
                    radius: 8
                    color: KelvoUI.productShell
                    border.width: 1
                    border.color: KelvoUI.productLightBorder
                    KelvoFocusRing { shown: field.activeFocus; cornerRadius: 10 }
                    Row {
                        x: 10
                        width: parent.width - 20
                        height: parent.height
                        spacing: 8
                        KelvoLineIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            symbolName: "globe"; size: 12; color: KelvoUI.productSubtle
                        }
                        KelvoTextInput {
                            id: field
                            objectName: "websiteEntry"
                            width: parent.width - 12 - 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: popover.model.draft
                            clip: true
                            font.pixelSize: 13
                            font.weight: Font.Medium
                            color: KelvoUI.productStrong
                            selectByMouse: true
                            Accessible.name: "Website"
                            // The example shown in it, as the website dialog's field has it;
                            // a refusal is heard where the keys are, as the message line shows it.
                            Accessible.description: popover.model.message.length > 0
                                                    ? "Website error: " + popover.model.message
                                                    : popover.model.placeholder
                            Connections {
                                target: popover.model
                                function onRefused() { Qt.callLater(field.sayRefusal) }
                            }
                            FocusStop { stop: field; name: "field" }
                            onTextEdited: popover.model.draft = text
                            onAccepted: popover.model.submitField()
                            onActiveFocusChanged: if (activeFocus) popover.model.focusedTarget = "field"
                            KelvoText {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: field.text.length === 0
                                text: popover.model.placeholder
                                textFormat: Text.PlainText
                                font: field.font
                                color: KelvoUI.productSubtle
                                Accessible.ignored: true
                            }
                        }
                    }
                }
                Item {
                    id: addButton
                    objectName: "addWebsiteEntryButton"
                    readonly property bool enabledNow: popover.model.canCommit
                    function press() { if (enabledNow) popover.model.submitCurrentWebsite() }
                    width: addText.implicitWidth + 8
                    height: 30
                    enabled: enabledNow
                    Accessible.role: Accessible.Button
                    Accessible.name: "Add"
                    Accessible.focusable: true
                    function accessiblePressAction() { press() }
                    FocusStop { stop: addButton; name: "add" }
                    KelvoFocusRing { shown: popover.model.focusedTarget === "add"; cornerRadius: 8; anchors.margins: 0 }
                    KelvoText {
                        decorative: true
                        id: addText
                        anchors.centerIn: parent
                        text: "Add"
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: addButton.enabledNow ? KelvoUI.logoBlue : KelvoUI.productSubtle
                    }
                    MouseArea { anchors.fill: parent; onClicked: addButton.press() }
                }
                Item {
                    id: finishButton
                    objectName: "finishButton"
                    width: finishText.implicitWidth + 4
                    height: 30
                    Accessible.role: Accessible.Button
                    Accessible.name: finishText.text
                    Accessible.focusable: true
                    function accessiblePressAction() { popover.model.addAndClose() }
                    FocusStop { stop: finishButton; name: "finish" }
                    KelvoFocusRing { shown: popover.model.focusedTarget === "finish"; cornerRadius: 8; anchors.margins: 0 }
                    // "Add & close" and "Done" change in place as the keys pass over a
                    // suggestion or a website is typed: said where the keys are.
                    function sayTitle() {
                        if (activeFocus) KelvoAccessibility.sayAgain(finishButton)
                        else content.sayInPlace(finishText.text)
                    }
                    KelvoText {
                        decorative: true
                        id: finishText
                        anchors.centerIn: parent
                        onTextChanged: if (finishButton.enabled) finishButton.sayTitle()
                        text: popover.model.finishTitle
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        color: KelvoUI.productDefault
                    }
                    MouseArea { anchors.fill: parent; onClicked: popover.model.addAndClose() }
                }
            }

            Row {
                HistoryButton {}
            }

            Flickable {
                id: suggestionList
                objectName: "websiteSuggestions"
                visible: popover.model.visibleSuggestions.length > 0
                width: parent.width
                height: visible ? Math.min(228, suggestionRows.implicitHeight + 8) : 0
                contentHeight: suggestionRows.implicitHeight + 8
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                Column {
                    id: suggestionRows
                    x: 4; y: 4
                    width: suggestionList.width - 8
                    spacing: 6
                    // Rows by place: while the list keeps its length they stay, with
                    // the keys on the focused one and its ring; only what they show changes.
                    Repeater {
                        model: popover.model.visibleSuggestions.length
                        KelvoWebsiteSuggestionRow {
                            id: suggestionRow
                            required property int index
                            objectName: "suggestionRow"
                            width: suggestionRows.width
                            site: popover.model.visibleSuggestions[index] || ({})
                            onToggle: popover.model.commitSuggestion(site.domain)
                            FocusStop { stop: suggestionRow; name: "suggestion:" + suggestionRow.site.domain }
                            // The row with the keys is brought into the list's view.
                            function reveal() {
                                suggestionList.contentY = Math.max(0, Math.min(y + height / 2 - suggestionList.height / 2,
                                                                   suggestionList.contentHeight - suggestionList.height))
                            }
                            onActiveFocusChanged: if (activeFocus) reveal()
                            onIsHighlightedChanged: if (isHighlighted) reveal()
                        }
                    }
                }
            }
        }
    }

    Component {
        id: addRowComponent
        Row {
            width: parent ? parent.width : 288
            spacing: 8
            Rectangle {
                id: addWebsite
                objectName: "addWebsiteRow"
                width: parent.width - history.width - 8
                height: 32
                radius: 8
                color: addHover.containsMouse ? KelvoUI.productShell : "transparent"
                Accessible.role: Accessible.Button
                Accessible.name: "Add website\u2026"
                Accessible.focusable: true
                function accessiblePressAction() { popover.model.startEntering() }
                FocusStop { stop: addWebsite; name: "addWebsite" }
                KelvoFocusRing { shown: popover.model.focusedTarget === "addWebsite"; cornerRadius: 10 }
                Row {
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    Item {
                        width: 20; height: 20
                        KelvoLineIcon { anchors.centerIn: parent; symbolName: "plus"; size: 12; color: KelvoUI.productDefault }
                    }
                    KelvoText {
                        decorative: true
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Add website\u2026"
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: KelvoUI.productStrong
                    }
                }
                MouseArea {
                    id: addHover
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: popover.model.startEntering()
                }
            }
            HistoryButton { id: history; anchors.verticalCenter: parent.verticalCenter }
        }
    }

    // The connection sheet stands over the window while it is shown.
    Popup {
        objectName: "connectionSheetPopup"
        parent: Overlay.overlay
        modal: true
        // The pop-over and the window behind are out of assistive technologies' reach too.
        KelvoModal.active: visible
        closePolicy: Popup.NoAutoClose
        anchors.centerIn: parent
        padding: 0
        width: popover.connectionSheet ? popover.connectionSheet.sheetWidth : 0
        height: popover.connectionSheet ? popover.connectionSheet.sheetHeight : 0
        visible: popover.connectionSheet !== null
        contentItem: Loader {
            id: sheetLoader
            objectName: "connectionSheetLoader"
            active: popover.connectionSheet !== null
            onLoaded: item.forceActiveFocus()
            sourceComponent: Suggestions.BrowserHistoryConnectionSheet {
                sheet: popover.connectionSheet
                Connections {
                    target: popover.connectionSheet
                    function onDismissRequested() { popover.model.showsBrowserHistorySheet = false }
                }
            }
        }
    }
}
