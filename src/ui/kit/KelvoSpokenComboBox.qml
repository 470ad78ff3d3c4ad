import QtQuick
import QtQuick.Controls
import Kelvo.Kit

// A combo box a screen reader can use. This Qt offers no action on a combo
// box: as a pop-up button a screen reader presses it, and the list opens as
// for a click. The keys stay on it while its list is open, and a role of its
// own hides the list's state, so the entry it shows, or the one lit in the
// open list (with `listSummary` as the list opens), is said again as it
// changes. Set `Accessible.name`; the list is read as `listName`.
ComboBox {
    id: picker

    property string listName
    // Said once as the list opens, after the entry lit: what the list holds.
    property string listSummary
    property string listSaid: ""

    Accessible.role: Accessible.PushButton
    Accessible.description: popup.visible && highlightedIndex >= 0
                            ? [textAt(highlightedIndex), listSaid].filter(t => t.length > 0).join(". ")
                            : displayText
    Accessible.onPressAction: if (enabled) popup.open()
    Component.onCompleted: KelvoAccessibility.leaveOut(contentItem)

    // This Qt's combo box opens on any Space release: one pressed elsewhere
    // (on the button that brought this control the keys) opens nothing.
    Keys.onReleased: event => {
        if (event.key === Qt.Key_Space && !event.isAutoRepeat && !picker.pressed) event.accepted = true
    }

    function sayPick() { KelvoAccessibility.sayAgain(picker) }
    // An entry chosen in the list is said as the list closes (onClosed).
    onDisplayTextChanged: if (activeFocus && !popup.visible) Qt.callLater(sayPick)
    onHighlightedIndexChanged: {
        listSaid = ""
        if (activeFocus && popup.opened) Qt.callLater(sayPick)
    }
    // The list it opens is read by its name, not as a nameless dialog.
    Connections {
        target: picker.popup
        function onAboutToShow() { KelvoAccessibility.describePopup(picker.popup, picker.listName) }
        function onOpened() {
            picker.listSaid = picker.listSummary
            Qt.callLater(picker.sayPick)
        }
        // Closed (Escape, or the entry chosen again), the keys are back on the box: it is said anew.
        function onClosed() {
            picker.listSaid = ""
            Qt.callLater(picker.sayPick)
        }
    }
}
