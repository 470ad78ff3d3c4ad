import QtQuick
import Kelvo.Onboarding
import Kelvo.Kit

// The one-line input under the form fields: no frame, no placeholder of its
// own. What the owner holds is shown only while the user is not typing, so a
// write-back never moves the caret; Return runs submitAction when one is given.
KelvoTextInput {
    id: input

    property string boundText
    property bool isSecure: false
    property bool isDisabled: false
    property bool isFocused: false
    property bool isLightStyle: false
    property var submitAction: null
    signal edited(string text)
    signal focusReported(bool focused)

    height: 24
    verticalAlignment: TextInput.AlignVCenter
    clip: true
    echoMode: isSecure ? TextInput.Password : TextInput.Normal
    readOnly: isDisabled
    selectByMouse: !isDisabled
    activeFocusOnTab: true
    font.pixelSize: 16
    font.weight: Font.DemiBold
    color: isLightStyle ? Qt.rgba(KelvoUI.productStrong.r, KelvoUI.productStrong.g, KelvoUI.productStrong.b, isDisabled ? 0.46 : 1)
                        : Qt.rgba(1, 1, 1, isDisabled ? 0.46 : 0.9)
    selectionColor: isLightStyle ? KelvoUI.logoBlue : Qt.rgba(1, 1, 1, 0.3)

    Binding on text {
        value: input.boundText
        when: !input.activeFocus
        restoreMode: Binding.RestoreNone
    }
    onTextEdited: input.edited(text)
    onActiveFocusChanged: input.focusReported(activeFocus)

    // Asked for a turn before it runs: the box may have gone meanwhile (a
    // closing card takes its boxes away), and one out of a window takes nothing.
    function pullFocus() {
        if (!input.parent || !input.Window.window) return
        if (input.isFocused && !input.activeFocus && input.visible && !input.isDisabled) input.forceActiveFocus()
    }
    onIsFocusedChanged: Qt.callLater(pullFocus)
    Component.onCompleted: Qt.callLater(pullFocus)
    // A box chosen while it could not take the keys (its card still fading in
    // from nothing, a request running) takes them once it can: else its border
    // would show where typing does not go.
    onVisibleChanged: Qt.callLater(pullFocus)
    onIsDisabledChanged: Qt.callLater(pullFocus)

    Keys.onReturnPressed: (event) => {
        if (input.submitAction) { input.submitAction(); event.accepted = true } else { event.accepted = false }
    }
    Keys.onEnterPressed: (event) => {
        if (input.submitAction) { input.submitAction(); event.accepted = true } else { event.accepted = false }
    }
}
