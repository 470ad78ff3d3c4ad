import QtQuick
import QtQuick.Controls
import Kelvo.Kit
import Kelvo.Main
import Kelvo.Presets
import Kelvo.Suggestions as Suggestions

// The editor of one preset's rules, drawn inline on the home screen. It keeps
// nothing: every edit goes to the owner through a signal, and the owner hands
// back a new form. Modes: new preset (name + footer), editing (footer), and
// read-only (no add or remove buttons).
Item {
    id: view

    property FocusPresetFormModel form
    // A string shows the Name section and edits it through nameEdited; null hides it.
    property var name: null
    // null, or {saveTitle, canSave, isSaveLocked, issue, hint, status, saveHelp, cancelHelp, cancelTarget}.
    property var footer: null
    // The window's focus target as its key ("presetName", "removeWebsite:example.com", …).
    property string keyboardFocusTarget
    property bool isReadOnly: false
    // Whether the owner offers "Choose apps to block" on a read-only form without apps.
    property bool canChooseApps: false
    // The owner's line of what the preset blocks, said with a removal.
    property string rulesSummary

    signal nameEdited(string text)
    signal addApp()
    signal removeApp(string bundleID)
    signal addWebsite()
    signal removeWebsite(string domain)
    signal submitName()
    signal cancel()
    signal save()
    signal chooseApps()
    signal focusTargetRequested(string target)

    readonly property bool hasName: name !== null && name !== undefined
    readonly property bool hasFooter: footer !== null && footer !== undefined
    readonly property var apps: form ? form.blockedApps : []
    readonly property var domains: form ? form.blockedDomains : []

    implicitWidth: 560
    implicitHeight: content.implicitHeight + 38 + footerBlock.implicitHeight * footerPresence.progress

    // The pieces that come and go fade; the footer's message follows its row's
    // 0.14 s ease-out. Neither moves nor scales, so reduce motion keeps both.
    readonly property int fadeMs: KelvoMotion.controlMs
    readonly property int footerRowMs: 140
    // The last footer shown, kept while the footer fades out.
    property var shownFooter: footer
    onFooterChanged: if (footer !== null && footer !== undefined) shownFooter = footer
    readonly property bool hasShownFooter: shownFooter !== null && shownFooter !== undefined


    // Half sizes are point sizes of the screen's logical resolution.
    KelvoSystemFont { id: fonts }

    // A removed chip hands the keys to its field's add button, which is all
    // the focus says: what changed with it in place (the counts, an emptied
    // field's placeholder, the unsaved state) is said once the form is new.
    KelvoAnnouncer { id: removalSaid; objectName: "chipRemovalSaid" }
    function sayRemoval() {
        Qt.callLater(() => removalSaid.say([view.rulesSummary,
                                            noAppsPlaceholder.shown ? noAppsPlaceholder.text : "",
                                            noWebsitesPlaceholder.shown ? noWebsitesPlaceholder.text : "",
                                            message.status].filter(t => t.length > 0).join(". ")))
    }

    component SectionTitle: KelvoText {
        textFormat: Text.PlainText
        font.pointSize: fonts.pointSize(13.5)
        font.weight: Font.DemiBold
        color: KelvoUI.productStrong
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Column {
        id: content
        x: 20
        y: 18
        width: view.width - 40
        spacing: 0

        // Each section below the first brings its 22 points of spacing, so a
        // section that fades takes its spacing along.
        Item {
            id: nameBlock
            objectName: "nameBlock"
            width: parent.width
            height: (nameSection.height + 22) * namePresence.progress
            visible: namePresence.present
            opacity: namePresence.progress
            clip: namePresence.running
            KelvoPresence {
                id: namePresence
                objectName: "namePresence"
                shown: view.hasName
                duration: view.fadeMs
            }
            Column {
                id: nameSection
                objectName: "nameSection"
                visible: namePresence.present
                width: parent.width
                spacing: 8
                SectionTitle { text: "Name" }
                Rectangle {
                    width: parent.width
                    height: 38
                    radius: FocusPresetFormStyle.wellRadius
                    color: FocusPresetFormStyle.wellFill
                    border.width: 1
                    border.color: FocusPresetFormStyle.wellBorder
                    // The ring around the well while the field has the keys.
                    KelvoFocusRing {
                        objectName: "nameFocusRing"
                        shown: nameFocus.ringShown
                        cornerRadius: FocusPresetFormStyle.wellRadius + 3
                    }
                    KelvoText {
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        visible: nameField.text.length === 0
                        text: "e.g. Deep Work"
                        textFormat: Text.PlainText
                        font: nameField.font
                        color: KelvoUI.productSubtle
                        Accessible.ignored: true
                    }
                    KelvoTextInput {
                        id: nameField
                        objectName: "presetNameField"
                        x: 12
                        width: parent.width - 24
                        anchors.verticalCenter: parent.verticalCenter
                        text: view.hasName ? view.name : ""
                        clip: true
                        font.pixelSize: 15
                        font.weight: Font.Medium
                        color: KelvoUI.productStrong
                        selectByMouse: true
                        Accessible.name: "Preset name"
                        onTextEdited: view.nameEdited(text)
                        onAccepted: view.submitName()
                        KelvoKeyboardFocus {
                            id: nameFocus
                            key: "presetName"
                            isTarget: view.hasName && view.keyboardFocusTarget === "presetName"
                            onWanted: target => view.focusTargetRequested(target)
                        }
                    }
                }
            }

        }

        Column {
            width: parent.width
            spacing: 8
            SectionTitle { text: "Apps to block" }
            FocusPresetChipField {
                objectName: "appField"
                width: parent.width
                FocusPresetAddButton {
                    objectName: "chooseAppsButton"
                    onFocusTargetRequested: target => view.focusTargetRequested(target)
                    scalesWithPresence: false
                    shown: view.apps.length === 0 && view.isReadOnly && view.canChooseApps
                    text: "Choose apps to block"
                    focusKey: "addBlockedApp"
                    keyboardFocusTarget: view.keyboardFocusTarget
                    onClicked: view.chooseApps()
                }
                FocusPresetFieldPlaceholder {
                    id: noAppsPlaceholder
                    objectName: "noAppsPlaceholder"
                    shown: view.apps.length === 0 && !(view.isReadOnly && view.canChooseApps)
                    text: "No apps yet"
                }
                Repeater {
                    // By rows: a chip that stays keeps its delegate, a removed one leaves with its exit.
                    model: FocusPresetChipListModel {
                        id: appChips
                        objectName: "appChips"
                        keyRole: "bundleID"
                        items: view.apps
                    }
                    FocusPresetChip {
                        required property var entry
                        required property bool isLeaving
                        required property string key
                        objectName: "appChip"
                        maximumWidth: parent ? parent.width : Number.POSITIVE_INFINITY
                        leaving: isLeaving
                        title: entry.appName
                        removable: !view.isReadOnly
                        removeTarget: "removeBlockedApp:" + key
                        keyboardFocusTarget: view.keyboardFocusTarget
                        onRemoveRequested: { view.removeApp(key); view.sayRemoval() }
                        onFocusTargetRequested: (target) => view.focusTargetRequested(target)
                        onExitFinished: appChips.finishLeaving(key)
                        FocusPresetAppIcon { bundleID: entry.bundleID; size: 16; Accessible.ignored: true }
                    }
                }
                FocusPresetAddButton {
                    objectName: "addAppButton"
                    onFocusTargetRequested: target => view.focusTargetRequested(target)
                    shown: !view.isReadOnly
                    text: "Add app"
                    focusKey: "addBlockedApp"
                    keyboardFocusTarget: view.keyboardFocusTarget
                    onClicked: view.addApp()
                }
            }
        }

        Item { width: 1; height: 22 }
        Column {
            width: parent.width
            spacing: 8
            SectionTitle { text: "Websites to block" }
            FocusPresetChipField {
                objectName: "websiteField"
                width: parent.width
                FocusPresetFieldPlaceholder {
                    id: noWebsitesPlaceholder
                    objectName: "noWebsitesPlaceholder"
                    shown: view.domains.length === 0
                    text: "No websites yet"
                }
                Repeater {
                    model: FocusPresetChipListModel {
                        id: websiteChips
                        objectName: "websiteChips"
                        items: view.domains
                    }
                    FocusPresetChip {
                        required property string key
                        required property bool isLeaving
                        objectName: "websiteChip"
                        maximumWidth: parent ? parent.width : Number.POSITIVE_INFINITY
                        // A domain keeps both ends: its start and the site's name.
                        titleElide: Text.ElideMiddle
                        leaving: isLeaving
                        title: key
                        removable: !view.isReadOnly
                        removeTarget: "removeWebsite:" + key
                        keyboardFocusTarget: view.keyboardFocusTarget
                        onRemoveRequested: { view.removeWebsite(key); view.sayRemoval() }
                        onFocusTargetRequested: (target) => view.focusTargetRequested(target)
                        onExitFinished: websiteChips.finishLeaving(key)
                        Suggestions.WebsiteFaviconBadge {
                            objectName: "websiteChipIcon"
                            domain: key
                            size: 16
                            Accessible.ignored: true
                        }
                    }
                }
                FocusPresetAddButton {
                    objectName: "addWebsiteButton"
                    onFocusTargetRequested: target => view.focusTargetRequested(target)
                    shown: !view.isReadOnly
                    text: "Add website"
                    focusKey: "addWebsite"
                    keyboardFocusTarget: view.keyboardFocusTarget
                    onClicked: view.addWebsite()
                }
            }
        }

        Item {
            id: noteBlock
            objectName: "noteBlock"
            width: parent.width
            height: (22 + note.height) * notePresence.progress
            visible: notePresence.present
            opacity: notePresence.progress
            clip: notePresence.running
            // The note's text, kept while it fades out.
            property string text: ""
            readonly property string modelText: view.form ? view.form.systemAppsNote : ""
            onModelTextChanged: if (modelText.length > 0) text = modelText
            Component.onCompleted: text = modelText
            KelvoPresence {
                id: notePresence
                objectName: "notePresence"
                shown: noteBlock.modelText.length > 0
                duration: view.fadeMs
            }
            Row {
                id: note
                objectName: "systemAppsNote"
                y: 22
                visible: notePresence.present
                spacing: 6
                Accessible.role: Accessible.StaticText
                Accessible.name: noteBlock.text
                ToolTip.text: "Change in Add app \u2192 System Apps"
                ToolTip.visible: noteHover.hovered
                ToolTip.delay: 600
                KelvoHover { id: noteHover }
                KelvoLineIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbolName: "info.circle"
                    size: 13
                    color: KelvoUI.productSubtle
                }
                KelvoText {
                    decorative: true
                    anchors.verticalCenter: parent.verticalCenter
                    text: noteBlock.text
                    textFormat: Text.PlainText
                    font.pointSize: fonts.pointSize(12.5)
                    font.weight: Font.Medium
                    color: KelvoUI.productDefault
                }
            }
        }
    }

    Column {
        id: footerBlock
        objectName: "footer"
        anchors.bottom: parent.bottom
        width: view.width
        visible: footerPresence.present
        opacity: footerPresence.progress
        KelvoPresence {
            id: footerPresence
            objectName: "footerPresence"
            shown: view.hasFooter
            duration: view.fadeMs
        }

        Rectangle {
            x: 20
            width: parent.width - 40
            height: 1
            color: KelvoUI.productLightBorder
        }
        Item {
            width: parent.width
            implicitHeight: Math.max(message.height, actions.implicitHeight) + 28
            height: implicitHeight

            // The hint or the status, each fading in and out; the row's height
            // follows with its ease-out.
            Item {
                id: message
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, actions.x - 12 - x)
                readonly property string hint: view.hasShownFooter && view.shownFooter.hint ? view.shownFooter.hint : ""
                readonly property string status: view.hasShownFooter && view.shownFooter.status ? view.shownFooter.status : ""
                height: hintPresence.shown ? notice.implicitHeight : statusPresence.shown ? statusText.implicitHeight : 0
                Behavior on height { NumberAnimation { duration: view.footerRowMs; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }
                KelvoPresence {
                    id: hintPresence
                    objectName: "hintPresence"
                    easingType: Easing.Bezier
                    shown: message.hint.length > 0
                    duration: view.footerRowMs
                }
                KelvoPresence {
                    id: statusPresence
                    objectName: "statusPresence"
                    easingType: Easing.Bezier
                    shown: message.hint.length === 0 && message.status.length > 0
                    duration: view.footerRowMs
                }
                FocusPresetFormNotice {
                    id: notice
                    objectName: "footerHint"
                    width: parent.width
                    anchors.verticalCenter: parent.verticalCenter
                    visible: hintPresence.present
                    opacity: hintPresence.progress
                    // Kept while it fades out.
                    property string shownText: ""
                    readonly property string modelText: message.hint
                    onModelTextChanged: if (modelText.length > 0) shownText = modelText
                    Component.onCompleted: shownText = modelText
                    text: shownText
                }
                KelvoText {
                    id: statusText
                    objectName: "footerStatus"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    width: parent.width
                    anchors.verticalCenter: parent.verticalCenter
                    visible: statusPresence.present
                    opacity: statusPresence.progress
                    property string shownText: ""
                    readonly property string modelText: message.status
                    onModelTextChanged: if (modelText.length > 0) shownText = modelText
                    Component.onCompleted: shownText = modelText
                    text: shownText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: KelvoUI.productSubtle
                }
            }

            // Cancel and Save, like every control here that carries a focus
            // target, get the keys only from the window's focus target.
            Row {
                id: actions
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                KelvoSecondaryButton {
                    id: cancelButton
                    objectName: "cancelButton"
                    focusPolicy: Qt.NoFocus
                    text: "Cancel"
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    anchors.verticalCenter: parent.verticalCenter
                    ToolTip.text: view.hasShownFooter && view.shownFooter.cancelHelp ? view.shownFooter.cancelHelp : ""
                    ToolTip.visible: hovered && ToolTip.text.length > 0
                    ToolTip.delay: 600
                    onClicked: view.cancel()
                    KelvoFocusRing {
                        shown: cancelFocus.ringShown
                        KelvoKeyboardFocus {
                            id: cancelFocus
                            control: cancelButton
                            key: view.hasFooter && view.footer.cancelTarget ? view.footer.cancelTarget : ""
                            isTarget: view.hasFooter && !!view.footer.cancelTarget
                                      && view.keyboardFocusTarget === view.footer.cancelTarget
                            onWanted: target => view.focusTargetRequested(target)
                        }
                    }
                }
                KelvoPrimaryButton {
                    id: saveButton
                    objectName: "saveButton"
                    focusPolicy: Qt.NoFocus
                    readonly property bool canSave: view.hasShownFooter && !!view.shownFooter.canSave
                    text: view.hasShownFooter ? view.shownFooter.saveTitle : ""
                    looksInactive: !canSave
                    enabled: view.hasFooter && !view.footer.isSaveLocked
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.name: text
                    Accessible.description: canSave ? "" : (view.hasShownFooter && view.shownFooter.issue ? view.shownFooter.issue : "")
                    ToolTip.text: view.hasShownFooter && view.shownFooter.saveHelp ? view.shownFooter.saveHelp : ""
                    ToolTip.visible: hovered && ToolTip.text.length > 0
                    ToolTip.delay: 600
                    contentItem: Row {
                        spacing: 5
                        KelvoLineIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            symbolName: "checkmark"
                            size: 10.5
                            color: saveButton.canSave ? "white" : KelvoUI.productSubtle
                        }
                        KelvoText {
                            decorative: true
                            anchors.verticalCenter: parent.verticalCenter
                            text: saveButton.text
                            textFormat: Text.PlainText
                            // Its own font: the button style's pixel size would win over a point size.
                            font.family: saveButton.font.family
                            font.pointSize: fonts.pointSize(14.5)
                            font.weight: Font.DemiBold
                            color: saveButton.looksEnabled ? "white" : KelvoUI.productSubtle
                        }
                    }
                    onClicked: view.save()
                    KelvoFocusRing {
                        shown: saveFocus.ringShown
                        KelvoKeyboardFocus {
                            id: saveFocus
                            control: saveButton
                            key: "savePreset"
                            isTarget: view.keyboardFocusTarget === "savePreset"
                            onWanted: target => view.focusTargetRequested(target)
                        }
                    }
                }
            }
        }
    }
}
