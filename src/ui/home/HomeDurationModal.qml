import QtQuick
import Kelvo.Kit
import Kelvo.Home
import Kelvo.Presets
import Kelvo.Tour

// "How long?" in the modal overlay, as every dialog of the window: a click
// on the dim or Escape cancels, and the keyboard leaves the screen behind.
// Loaded by URL when it opens: a launch that never asks makes none of it.
KelvoModalOverlay {
    id: durationOverlay
    required property KelvoFocusViewModel model
    // While a dialog is up the tour steps aside.
    TourTarget.id: "contentModal"
    onTapOutside: model.cancelDuration()
    // The keys open on the chosen length, where a screen reader says it and the dialog.
    initialFocusItem: card.initialFocusControl()
    HomeDurationDialog {
        id: card
        objectName: "durationDialogCard"
        subtitle: durationOverlay.model.durationModalSubtitle
        selectedSeconds: durationOverlay.model.durationSeconds
        onSelectedSecondsChanged: durationOverlay.model.durationSeconds = selectedSeconds
        onCancel: durationOverlay.dismiss()
        onBegin: seconds => durationOverlay.model.beginDuration(seconds)
    }
}
