import QtQuick
import Kelvo.Home
import Kelvo.Presets
import Kelvo.Tour

// The app chooser over the Home tab; each opening gets a fresh model with
// the draft's choices. Loaded by URL when it opens.
KelvoAddAppsModal {
    id: chooser
    required property KelvoFocusViewModel model
    TourTarget.id: "contentModal"
    picker: model.makeAppPicker(chooser)
    restoreFocus: function() { chooser.model.focusByKey("addBlockedApp") }
    onApplied: (apps, excluded) => chooser.model.applyAppPicker(apps, excluded)
    onCancelled: chooser.model.showAddApps = false
    // On once the dialog is on screen: the chooser's first focus (the
    // search field) then reaches a field that is in the window.
    Binding {
        target: chooser.picker
        when: chooser.isPresented
        property: "keyboardNavigationIsActive"
        value: chooser.model.appChooserKeyboardIsActive
    }
}
