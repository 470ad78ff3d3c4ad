import QtQuick
import QtQuick.Controls
import Kelvo.Kit
import Kelvo.Presets
import Kelvo.Home
import Kelvo.Tour

// The session panel: the shown preset's header, its inline editor and the
// launch bar with the duration control and "Start Focus".
Rectangle {
    id: panel

    required property KelvoFocusViewModel model
    TourTarget.id: model.isCreatingPreset ? "" : "currentPreset"
    readonly property string focusKey: model.keyboardFocusKey
    // Edit mode comes and goes with its spring, a short ease-out with reduce
    // motion. The header's texts cross-fade with a preset's selection; a fade
    // moves nothing, so reduce motion keeps it.
    readonly property int editModeMs: KelvoMotion.reduceMotion ? KelvoMotion.editModeReducedMs : KelvoMotion.editModeMs
    readonly property var editModeCurve: KelvoMotion.reduceMotion ? KelvoMotion.easeOutCurve : KelvoMotion.editModeCurve
    readonly property int headerMs: KelvoMotion.spring(0.18)
    // What comes and goes as the shown preset changes (the edit button, the
    // launch bar) moves with that change's spring: edit mode's, a new preset's
    // opening (0.18), saving (0.24) or cancelling (0.3, damping 0.825), or a
    // selection (0.18). Only edit mode's gives way with reduce motion.
    readonly property string presetMotion: model.presetMotion
    readonly property int presetChangeMs: presetMotion === "newPresetOpened" || presetMotion === "presetSelected"
                                          ? KelvoMotion.spring(0.18)
                                          : presetMotion === "newPresetSaved" ? KelvoMotion.spring(0.24)
                                          : presetMotion === "newPresetCancelled" ? KelvoMotion.spring(0.3, 0.825)
                                          : editModeMs
    readonly property var presetChangeCurve: presetMotion === "newPresetCancelled" ? KelvoMotion.springCurve(0.3, 0.825)
                                             : presetMotion === "editMode" ? editModeCurve : []

    implicitHeight: column.implicitHeight
    radius: 20

    // What a press brings beside the control the keys land on (the editor's
    // buttons, the launch bar coming back), said once they are there: the
    // focus says only that control.
    KelvoAnnouncer { id: broughtSaid; objectName: "sessionPanelSaid" }
    property string saidAtKey: ""
    property var saidText: null
    function sayOnceKeysAt(key, text) { saidAtKey = key; saidText = text }
    onFocusKeyChanged: {
        if (saidAtKey.length === 0 || focusKey !== saidAtKey) return
        const text = saidText
        saidAtKey = ""
        saidText = null
        Qt.callLater(() => broughtSaid.say(text()))
    }
    color: "white"

    // The control named by the keyboard focus takes the keys, and the ring is
    // drawn only while it has them, so Space and Return press what is ringed.
    // The keys reaching the control another way make it the focus. The
    // controls take no focus of Qt's own (no Tab stop, no focus on a click):
    // the screen's Tab walks them while it owns the keyboard, and while
    // anything covers it they are not there to walk to.
    component FocusRing: Rectangle {
        id: ring
        property string key
        property string current
        KelvoKeyboardFocus {
            id: focusBinding
            control: ring.parent
            key: ring.key
            isTarget: ring.key.length > 0 && ring.current === ring.key
            onWanted: target => panel.model.focusByKey(target)
        }
        readonly property bool shown: focusBinding.ringShown
        anchors.fill: parent
        anchors.margins: -3
        radius: 10
        color: "transparent"
        border.width: 2
        border.color: KelvoUI.logoBlue
        visible: shown
    }

    component Divider: Item {
        width: parent ? parent.width : 0
        height: 1
        Rectangle { x: 20; width: parent.width - 40; height: 1; color: KelvoUI.productLightBorder }
    }

    KelvoShadow {
        objectName: "panelShadow"
        z: -1
        anchors.fill: parent
        cornerRadius: panel.radius
        blurRadius: 12
        offsetY: 3
        strength: 0.035
    }

    // The outline over the contents, so the launch bar does not hide it.
    Rectangle {
        z: 1
        anchors.fill: parent
        radius: panel.radius
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.075)
    }

    Column {
        id: column
        width: panel.width

        // Header: badge, title and summary, and the header action.
        Item {
            objectName: "sessionHeader"
            width: parent.width
            // 18 above and below the taller of the badge and the two lines.
            height: Math.max(46, identity.height) + 36
            Rectangle {
                id: badge
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                width: 46
                height: 46
                radius: 10
                color: Qt.rgba(KelvoUI.logoBlue.r, KelvoUI.logoBlue.g, KelvoUI.logoBlue.b, 0.105)
                border.width: 1
                border.color: Qt.rgba(KelvoUI.logoBlue.r, KelvoUI.logoBlue.g, KelvoUI.logoBlue.b, 0.16)
                KelvoLineIcon {
                    anchors.centerIn: parent
                    symbolName: panel.model.presetBadgeSymbol
                    size: symbolName === "plus" ? 17 : 22
                    color: KelvoUI.logoBlue
                }
            }
            Column {
                id: identity
                anchors.left: badge.right
                anchors.leftMargin: 14
                anchors.right: action.left
                anchors.rightMargin: 16
                anchors.verticalCenter: badge.verticalCenter
                spacing: 4
                // The texts cross-fade when the shown preset or mode changes.
                KelvoCrossfadeText {
                    objectName: "commandTitle"
                    width: parent.width
                    text: panel.model.commandTitle
                    elide: Text.ElideRight
                    font.pixelSize: 22
                    font.weight: Font.DemiBold
                    color: KelvoUI.productStrong
                    duration: panel.headerMs
                }
                KelvoCrossfadeText {
                    objectName: "commandSubtitle"
                    width: parent.width
                    visible: text.length > 0
                    text: panel.model.commandSubtitle
                    elide: Text.ElideRight
                    font.pixelSize: 15
                    font.weight: Font.Medium
                    color: KelvoUI.productDefault
                    duration: panel.headerMs
                }
            }
            Item {
                id: action
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: badge.verticalCenter
                width: createButton.visible ? createButton.width : editPresence.present ? editButton.width : 0
                height: 36
                KelvoPrimaryButton {
                    id: createButton
                    objectName: "createPresetHeader"
                    focusPolicy: Qt.NoFocus
                    anchors.verticalCenter: parent.verticalCenter
                    visible: panel.model.headerAction === "createPreset"
                    text: "Create preset"
                    font.pixelSize: 15
                    contentItem: Row {
                        spacing: 7
                        KelvoLineIcon { objectName: "createPresetIcon"; anchors.verticalCenter: parent.verticalCenter; symbolName: "plus"; size: 11; color: "white" }
                        KelvoText {
                            decorative: true
                            anchors.verticalCenter: parent.verticalCenter
                            text: createButton.text
                            textFormat: Text.PlainText
                            font: createButton.font
                            color: "white"
                        }
                    }
                    onClicked: panel.model.openPresetEditorForNew()
                    FocusRing { key: "createPresetHeader"; current: panel.focusKey }
                }
                KelvoSecondaryButton {
                    id: editButton
                    objectName: "editPreset"
                    focusPolicy: Qt.NoFocus
                    anchors.verticalCenter: parent.verticalCenter
                    // Comes and goes with a fade.
                    visible: editPresence.present
                    opacity: editPresence.progress
                    enabled: editPresence.shown
                    text: "Edit"
                    font.pixelSize: 14
                    contentItem: Row {
                        spacing: 6
                        KelvoLineIcon { objectName: "editPresetIcon"; anchors.verticalCenter: parent.verticalCenter; symbolName: "pencil"; size: 12; color: KelvoUI.productDefault }
                        KelvoText {
                            decorative: true
                            anchors.verticalCenter: parent.verticalCenter
                            text: editButton.text
                            textFormat: Text.PlainText
                            font: editButton.font
                            color: KelvoUI.productDefault
                        }
                    }
                    ToolTip.visible: hovered
                    ToolTip.delay: 800
                    ToolTip.text: "Edit this preset"
                    onClicked: {
                        panel.model.beginEditingPreset()
                        panel.sayOnceKeysAt("addBlockedApp", () => panel.model.editModeAnnouncement())
                    }
                    FocusRing { key: "editPreset"; current: panel.focusKey }
                    KelvoPresence {
                        id: editPresence
                        objectName: "editPresence"
                        shown: panel.model.headerAction === "edit"
                        duration: panel.presetChangeMs
                        bezierCurve: panel.presetChangeCurve
                    }
                }
            }
        }

        // The editor block fades in and out, moving from the top edge as it
        // opens unless motion is reduced; the panel's height follows it. It
        // comes with a new preset's spring and goes with its cancelling's,
        // which swings a little; both stay with reduced motion.
        Item {
            id: editorBlock
            objectName: "editorBlock"
            readonly property real fullHeight: 1 + editor.height
            width: parent.width
            height: fullHeight * editorPresence.progress
            visible: editorPresence.present
            opacity: editorPresence.progress
            clip: editorPresence.running
            KelvoPresence {
                id: editorPresence
                objectName: "editorPresence"
                shown: panel.model.isCreatingPreset || panel.model.headerAction !== "createPreset"
                duration: KelvoMotion.spring(0.18)
                exitDuration: KelvoMotion.spring(0.3, 0.825)
                exitBezierCurve: KelvoMotion.springCurve(0.3, 0.825)
            }
            Column {
                objectName: "editorBlockContent"
                width: parent.width
                y: KelvoMotion.reduceMotion ? 0 : -(1 - editorPresence.progress) * editorBlock.fullHeight
                Divider {}
                FocusPresetFormView {
                    id: editor
                    objectName: "presetEditor"
                    TourTarget.id: panel.model.isCreatingPreset ? "presetRules" : ""
                    width: parent.width
                    height: implicitHeight
                    form: panel.model.form
                    name: panel.model.isCreatingPreset ? panel.model.draftPresetName : null
                    isReadOnly: panel.model.isReadOnly
                    canChooseApps: panel.model.isReadOnly
                    keyboardFocusTarget: panel.focusKey
                    footer: panel.model.footer
                    rulesSummary: panel.model.commandSubtitle
                    onNameEdited: text => panel.model.draftPresetName = text
                    onAddApp: panel.model.openAddApps()
                    onRemoveApp: bundleID => panel.model.removeVisibleApp(bundleID)
                    onAddWebsite: panel.model.openAddWebsite()
                    onRemoveWebsite: domain => panel.model.removeWebsite(domain)
                    onCancel: {
                        if (panel.model.isCreatingPreset) {
                            panel.model.cancelNewPresetCreation()
                            return
                        }
                        panel.model.cancelPresetChanges()
                        panel.sayOnceKeysAt("editPreset", () => panel.model.launchBarAnnouncement())
                    }
                    onChooseApps: panel.model.chooseAppsForReadOnlyPreset()
                    onSave: panel.model.savePresetDraft()
                    onSubmitName: panel.model.savePresetDraft()
                    onFocusTargetRequested: target => panel.model.focusByKey(target)
                }
            }
        }

        // The launch bar comes and goes with a fade; the panel's height follows it.
        Item {
            id: launchBlock
            objectName: "launchBlock"
            readonly property real fullHeight: 1 + launchBar.height
            width: parent.width
            height: fullHeight * launchPresence.progress
            visible: launchPresence.present
            opacity: launchPresence.progress
            clip: launchPresence.running
            // The form it shows, kept while it leaves.
            property string form: "controls"
            readonly property string modelForm: panel.model.launchBarForm
            onModelFormChanged: if (modelForm !== "none") form = modelForm
            Component.onCompleted: if (modelForm !== "none") form = modelForm
            KelvoPresence {
                id: launchPresence
                objectName: "launchPresence"
                shown: panel.model.launchBarForm !== "none"
                duration: panel.presetChangeMs
                bezierCurve: panel.presetChangeCurve
            }
            Divider {}

            // The launch bar: the controls, or the schedule's notice.
            Rectangle {
                id: launchBar
                objectName: "launchBar"
                TourTarget.id: "launchControls"
                y: 1
                width: parent.width
                height: launchColumn.implicitHeight + 32
                color: "transparent"
                readonly property color fill: Qt.rgba(KelvoUI.productShell.r, KelvoUI.productShell.g, KelvoUI.productShell.b, 0.56)
                // Square at the top, rounded with the panel at the bottom. The
                // two parts do not overlap: the fill is translucent.
                Rectangle { width: parent.width; height: Math.max(0, parent.height - 20); color: launchBar.fill }
                Item {
                    y: Math.max(0, parent.height - 20)
                    width: parent.width
                    height: parent.height - y
                    clip: true
                    Rectangle { y: -20; width: parent.width; height: 40; radius: 20; color: launchBar.fill }
                }

                Column {
                    id: launchColumn
                    x: 20
                    y: 16
                    width: parent.width - 40
                    spacing: 10

                    Item {
                        objectName: "scheduledNotice"
                        visible: launchBlock.form === "scheduled"
                        width: parent.width
                        height: visible ? viewSchedule.implicitHeight : 0
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            KelvoLineIcon { anchors.verticalCenter: parent.verticalCenter; symbolName: "calendar"; size: 14; color: KelvoUI.logoBlue }
                            KelvoText {
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                anchors.verticalCenter: parent.verticalCenter
                                text: "This preset is controlled by Schedule"
                                font.pixelSize: 14
                                font.weight: Font.Medium
                                color: KelvoUI.productDefault
                            }
                        }
                        KelvoSecondaryButton {
                            id: viewSchedule
                            objectName: "viewSchedule"
                            focusPolicy: Qt.NoFocus
                            anchors.right: parent.right
                            text: "View Schedule"
                            onClicked: panel.model.viewSchedule()
                            FocusRing { key: "viewSchedule"; current: panel.focusKey }
                        }
                    }

                    // The controls in one row at the trailing end where they fit;
                    // else the duration at the leading end and the start button
                    // at the trailing end.
                    Item {
                        id: launchControls
                        objectName: "launchControls"
                        visible: launchBlock.form === "controls"
                        width: parent.width
                        height: visible ? Math.max(durationControl.height, start.height) : 0
                        readonly property bool fitsOneRow: 16 + durationControl.width + 12 + start.width <= width
                        readonly property string layoutForm: fitsOneRow ? "row" : "split"
                        Row {
                            id: durationControl
                            objectName: "durationControl"
                            anchors.verticalCenter: parent.verticalCenter
                            x: launchControls.fitsOneRow ? launchControls.width - start.width - 12 - width : 0
                            spacing: 9
                            KelvoText {
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Duration"
                                font.pixelSize: 14
                                font.weight: Font.Medium
                                color: KelvoUI.productDefault
                            }
                            KelvoSecondaryButton {
                                id: durationMenu
                                objectName: "durationMenu"
                                focusPolicy: Qt.NoFocus
                                anchors.verticalCenter: parent.verticalCenter
                                font.pixelSize: 15
                                ToolTip.visible: hovered && !panel.model.showDurationPicker
                                ToolTip.delay: 800
                                ToolTip.text: "Set session duration"
                                Accessible.name: panel.model.durationLabel
                                Accessible.description: "Set session duration"
                                onClicked: panel.model.showDurationPicker = !panel.model.showDurationPicker
                                // Watches the mouse's press without taking the click from the button.
                                PointHandler {
                                    acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                                    onActiveChanged: if (active) durationPopover.openedByPointer = true
                                }
                                contentItem: Row {
                                    spacing: 6
                                    KelvoLineIcon { anchors.verticalCenter: parent.verticalCenter; symbolName: "timer"; size: 11; color: KelvoUI.productDefault }
                                    KelvoText {
                                        decorative: true
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: panel.model.durationLabel
                                        textFormat: Text.PlainText
                                        font: durationMenu.font
                                        color: KelvoUI.productDefault
                                    }
                                    KelvoLineIcon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        symbolName: "chevron.down"
                                        size: 9
                                        color: KelvoUI.productSubtle
                                        objectName: "durationChevron"
                                        rotation: panel.model.showDurationPicker ? 180 : 0
                                        // The popover's spring, lightly damped, reduce motion or not.
                                        Behavior on rotation {
                                            NumberAnimation {
                                                duration: KelvoMotion.spring(0.24, 0.8)
                                                easing.type: Easing.Bezier
                                                easing.bezierCurve: KelvoMotion.springCurve(0.24, 0.8)
                                            }
                                        }
                                    }
                                }
                                FocusRing { key: "durationMenu"; current: panel.focusKey }

                                Popup {
                                    id: durationPopover
                                    objectName: "durationPopover"
                                    readonly property real arrowSize: 8
                                    // Below the button, its arrow pointing up at it.
                                    y: durationMenu.height + arrowSize + 4
                                    x: (durationMenu.width - width) / 2
                                    padding: 0
                                    visible: panel.model.showDurationPicker
                                    // The keyboard goes to the chooser while it is open, so Escape reaches the popover.
                                    focus: true
                                    // The button itself toggles the popover; a press anywhere else closes it.
                                    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
                                    // Closed with the keys inside it, they go back to the button that
                                    // opened it, which says the new length; opened with the mouse, the
                                    // keys are back with the page, as a click gives a button no keys.
                                    property bool openedByPointer: false
                                    onClosed: {
                                        panel.model.showDurationPicker = false
                                        const keys = durationMenu.Window.activeFocusItem
                                        if (!openedByPointer && (!keys || keys === durationMenu.Window.contentItem))
                                            panel.model.focusByKey("durationMenu")
                                        openedByPointer = false
                                    }
                                    // A screen reader hears it by its title.
                                    onAboutToShow: KelvoAccessibility.describePopup(durationPopover, "Duration")
                                    // The keys go into it, where a screen reader lands and reads it.
                                    onOpened: if (chooser.item) chooser.item.takeKeys()
                                    background: Item {
                                        Rectangle {
                                            id: durationArrow
                                            objectName: "durationPopoverArrow"
                                            width: durationPopover.arrowSize * 1.5
                                            height: width
                                            rotation: 45
                                            x: (parent.width - width) / 2
                                            y: -height / 2
                                            color: "white"
                                            border.width: 1
                                            border.color: KelvoUI.productLightBorder
                                        }
                                        Rectangle {
                                            anchors.fill: parent
                                            radius: 14
                                            color: "white"
                                            border.width: 1
                                            border.color: KelvoUI.productLightBorder
                                        }
                                        // Where the arrow meets the card the edge stays open.
                                        Rectangle {
                                            width: durationArrow.width
                                            height: 2
                                            x: (parent.width - width) / 2
                                            color: "white"
                                        }
                                    }
                                    // Its chooser is made while it is open, and loaded by URL: most
                                    // launches never open it, so they compile none of it.
                                    // The dialog a screen reader meets is a plain item: the Loader, a
                                    // focus scope, would say it is focused beside the control inside.
                                    contentItem: Item {
                                        implicitWidth: chooser.implicitWidth
                                        implicitHeight: chooser.implicitHeight
                                        Loader {
                                            id: chooser
                                            anchors.fill: parent
                                            active: panel.model.showDurationPicker
                                            onLoaded: if (durationPopover.opened) item.takeKeys()
                                            Component.onCompleted: setSource("qrc:/qt/qml/Kelvo/Kit/DurationPopover.qml",
                                                                             { selectedSeconds: Qt.binding(() => panel.model.durationSeconds) })
                                            Connections {
                                                target: chooser.item
                                                function onSelectedSecondsChanged() { panel.model.durationSeconds = chooser.item.selectedSeconds }
                                                function onDismissed() { panel.model.showDurationPicker = false }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                        KelvoPrimaryButton {
                            id: start
                            objectName: "startFocus"
                            focusPolicy: Qt.NoFocus
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            enabled: panel.model.commandCanStart
                            opacity: enabled ? 1 : 0.5
                            font.pixelSize: 15
                            Accessible.name: "Start Focus"
                            onClicked: if (panel.model.commandCanStart) panel.model.beginCommandSession()
                            contentItem: Item {
                                implicitWidth: Math.max(108, startLabel.implicitWidth)
                                implicitHeight: startLabel.implicitHeight
                                Row {
                                    id: startLabel
                                    anchors.centerIn: parent
                                    spacing: 7
                                    KelvoLineIcon { anchors.verticalCenter: parent.verticalCenter; symbolName: "play.fill"; size: 10.5; color: "white" }
                                    KelvoText {
                                        decorative: true
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: "Start Focus"
                                        font: start.font
                                        // The button style's label: grey on the pale disabled fill.
                                        color: start.looksEnabled ? "white" : KelvoUI.productSubtle
                                    }
                                }
                            }
                            FocusRing { key: "startFocus"; current: panel.focusKey }
                        }
                    }

                    KelvoText {
                        objectName: "launchNote"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        width: parent.width
                        visible: launchBlock.form === "controls" && text.length > 0
                        text: panel.model.launchNote
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignRight
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: KelvoUI.productSubtle
                    }
                }
            }
        }
    }
}
