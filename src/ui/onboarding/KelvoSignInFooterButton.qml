import QtQuick
import Kelvo.Onboarding
import QtQuick.Controls
import Kelvo.Kit

// A plain text button of the sign-in card's footer.
AbstractButton {
    KelvoSystemFont { id: fonts }
    id: button
    function accessiblePressAction() { KelvoAccessibility.press(button) }
    property string title
    // Tab reaches it; a click leaves the keys in the field.
    focusPolicy: Qt.TabFocus
    // Space and Return press it, not the card's action button behind it.
    // A link button: Return presses it, whatever the screen's default action.
    readonly property bool isLinkButton: true
    Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter }
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    Accessible.role: Accessible.Button
    Accessible.name: title
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    background: Item {}
    contentItem: KelvoText {
        decorative: true
        id: label
        text: button.title
        textFormat: Text.PlainText
        font.pointSize: fonts.pointSize(12.5)
        color: button.enabled ? KelvoUI.productDefault : KelvoUI.productSubtle
        opacity: button.pressed ? 0.7 : 1
    }
    Rectangle {
        objectName: "keyboardFocusRing"
        anchors.fill: parent
        anchors.margins: -3
        radius: 4
        color: "transparent"
        border.width: 2
        border.color: Qt.rgba(label.color.r, label.color.g, label.color.b, 0.7)
        visible: button.visualFocus
    }
    KelvoHover { cursorShape: button.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
}
