import QtQuick
import QtQuick.Controls
import Kelvo.Kit
import Kelvo.Main
import Kelvo.Presets
import Kelvo.Suggestions as Suggestions

// The "Add website" dialog inside the modal overlay. The owner builds one for
// each opening with its own KelvoAddWebsiteModel (whose `draft` it keeps),
// hears `added` (and removes the dialog there) and `cancelled`, and gets its
// keyboard focus back through `restoreFocus` once the dialog is gone.
KelvoModalOverlay {
    id: modal
    KelvoSystemFont { id: fonts }

    required property KelvoAddWebsiteModel website
    property var restoreFocus: null
    property QtObject connectionSheet: null

    signal added(var domains)
    signal cancelled()

    onTapOutside: modal.cancelled()
    Component.onCompleted: website.appear()
    Component.onDestruction: if (modal.restoreFocus) Qt.callLater(modal.restoreFocus)

    Connections {
        target: modal.website
        function onAdded(domains) { modal.added(domains) }
        function onCancelled() { modal.cancelled() }
        function onDismissRequested() { modal.dismiss() }
        function onStateChanged() {
            if (modal.website.showsBrowserHistorySheet && !modal.connectionSheet) {
                historySource.titleUnderSheet = modal.website.historySourceTitle
                modal.connectionSheet = modal.website.makeConnectionSheet(modal)
            }
            else if (!modal.website.showsBrowserHistorySheet && modal.connectionSheet) {
                const closed = modal.connectionSheet
                if (sheetLoader.item) sheetLoader.item.releaseLists()
                modal.connectionSheet = null
                modal.website.releaseConnectionSheet(closed)
            }
            if (modal.connectionSheet) return
            // The control the target names takes the keyboard (see FocusStop);
            // with no target the card keeps it, so typing leaves the field.
            if (modal.website.focusedTarget.length === 0 && entry.activeFocus) card.forceActiveFocus()
            modal.focusWanted()
        }
    }

    // A title the sheet changed is said as the dialog comes back, unless the
    // keys come back to its row, which says it. Not as the dialog opens, when
    // the sheet's loader first settles with no sheet shown yet.
    function sayNewHistoryTitle() {
        if (historySource.titleUnderSheet !== "" && historySource.title !== historySource.titleUnderSheet
                && !historySource.activeFocus)
            collectedSaid.say(historySource.title)
    }

    // Puts the keyboard on `stop` while the dialog's focus names it: when the
    // dialog asks, and when the stop is made after it asked (the suggestion
    // rows and the collected domains come and go). Space and Return then
    // reach the card, which presses the focused control; Qt's focus and the
    // dialog's target are one, so the ring is where the keys go.
    signal focusWanted()
    component FocusStop: Connections {
        required property Item stop
        required property string name
        target: modal
        function take() {
            if (modal.website.focusedTarget === name && !modal.connectionSheet && stop.visible && !stop.activeFocus)
                stop.forceActiveFocus(Qt.TabFocusReason)
        }
        function onFocusWanted() { take() }
        Component.onCompleted: take()
    }

    Item {
        id: card
        objectName: "websiteDialogCard"
        width: 520
        height: column.implicitHeight + 42
        focus: true
        Accessible.role: Accessible.Dialog
        // A screen reader says "dialog" after the name, from the role.
        Accessible.name: modal.website.title
        // Return and Space press the focused button (what the keyboard layer left).
        Keys.onPressed: (event) => {
            const press = event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space
            if (press && event.modifiers === Qt.NoModifier) event.accepted = modal.website.activateFocusedControl()
        }

        // A website collected is said where the keys stay, in the emptied field;
        // the first one with the list it starts under the suggestions.
        KelvoAnnouncer { id: collectedSaid; objectName: "websiteCollectedAnnouncer" }
        Connections {
            target: modal.website
            function onCollected(domain) {
                collectedSaid.say(modal.website.selectedDomains.length === 1 ? "Added this time: " + domain
                                                                             : domain + " added")
            }
        }

        SessionKeyboardNavigationMonitor {
            isActive: modal.website.keyboardNavigationIsActive && !modal.website.showsBrowserHistorySheet
            handler: function(command) {
                const listed = modal.website.visibleSuggestions.length > 0
                const used = modal.website.handleKeyboardCommand(command)
                // The list going away moves no keys: where they are is said again.
                if (listed && modal.website.visibleSuggestions.length === 0) Qt.callLater(card.sayKeys)
                return used
            }
        }
        function sayKeys() { if (card.Window.activeFocusItem) KelvoAccessibility.sayAgain(card.Window.activeFocusItem) }

        // The card's soft shadow. Its shape, drawn under the card too, is in the
        // card's colour, so no dark line shows along the card's edge.
        Rectangle {
            id: websiteCardShadowShape
            anchors.fill: parent
            radius: 20
            color: "white"
            visible: false
        }
        KelvoDropShadow {
            objectName: "websiteDialogShadow"
            anchors.fill: websiteCardShadowShape
            source: websiteCardShadowShape
            transparentBorder: true
            verticalOffset: 22
            radius: 48
            color: Qt.rgba(0, 0, 0, 0.045 * 0.42)
            cached: true
        }
        // The window's background at 0.74 under the white, so what lies behind
        // the card does not show through it.
        KelvoNativeGlassBackground {
            anchors.fill: parent
            cornerRadius: 20
            tintColor: Qt.rgba(KelvoUI.productShell.r, KelvoUI.productShell.g, KelvoUI.productShell.b, 0.74)
        }
        Rectangle {
            anchors.fill: parent
            radius: 20
            color: Qt.rgba(1, 1, 1, 0.97)
            border.width: 1
            border.color: KelvoUI.productLightBorder
        }

        Column {
            id: column
            x: 22
            y: 22
            width: parent.width - 44
            spacing: 0

            KelvoText {
                // The dialog's name says it.
                decorative: true
                text: modal.website.title
                textFormat: Text.PlainText
                font.pixelSize: 22
                font.weight: Font.DemiBold
                font.letterSpacing: -0.35
                color: KelvoUI.productStrong
            }
            Item { width: 1; height: 16 }

            Rectangle {
                width: parent.width
                height: entry.implicitHeight + 26
                radius: 13
                color: Qt.rgba(1, 1, 1, 0.96)
                border.width: 1.25
                border.color: Qt.rgba(KelvoUI.productLightBorder.r, KelvoUI.productLightBorder.g,
                                      KelvoUI.productLightBorder.b, 0.72)
                KelvoFocusRing { objectName: "websiteEntryRing"; shown: entry.activeFocus; cornerRadius: 15 }
                KelvoText {
                    objectName: "websitePlaceholder"
                    x: 15
                    anchors.verticalCenter: parent.verticalCenter
                    visible: entry.text.length === 0
                    text: modal.website.placeholder
                    textFormat: Text.PlainText
                    font: entry.font
                    color: KelvoUI.productSubtle
                    Accessible.ignored: true
                }
                KelvoTextInput {
                    id: entry
                    objectName: "websiteEntry"
                    x: 15
                    width: parent.width - 30
                    anchors.verticalCenter: parent.verticalCenter
                    text: modal.website.draft
                    clip: true
                    font.pixelSize: 16
                    font.weight: Font.Medium
                    color: KelvoUI.productStrong
                    selectByMouse: true
                    // Named as the pop-over's field is; the example shown in it
                    // is its description until a refusal, which is heard where
                    // the keys are, as the message line shows it.
                    Accessible.name: "Website"
                    Accessible.description: modal.website.validationMessage.length > 0
                                            ? "Website error: " + modal.website.validationMessage
                                            : modal.website.placeholder
                    Connections {
                        target: modal.website
                        function onRefused() { Qt.callLater(entry.sayRefusal) }
                    }
                    onTextEdited: modal.website.draft = text
                    onAccepted: modal.website.submitField()
                    onActiveFocusChanged: if (activeFocus) modal.website.focusedTarget = "input"
                    FocusStop { stop: entry; name: "input" }
                }
            }
            Item { width: 1; height: 16 }

            Item {
                id: historySource
                objectName: "historySourceButton"
                // The connection sheet covers the row: it takes a new title (a
                // profile connected or disconnected) as the sheet goes, and the
                // keys coming back to it say it.
                property string titleUnderSheet
                readonly property string title: modal.connectionSheet !== null ? titleUnderSheet
                                                                               : modal.website.historySourceTitle
                width: historyRow.implicitWidth
                height: historyRow.implicitHeight + 4
                Accessible.role: Accessible.Button
                Accessible.name: title
                Accessible.description: "Choose a browser and profile whose visited domains can appear as suggestions"
                function accessiblePressAction() { modal.website.showsBrowserHistorySheet = true }
                Accessible.focusable: true
                FocusStop { stop: historySource; name: "historySource" }
                KelvoFocusRing {
                    shown: historySource.activeFocus && modal.website.focusedTarget === "historySource"
                    cornerRadius: 8
                    anchors.margins: -4
                }
                Row {
                    id: historyRow
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 7
                    KelvoLineIcon { anchors.verticalCenter: parent.verticalCenter; symbolName: "globe"; size: 13 }
                    KelvoText {
                        decorative: true
                        textFormat: Text.PlainText
                        text: historySource.title
                        font.pointSize: fonts.pointSize(12.5)
                        font.weight: Font.Medium
                        font.underline: modal.website.focusedTarget === "historySource"
                        color: modal.website.focusedTarget === "historySource" ? KelvoUI.logoBlue : KelvoUI.productDefault
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: modal.website.showsBrowserHistorySheet = true
                }
            }
            // The message tucks under the history row.
            Item { width: 1; height: modal.website.validationMessage.length > 0 ? 4 : 12 }

            KelvoText {
                objectName: "websiteValidationMessage"
                visible: modal.website.validationMessage.length > 0
                width: parent.width
                leftPadding: 2; rightPadding: 2; bottomPadding: 12
                text: modal.website.validationMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pointSize: fonts.pointSize(12.5)
                font.weight: Font.Medium
                // The system red (#FF3B30) at 0.86.
                color: Qt.rgba(1, 0x3B / 255, 0x30 / 255, 0.86)
                Accessible.name: "Website error: " + modal.website.validationMessage
            }

            Column {
                visible: modal.website.visibleSuggestions.length > 0
                width: parent.width
                spacing: 0
                KelvoText {
                    text: "SUGGESTIONS"
                    font.pointSize: fonts.pointSize(11.5)
                    font.bold: true
                    font.letterSpacing: 0.6
                    color: KelvoUI.productSubtle
                }
                Item { width: 1; height: 8 }
                Rectangle {
                    width: parent.width
                    height: 328
                    radius: 16
                    color: Qt.rgba(1, 1, 1, 0.9)
                    border.width: 1.25
                    border.color: KelvoUI.productLightBorder
                    clip: true
                    Flickable {
                        id: suggestionList
                        anchors.fill: parent
                        contentHeight: suggestionRows.implicitHeight + 16
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                        Column {
                            id: suggestionRows
                            x: 8
                            y: 8
                            width: suggestionList.width - 16
                            spacing: 8
                            // Rows by place: while the list keeps its length they stay, with
                            // the keys on the focused one and its ring; only what they show changes.
                            Repeater {
                                model: modal.website.visibleSuggestions.length
                                KelvoWebsiteSuggestionRow {
                                    id: suggestionRow
                                    required property int index
                                    objectName: "suggestionRow"
                                    width: suggestionRows.width
                                    site: modal.website.visibleSuggestions[index] || ({})
                                    onToggle: modal.website.toggleSelection(site.domain)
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
                Item { width: 1; height: 16 }
            }

            Column {
                objectName: "addedThisTime"
                visible: modal.website.selectedDomains.length > 0
                width: parent.width
                spacing: 5
                KelvoText {
                    text: "ADDED THIS TIME"
                    font.pixelSize: 11
                    font.bold: true
                    font.letterSpacing: 0.45
                    color: KelvoUI.productSubtle
                }
                Repeater {
                    model: modal.website.selectedDomains
                    Rectangle {
                        id: chip
                        required property string modelData
                        readonly property bool removeFocused: modal.website.focusedTarget === "removeSelection:" + modelData
                        objectName: "collectedDomain"
                        width: Math.min(chipRow.implicitWidth + 13, column.width)
                        // As high as its remove button: the chip pads only its ends.
                        height: 24
                        radius: 8
                        color: KelvoUI.productShell
                        Row {
                            id: chipRow
                            x: 9
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            KelvoText {
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(implicitWidth, column.width - 13 - 24 - 8)
                                text: chip.modelData
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                maximumLineCount: 1
                                font.pixelSize: 12
                                font.weight: Font.Medium
                                color: KelvoUI.productStrong
                            }
                            Rectangle {
                                id: removeButton
                                objectName: "removeCollectedDomain"
                                width: 24; height: 24
                                radius: 6
                                color: "transparent"
                                border.width: chip.removeFocused && activeFocus ? 1.5 : 0
                                border.color: KelvoUI.logoBlue
                                Accessible.role: Accessible.Button
                                Accessible.name: "Remove " + chip.modelData
                                function accessiblePressAction() { modal.website.removeSelection(chip.modelData) }
                                Accessible.focusable: true
                                FocusStop { stop: removeButton; name: "removeSelection:" + chip.modelData }
                                KelvoLineIcon { anchors.centerIn: parent; symbolName: "xmark"; size: 10 }
                                MouseArea { anchors.fill: parent; onClicked: modal.website.removeSelection(chip.modelData) }
                            }
                        }
                    }
                }
                Item { width: 1; height: 9 }
            }

            Row {
                anchors.right: parent.right
                spacing: 10
                KelvoSecondaryButton {
                    objectName: "websiteCancelButton"
                    text: "Cancel"
                    focusPolicy: Qt.NoFocus
                    onClicked: modal.dismiss()
                    KelvoFocusRing {
                        shown: cancelFocus.ringShown
                        KelvoKeyboardFocus { id: cancelFocus; control: parent.parent; isTarget: modal.website.focusedTarget === "cancel" }
                    }
                }
                KelvoPrimaryButton {
                    objectName: "websiteAddButton"
                    text: "Add"
                    focusPolicy: Qt.NoFocus
                    enabled: modal.website.canAdd
                    opacity: enabled ? 1 : 0.55
                    onClicked: modal.website.commitAdd()
                    KelvoFocusRing {
                        shown: addFocus.ringShown
                        KelvoKeyboardFocus { id: addFocus; control: parent.parent; isTarget: modal.website.focusedTarget === "add" }
                    }
                }
            }
        }
    }

    // The connection sheet sits over the dialog while it is shown.
    Loader {
        id: sheetLoader
        objectName: "connectionSheetLoader"
        parent: modal
        anchors.centerIn: parent
        active: modal.connectionSheet !== null
        // A card over the dialog: the dialog behind is out of the Tab chain and of assistive technologies' reach.
        KelvoModal.active: active
        // The sheet takes the keyboard while it is shown, and gives it back to the dialog.
        onLoaded: item.forceActiveFocus()
        // Back from the sheet, the keys return to the control the dialog's focus names.
        onActiveChanged: if (!active) {
            card.forceActiveFocus()
            modal.focusWanted()
            Qt.callLater(modal.sayNewHistoryTitle)
        }
        sourceComponent: Suggestions.BrowserHistoryConnectionSheet {
            sheet: modal.connectionSheet
            Connections {
                target: modal.connectionSheet
                function onDismissRequested() { modal.website.showsBrowserHistorySheet = false }
            }
        }
    }
}
