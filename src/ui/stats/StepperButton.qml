import QtQuick
import Kelvo.Kit

// A 28-point square button with one glyph; dimmed and disabled (so also to a
// screen reader) while `isEnabled` is false, and never showing the hovered look then.
Rectangle {
    id: button

    property string title
    // What a screen reader says: the glyph alone says nothing.
    property string accessibleName: title
    property bool isEnabled: true
    // What it sets, as a screen reader says it after the name ("Weekly goal, 5h"):
    // said again while the keys are on it when it changes.
    property string valueDescription
    // Where the keys go when a press brings it to its bound and it is disabled under them.
    property Item keysAtBound: null
    signal press()
    readonly property bool isHovered: isEnabled && hover.hovered

    width: 28
    height: 28
    radius: 7
    color: isHovered ? KelvoUI.productSelected : KelvoUI.productPanelRaised
    border.width: 1
    border.color: KelvoUI.productLightBorder
    enabled: isEnabled
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.description: valueDescription
    function accessiblePressAction() { if (isEnabled) press() }
    onValueDescriptionChanged: if (activeFocus) Qt.callLater(() => KelvoAccessibility.sayAgain(button))
    // Disabled with the keys on it: they go on to `keysAtBound`, not to nothing.
    property bool hadKeys: false
    onActiveFocusChanged: if (enabled) hadKeys = activeFocus
    onEnabledChanged: {
        if (!enabled && hadKeys && keysAtBound && keysAtBound.enabled) keysAtBound.forceActiveFocus(Qt.TabFocusReason)
        hadKeys = false
    }
    // Tab reaches it while it reacts, and Space or Return presses it; a click takes no focus.
    activeFocusOnTab: isEnabled
    Keys.onPressed: event => {
        const press = event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter
        if (press && event.modifiers === Qt.NoModifier) {
            if (button.isEnabled) button.press()
            event.accepted = true
        }
    }

    KelvoHover { id: hover }

    // The glyph is drawn; the button's name is what is read.
    KelvoDrawnText {
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: button.title
        font.pixelSize: 14
        font.weight: Font.Medium
        color: !button.isEnabled ? Qt.rgba(KelvoUI.productSubtle.r, KelvoUI.productSubtle.g, KelvoUI.productSubtle.b, 0.55)
             : button.isHovered ? KelvoUI.productStrong : KelvoUI.productDefault
    }

    TapHandler {
        enabled: button.isEnabled
        onTapped: button.press()
    }

    // Drawn around the button (it clips nothing, so the ring shows whole).
    KelvoFocusRing { objectName: "keyboardFocusRing"; shown: button.activeFocus; cornerRadius: 10 }
}
