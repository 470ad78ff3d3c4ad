import QtQuick
import Kelvo.Kit
import Kelvo.Presets
import Kelvo.Home

// The launcher of the shown preset: its name, the inline editor and the start
// button. A plain stand-in for the full session panel with its launch bar.
Rectangle {
    id: panel

    required property KelvoFocusViewModel model

    implicitHeight: column.implicitHeight + 40
    radius: 20
    color: KelvoUI.productPanel
    border.width: 1
    border.color: KelvoUI.productLightBorder

    Column {
        id: column
        x: 20
        y: 20
        width: panel.width - 40
        spacing: 14

        Row {
            width: parent.width
            spacing: 12
            Text {
                objectName: "shownPresetName"
                width: parent.width - (edit.visible ? edit.width + 12 : 0)
                anchors.verticalCenter: parent.verticalCenter
                text: panel.model.isCreatingPreset ? "New preset" : panel.model.shownPresetName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: KelvoUI.productStrong
            }
            KelvoSecondaryButton {
                id: edit
                objectName: "editPreset"
                visible: panel.model.isReadOnly
                text: "Edit"
                onClicked: panel.model.beginEditingPreset()
            }
        }

        FocusPresetFormView {
            objectName: "presetEditor"
            width: parent.width
            height: implicitHeight
            form: panel.model.form
            name: panel.model.isCreatingPreset ? panel.model.draftPresetName : null
            isReadOnly: panel.model.isReadOnly
            canChooseApps: panel.model.isReadOnly
            keyboardFocusTarget: panel.model.keyboardFocusKey
            footer: panel.model.footer
            onNameEdited: text => panel.model.draftPresetName = text
            onAddApp: panel.model.openAddApps()
            onRemoveApp: bundleID => panel.model.removeVisibleApp(bundleID)
            onAddWebsite: panel.model.openAddWebsite()
            onRemoveWebsite: domain => panel.model.removeWebsite(domain)
            onCancel: panel.model.isCreatingPreset ? panel.model.cancelNewPresetCreation() : panel.model.cancelPresetChanges()
            onChooseApps: panel.model.chooseAppsForReadOnlyPreset()
            onSave: panel.model.savePresetDraft()
            onSubmitName: panel.model.savePresetDraft()
            onFocusTargetRequested: target => panel.model.focusByKey(target)
        }

        KelvoPrimaryButton {
            objectName: "startFocus"
            visible: !panel.model.isCreatingPreset
            enabled: panel.model.commandCanStart
            opacity: enabled ? 1 : 0.5
            text: "Start Focus"
            font.pixelSize: 15
            onClicked: panel.model.beginCommandSession()
        }
    }
}
