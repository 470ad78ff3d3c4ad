import QtQuick
import Kelvo.Home
import Kelvo.Presets
import Kelvo.Tour

// The website dialog over the Home tab; each opening gets a fresh model with
// the draft's choices. Loaded by URL when it opens.
KelvoAddWebsiteModal {
    id: websiteDialog
    required property KelvoFocusViewModel model
    TourTarget.id: "contentModal"
    website: model.makeWebsiteDialog(websiteDialog)
    restoreFocus: function() { websiteDialog.model.focusByKey("addWebsite") }
    onAdded: domains => websiteDialog.model.addWebsitesPressed(domains)
    onCancelled: websiteDialog.model.cancelAddWebsite()
    Binding {
        target: websiteDialog.website
        property: "keyboardNavigationIsActive"
        value: websiteDialog.model.websiteDialogKeyboardIsActive
    }
    // The screen keeps what was typed.
    Connections {
        target: websiteDialog.website
        function onStateChanged() { websiteDialog.model.newWebsiteDraft = websiteDialog.website.draft }
    }
}
