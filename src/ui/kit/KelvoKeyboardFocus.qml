import QtQuick

// Keeps Qt's keyboard focus and the screen's focus target one thing, both
// ways. While the target names `control`, the control has the keys, so the
// ring (drawn from `ringShown`) and the item that Space and Return act on are
// always the same; a control that shows up again (after a view swap) takes
// the focus back while it is still the target. When the control gets the keys
// some other way (a click in a field, a popup handing them back) while
// another target is named, it asks to become the target through `wanted`, so
// the ring follows the keys and the next Tab goes on from there.
Item {
    id: binding

    property Item control: parent
    property bool isTarget: false
    // The target `control` stands for; empty asks for nothing.
    property string key
    readonly property bool ringShown: isTarget && control !== null && control.activeFocus

    signal wanted(string key)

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

    Connections {
        target: binding.control
        function onActiveFocusChanged() {
            if (binding.control.activeFocus && !binding.isTarget && binding.key.length > 0)
                binding.wanted(binding.key)
        }
    }
}
