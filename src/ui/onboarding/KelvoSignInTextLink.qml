import QtQuick
import Kelvo.Onboarding
import QtQuick.Controls
import Kelvo.Kit

// A small underlined link of the sign-in card; while disabled it says why.
AbstractButton {
    KelvoSystemFont { id: fonts }
    id: link
    function accessiblePressAction() { KelvoAccessibility.press(link) }
    property string title
    property bool isEnabled: true
    property string disabledHelp
    enabled: isEnabled
    // Tab reaches it; a click leaves the keys in the field.
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    // Space and Return press it, not the card's action button behind it.
    // A link button: Return presses it, whatever the screen's default action.
    readonly property bool isLinkButton: true
    Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter }
    Keys.onReturnPressed: link.clicked()
    Keys.onEnterPressed: link.clicked()
    Accessible.role: Accessible.Button
    Accessible.name: title
    // The tooltip's reason, for a screen reader and a keyboard user who never hover.
    Accessible.description: !link.isEnabled ? link.disabledHelp : ""
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    background: Item {}
    contentItem: KelvoText {
        decorative: true
        id: label
        text: link.title
        textFormat: Text.PlainText
        font.pointSize: fonts.pointSize(12.5)
        font.weight: Font.Medium
        font.underline: link.isEnabled
        color: link.isEnabled ? KelvoUI.productDefault : KelvoUI.productSubtle
        opacity: link.pressed ? 0.7 : 1
    }
    // In the link's own colour, as the card's other links draw theirs.
    Rectangle {
        objectName: "keyboardFocusRing"
        anchors.fill: parent
        anchors.margins: -3
        radius: 4
        color: "transparent"
        border.width: 2
        border.color: Qt.rgba(label.color.r, label.color.g, label.color.b, 0.7)
        visible: link.visualFocus
    }
    // A disabled button gets no hover: the help is watched for here.
    KelvoHover { id: hover }
    ToolTip.visible: !link.isEnabled && link.disabledHelp.length > 0 && hover.hovered
    ToolTip.text: link.disabledHelp
    ToolTip.delay: 500
}
