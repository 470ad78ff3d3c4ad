import QtQuick
import Kelvo.Kit
import Kelvo.Presets
import Kelvo.Main

// The preset editor in its three modes, side by side, and a modal overlay.
Rectangle {
    id: root
    width: 1260
    height: 620
    color: KelvoUI.productPanel

    property int addAppClicks: 0
    property int saveClicks: 0
    property int chooseClicks: 0
    property var removedApps: []
    property string editedName: ""
    property int overlayDismissals: 0
    property string focusKey: ""
    property var commands: []
    property int submits: 0

    // The owner's keyboard layer: takes every command it is offered, and is
    // off while the dialog is open so that Escape reaches the overlay.
    SessionKeyboardNavigationMonitor {
        isActive: !overlayLoader.active
        handler: function(command) { root.commands = root.commands.concat([command]); return true }
    }
    // Read through the summary so that the issue follows the form's changes.
    readonly property string newIssue: newForm.summary.length >= 0 ? newForm.saveIssue(editedName, true) : ""

    FocusPresetFormModel {
        id: newForm
        blockedApps: [{ bundleID: "org.example.Mail", appName: "Mail" },
                      { bundleID: "org.example.Chat", appName: "Chat" },
                      { bundleID: "org.example.Music", appName: "Music" }]
        blockedDomains: ["news.example.com", "video.example.org"]
        excludedSystemAppBundleIDs: ["org.example.Photos", "org.example.Maps"]
    }
    FocusPresetFormModel {
        id: editForm
        blockedDomains: ["social.example.net"]
    }
    FocusPresetFormModel { id: emptyForm }

    Row {
        x: 10; y: 10
        spacing: 10
        Rectangle {
            width: 410; height: 600; radius: 12; color: "white"
            FocusPresetFormView {
                objectName: "newMode"
                width: parent.width
                form: newForm
                name: root.editedName
                keyboardFocusTarget: root.focusKey
                footer: ({ saveTitle: "Save preset", canSave: root.newIssue === "",
                           isSaveLocked: false, issue: root.newIssue, hint: root.newIssue || null, status: null,
                           saveHelp: "Save this preset", cancelHelp: null, cancelTarget: "cancelNewPreset" })
                onNameEdited: (text) => root.editedName = text
                onSubmitName: root.submits++
                onAddApp: root.addAppClicks++
                onSave: root.saveClicks++
                onRemoveApp: (id) => root.removedApps = root.removedApps.concat([id])
                onFocusTargetRequested: (target) => root.focusKey = target
            }
        }
        Rectangle {
            width: 410; height: 600; radius: 12; color: "white"
            FocusPresetFormView {
                objectName: "editMode"
                width: parent.width
                form: editForm
                footer: ({ saveTitle: "Save changes", canSave: true, isSaveLocked: true, issue: null, hint: null,
                           status: "Unsaved changes", saveHelp: "Save", cancelHelp: "Discard changes",
                           cancelTarget: "cancelPresetChanges" })
            }
        }
        Rectangle {
            width: 410; height: 600; radius: 12; color: "white"
            FocusPresetFormView {
                objectName: "readOnlyMode"
                width: parent.width
                form: emptyForm
                isReadOnly: true
                canChooseApps: true
                onChooseApps: root.chooseClicks++
            }
        }
    }

    Loader {
        id: overlayLoader
        objectName: "overlayLoader"
        anchors.fill: parent
        active: false
        sourceComponent: KelvoModalOverlay {
            onTapOutside: { root.overlayDismissals++; overlayLoader.active = false }
            Rectangle {
                objectName: "dialogCard"
                width: 320; height: 160; radius: 14; color: "white"
                Text { anchors.centerIn: parent; text: "A dialog"; font.pixelSize: 15 }
            }
        }
    }
}
