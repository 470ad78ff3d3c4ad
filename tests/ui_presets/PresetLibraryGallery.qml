import QtQuick
import Kelvo.Kit
import Kelvo.Main
import Kelvo.Presets

// The saved-preset page with the preset editor on top, as the home screen
// places them, and the two dialogs the editor opens. The test hands in the
// models and hears `saveRequested`; it plays the home screen's store.
Rectangle {
    id: root
    width: 1100
    height: 900
    color: KelvoUI.productShell

    required property PresetsTabModel list
    required property KelvoAddAppsModel picker
    required property KelvoAddWebsiteModel website
    property string dialog: ""
    property string presetName: ""
    property int restoredFocus: 0

    signal saveRequested(string name)

    readonly property string issue: form.summary.length >= 0 ? form.saveIssue(presetName, true) : ""

    function openApps() {
        picker.existingBundleIDs = form.blockedApps.map(a => a.bundleID)
        picker.excludedSystemAppBundleIDs = form.excludedSystemAppBundleIDs
        dialog = "apps"
    }
    function openWebsite() {
        website.existingDomains = form.blockedDomains
        dialog = "website"
    }

    FocusPresetFormModel { id: form; objectName: "galleryForm" }

    Binding { target: root.picker; property: "keyboardNavigationIsActive"; value: root.dialog === "apps" }
    Binding { target: root.website; property: "keyboardNavigationIsActive"; value: root.dialog === "website" }

    PresetsTabView {
        objectName: "presetsPage"
        anchors.fill: parent
        list: root.list

        Rectangle {
            width: 560
            height: editor.implicitHeight
            radius: 16
            color: "white"
            FocusPresetFormView {
                id: editor
                objectName: "editor"
                width: parent.width
                form: form
                name: root.presetName
                footer: ({ saveTitle: "Save preset", canSave: root.issue === "", isSaveLocked: false,
                           issue: root.issue, hint: root.issue || null, status: null, saveHelp: "Save this preset",
                           cancelHelp: null, cancelTarget: "cancelNewPreset" })
                onNameEdited: (text) => root.presetName = text
                onAddApp: root.openApps()
                onAddWebsite: root.openWebsite()
                onRemoveApp: (id) => form.blockedApps = form.blockedApps.filter(a => a.bundleID !== id)
                onRemoveWebsite: (domain) => form.blockedDomains = form.blockedDomains.filter(d => d !== domain)
                onSave: root.saveRequested(root.presetName)
            }
        }
    }

    Loader {
        objectName: "appsDialog"
        anchors.fill: parent
        active: root.dialog === "apps"
        sourceComponent: KelvoAddAppsModal {
            picker: root.picker
            restoreFocus: function() { root.restoredFocus++ }
            onApplied: (apps, excluded) => {
                form.addApps(apps)
                form.excludedSystemAppBundleIDs = excluded
                root.dialog = ""
            }
            onCancelled: root.dialog = ""
        }
    }
    Loader {
        objectName: "websiteDialog"
        anchors.fill: parent
        active: root.dialog === "website"
        sourceComponent: KelvoAddWebsiteModal {
            website: root.website
            restoreFocus: function() { root.restoredFocus++ }
            onAdded: (domains) => {
                form.blockedDomains = form.blockedDomains.concat(domains)
                root.dialog = ""
            }
            onCancelled: root.dialog = ""
        }
    }
}
