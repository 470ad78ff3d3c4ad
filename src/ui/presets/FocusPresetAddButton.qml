import QtQuick
import QtQuick.Controls
import Kelvo.Kit
import Kelvo.Presets

// The plain "Add …" button at the end of a field.
AbstractButton {
    KelvoSystemFont { id: fonts }
    id: button
    function accessiblePressAction() { KelvoAccessibility.press(button) }
    // The focus target this button stands for, and the window's current one.
    property string focusKey
    property string keyboardFocusTarget
    readonly property bool isFocusTarget: focusBinding.ringShown
    // The keys reached the button while another target was named.
    signal focusTargetRequested(string target)

    implicitWidth: label.implicitWidth + 18
    implicitHeight: 28
    hoverEnabled: true
    // Only the window's focus target gives it the keys: no Tab stop of Qt's
    // own, and a click leaves the keys where they are.
    focusPolicy: Qt.NoFocus
    Accessible.name: text
    ToolTip.text: text
    ToolTip.visible: hovered
    ToolTip.delay: 600
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()

    KelvoKeyboardFocus {
        id: focusBinding
        key: button.focusKey
        isTarget: button.shown && button.focusKey.length > 0 && button.keyboardFocusTarget === button.focusKey
        onWanted: target => button.focusTargetRequested(target)
    }

    // Comes and goes with `shown`: scaled from and to 0.82 about its centre
    // with a fade, a plain fade with reduce motion or without
    // `scalesWithPresence` (a field's stand-in rather than its add button).
    // While it leaves it takes no room in the field.
    property bool shown: true
    property bool scalesWithPresence: true
    readonly property bool leaving: !shown
    visible: presence.present
    enabled: shown
    opacity: presence.progress
    scale: KelvoMotion.reduceMotion || !scalesWithPresence ? 1 : 0.82 + 0.18 * presence.progress
    KelvoPresence {
        id: presence
        objectName: "addButtonPresence"
        shown: button.shown
        duration: KelvoMotion.reduceMotion ? KelvoMotion.controlMs : KelvoMotion.spring(0.32)
        easingType: KelvoMotion.reduceMotion ? Easing.Bezier : Easing.OutCubic
    }

    background: Rectangle {
        radius: FocusPresetFormStyle.chipRadius
        color: Qt.rgba(1, 1, 1, button.hovered ? 0.9 : 0)
        border.width: button.isFocusTarget ? 2 : 0
        border.color: KelvoUI.logoBlue
        Behavior on color { ColorAnimation { duration: KelvoMotion.controlMs; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }
    }
    contentItem: Item {
        Row {
            id: label
            x: 9
            anchors.verticalCenter: parent.verticalCenter
            spacing: 5
            KelvoLineIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbolName: "plus"
                size: 10.5
                color: KelvoUI.logoBlue
            }
            KelvoText {
                decorative: true
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                textFormat: Text.PlainText
                font.pointSize: fonts.pointSize(13.5)
                font.weight: Font.DemiBold
                color: KelvoUI.logoBlue
            }
        }
    }
}
