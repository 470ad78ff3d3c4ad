import QtQuick

// Puts Qt's keyboard focus on `control` whenever the screen's focus target
// names it, so the ring (drawn from `ringShown`) and the item that Space and
// Return act on are always the same. A control that shows up again (after a
// view swap) takes the focus back while it is still the target.
Item {
    id: binding

    property Item control: parent
    property bool isTarget: false
    readonly property bool ringShown: isTarget && control !== null && control.activeFocus

    visible: false
    width: 0
    height: 0

    // Shown and enabled: a control that comes back on screen takes the focus again.
    readonly property bool canTake: control !== null && control.visible && control.enabled

    function take() {
        if (isTarget && canTake && !control.activeFocus) control.forceActiveFocus(Qt.TabFocusReason)
    }
    onIsTargetChanged: take()
    onCanTakeChanged: take()
    Component.onCompleted: take()
}
