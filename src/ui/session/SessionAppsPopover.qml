import QtQuick
import QtQuick.Controls.Basic
import Kelvo.Kit
import Kelvo.Presets
import Kelvo.Session

// The "Blocked apps" segment's pop-over: the session's blocked apps under
// "Add app…", or the picker that adds one more. It hangs under its parent,
// the segment, or over it when the window has no room below.
Popup {
    id: popover

    required property SessionAppsPopoverModel model

    readonly property int arrowSize: 8
    // Under the segment, unless the window has no room there for the picker at
    // its tallest; chosen as it opens, so switching to the picker does not make
    // it jump, and changed while open only when its content no longer fits.
    property bool below: true
    readonly property bool reduceMotion: KelvoMotion.reduceMotion
    readonly property real tallestContent: 16 + 30 + 10 + 272 + 16

    function fits(height, underneath) {
        const top = parent.mapToItem(null, 0, 0).y
        const needed = arrowSize + height + 4
        return underneath ? top + parent.height + needed <= parent.Window.height : top - needed >= 0
    }
    function place(opening) {
        if (!parent || !parent.Window.window) return
        if (opening)
            below = fits(Math.max(contentItem.implicitHeight, tallestContent), true)
                    || !fits(Math.max(contentItem.implicitHeight, tallestContent), false)
        else if (!fits(contentItem.implicitHeight, below) && fits(contentItem.implicitHeight, !below))
            below = !below
    }
    onAboutToShow: {
        place(true)
        KelvoAccessibility.describePopup(popover, model.appsTitle)
    }

    objectName: "appsPopover"
    width: 320
    padding: 0
    topPadding: below ? arrowSize : 0
    bottomPadding: below ? 0 : arrowSize
    x: parent ? (parent.width - width) / 2 : 0
    y: below ? (parent ? parent.height : 0) + 2 : -(contentItem.implicitHeight + arrowSize) - 2
    focus: true
    modal: false
    // The segment itself toggles the pop-over; a press anywhere else closes it.
    closePolicy: Popup.CloseOnPressOutsideParent
    visible: model.isOpen
    onClosed: model.isOpen = false
    // A running-session view built anew starts with its pop-overs closed.
    Component.onDestruction: if (model) model.isOpen = false

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: popover.reduceMotion ? 0 : 120; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: popover.reduceMotion ? 0 : 100; easing.type: Easing.OutCubic }
    }

    background: Canvas {
        id: shape
        property bool below: popover.below
        onBelowChanged: requestPaint()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const a = popover.arrowSize
            const r = 14
            const top = below ? a : 0
            const bottom = below ? height : height - a
            const left = 0.5, right = width - 0.5
            const mid = width / 2
            ctx.beginPath()
            ctx.moveTo(left + r, top + 0.5)
            if (below) { ctx.lineTo(mid - a, top + 0.5); ctx.lineTo(mid, 0.5); ctx.lineTo(mid + a, top + 0.5) }
            ctx.lineTo(right - r, top + 0.5)
            ctx.arcTo(right, top + 0.5, right, top + r, r)
            ctx.lineTo(right, bottom - r)
            ctx.arcTo(right, bottom - 0.5, right - r, bottom - 0.5, r)
            if (!below) { ctx.lineTo(mid + a, bottom - 0.5); ctx.lineTo(mid, height - 0.5); ctx.lineTo(mid - a, bottom - 0.5) }
            ctx.lineTo(left + r, bottom - 0.5)
            ctx.arcTo(left, bottom - 0.5, left, bottom - r, r)
            ctx.lineTo(left, top + r)
            ctx.arcTo(left, top + 0.5, left + r, top + 0.5, r)
            ctx.closePath()
            ctx.fillStyle = "white"
            ctx.fill()
            ctx.lineWidth = 1
            ctx.strokeStyle = Qt.rgba(0, 0, 0, 0.10)
            ctx.stroke()
        }
    }

    // Every key pressed inside goes to the model first; what it used goes no
    // further. Return or Enter it leaves presses the focused button, as Space does.
    function key(event, inTextField, button) {
        event.accepted = popover.model.handleKey(event.key, event.modifiers, inTextField)
        if (event.accepted || !button || (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                || (event.modifiers & ~Qt.KeypadModifier))
            return
        button.clicked()
        event.accepted = true
    }

    function candidateRow(bundleID) {
        for (let i = 0; i < candidateRows.count; ++i) {
            const row = candidateRows.itemAt(i)
            if (row && row.bundleID === bundleID) return row
        }
        return null
    }

    // Focus follows the model's target; a control not on screen, or on its way
    // out, is left alone.
    function applyFocus() {
        switch (popover.model.focusKind) {
        case "addApp": if (list.shown) addApp.forceActiveFocus(Qt.TabFocusReason); break
        case "back": if (picker.shown) back.forceActiveFocus(Qt.TabFocusReason); break
        case "search": if (picker.shown) search.forceActiveFocus(Qt.TabFocusReason); break
        case "candidate": {
            const row = candidateRow(popover.model.focusedBundleID)
            if (row && row.visible && picker.shown) {
                row.forceActiveFocus(Qt.TabFocusReason)
                candidatesList.centre(row)
            }
            break
        }
        }
    }
    Connections {
        target: popover.model
        function onFocusChanged() { popover.applyFocus() }
    }

    // The dialog a screen reader meets (see describePopup): a plain item round
    // the focus scope, so it does not say it is focused with the control inside.
    contentItem: Item {
        implicitWidth: content.implicitWidth
        implicitHeight: content.implicitHeight
        FocusScope {
            anchors.fill: parent
            id: content
            objectName: "appsPopoverContent"
            focus: true
            implicitWidth: 320
            implicitHeight: (popover.model.isPicking ? picker.implicitHeight : list.implicitHeight) + 32
            // The card takes the arriving one's height at once: a taller one that
            // leaves fades out inside it.
            clip: list.visible && picker.visible
            onImplicitHeightChanged: if (popover.opened) popover.place(false)
            Keys.onPressed: event => popover.key(event, false)

            // An app added is said, as the keys come back to "Add app…".
            KelvoAnnouncer { id: addedSaid; objectName: "appAddedAnnouncer" }
            Connections {
                target: popover.model
                function onAppAdded(name) { addedSaid.say(name + " added") }
            }

            // The list: "Add app…" over the session's blocked apps.
            Column {
                id: list
                objectName: "appsList"
                x: 16; y: 16
                width: 288
                spacing: 0
                readonly property bool shown: !popover.model.isPicking
                property real progress: shown ? 1 : 0
                Behavior on progress { StateFade {} }
                visible: shown || progress > 0
                opacity: progress
                // While it fades out it takes no pointer or keys; the arriving picker lies over it.
                enabled: shown
                z: shown ? 1 : 0

                ScopeButtonRow {
                    id: addApp
                    objectName: "addApp"
                    width: parent.width
                    title: popover.model.addAppTitle
                    // The keys stop on this row alone: it tells the list under it
                    // as they come to it, from the segment or back from the picker.
                    Accessible.description: popover.model.apps.length > 0
                                            ? popover.model.apps.map(app => app.name).join(", ")
                                            : popover.model.listEmptyText
                    isFocused: popover.model.focusKind === "addApp"
                    onActiveFocusChanged: if (activeFocus) popover.model.focusTaken("addApp")
                    onClicked: popover.model.startPicking()
                    rowIcon: KelvoLineIcon { anchors.centerIn: parent; symbolName: "plus"; size: 12; color: KelvoUI.productDefault }
                }
                ScopeDivider { width: parent.width }
                ScopeEmptyText {
                    objectName: "appsEmptyText"
                    width: parent.width
                    // Once the last row has faded out.
                    visible: appRepeater.count === 0
                    text: popover.model.listEmptyText
                }
                ScopeList {
                    objectName: "blockedAppRows"
                    width: parent.width
                    visible: appRepeater.count > 0
                    rowCount: popover.model.apps.length
                    // By key: a row that stays keeps its delegate; a new one fades
                    // in and one that went fades out before it is taken away.
                    Repeater {
                        id: appRepeater
                        model: FocusPresetChipListModel {
                            id: appRows
                            objectName: "blockedAppRowsModel"
                            keyRole: "bundleID"
                            items: popover.model.apps
                        }
                        ScopeRow {
                            id: appRow
                            required property var entry
                            required property string key
                            required property bool isLeaving
                            readonly property int fadeMs: popover.reduceMotion ? 0 : 160
                            objectName: "blockedAppRow"
                            width: 288
                            title: entry.name
                            iconSource: entry.iconSource
                            opacity: 0
                            Component.onCompleted: opacity = 1
                            Behavior on opacity {
                                enabled: !appRow.isLeaving
                                NumberAnimation { duration: appRow.fadeMs; easing.type: Easing.OutCubic }
                            }
                            // Taken away after the frame its exit ends in. One call per row: Qt.callLater
                            // runs a function once a turn, so rows sharing one would all but one stay.
                            function leave() { appRows.finishLeaving(key) }
                            onIsLeavingChanged: {
                                if (!isLeaving) { exit.stop(); opacity = 1 }
                                else if (fadeMs === 0) Qt.callLater(appRow.leave)
                                else exit.restart()
                            }
                            NumberAnimation {
                                id: exit
                                target: appRow
                                property: "opacity"
                                to: 0
                                duration: appRow.fadeMs
                                easing.type: Easing.OutCubic
                                onFinished: if (appRow.isLeaving) Qt.callLater(appRow.leave)
                            }
                        }
                    }
                }
            }

            // The picker: back, the search field, and the apps that can still join.
            Column {
                id: picker
                objectName: "appsPicker"
                x: 16; y: 16
                width: 288
                spacing: 10
                readonly property bool shown: popover.model.isPicking
                onShownChanged: if (shown) candidatesList.toTop()
                property real progress: shown ? 1 : 0
                Behavior on progress { StateFade {} }
                visible: shown || progress > 0
                opacity: progress
                // While it fades out it takes no pointer or keys; the arriving list lies over it.
                enabled: shown
                z: shown ? 1 : 0

                Row {
                    spacing: 6
                    width: parent.width
                    Button {
                        id: back
                        function accessiblePressAction() { KelvoAccessibility.press(back) }
                        objectName: "back"
                        width: 26; height: 30
                        padding: 0
                        flat: true
                        focusPolicy: Qt.StrongFocus
                        Accessible.name: popover.model.backButtonLabel
                        Keys.onPressed: event => popover.key(event, false, back)
                        onActiveFocusChanged: if (activeFocus) popover.model.focusTaken("back")
                        onClicked: popover.model.stopPicking()
                        // A plain button: no fill under the pointer, only the keyboard's ring.
                        background: Rectangle {
                            radius: 8
                            color: "transparent"
                            border.width: back.activeFocus && popover.model.focusKind === "back" ? 2 : 0
                            border.color: KelvoUI.logoBlue
                        }
                        contentItem: Item {
                            KelvoLineIcon { anchors.centerIn: parent; symbolName: "chevron.left"; size: 12; color: KelvoUI.productDefault }
                        }
                    }
                    // The field shell.
                    Rectangle {
                        width: parent.width - 26 - 6
                        height: 30
                        radius: 8
                        color: KelvoUI.productShell
                        border.width: 1
                        border.color: KelvoUI.productLightBorder
                        Row {
                            x: 10
                            width: parent.width - 20
                            height: parent.height
                            spacing: 8
                            KelvoLineIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                symbolName: "magnifyingglass"; size: 12; color: KelvoUI.productSubtle
                            }
                            TextField {
                                id: search
                                objectName: "search"
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 12 - 8
                                height: parent.height
                                padding: 0
                                verticalAlignment: TextInput.AlignVCenter
                                placeholderText: popover.model.searchPlaceholder
                                placeholderTextColor: KelvoUI.productSubtle
                                font.pixelSize: 13
                                font.weight: Font.Medium
                                color: KelvoUI.productStrong
                                selectByMouse: true
                                background: null
                                Accessible.name: popover.model.searchPlaceholder
                                text: popover.model.query
                                onTextEdited: popover.model.query = text
                                Keys.onPressed: event => popover.key(event, true)
                                onAccepted: popover.model.addFirstMatch()
                                onActiveFocusChanged: if (activeFocus) popover.model.focusTaken("search")
                            }
                        }
                    }
                }

                ScopeList {
                    id: candidatesList
                    objectName: "candidates"
                    width: parent.width
                    visible: popover.model.candidates.length > 0
                    rowCount: popover.model.candidates.length
                    Repeater {
                        id: candidateRows
                        model: popover.model.candidates
                        ScopeButtonRow {
                            required property var modelData
                            readonly property string bundleID: modelData.bundleID
                            width: 288
                            title: modelData.name
                            isFocused: popover.model.focusKind === "candidate" && popover.model.focusedBundleID === bundleID
                            onActiveFocusChanged: if (activeFocus) popover.model.focusTaken("candidate", bundleID)
                            onClicked: popover.model.choose(bundleID)
                            rowIcon: Item {
                                anchors.fill: parent
                                KelvoInstalledAppIconImage {
                                    id: catalogIcon
                                    anchors.fill: parent
                                    iconSource: popover.model
                                    bundleID: modelData.bundleID
                                }
                                SessionAppIcon {
                                    anchors.fill: parent
                                    visible: !catalogIcon.hasIcon
                                    source: modelData.iconSource
                                }
                            }
                        }
                    }
                }
                ScopeEmptyText {
                    objectName: "candidatesEmptyText"
                    width: parent.width
                    visible: popover.model.candidates.length === 0
                    text: popover.model.emptyMessage
                    // A search that leaves no app says so while the keys stay in the field.
                    readonly property string shownText: visible && picker.shown ? text : ""
                    onShownTextChanged: if (shownText !== "" && search.activeFocus) addedSaid.say(shownText)
                }
            }
        }
    }

    // The list and the picker fade into each other's place; not with reduce motion.
    component StateFade: NumberAnimation { duration: popover.reduceMotion ? 0 : 160; easing.type: Easing.OutCubic }

    // A list that scrolls from nine rows on, 272 tall: eight and a half rows.
    component ScopeList: Flickable {
        id: scroller
        default property alias rows: column.data
        property int rowCount: 0
        readonly property bool scrolls: rowCount >= 9
        implicitHeight: scrolls ? 272 : column.implicitHeight
        contentHeight: column.implicitHeight
        interactive: scrolls
        clip: scrolls
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: scroller.scrolls ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
        Column { id: column; width: scroller.width; spacing: 0 }
        NumberAnimation { id: scroll; target: scroller; property: "contentY"; duration: 120; easing.type: Easing.OutCubic }
        function toTop() { scroll.stop(); contentY = 0 }
        // Brings a row to the middle of the visible part.
        function centre(row) {
            if (!scrolls) return
            const y = row.mapToItem(column, 0, 0).y
            const to = Math.max(0, Math.min(contentHeight - height, y + row.height / 2 - height / 2))
            scroll.stop()
            if (popover.reduceMotion) { contentY = to; return }
            scroll.to = to
            scroll.start()
        }
    }

    // One row that only shows: the icon and a one-line title.
    component ScopeRow: Item {
        id: displayRow
        property string title
        property string iconSource
        implicitHeight: 32
        height: 32
        Row {
            x: 8
            width: parent.width - 16
            height: parent.height
            spacing: 10
            SessionAppIcon { anchors.verticalCenter: parent.verticalCenter; width: 20; height: 20; source: displayRow.iconSource }
            KelvoText {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 30
                text: displayRow.title
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.pixelSize: 13
                font.weight: Font.Medium
                color: KelvoUI.productStrong
            }
        }
    }

    // A clickable row: highlighted while hovered or focused.
    component ScopeButtonRow: Button {
        id: rowButton
        function accessiblePressAction() { KelvoAccessibility.press(rowButton) }
        property string title
        property bool isFocused: false
        property alias rowIcon: iconSlot.data
        implicitHeight: 32
        height: 32
        padding: 0
        leftPadding: 8
        rightPadding: 8
        flat: true
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        Accessible.name: title
        Keys.onPressed: event => popover.key(event, false, rowButton)
        // Only the pointer's highlight fades; the keyboard's shows at once.
        background: Item {
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: KelvoUI.productShell
                opacity: rowButton.hovered ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
            }
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: KelvoUI.productShell
                visible: rowButton.isFocused
            }
            // The ring, on the row that has the keys.
            KelvoFocusRing { shown: rowButton.isFocused && rowButton.activeFocus; anchors.margins: -1 }
        }
        contentItem: Row {
            spacing: 10
            Item {
                id: iconSlot
                width: 20; height: 20
                anchors.verticalCenter: parent.verticalCenter
                Accessible.ignored: true
            }
            KelvoText {
                decorative: true
                anchors.verticalCenter: parent.verticalCenter
                width: rowButton.availableWidth - 30
                text: rowButton.title
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.pixelSize: 13
                font.weight: Font.Medium
                color: KelvoUI.productStrong
            }
        }
    }

    // An application's icon, or a grey rounded tile while it has none.
    component SessionAppIcon: Item {
        property alias source: image.source
        implicitWidth: 20
        implicitHeight: 20
        Accessible.ignored: true
        Rectangle {
            anchors.fill: parent
            visible: image.status !== Image.Ready
            radius: width * 0.24
            color: KelvoUI.productSelected
        }
        Image {
            id: image
            anchors.fill: parent
            sourceSize: Qt.size(40, 40)
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
        }
    }

    component ScopeDivider: Item {
        implicitHeight: 17
        Rectangle { y: 8; width: parent.width; height: 1; color: KelvoUI.productLightBorder }
    }

    component ScopeEmptyText: KelvoText {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        leftPadding: 8
        rightPadding: 8
        topPadding: 6
        bottomPadding: 6
        font.pixelSize: 13
        font.weight: Font.Medium
        color: KelvoUI.productSubtle
    }
}
